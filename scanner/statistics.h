// Scan statistics: fifteen counters with a run total and a per-drive value, the list of distinct
// viruses found, the scan and drive times, and the eight-line results block built from them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Entry numbers accepted by CountStatistic (the numbering callers use; 4 and 0 do nothing).
constexpr int STAT_SECTOR_OBJECTS = 1;
constexpr int STAT_FILES = 2;
constexpr int STAT_FOLDERS = 3;
constexpr int STAT_ARCHIVES = 5;
constexpr int STAT_PACKED = 6;
constexpr int STAT_KNOWN_VIRUSES = 7;
constexpr int STAT_VIRUS_BODIES = 8;
constexpr int STAT_DISINFECTED = 9;
constexpr int STAT_DELETED = 10;
constexpr int STAT_WARNINGS = 11;
constexpr int STAT_SUSPICIOUS = 12;
constexpr int STAT_CORRUPTED = 13;
constexpr int STAT_IO_ERRORS = 14;

// Slots of the table, in the order the results block is laid out.
enum StatSlot : int {
  SLOT_SECTOR_OBJECTS = 0,
  SLOT_FILES,
  SLOT_FOLDERS,
  SLOT_ARCHIVES,
  SLOT_PACKED,
  SLOT_SPEED,          // kilobytes scanned
  SLOT_SCAN_TIME,      // label only
  SLOT_KNOWN_VIRUSES,
  SLOT_VIRUS_BODIES,
  SLOT_DISINFECTED,
  SLOT_DELETED,
  SLOT_WARNINGS,
  SLOT_SUSPICIOUS,
  SLOT_CORRUPTED,
  SLOT_IO_ERRORS,
  SLOT_COUNT
};

constexpr int STAT_LABEL_WIDTH = 25;
// A label's bytes: 25 characters of up to three UTF-8 bytes each (a translation's letters), and the end.
constexpr int STAT_LABEL_BYTES = STAT_LABEL_WIDTH * 3 + 1;

// One counter: its right-aligned label, its run total and its value for the current drive.
struct StatEntry {
  char label[STAT_LABEL_BYTES];
  uint32_t total;
  uint32_t drive;
};

// Every counter of the run, the distinct-virus list and the times the block shows.
struct Statistics {
  StatEntry entries[SLOT_COUNT];
  std::vector<const char*> viruses;  // names-block lines that identify distinct viruses
  uint32_t scanStart = 0;            // millisecond tick when the scan started
  uint32_t scanSeconds = 0;          // elapsed seconds once the scan ended; 0 while it runs
  uint32_t driveStart = 0;           // millisecond tick when the current drive started
  uint32_t driveSeconds = 0;         // elapsed seconds once the drive ended; 0 while it runs
};

// The statistics of the one run.
extern Statistics gStats;

// Fills the labels from the localised messages (default texts when none are loaded).
void SetStatisticsLabels();
// Puts text right-aligned into a 25-column label field; longer texts keep their last 25 characters.
// Columns are characters: the bytes of one UTF-8 character take one column and stay together.
void MakeStatLabel(char out[STAT_LABEL_BYTES], const char* text);

// Adds 1 to the total and the per-drive value of an entry (STAT_* numbers); other numbers do nothing.
void CountStatistic(int entry);
// Adds kilobytes to the speed counter (total and per drive).
void AddScannedKilobytes(uint32_t kilobytes);
// Counts a detection of the virus whose names-block line is given (a "#" line is followed back to the
// line it belongs to). Appends that line to the distinct list when new: "Known viruses" total becomes
// the list length and its per-drive value +1. Returns 1 when the virus was new, 0 when already listed
// or when line is null.
int CountKnownVirus(const char* line);
// The names-block line that identifies the virus of an entry: entry itself unless it starts with "#",
// else the nearest preceding line that does not (lines are zero-separated, the block starts after an LF).
const char* VirusIdentityLine(const char* entry);
// Empties the distinct-virus list (the total of "Known viruses" is not touched).
void ClearVirusList();

// Zeroes every total.
void ResetTotals();
// The clocks take "now" as a monotonic millisecond tick (platform MillisecondTicks), so a change of
// the wall clock during a scan cannot make the elapsed time negative; differences wrap safely.
// Zeroes every per-drive value and takes now as the drive start.
void ResetDriveValues(uint32_t nowMs);
// Takes now as the scan start; the scan is running again.
void StartScanClock(uint32_t nowMs);
// Replace the start times by the elapsed seconds (at least 1); a clock already ended keeps its value.
void EndScanClock(uint32_t nowMs);
void EndDriveClock(uint32_t nowMs);
// Elapsed seconds of the scan or the drive: the stored value once ended, else since the start
// (at least 1 either way), so a block shown before the scan ended never shows a time stamp.
uint32_t ScanElapsed(uint32_t nowMs);
uint32_t DriveElapsed(uint32_t nowMs);

uint32_t StatTotal(int slot);
uint32_t StatDrive(int slot);

// The eight lines of the results block with totals (perDrive 0) or per-drive values (perDrive 1);
// every "\n" of the layout is written as lineEnd ("\n" on the console, "\r\n" in the report).
std::string FormatStatistics(const char* lineEnd, int perDrive, uint32_t elapsedSeconds);
