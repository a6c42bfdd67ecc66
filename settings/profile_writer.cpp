// Profile writer (shell): the editing primitives on a profile's lines, the grouping of equal
// locations into [Object] blocks, and the replace-by-rename write that never leaves half a profile.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "platform/file_access.h"
#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings/profile_keys.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"

void ReportProfileMessage(const std::string& text);  // profile_reader.cpp

namespace {

ControlsToSettingsHook gControlsHook = nullptr;

bool BeginsWithNoCase(const std::string& line, const char* prefix) {
  size_t n = std::strlen(prefix);
  return line.size() >= n && EqualNoCase(line.c_str(), prefix, n);
}

bool IsHeaderLine(const std::string& line) { return !line.empty() && line[0] == '['; }

// Index of the line after the section starting at header index first (the next "[" line or the end).
size_t SectionEnd(const ProfileText& text, size_t first) {
  size_t i = first + 1;
  while (i < text.lines.size() && !IsHeaderLine(text.lines[i])) ++i;
  return i;
}

// Sets key + value inside the section whose header is at index header.
void SetKeyInSection(ProfileText& text, size_t header, const char* key, const std::string& value) {
  size_t end = SectionEnd(text, header);
  for (size_t i = header + 1; i < end; ++i)
    if (BeginsWithNoCase(text.lines[i], key)) {
      text.lines[i] = key + value;
      return;
    }
  text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(end), key + value);
}

bool IsDriveRoot(const std::string& path) {
  if (path.size() < 2 || path.size() > 3 || path[1] != ':') return false;
  char c = path[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return path.size() == 2 || path[2] == '\\';
}

std::string NumberText(long value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%ld", value);
  return buffer;
}

// Value text of a key, or false when the key writes no line for this value.
bool ValueText(const ProfileKey& key, Settings& s, ScanLocation& loc, int copy, std::string& value) {
  void* field = key.field(s, loc, copy);
  char yesNo[4];
  switch (key.form) {
    case KeyForm::YesNo: value = YesNoText(yesNo, *static_cast<uint8_t*>(field)); return true;
    case KeyForm::FlagBit: value = YesNoText(yesNo, (*static_cast<uint32_t*>(field) & key.mask) != 0); return true;
    case KeyForm::Digit: value = NumberText(*static_cast<uint8_t*>(field)); return true;
    case KeyForm::ActionDigit: value = NumberText(InfectedActionOf(loc)); return true;
    case KeyForm::DisinfImpossible: {
      int code = DisinfImpossibleCode(loc.ActionByte);
      if (code < 0) return false;
      value = NumberText(code);
      return true;
    }
    case KeyForm::Number: value = NumberText(*static_cast<int32_t*>(field)); return true;
    case KeyForm::String: value = *static_cast<std::string*>(field); return true;
  }
  return false;
}

// Writes one [Object] block per group of equal locations. Groups are kept in a local list, so the
// chain and every location's entries stay exactly as they were.
void WriteObjectBlocks(ProfileText& text) {
  std::vector<ScanLocation*> locations;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) locations.push_back(loc);
  std::vector<bool> marked(locations.size(), false);
  const ProfileSection& object = kCurrentLayout[0];
  for (size_t i = 0; i < locations.size(); ++i) {
    if (marked[i] || !locations[i]->EntryHead) continue;
    std::vector<const LocationEntry*> entries;
    for (const LocationEntry* e = locations[i]->EntryHead; e; e = e->Next) entries.push_back(e);
    for (size_t j = i + 1; j < locations.size(); ++j) {
      if (marked[j] || !locations[j]->EntryHead || !LocationsEqual(locations[i], locations[j])) continue;
      marked[j] = true;
      for (const LocationEntry* e = locations[j]->EntryHead; e; e = e->Next) entries.push_back(e);
    }
    std::string names = BuildNamesText(entries);
    for (size_t k = 0; k < object.count; ++k) {
      const ProfileKey& key = object.keys[k];
      if (!key.written) continue;
      std::string value;
      if (std::strcmp(key.key, "Names") == 0) value = names;
      else if (!ValueText(key, gSettings, *locations[i], 0, value)) continue;
      WriteObjectKey(text, names, key.written, value);
    }
  }
}

