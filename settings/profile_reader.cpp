// Profile reader: both layouts into gSettings, then the expansion of Names and ExcludeDir into
// entries and the other post-processing steps.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/messages.h"
#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings/profile_keys.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"

namespace {

std::string gLastMessage;
ProfileMessageSink gMessageSink = nullptr;

enum class Layout { Current, Old, Unknown };

bool TextContains(const IniText& text, const char* needle) {
  for (const char* line : text.lines)
    if (std::strstr(line, needle)) return true;
  return false;
}

// Old layout: "[Location]" and "[Actions]" and none of the current-layout headers.
Layout DecideLayout(const IniText& text) {
  if (!TextContains(text, "[Location]") || !TextContains(text, "[Actions]")) return Layout::Current;
  if (TextContains(text, "[Report]") || TextContains(text, "[ActionWithInfected]") ||
      TextContains(text, "[ActionWithSuspicion]") || TextContains(text, "[TempFiles]"))
    return Layout::Unknown;
  return Layout::Old;
}

// Tries one key on a line; returns true when the line was this key.
bool ApplyKey(const ProfileKey& key, const char* line, ScanLocation& loc, int copy) {
  Settings& s = gSettings;
  switch (key.form) {
    case KeyForm::YesNo:
      if (!key.allCopies) return ReadYesNo(key.key, line, static_cast<uint8_t*>(key.field(s, loc, copy))) != 0;
      break;
    case KeyForm::FlagBit:
      return ReadFlagBit(key.key, line, static_cast<uint32_t*>(key.field(s, loc, copy)), key.mask) != 0;
    case KeyForm::Digit:
      return ReadDigit(key.key, line, static_cast<uint8_t*>(key.field(s, loc, copy)), 3) != 0;
    case KeyForm::DisinfImpossible:
      return ReadDigit(key.key, line, static_cast<uint8_t*>(key.field(s, loc, copy)), 3) != 0;
    case KeyForm::ActionDigit: {
      // Rename (4) is one of the codes the shell's property window stores, so it is read too.
      uint8_t code = InfectedActionOf(loc);
      if (!ReadDigit(key.key, line, &code, ACTION_RENAME)) return false;
      SetInfectedAction(loc, code);
      return true;
    }
    case KeyForm::Number:
      return ReadNumber(key.key, line, static_cast<int32_t*>(key.field(s, loc, copy))) != 0;
    case KeyForm::String:
      if (!key.allCopies) return ReadString(key.key, line, static_cast<std::string*>(key.field(s, loc, copy))) != 0;
      break;
  }
  // The old layout's CopyWithPath, ChangeExt and NewExtension go to all three copy blocks.
  if (key.form == KeyForm::YesNo) {
    uint8_t flag = 0xFF;
    if (!ReadYesNo(key.key, line, &flag)) return false;
    if (flag != 0xFF)
      for (int c = 0; c < 3; ++c) *static_cast<uint8_t*>(key.field(s, loc, c)) = flag;
    return true;
  }
  std::string text;
  if (!ReadString(key.key, line, &text)) return false;
  if (!text.empty())
    for (int c = 0; c < 3; ++c)
      if (ReplaceString(*static_cast<std::string*>(key.field(s, loc, c)), text.c_str()) != 0)
        gSettings.ReadStatus = READ_NO_MEMORY;
  return true;
}

// A non-empty TempPath naming nothing that exists falls back to the default temporary folder.
void CheckTempPath() {
  if (gSettings.TempPath.empty() || PathExists(gSettings.TempPath)) return;
  gSettings.TempPath.clear();  // so the default rule does not pick the missing folder again
  char buffer[513] = {0};
  uint32_t n = SettingsHost().TempFolder(sizeof buffer, buffer);
  if (n < sizeof buffer) gSettings.TempPath.assign(buffer, n);
}

void ReadLines(const IniText& text, Layout layout) {
  const ProfileSection* sections = layout == Layout::Old ? kOldLayout : kCurrentLayout;
  int sectionCount = layout == Layout::Old ? 6 : 8;
  const char* names[8];
  for (int i = 0; i < sectionCount; ++i) names[i] = sections[i].name;

  ScanLocation* first = gSettings.Locations;
  gSettings.CurrentLocation = first;
  bool seenObject = false;
  int section = -1;
  for (char* line : text.lines) {
    if (IsSectionHeader(line)) {
      section = SectionIndex(line, names, sectionCount);
      if (layout == Layout::Current && section == 0) {
        if (seenObject) {
          ScanLocation* loc = ResetLocation(nullptr);
          if (!loc) {
            gSettings.ReadStatus = READ_NO_MEMORY;
            return;
          }
          ScanLocation* current = gSettings.CurrentLocation;
          // Records after the cursor belong to an earlier read; they are replaced, not leaked.
          for (ScanLocation* old = current->Next; old;) {
            ScanLocation* next = old->Next;
            FreeEntries(old);
            delete old;
            old = next;
          }
          current->Next = loc;
          gSettings.CurrentLocation = loc;
        }
        seenObject = true;
      }
      continue;
    }
    if (section < 0) continue;
    const ProfileSection& sec = sections[section];
    ScanLocation& loc = layout == Layout::Old ? *first : *gSettings.CurrentLocation;
    for (size_t k = 0; k < sec.count; ++k) {
      if (!ApplyKey(sec.keys[k], line, loc, sec.copy)) continue;
      if (std::strcmp(sec.keys[k].key, "TempPath") == 0) CheckTempPath();
      break;
    }
    if (gSettings.ReadStatus == READ_NO_MEMORY) return;
  }
}

void AddDriveEntries() {
  ScanLocation* first = gSettings.Locations;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    std::string root = std::string(1, letter) + ":\\";
    if (ClassifyDrive(root) != DRIVE_NONE) AddEntry(first, root, ENTRY_UNSELECTED);
  }
}

