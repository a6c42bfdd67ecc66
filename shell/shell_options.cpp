// Options and objects of the shell's command line, applied after the profile is loaded. The
// effects follow the scanner's option table, except where the shell only edits settings.
#include "shell/shell_options.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/startup.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"
#include "shell/location_ops.h"

namespace {

// The cast comes first because toupper is undefined for negative values, which a signed char above
// 127 would give.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Next is read after fn returns, so fn may change a location but must not free it. An empty list
// runs nothing.
template <typename Fn>
void ForEachLocation(Fn fn) {
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) fn(*loc);
}

// The field is a pointer to member, so one loop serves each byte setting that an option puts on
// all locations.
void SetEvery(uint8_t ScanLocation::*field, uint8_t value) {
  ForEachLocation([&](ScanLocation& loc) { loc.*field = value; });
}

void SetShowBit(uint32_t bit, bool on) {
  if (on)
    gSettings.ShowMask |= bit;
  else
    gSettings.ShowMask &= ~bit;
}

// /D: the shell's own executable gets today's date in its date stamp when its date is another day;
// the time of day stays. Nothing else changes (and nothing is said when the file refuses).
void StampProgramWithToday() {
  const LocalDateTime now = GetLocalDateTime();
  // DOS date word: years since 1980 from bit 9 up, month in bits 5 to 8, day in bits 0 to 4. 15
  // March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639.
  const auto today = static_cast<uint16_t>(((now.year - 1980) << 9) | (now.month << 5) | now.day);
  uint16_t date = 0, time = 0;
  if (GetProgramDateStamp(date, time) && date != today) SetProgramDateStamp(today, time);
}

// "{a b}" -> "a b".
std::string WithoutBraces(std::string text) {
  // Takes at most one brace from each end, each tested by itself. The second empty test matters
  // for "{", which is empty after the first step.
  if (!text.empty() && text.front() == '{') text.erase(0, 1);
  if (!text.empty() && text.back() == '}') text.pop_back();
  return text;
}

// Modifiers are read left to right, so the later of two opposites wins. "A=x.rep" sets Append to
// 1, then takes "x.rep" as the name; returning at "=" keeps letters of the name from being read as
// modifiers.
void ApplyReportModifiers(const std::string& rest) {
  gSettings.Report = 1;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = Upper(rest[i]);
    if (c == 'T') gSettings.Append = 0;
    else if (c == 'A') gSettings.Append = 1;
    else if (c == '+') gSettings.ExtReport = 1;
    else if (c == '-') gSettings.ExtReport = 0;
    else if (c == '=') {
      gSettings.ReportFileName = rest.substr(i + 1);
      return;
    }
  }
}

// Each location gets the exclusion bit, but the entries themselves are replaced in the first
// location only. Its other entries keep their order.
void ApplyExcludedDirs(const std::string& dirs) {
  ForEachLocation([](ScanLocation& loc) { loc.ExcludeFiles |= 2; });
  ScanLocation* first = gSettings.Locations;
  if (!first) return;
  // The first location loses its excluded entries.
  LocationEntry** link = &first->EntryHead;
  // The tail is rebuilt during the walk: it ends at the last entry kept, or stays null when none
  // is, so that it never points at a deleted entry.
  first->EntryTail = nullptr;
  while (*link) {
    LocationEntry* e = *link;
    if (e->Kind & ENTRY_EXCLUDED) {
      *link = e->Next;
      // The link already skips e here, and it stays where it is, so the entry that moved up is
      // tested next.
      delete e;
    } else {
      first->EntryTail = e;
      link = &e->Next;
    }
  }
  std::string name;
  // Stores the name collected so far and starts a new one. Adjacent separators give an empty name,
  // which is dropped; "c:\tmp\" is stored as "c:\tmp", while a lone "\" is kept.
  auto flush = [&]() {
    if (name.size() > 1 && name.back() == '\\') name.pop_back();
    if (!name.empty()) AddEntry(first, name, ENTRY_EXCLUDED);
    name.clear();
  };
  for (char c : dirs) {
    if (std::strchr("; ,{}", c)) flush();
    else name += c;
  }
  // The last name may have no separator after it.
  flush();
}

