// Scan statistics: counting, the distinct-virus list, the scan and drive clocks and the results block.
#include "scanner/statistics.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "settings/localised_text.h"
#include "settings/message_catalogue.h"

Statistics gStats;

namespace {

// Message numbers and built-in texts of the labels, in slot order.
struct LabelText {
  unsigned number;
  const char* text;
};
constexpr LabelText kLabels[SLOT_COUNT] = {
    {kMsgStatSectorObjects, "Sector Objects :"}, {kMsgStatFiles, "Files :"},         {kMsgStatFolders, "Folders :"},
    {kMsgStatArchives, "Archives :"},       {kMsgStatPacked, "Packed :"},        {kMsgStatSpeed, "Speed (Kb/sec) :"},
    {kMsgStatScanTime, "Scan time :"},      {kMsgStatKnownViruses, "Known viruses :"}, {kMsgStatVirusBodies, "Virus bodies :"},
    {kMsgStatDisinfected, "Disinfected :"},    {kMsgStatDeleted, "Deleted :"},       {kMsgStatWarnings, "Warnings :"},
    {kMsgStatSuspicious, "Suspicious :"},     {kMsgStatCorrupted, "Corrupted :"},     {kMsgStatIoErrors, "I/O Errors :"},
};

// Growth step of the distinct-virus list: reserve in blocks so a scan full of finds does not
// reallocate on every new virus.
constexpr size_t kVirusListStep = 512;

// The slot a CountStatistic number stands for, or -1 for numbers that count nothing.
int SlotOf(int entry) {
  switch (entry) {
    case STAT_SECTOR_OBJECTS: return SLOT_SECTOR_OBJECTS;
    case STAT_FILES: return SLOT_FILES;
    case STAT_FOLDERS: return SLOT_FOLDERS;
    case STAT_ARCHIVES: return SLOT_ARCHIVES;
    case STAT_PACKED: return SLOT_PACKED;
    default: break;
  }
  if (entry >= STAT_KNOWN_VIRUSES && entry <= STAT_IO_ERRORS) return entry;  // same number as slot
  return -1;
}

uint32_t Elapsed(uint32_t startMs, uint32_t ended, uint32_t nowMs) {
  if (ended != 0) return ended;
  uint32_t seconds = (nowMs - startMs) / 1000;  // unsigned difference: correct across a tick wrap
  return seconds < 1 ? 1u : seconds;
}

// Appends text with every "\n" replaced by lineEnd.
void AppendWithLineEnds(std::string& out, const char* text, const char* lineEnd) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n')
      out += lineEnd;
    else
      out += *p;
  }
}

}  // namespace

void MakeStatLabel(char out[STAT_LABEL_BYTES], const char* text) {
  if (text == nullptr) text = "";
  auto isContinuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  size_t bytes = std::strlen(text);
  size_t columns = 0;
  for (size_t i = 0; i < bytes; ++i) columns += isContinuation(text[i]) ? 0 : 1;
  // Keep the last 25 characters, cutting before a character's first byte only.
  while (columns > STAT_LABEL_WIDTH || (bytes > 0 && isContinuation(*text))) {
    if (!isContinuation(*text)) --columns;
    ++text;
    --bytes;
  }
  if (bytes > STAT_LABEL_BYTES - 1 - (STAT_LABEL_WIDTH - columns)) bytes = 0;  // not UTF-8: nothing sound to show
  const size_t pad = STAT_LABEL_WIDTH - (bytes == 0 ? 0 : columns);
  std::memset(out, ' ', pad);
  std::memcpy(out + pad, text, bytes);
  out[pad + bytes] = '\0';
}

void SetStatisticsLabels() {
  for (int i = 0; i < SLOT_COUNT; ++i) MakeStatLabel(gStats.entries[i].label, LocText(kLabels[i].number, kLabels[i].text));
}

void CountStatistic(int entry) {
  int slot = SlotOf(entry);
  if (slot < 0) return;
  ++gStats.entries[slot].total;
  ++gStats.entries[slot].drive;
}

void AddScannedKilobytes(uint32_t kilobytes) {
  gStats.entries[SLOT_SPEED].total += kilobytes;
  gStats.entries[SLOT_SPEED].drive += kilobytes;
}

const char* VirusIdentityLine(const char* entry) {
  if (entry == nullptr) return nullptr;
  // In a loaded names block every line ends with a zero byte and the block starts with an LF, so the
  // byte before a line start is 0 (a previous line) or LF (the block start). Stopping at either keeps
  // the walk inside the block.
  const char* line = entry;
  while (*line == '#') {
    const char* before = line - 1;
    if (*before == '\n') break;  // first line of the block: nothing precedes it
    const char* p = before - 1;  // last character of the previous line (or its terminator when empty)
    while (*p != '\0' && *p != '\n') --p;
    line = p + 1;
  }
  return line;
}