// A path of the profile that could not become an entry: the caller must hear that the profile
// was not fully loaded, or a shell save would silently drop the folder.
void NoMemoryForEntry() { gSettings.ReadStatus = READ_NO_MEMORY; }

void ExpandNamesScanner(ScanLocation* loc, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    if (piece[0] != '*' && piece[0] != '.') continue;
    std::string path = piece.substr(1);
    if (piece.size() > 4 && piece.back() == '\\') path.pop_back();
    if (path.empty()) continue;
    if (!AddEntry(loc, path, piece[0] == '*' ? ENTRY_SELECTED : ENTRY_EXCLUDED)) NoMemoryForEntry();
  }
}

void ExpandNamesShell(ScanLocation* loc, const std::vector<std::string>& pieces) {
  for (const std::string& piece : pieces) {
    std::string path;
    uint8_t kind;
    if (piece[0] == '*' || piece[0] == '.') {
      path = piece.substr(1);
      if (piece.size() > 4 && piece.back() == '\\') path.pop_back();
      kind = piece[0] == '*' ? ENTRY_SELECTED : ENTRY_EXCLUDED;
    } else {
      path = piece;
      if (piece.size() > 3 && piece.back() == '\\') path.pop_back();
      kind = ENTRY_UNSELECTED;
    }
    if (path.empty()) continue;
    // The shell shows one entry per location: further paths get a copy of the location.
    if (loc->EntryHead && !FindEntry(path, ClassifyDrive(path))) {
      ScanLocation* copy = ResetLocation(nullptr);
      if (!copy) {
        NoMemoryForEntry();
        return;
      }
      CopyLocation(copy, loc);
      AppendLocation(copy);
      if (!AddEntry(copy, path, kind)) NoMemoryForEntry();
    } else if (!AddEntry(loc, path, kind)) {
      NoMemoryForEntry();
    }
  }
}

void ExpandExcludeDir(ScanLocation* loc) {
  for (std::string piece : SplitTokens(loc->ExcludeDir.c_str(), "; ,*")) {
    if (piece.size() > 3 && piece.back() == '\\') piece.pop_back();
    if (!AddEntry(loc, piece, ENTRY_EXCLUDED)) NoMemoryForEntry();
  }
  loc->ExcludeDir.clear();
}

void CompleteFolder(std::string& folder) {
  if (folder.empty() || (folder.size() >= 2 && folder[1] == ':') || ProgramDir.empty()) return;
  char last = ProgramDir.back();
  folder = ProgramDir + ((last == '\\' || last == '/') ? "" : "\\") + folder;
}

void PostProcess() {
  bool scanner = GetProgramKind() == ProgramKind::Scanner;
  if (SettingsHost().IsNtSystem())
    for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) loc->Sectors = 0;
  // Locations appended while expanding have no Names of their own.
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) {
    if (loc->Names.empty()) continue;
    std::vector<std::string> pieces = SplitTokens(loc->Names.c_str(), "; ");
    std::string().swap(loc->Names);
    if (scanner) ExpandNamesScanner(loc, pieces);
    else ExpandNamesShell(loc, pieces);
  }
  if (scanner)
    for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) ExpandExcludeDir(loc);
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) FoldDisinfImpossible(*loc);
  if (scanner) {
    CompleteFolder(gSettings.Infected.Folder);
    CompleteFolder(gSettings.Suspicious.Folder);
    CompleteFolder(gSettings.Corrupted.Folder);
  }
}

// Without a sink of its own the text takes the platform's message channel (the scanner's console).
void Report(const std::string& text) {
  gLastMessage = text;
  if (gMessageSink) gMessageSink(text.c_str());
  else PlatformMessage(text.c_str());
}

}  // namespace

void SetProfileMessageSink(ProfileMessageSink sink) { gMessageSink = sink; }
const std::string& LastProfileMessage() { return gLastMessage; }
void ReportProfileMessage(const std::string& text) { Report(text); }

std::string TimeStampText(uint16_t date, uint16_t time) {
  char text[64];
  std::snprintf(text, sizeof text, " (from %02d.%02d.%04d %02d:%02d:%02d)", date & 0x1F, (date >> 5) & 0x0F,
                1980 + (date >> 9), time >> 11, (time >> 5) & 0x3F, 2 * (time & 0x1F));
  return text;
}

// Returns 0 read, 1 out of memory, 2 cannot open, 3 read or close error, 4 a value not recognised.
uint8_t ReadProfile(const std::string& name, std::string* headerText) {
  if (!gSettings.Locations && SetDefaults() != 0) return READ_NO_MEMORY;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) FreeEntries(loc);
  AddDriveEntries();

  std::string path = ResolveConfigPath(name, ".prf");
  gSettings.ReadStatus = READ_OK;
  IniText text;
  uint8_t status = LoadIniText(path.c_str(), text);
  if (status == READ_NOT_FOUND) return status;
  if (headerText) {
    uint16_t date = 0, time = 0;
    if (SettingsHost().FileDateStamp(path.c_str(), &date, &time)) *headerText += TimeStampText(date, time);
  }
  if (status != READ_OK) return status;

  Layout layout = DecideLayout(text);
  if (layout == Layout::Unknown) {
    Report("I dont know type of this profile(" + path + ")! Program will be use with default parameters.\r\n");
  } else {
    ReadLines(text, layout);
  }
  std::vector<char>().swap(text.buffer);
  PostProcess();
  return gSettings.ReadStatus;
}