// One option: its text after the "/" up to the next "/".
void ApplyOption(const std::string& option) {
  // Two slashes in a row, or one at the end, give an empty option; option[0] below needs a
  // character.
  if (option.empty()) return;
  const char letter = Upper(option[0]);
  const char second = option.size() > 1 ? Upper(option[1]) : 0;
  const bool minus = second == '-';
  switch (letter) {
    case '*':
      if (minus) {
        SetEvery(&ScanLocation::Files, 0);
      } else {
        SetEvery(&ScanLocation::Files, 1);
        SetEvery(&ScanLocation::FileMask, 2);
      }
      break;
    case '-':
      ForEachLocation([](ScanLocation& loc) { SetInfectedAction(loc, ACTION_DISINFECT); });
      break;
    case 'E':
      ForEachLocation([](ScanLocation& loc) { SetInfectedAction(loc, ACTION_DELETE); });
      break;
    case 'I':
      if (second >= '0' && second <= '3') {
        const uint8_t code = static_cast<uint8_t>(second - '0');
        ForEachLocation([&](ScanLocation& loc) {
          // The action is set first, so that an S or D after the 2 has the last word on the high
          // four bits of ActionByte. The low four stay: 0x02 becomes 0x12 for S and 0x22 for D.
          SetInfectedAction(loc, code);
          if (code == 2 && option.size() > 2 && option[2] == 'S') loc.ActionByte = (loc.ActionByte & 0x0F) | 0x10;
          if (code == 2 && option.size() > 2 && option[2] == 'D') loc.ActionByte = (loc.ActionByte & 0x0F) | 0x20;
        });
      }
      break;
    // The plain option switches the feature off and the minus switches it on; H, R and U work the
    // same way, V the other way round.
    case 'A': SetEvery(&ScanLocation::Archives, minus ? 1 : 0); break;
    case 'B':
    case 'P':
      if (minus) SetEvery(&ScanLocation::Sectors, 1);
      break;
    case 'H': SetEvery(&ScanLocation::CodeAnalyser, minus ? 1 : 0); break;
    case 'K': SetShowBit(ShowPack, minus); break;
    // ApplyObject reads ScanRemovable for "*", so options have to be applied before objects for
    // this to count.
    case 'L': gSettings.ScanRemovable = minus ? 0 : 1; break;
    case 'M':
      if (second == 'D') {
        SetEvery(&ScanLocation::MailBases, option.size() > 2 && option[2] == '-' ? 0 : 1);
      } else if (second == 'P') {
        SetEvery(&ScanLocation::MailPlain, option.size() > 2 && option[2] == '-' ? 0 : 1);
      } else {
        SetEvery(&ScanLocation::Memory, 0);
      }
      break;
    case 'O': SetShowBit(ShowOk, !minus); break;
    case 'R': SetEvery(&ScanLocation::SubDirectories, minus ? 1 : 0); break;
    case 'S':
      if (second != 'S') gSettings.Sound = 0;
      break;
    case 'U': SetEvery(&ScanLocation::Packed, minus ? 1 : 0); break;
    case 'V':
      if (second != 'L') SetEvery(&ScanLocation::RedundantScan, minus ? 0 : 1);
      break;
    case 'W': ApplyReportModifiers(option.substr(1)); break;
    case 'X':
      // More than three characters means that the value after "=" is not empty; "/XD=" therefore
      // changes nothing.
      if (option.size() > 3 && option[2] == '=') {
        const std::string value = option.substr(3);
        if (second == 'D') {
          ApplyExcludedDirs(value);
        } else if (second == 'F') {
          ForEachLocation([&](ScanLocation& loc) {
            loc.ExcludeFiles |= 1;
            loc.ExcludeMask = WithoutBraces(value);
          });
        }
      }
      break;
    case 'F':
      // The profile is read on the spot, so options further right act on the settings it leaves.
      if (second == '=') ReadProfile(option.substr(2), nullptr);
      break;
    case 'D':
      StampProgramWithToday();
      break;
    default:
      // /1, /@, /?, /Y, /Z, /T and unknown letters: nothing here.
      break;
  }
}

