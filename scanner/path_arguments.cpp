// The path arguments of the command line and how they replace the profile's selection.
#include "scanner/path_arguments.h"

#include <cassert>
#include <cctype>

#include "scanner/run_state.h"
#include "settings/settings.h"

namespace {

bool IsAllDisks(const std::string& token) { return token == "*" || token == "*:" || token == "*:\\"; }

// "X:" or "X:\" with a letter A-Z in either case.
bool IsBareDrive(const std::string& token) {
  if (token.size() < 2 || token.size() > 3) return false;
  if (!std::isalpha(static_cast<unsigned char>(token[0])) || token[1] != ':') return false;
  return token.size() == 2 || token[2] == '\\';
}

void UnselectEverything() {
  for (ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next)
      if (e->Kind & ENTRY_SELECTED) e->Kind = ENTRY_UNSELECTED;
}

// The drive entries the profile reader made for every drive present: hard drives, and with
// ScanRemovable the floppy and network drives too.
void SelectAllLocalDisks() {
  gRun.options.AllLocalDisks = 1;
  for (ScanLocation* loc = gSettings.Locations; loc != nullptr; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e != nullptr; e = e->Next) {
      const bool wanted = e->DriveType == DRIVE_LOCAL ||
                          (gSettings.ScanRemovable && (e->DriveType == DRIVE_FLOPPY || e->DriveType == DRIVE_REMOTE));
      if (wanted) e->Kind |= ENTRY_SELECTED;
    }
}

}  // namespace

std::string NormalisePathArgument(const std::string& token, const std::string& startDir) {
  if (IsBareDrive(token)) return token;
  if (token == "." || token == ".\\") return startDir;
  if (token.size() > 1 && token.back() == '\\') return token.substr(0, token.size() - 1);
  return token;
}

void ApplyPathText(const std::string& pathText, const std::string& startDir) {
  if (pathText.empty()) return;
  assert(gSettings.Locations != nullptr);
  UnselectEverything();
  size_t pos = 0;
  while (pos < pathText.size()) {
    size_t end = pathText.find(';', pos);
    if (end == std::string::npos) end = pathText.size();
    const std::string token = pathText.substr(pos, end - pos);
    pos = end + 1;
    if (token.empty()) continue;
    if (IsAllDisks(token)) {
      SelectAllLocalDisks();
      continue;
    }
    AddEntry(gSettings.Locations, NormalisePathArgument(token, startDir), ENTRY_SELECTED);
  }
}