void WriteGlobalKeys(ProfileText& text) {
  ScanLocation& anyLocation = *gSettings.Locations;  // not used by global keys
  for (int sec = 1; sec < 8; ++sec) {
    const ProfileSection& section = kCurrentLayout[sec];
    std::string header = std::string("[") + section.name;
    for (size_t k = 0; k < section.count; ++k) {
      const ProfileKey& key = section.keys[k];
      std::string value;
      if (!key.written || !ValueText(key, gSettings, anyLocation, section.copy, value)) continue;
      WriteKey(text, header.c_str(), key.written, value);
    }
  }
  std::string value;
  ValueText(kMonitorColor, gSettings, anyLocation, 0, value);
  WriteKey(text, "[Monitor]", kMonitorColor.written, value);
}

// Reads a whole file as text (up to a zero byte, as the line reader would see it).
// Returns READ_OK, READ_NO_MEMORY, READ_ERROR.
uint8_t ReadWholeFile(FileHandle* file, std::string& out) {
  uint32_t length = FileSize(file, nullptr);
  // A size beyond what a string holds (i386) must be refused, not thrown past the caller.
  if (length > out.max_size()) return READ_NO_MEMORY;
  try {
    out.assign(length, '\0');
  } catch (const std::exception&) {
    return READ_NO_MEMORY;
  }
  uint32_t got = 0;
  if (length && (!FileRead(file, &out[0], length, &got, nullptr))) return READ_ERROR;
  out.resize(got);
  size_t zero = out.find('\0');
  if (zero != std::string::npos) out.resize(zero);
  return READ_OK;
}

// Names in the same folder as the profile, so no rename ever crosses a drive.
std::string SiblingName(const std::string& path, const char* extension) {
  size_t slash = path.find_last_of("\\/:");
  size_t dot = path.rfind('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
  return base + extension;
}
std::string TemporaryNameFor(const std::string& path) { return SiblingName(path, ".$$$"); }

// Writes text to temporary and puts it in place of path. A rename never replaces a file (as on
// DOS), so the old profile steps aside under a backup name first and comes back when the new one
// cannot take its place. Returns 0, or 3 when writing failed (path then keeps its old content).
int ReplaceFile(const std::string& path, const std::string& temporary, FileHandle* out, const std::string& text) {
  uint32_t count = 0;
  bool written = text.empty() || (FileWrite(out, text.data(), static_cast<uint32_t>(text.size()), &count, nullptr) &&
                                  count == text.size());
  bool closed = FileClose(out) != 0;
  if (!written || !closed) {
    FileDelete(temporary.c_str());
    return READ_ERROR;
  }
  std::string backup = SiblingName(path, ".$$B");
  bool hadOld = PathExists(path);
  if (hadOld) {
    if (PathExists(backup)) FileDelete(backup.c_str());
    if (!FileMove(path.c_str(), backup.c_str())) {
      FileDelete(temporary.c_str());
      return READ_ERROR;
    }
  }
  if (!FileMove(temporary.c_str(), path.c_str())) {
    if (hadOld) FileMove(backup.c_str(), path.c_str());
    FileDelete(temporary.c_str());
    return READ_ERROR;
  }
  if (hadOld) FileDelete(backup.c_str());
  return 0;
}

FileHandle* CreateTemporary(const std::string& temporary) {
  return FileCreate(temporary.c_str(), ACCESS_WRITE, 0, nullptr, CREATE_ALWAYS_FILE, 0, nullptr);
}

void ReportCannotOpen(const std::string& path) {
  ReportProfileMessage("Cannot open or create file " + path + " in " + SettingsHost().CurrentFolder());
}

}  // namespace

void SetControlsToSettingsHook(ControlsToSettingsHook hook) { gControlsHook = hook; }

ProfileText ParseProfileText(const std::string& text) {
  ProfileText result;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(0);
  char* cursor = nullptr;
  for (char* line = NextToken(buffer.data(), "\r\n", &cursor, 0); line; line = NextToken(nullptr, "\r\n", &cursor, 0))
    result.lines.emplace_back(line);
  return result;
}

std::string RenderProfileText(const ProfileText& text) {
  std::string out;
  for (size_t i = 0; i < text.lines.size(); ++i) {
    if (i > 0 && IsHeaderLine(text.lines[i])) out += "\r\n";
    out += text.lines[i];
    out += "\r\n";
  }
  return out;
}

void RemoveSection(ProfileText& text, const char* header) {
  std::vector<std::string> kept;
  bool dropping = false;
  for (std::string& line : text.lines) {
    if (IsHeaderLine(line)) dropping = BeginsWithNoCase(line, header);
    if (!dropping) kept.push_back(std::move(line));
  }
  text.lines.swap(kept);
}

