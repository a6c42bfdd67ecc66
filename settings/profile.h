// Profile files (*.prf): the reader of both layouts (both programs) and the writer (the shell).
//
// Scanner start-up, after SetDefaults():
//   std::string header = "Profile " + name;            // gets " (from dd.mm.yyyy hh:mm:ss)"
//   uint8_t status = ReadProfile(name, &header);        // 0 ok, 2 not found, ...
// Shell: SetProgramKind(ProgramKind::Shell) at start; SetDefaults(); ReadProfile(name, nullptr);
//   SetControlsToSettingsHook(fn) once, so every WriteProfile takes the dialog values first;
//   SetProfileMessageSink(fn) to show the reader's and writer's error texts in a message box.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct LocationEntry;

// Reads a profile into gSettings. headerText, when given, receives the file's time-stamp text.
// Returns 0 read; 1 out of memory; 2 the file cannot be opened; 3 read or close error;
// 4 read, but at least one value was not recognised.
uint8_t ReadProfile(const std::string& name, std::string* headerText);

// Writes gSettings as a current-layout profile, keeping the sections and keys it does not produce.
// The new text goes to a temporary file in the same folder that then replaces the profile, so a
// failed write leaves the old profile as it was.
// Returns 0 written; 2 the file cannot be opened or created (message given); 3 writing failed.
int WriteProfile(const std::string& name);

// Run by WriteProfile before anything is written (the shell takes its dialog values here).
using ControlsToSettingsHook = void (*)();
void SetControlsToSettingsHook(ControlsToSettingsHook hook);

// Receives the reader's and writer's user-visible error texts (the no-known-type text, the
// cannot-create text); the shell shows them in an error message box. Without a sink they go to
// PlatformMessage (platform/messages.h). The last one is kept for LastProfileMessage().
using ProfileMessageSink = void (*)(const char* text);
void SetProfileMessageSink(ProfileMessageSink sink);
const std::string& LastProfileMessage();

// A profile's text as the writer sees it: lines split on CR and LF (empty lines vanish).
// Rendered with CR LF after every line and one empty line before every line that begins with "["
// except the first.
struct ProfileText {
  std::vector<std::string> lines;
};
ProfileText ParseProfileText(const std::string& text);
std::string RenderProfileText(const ProfileText& text);

// Writer primitives on a profile text; headers and keys are compared ignoring case, keys include "=".
// Drops every section whose header line begins with header, up to the next line beginning with "[".
void RemoveSection(ProfileText& text, const char* header);
// Sets key + value in the first section whose header line begins with header (appending the key,
// or the section, when missing).
void WriteKey(ProfileText& text, const char* header, const char* key, const std::string& value);
// As WriteKey, in the first "[Object]" block whose Names value is names (a new block when none).
void WriteObjectKey(ProfileText& text, const std::string& names, const char* key, const std::string& value);
// True when the block starting at line index first (the line after its "[Object]" header) carries
// "Names=" + names, or an empty Names value when names is empty.
bool FindObjectBlock(const ProfileText& text, size_t first, const std::string& names);
// The file form: removes the sections from the profile at path. Returns 0 (also when the file cannot
// be opened: nothing to remove), 1 out of memory, 3 read or write error.
int RemoveSection(const std::string& path, const char* header);

// The Names text of an entry list: "*" selected, "." excluded, kind-0 drive roots left out,
// ";" between entries.
std::string BuildNamesText(const std::vector<const LocationEntry*>& entries);
// Text of the DOS date and time stamp: " (from dd.mm.yyyy hh:mm:ss)".
std::string TimeStampText(uint16_t date, uint16_t time);