int CountKnownVirus(const char* entry) {
  const char* line = VirusIdentityLine(entry);
  if (line == nullptr) return 0;
  for (const char* known : gStats.viruses)
    if (known == line) return 0;
  if (gStats.viruses.size() == gStats.viruses.capacity()) gStats.viruses.reserve(gStats.viruses.size() + kVirusListStep);
  gStats.viruses.push_back(line);
  gStats.entries[SLOT_KNOWN_VIRUSES].total = static_cast<uint32_t>(gStats.viruses.size());
  ++gStats.entries[SLOT_KNOWN_VIRUSES].drive;
  return 1;
}

void ClearVirusList() { gStats.viruses.clear(); }

void ResetTotals() {
  for (StatEntry& e : gStats.entries) e.total = 0;
}

void ResetDriveValues(uint32_t nowMs) {
  for (StatEntry& e : gStats.entries) e.drive = 0;
  gStats.driveStart = nowMs;
  gStats.driveSeconds = 0;
}

void StartScanClock(uint32_t nowMs) {
  gStats.scanStart = nowMs;
  gStats.scanSeconds = 0;
}

void EndScanClock(uint32_t nowMs) { gStats.scanSeconds = Elapsed(gStats.scanStart, gStats.scanSeconds, nowMs); }
void EndDriveClock(uint32_t nowMs) { gStats.driveSeconds = Elapsed(gStats.driveStart, gStats.driveSeconds, nowMs); }
uint32_t ScanElapsed(uint32_t nowMs) { return Elapsed(gStats.scanStart, gStats.scanSeconds, nowMs); }
uint32_t DriveElapsed(uint32_t nowMs) { return Elapsed(gStats.driveStart, gStats.driveSeconds, nowMs); }

uint32_t StatTotal(int slot) {
  assert(slot >= 0 && slot < SLOT_COUNT);
  return gStats.entries[slot].total;
}

uint32_t StatDrive(int slot) {
  assert(slot >= 0 && slot < SLOT_COUNT);
  return gStats.entries[slot].drive;
}

std::string FormatStatistics(const char* lineEnd, int perDrive, uint32_t elapsedSeconds) {
  auto value = [perDrive](int slot) { return perDrive ? gStats.entries[slot].drive : gStats.entries[slot].total; };
  auto label = [](int slot) { return gStats.entries[slot].label; };
  if (elapsedSeconds == 0) elapsedSeconds = 1;  // the clocks never give 0; guard the division anyway

  // Counters are unsigned 32-bit: printed unsigned so a huge count never shows as negative.
  char line[256];
  std::string out;
  // One line of two labelled counters; the first line of the block has a blank line above it.
  auto pair = [&](const char* above, int left, uint32_t leftValue, int right) {
    std::snprintf(line, sizeof line, "%s%s %6u    %s %6u\n", above, label(left), leftValue, label(right), value(right));
    AppendWithLineEnds(out, line, lineEnd);
  };
  pair("\n", SLOT_SECTOR_OBJECTS, value(SLOT_SECTOR_OBJECTS), SLOT_KNOWN_VIRUSES);
  pair("", SLOT_FILES, value(SLOT_FILES), SLOT_VIRUS_BODIES);
  pair("", SLOT_FOLDERS, value(SLOT_FOLDERS), SLOT_DISINFECTED);
  pair("", SLOT_ARCHIVES, value(SLOT_ARCHIVES), SLOT_DELETED);
  pair("", SLOT_PACKED, value(SLOT_PACKED), SLOT_WARNINGS);
  std::snprintf(line, sizeof line, "%36s%s %6u\n", "", label(SLOT_SUSPICIOUS), value(SLOT_SUSPICIOUS));
  AppendWithLineEnds(out, line, lineEnd);
  pair("", SLOT_SPEED, value(SLOT_SPEED) / elapsedSeconds, SLOT_CORRUPTED);
  std::snprintf(line, sizeof line, "%s  %02u:%02u:%02u %s %6u\n\n", label(SLOT_SCAN_TIME), elapsedSeconds / 3600,
                elapsedSeconds % 3600 / 60, elapsedSeconds % 60, label(SLOT_IO_ERRORS), value(SLOT_IO_ERRORS));
  AppendWithLineEnds(out, line, lineEnd);
  return out;
}