void WriteKey(ProfileText& text, const char* header, const char* key, const std::string& value) {
  for (size_t i = 0; i < text.lines.size(); ++i)
    if (BeginsWithNoCase(text.lines[i], header)) {
      SetKeyInSection(text, i, key, value);
      return;
    }
  text.lines.emplace_back(header);
  text.lines.push_back(key + value);
}

bool FindObjectBlock(const ProfileText& text, size_t first, const std::string& names) {
  for (size_t i = first; i < text.lines.size() && !IsHeaderLine(text.lines[i]); ++i) {
    const std::string& line = text.lines[i];
    if (!BeginsWithNoCase(line, "Names=")) continue;
    if (line.compare(6, std::string::npos, names) == 0) return true;
  }
  return false;
}

void WriteObjectKey(ProfileText& text, const std::string& names, const char* key, const std::string& value) {
  for (size_t i = 0; i < text.lines.size(); ++i)
    if (BeginsWithNoCase(text.lines[i], "[Object]") && FindObjectBlock(text, i + 1, names)) {
      SetKeyInSection(text, i, key, value);
      return;
    }
  text.lines.emplace_back("[Object]");
  text.lines.push_back(key + value);
}

std::string BuildNamesText(const std::vector<const LocationEntry*>& entries) {
  std::string names;
  for (const LocationEntry* e : entries) {
    uint8_t kind = e->Kind & (ENTRY_SELECTED | ENTRY_EXCLUDED);
    if (kind == 0 && IsDriveRoot(e->Path)) continue;
    if (!names.empty()) names += ';';
    if (kind & ENTRY_SELECTED) names += '*';
    else if (kind & ENTRY_EXCLUDED) names += '.';
    names += e->Path;
  }
  return names;
}

// Returns 0, 1 out of memory, 3 read or write error; 0 also when the file cannot be opened.
int RemoveSection(const std::string& path, const char* header) {
  FileHandle* file = FileCreate(path.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ_WRITE, nullptr,
                                OPEN_EXISTING_FILE, 0, nullptr);
  if (file == INVALID_FILE_HANDLE) return 0;
  std::string old;
  uint8_t status = ReadWholeFile(file, old);
  if (!FileClose(file) && status == READ_OK) status = READ_ERROR;
  if (status != READ_OK) return status;
  ProfileText text = ParseProfileText(old);
  RemoveSection(text, header);
  std::string temporary = TemporaryNameFor(path);
  FileHandle* out = CreateTemporary(temporary);
  if (out == INVALID_FILE_HANDLE) return READ_ERROR;
  return ReplaceFile(path, temporary, out, RenderProfileText(text));
}

// Returns 0 written, 2 cannot open or create, 3 writing failed.
int WriteProfile(const std::string& name) {
  std::string path = name;
  if (LacksExtension(path)) path += ".prf";

  // Take in the old text first: every section and key the writer does not produce is kept.
  std::string old;
  if (PathExists(path)) {
    FileHandle* file = FileCreate(path.c_str(), ACCESS_READ | ACCESS_WRITE, SHARE_READ_WRITE, nullptr,
                                  OPEN_EXISTING_FILE, 0, nullptr);
    if (file == INVALID_FILE_HANDLE) {
      ReportCannotOpen(path);
      return 2;
    }
    uint8_t status = ReadWholeFile(file, old);
    if (!FileClose(file) || status != READ_OK) return READ_ERROR;
  }
  std::string temporary = TemporaryNameFor(path);
  FileHandle* out = CreateTemporary(temporary);
  if (out == INVALID_FILE_HANDLE) {
    ReportCannotOpen(path);
    return 2;
  }

  if (gControlsHook) gControlsHook();
  if (!gSettings.Locations) SetDefaults();
  ProfileText text = ParseProfileText(old);
  // The object blocks are rewritten where the first old one stood (at the end when there was
  // none), so saving again gives the same file.
  size_t objectsAt = text.lines.size();
  for (size_t i = 0; i < text.lines.size(); ++i)
    if (BeginsWithNoCase(text.lines[i], "[Object]")) {
      objectsAt = i;
      break;
    }
  RemoveSection(text, "[Object]");
  if (objectsAt > text.lines.size()) objectsAt = text.lines.size();
  ProfileText objects;
  WriteObjectBlocks(objects);
  text.lines.insert(text.lines.begin() + static_cast<std::ptrdiff_t>(objectsAt), objects.lines.begin(),
                    objects.lines.end());
  RemoveSection(text, "[Location]");
  RemoveSection(text, "[Actions]");
  WriteGlobalKeys(text);
  // Every line is rendered with its CR LF, so the file always ends with a line feed.
  return ReplaceFile(path, temporary, out, RenderProfileText(text));
}
