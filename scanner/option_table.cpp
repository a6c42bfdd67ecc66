// The command-line options and what each one does to the settings and the run switches.
#include "scanner/option_table.h"

#include <cassert>
#include <cctype>

#include "scanner/run_state.h"
#include "settings/settings.h"

namespace {

// One option as found in the option text: its letter (upper case) and what follows it up to the
// next "/" (not including the letter).
struct Option {
  char letter;
  std::string rest;
};

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// True when the option's second form ("-" written directly after the letter) is meant.
bool Inverted(const Option& o) { return !o.rest.empty() && o.rest[0] == '-'; }


template <typename Fn>
void ForEachLocation(Fn fn) {
  for (ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next) fn(*loc);
}

void SetAction(uint8_t code) {
  ForEachLocation([code](ScanLocation& loc) { SetInfectedAction(loc, code); });
}

void SetShowBit(uint32_t bit, bool on) {
  if (on) gSettings.ShowMask |= bit;
  else gSettings.ShowMask &= ~bit;
}

// /I0 .. /I3; /I2S and /I2D also decide what happens to objects that cannot be disinfected.
void ApplyInfectedAction(const std::string& rest) {
  if (rest.empty() || rest[0] < '0' || rest[0] > '3') return;
  const uint8_t code = static_cast<uint8_t>(rest[0] - '0');
  uint8_t impossible = 0xFF;  // 0xFF: the high nibble stays as it is
  if (code == ACTION_DISINFECT && rest.size() > 1) {
    if (rest[1] == 'S') impossible = IMPOSSIBLE_REPORT;
    if (rest[1] == 'D') impossible = IMPOSSIBLE_DELETE;
  }
  ForEachLocation([&](ScanLocation& loc) {
    SetInfectedAction(loc, code);
    if (impossible == 0xFF) return;
    loc.ActionByte = static_cast<uint8_t>((loc.ActionByte & 0x0F) | impossible);
    // Keep the profile value in step, so that refolding the action byte cannot undo the option.
    loc.IfDisinfImpossible = static_cast<uint8_t>(DisinfImpossibleCode(loc.ActionByte));
  });
}

// /M, /M-, /MD[-], /MP[-]; any other letter after "M" switches the memory scan off as well.
void ApplyMemoryOrMail(const std::string& rest) {
  const char second = rest.empty() ? '\0' : Upper(rest[0]);
  if (second == 'D' || second == 'P') {
    const uint8_t on = (rest.size() > 1 && rest[1] == '-') ? 0 : 1;
    ForEachLocation([&](ScanLocation& loc) { (second == 'D' ? loc.MailBases : loc.MailPlain) = on; });
    return;
  }
  const uint8_t memory = second == '-' ? 1 : 0;
  ForEachLocation([memory](ScanLocation& loc) { loc.Memory = memory; });
}

// /W and its modifiers: T truncate, A append, + extended, - normal, = the report file.
void ApplyReport(const std::string& rest) {
  gSettings.Report = 1;
  for (size_t i = 0; i < rest.size(); ++i) {
    switch (Upper(rest[i])) {
      case 'T': gSettings.Append = 0; break;
      case 'A': gSettings.Append = 1; break;
      case '+': gSettings.ExtReport = 1; break;
      case '-': gSettings.ExtReport = 0; break;
      case '=': gSettings.ReportFileName = rest.substr(i + 1); return;
      default: break;
    }
  }
}

// Removes the excluded entries of a location; an entry that is also selected only loses the bit.
void DropExcludedEntries(ScanLocation& loc) {
  LocationEntry* previous = nullptr;
  for (LocationEntry* e = loc.EntryHead; e != nullptr;) {
    LocationEntry* next = e->Next;
    if ((e->Kind & ENTRY_EXCLUDED) && (e->Kind & ~ENTRY_EXCLUDED) == 0) {
      (previous ? previous->Next : loc.EntryHead) = next;
      if (loc.EntryTail == e) loc.EntryTail = previous;
      delete e;
    } else {
      e->Kind &= static_cast<uint8_t>(~ENTRY_EXCLUDED);
      previous = e;
    }
    e = next;
  }
}

// /XD=dirs: the folders replace the excluded entries of the first location.
void ApplyExcludeDirs(const std::string& dirs) {
  ForEachLocation([](ScanLocation& loc) { loc.ExcludeFiles |= 2; });
  ScanLocation* first = gSettings.Locations;
  DropExcludedEntries(*first);
  static const char kSeparators[] = "; ,{}";
  size_t pos = 0;
  while (pos < dirs.size()) {
    size_t end = dirs.find_first_of(kSeparators, pos);
    if (end == std::string::npos) end = dirs.size();
    std::string name = dirs.substr(pos, end - pos);
    pos = end + 1;
    if (name.size() > 1 && name.back() == '\\') name.pop_back();
    if (!name.empty()) AddEntry(first, name, ENTRY_EXCLUDED);
  }
}

// /XF=masks: every location excludes files by these masks; "{" ... "}" around them is removed.
void ApplyExcludeMasks(std::string masks) {
  if (masks.size() >= 2 && masks.front() == '{' && masks.back() == '}') masks = masks.substr(1, masks.size() - 2);
  ForEachLocation([&](ScanLocation& loc) {
    loc.ExcludeFiles |= 1;
    loc.ExcludeMask = masks;
  });
}

// /@=file, /@!=file, /@!.
void ApplyListFile(const std::string& rest) {
  RunOptions& run = gRun.options;
  size_t valueAt = 0;
  if (!rest.empty() && rest[0] == '!') {
    run.DeleteListAfterScan = 1;
    valueAt = 1;
  }
  if (valueAt < rest.size() && rest[valueAt] == '=') run.ListFile = rest.substr(valueAt + 1, LIST_FILE_LIMIT);
}

void ApplyOption(const Option& o) {
  RunOptions& run = gRun.options;
  const bool second = Inverted(o);
  const uint8_t on = second ? 0 : 1;  // value of the first form's "1"
  switch (o.letter) {
    case '?': run.ShowHelp = 1; break;
    case '-': SetAction(ACTION_DISINFECT); break;
    case 'E': SetAction(ACTION_DELETE); break;
    case 'I': ApplyInfectedAction(o.rest); break;
    case 'T':
      if (!o.rest.empty() && o.rest[0] == '=') gSettings.TempPath = o.rest.substr(1);
      else SetAction(ACTION_REPORT);
      break;
    case '*':
      ForEachLocation([second](ScanLocation& loc) {
        loc.Files = second ? 0 : 1;
        if (!second) loc.FileMask = 2;
      });
      break;
    case '1': gSettings.NextDiskPrompt = 0; break;
    case '@': ApplyListFile(o.rest); break;
    case 'A': ForEachLocation([on](ScanLocation& loc) { loc.Archives = !on; }); break;
    case 'B':
    case 'P':
      (o.letter == 'B' ? run.SkipBootTest : run.SkipMbrTest) = on;
      if (second) ForEachLocation([](ScanLocation& loc) { loc.Sectors = 1; });
      break;
    case 'H': ForEachLocation([on](ScanLocation& loc) { loc.CodeAnalyser = !on; }); break;
    case 'K': SetShowBit(ShowPack, second); break;
    case 'L': gSettings.ScanRemovable = on; break;
    case 'M': ApplyMemoryOrMail(o.rest); break;
    case 'O': SetShowBit(ShowOk, !second); break;
    case 'R': ForEachLocation([on](ScanLocation& loc) { loc.SubDirectories = !on; }); break;
    case 'S': gSettings.Sound = !on; break;
    case 'U': ForEachLocation([on](ScanLocation& loc) { loc.Packed = !on; }); break;
    case 'V':
      if (!o.rest.empty() && Upper(o.rest[0]) == 'L') {
        run.VirusList = 1;
        if (o.rest.size() > 1 && o.rest[1] == '=') run.VirusListFile = o.rest.substr(2);
      } else {
        ForEachLocation([on](ScanLocation& loc) { loc.RedundantScan = on; });
      }
      break;
    case 'W': ApplyReport(o.rest); break;
    case 'X': {
      const char what = o.rest.empty() ? '\0' : Upper(o.rest[0]);
      if (o.rest.size() < 2 || o.rest[1] != '=') break;
      if (what == 'D') ApplyExcludeDirs(o.rest.substr(2));
      if (what == 'F') ApplyExcludeMasks(o.rest.substr(2));
      break;
    }
    case 'Y': run.SkipDialogs = on; break;
    case 'Z': run.NoAbort = on; break;
    default: break;  // letters without a meaning, and D or F met inside another argument
  }
}

}  // namespace

void ApplyOptionText(const std::string& text) {
  assert(gSettings.Locations != nullptr);
  size_t pos = text.find('/');
  while (pos != std::string::npos) {
    size_t next = text.find('/', pos + 1);
    size_t end = next == std::string::npos ? text.size() : next;
    if (pos + 1 < end) {
      Option o{Upper(text[pos + 1]), text.substr(pos + 2, end - pos - 2)};
      ApplyOption(o);
    }
    pos = next;
  }
}