bool IsBareDrive(const std::string& t) {
  return t.size() == 2 && t[1] == ':' && std::isalpha(static_cast<unsigned char>(t[0]));
}

void SelectAllDrivesOfGroup(int group) {
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (DriveGroupOf(e->DriveType) == group) e->Kind |= ENTRY_SELECTED;
}

void ApplyObject(std::string t, const std::string& startDir) {
  ScanLocation* first = gSettings.Locations;
  if (t.empty() || !first) return;
  // "C:\" becomes "C:" and so passes as a bare drive below; a lone "\" is kept.
  if (t.size() > 1 && t.back() == '\\') t.pop_back();
  if (t == "*" || t == "*:") {
    SelectAllDrivesOfGroup(GROUP_HARD);
    if (gSettings.ScanRemovable) {
      SelectAllDrivesOfGroup(GROUP_FLOPPY);
      SelectAllDrivesOfGroup(GROUP_NETWORK);
    }
    return;
  }
  if (IsBareDrive(t)) {
    AddEntry(first, t, ENTRY_SELECTED);
    return;
  }
  if (t == ".") {  // "." and ".\" (the "\" is gone already)
    // The current folder cannot serve here: ShellMain has moved to the program's folder before the
    // objects are applied.
    AddEntry(first, startDir, ENTRY_SELECTED);
    return;
  }
  // The whole text is tried as a path before it is split, so an existing folder or file is not
  // mistaken for a mask.
  if (SettingsHost().PathExists(t.c_str())) {
    AddEntry(first, t, ENTRY_SELECTED);
    return;
  }
  // A folder and a file mask.
  const size_t cut = t.find_last_of("\\:");
  // "c:\doc\*.txt" is cut at the last backslash: the name is "*.txt" and the folder "c:\doc\",
  // which loses its final backslash below.
  const std::string name = cut == std::string::npos ? t : t.substr(cut + 1);
  if (name.size() > 12) return;
  std::string folder;
  if (cut == std::string::npos) {
    folder = SettingsHost().CurrentFolder();
  } else if (t[cut] == ':') {
    // A mask straight after the colon means the root: "d:*.txt" gives "d:\".
    folder = t.substr(0, cut + 1) + "\\";
  } else {
    folder = t.substr(0, cut + 1);
    // Roots keep their backslash: "c:\" by the length and colon test, "\" by the size test.
    if (folder.size() > 1 && folder.back() == '\\' && !(folder.size() == 3 && folder[1] == ':')) folder.pop_back();
  }
  // A location holds one user mask, so with several masked objects the last mask applies, although
  // each folder is added.
  first->UserMask = WithoutBraces(name);
  AddEntry(first, folder, ENTRY_SELECTED);
  first->FileMask = 3;
}

}  // namespace

// Text before the first slash is ignored. "/I2S/A-" gives "I2S" and then "A-", applied in that
// order, so a later option can override an earlier one.
void ApplyShellOptions(const std::string& options) {
  size_t pos = options.find('/');
  while (pos != std::string::npos) {
    const size_t next = options.find('/', pos + 1);
    ApplyOption(options.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1));
    pos = next;
  }
}

void ApplyShellObjects(const std::string& objects, const std::string& startDir) {
  if (objects.empty()) return;
  // Done once, before the loop, so that the objects add up. Empty object text has returned above
  // and leaves the profile's selection alone.
  DeselectAll();
  size_t start = 0;
  while (start < objects.size()) {
    size_t end = objects.find(';', start);
    if (end == std::string::npos) end = objects.size();
    // "C:;c:\doc\*.txt;" gives two objects; the final ";" ends the loop, and an empty piece
    // between two separators is ignored by ApplyObject.
    ApplyObject(objects.substr(start, end - start), startDir);
    start = end + 1;
  }
}
