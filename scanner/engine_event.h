// The scanner's answer to everything the engine reports: result lines on the console and in the
// report, statistics, the progress line and keep-alive spinner, Esc cancellation, base-loading
// figures, the virus list and the questions the engine asks.
#pragma once
#include <cstdint>
#include <string>

#include "bases/base_load_stats.h"

struct ScanObject;
struct FileHandle;

// Figures copied from the last base-loading progress event; the report header and the base loader
// read them.
struct BaseFigures {
  uint32_t names = 0;                     // names-block lines not starting with "#"
  uint32_t records = 0;                   // records over all bases
  uint16_t newestYear = 0;                // date of the newest base
  uint8_t newestMonth = 0;
  uint8_t newestDay = 0;
  uint32_t perType[RECORD_TYPE_COUNT] = {};
  std::string currentPath;                // base being loaded
};
extern BaseFigures gBaseFigures;

// Text attributes of result lines.
constexpr uint8_t kDetectionAttributeColor = 12;  // light red, with Color on
constexpr uint8_t kDetectionAttributePlain = 15;  // bright white

// Sounds: the infection and the warning tone (both the terminal bell on this host).
constexpr int SOUND_INFECTION = 0;
constexpr int SOUND_WARNING = 1;

// Image kind of EV_GET_SECTOR_IMAGE that asks for a master boot record.
constexpr uintptr_t SECTOR_IMAGE_MBR = 0x10;

// The event function installed in the engine. code is an EV_ code, arg its argument (a ScanObject,
// a text, a BaseLoadStats record or an image kind). Before handling any code it gives the user the
// chance to cancel the scan with Esc.
// Returns: the answer the table of the code gives: 0 for plain outcomes; ScanActive for
// EV_OBJECT_DONE; the prompt's answer for notices and questions; the action for EV_ASK_ACTION;
// the check result for EV_VERIFY_FILE; 0 for unknown codes.
int EngineEvent(int code, void* arg);

// The columns a result line gives an object's name on the console: 54 on an 80-column screen, as many
// more or less as the terminal has more or fewer columns.
size_t ResultNameColumns();

// Writes one result line for an object: the name part (shortened on the console to ResultNameColumns, in
// full in the report), a tab and, when message is not null, the message in attribute. With force 0
// an object that already had a line gets none. Marks the object as reported.
void ReportObjectLine(ScanObject* object, const char* message, uint8_t attribute, int force);

// The attribute of lines that name a detection (depends on the Color setting).
uint8_t DetectionAttribute();

// The console form of an object name in a result line: the full name when it is shorter than
// ResultNameColumns (54 on 80 columns), LongStrings is on or the output is plain lines, else its head,
// " ... " and its tail in that many columns (24 and 25 characters on 80 columns).
std::string ShortResultName(const char* name);
// The console form of a name on the progress line: shortened the same way when longer than
// ResultNameColumns less 5 (49 on 80 columns).
std::string ShortProgressName(const char* name);

// Makes a sound when Sound is 1.
void PlaySound(int kind);

// Where EV_RECORD_NAME lines go: an open virus list file, or INVALID_FILE_HANDLE / null for the
// console. The start-up sets it around the listing; the handle stays owned by the caller.
void SetVirusListFile(FileHandle* file);
// The extra public key records (vendor keys) that EV_VERIFY_FILE accepts besides the built-in key;
// the base loader sets them after reading its key file. The records stay owned by the caller.
void SetVerifyKeys(const uint8_t* const* keys, int count);

// Asks "Cancel scan process?" (Esc was pressed): "Y" or "y" cancels the scan (exit code 1, no more
// "ok." lines, the engine stopped). lineEnd ends the question after the key.
void AskCancelScan(const char* lineEnd);

// Forgets the keep-alive counters, the fixup count and the outputs set above (tests and a new run).
void ResetEventState();
// The millisecond clock that paces the progress names on a terminal (null: MillisecondTicks).
void SetProgressClock(uint32_t (*clock)());
