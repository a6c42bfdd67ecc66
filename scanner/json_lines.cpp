// The JSON-lines output of a run.
#include "scanner/json_lines.h"

#include <cstdio>
#include <cstring>

#include "engine/scan_object.h"
#include "platform/file_access.h"
#include "scanner/console_output.h"
#include "scanner/statistics.h"
#include "settings/settings.h"

namespace {

// Writes one JSON object per line to a single output whose handle is shared by the functions here.
// OpenJsonLines sets it, the finding and error writers append through WriteLine, and
// CloseJsonLines adds the totals and closes it. INVALID_FILE_HANDLE means the output is off, and
// the writers then return without doing anything.
FileHandle* gJson = INVALID_FILE_HANDLE;

void WriteLine(const std::string& line) {
  if (gJson == INVALID_FILE_HANDLE) return;
  std::string text = line + "\n";
  uint32_t count = 0;
  // A short write counts as a failure too. Dropping the handle turns the output off until the next
  // OpenJsonLines, so the message is not repeated for each later line.
  if (!FileWrite(gJson, text.data(), static_cast<uint32_t>(text.size()), &count, nullptr) || count != text.size()) {
    PrintOut("\r\nCannot write the JSON lines file %s\r\n", gSettings.JsonFileName.c_str());
    FileClose(gJson);
    gJson = INVALID_FILE_HANDLE;
  }
}

std::string ObjectFields(const ScanObject* o) {
  // The length is bounded by the field size, so a name that fills the field without a terminating
  // zero is not read past its end.
  std::string name(o->Object_Name, strnlen(o->Object_Name, OBJECT_NAME_SIZE));
  // Two ten-digit values take 9 + 10 + 17 + 10 characters, 47 with the terminating zero, so the
  // text is not cut.
  char entry[48];
  std::snprintf(entry, sizeof entry, ",\"entry\":%u,\"archive_level\":%u", static_cast<unsigned>(o->Entry_Index),
                static_cast<unsigned>(o->Archive_Level));
  return "\"object\":" + JsonString(name) + entry;
}

// The counters by their names in the format, in the order of the results block.
const struct {
  int slot;
  const char* key;
} kCounters[] = {
    {SLOT_SECTOR_OBJECTS, "sector_objects"}, {SLOT_FILES, "files"},           {SLOT_FOLDERS, "folders"},
    {SLOT_ARCHIVES, "archives"},             {SLOT_PACKED, "packed"},         {SLOT_SPEED, "kilobytes"},
    {SLOT_KNOWN_VIRUSES, "known_viruses"},   {SLOT_VIRUS_BODIES, "virus_bodies"}, {SLOT_DISINFECTED, "disinfected"},
    {SLOT_DELETED, "deleted"},               {SLOT_WARNINGS, "warnings"},     {SLOT_SUSPICIOUS, "suspicious"},
    {SLOT_CORRUPTED, "corrupted"},           {SLOT_IO_ERRORS, "io_errors"},
};

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void OpenJsonLines() {
  if (gJson != INVALID_FILE_HANDLE) FileClose(gJson);
  gJson = INVALID_FILE_HANDLE;
  if (gSettings.JsonFileName.empty()) return;
  gJson = FileCreate(gSettings.JsonFileName.c_str(), ACCESS_WRITE, SHARE_READ, nullptr, CREATE_ALWAYS_FILE, 0, nullptr);
  if (gJson == INVALID_FILE_HANDLE) PrintOut("\r\nCannot create the JSON lines file %s\r\n", gSettings.JsonFileName.c_str());
}

void JsonFinding(const ScanObject* object, const char* kind, const std::string& name) {
  if (gJson == INVALID_FILE_HANDLE || object == nullptr) return;
  WriteLine("{\"type\":\"finding\",\"kind\":" + JsonString(kind) + "," + ObjectFields(object) +
            ",\"name\":" + JsonString(name) + "}");
}

void JsonError(const ScanObject* object, const char* kind, const char* text) {
  if (gJson == INVALID_FILE_HANDLE || object == nullptr) return;
  WriteLine("{\"type\":\"error\",\"kind\":" + JsonString(kind) + "," + ObjectFields(object) +
            ",\"text\":" + JsonString(text ? text : "") + "}");
}

void CloseJsonLines(int exitCode) {
  if (gJson == INVALID_FILE_HANDLE) return;
  std::string line = "{\"type\":\"statistics\"";
  for (const auto& c : kCounters) line += ",\"" + std::string(c.key) + "\":" + std::to_string(StatTotal(c.slot));
  line += ",\"seconds\":" + std::to_string(gStats.scanSeconds) + ",\"exit_code\":" + std::to_string(exitCode) + "}";
  WriteLine(line);
  // WriteLine closes the file and resets the handle when it fails, so the check is repeated to
  // avoid closing it twice.
  if (gJson != INVALID_FILE_HANDLE) FileClose(gJson);
  gJson = INVALID_FILE_HANDLE;
}
