// The one dispatch of the shell's commands.
#include "shell/command_dispatch.h"

#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "settings/profile.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"

// Carries out the shell's commands through the ShellUi interface and the shared gShell state.
// DispatchCommand tries quit first, then the page commands, then the rest, and passes what it does
// not know to HandleOtherCommand. Every path that writes a profile calls EnterStartDir beforehand
// and clears SettingsModified afterwards. EnterStartDir does nothing unless the second character
// of StartDir is a colon, as in "C:\A".
void EnterStartDir() {
  const std::string& dir = gShell.StartDir;
  if (dir.size() < 2 || dir[1] != ':') return;
  SetCurrentDrive(dir[0]);
  ChangeFolder(dir.c_str());
}

bool ConfirmQuit(ShellUi& ui) {
  if (!gShell.SettingsModified) return true;
  const uint16_t answer = ui.AskQuitWithoutSaving();
  if (answer == cmCancel) return false;
  if (answer == cmYes) return true;
  // No: offer to save; the quit goes on whatever is chosen there.
  EnterStartDir();
  const std::string name = ui.RunSaveOnQuitDialog();
  if (name.empty()) return true;
  // Any answer but Yes skips the write and still lets the quit go on.
  if (FileExists(name.c_str()) && ui.AskOverwriteOnQuit(name) != cmYes) return true;
  WriteProfile(name);
  gShell.SettingsModified = 0;
  return true;
}

int SaveDefaultProfile() {
  EnterStartDir();
  const int result = WriteProfile(gShell.DefaultProfilePath);
  gShell.SettingsModified = 0;
  return result;
}

void RequestScan(ShellUi& ui) {
  EnterStartDir();
  const std::string& name = gShell.ScanProfileName;
  if (FileExists(name.c_str())) FileDelete(name.c_str());
  WriteProfile(name);
  gShell.SettingsModified = 0;
  ui.EndApplication();
  gShell.ScanRequested = 1;
}

namespace {

int PageOfCommand(uint16_t command) {
  switch (command) {
    case cmPageLocation: return 0;
    case cmPageOption: return 1;
    case cmPageReport: return 2;
    case cmPageActionWith: return 3;
    case cmPageCustomize: return 4;
    default: return -1;
  }
}

}  // namespace

bool DispatchCommand(ShellUi& ui, uint16_t command) {
  if (command == cmQuit) {
    if (ConfirmQuit(ui)) ui.EndApplication();
    return true;
  }
  const int page = PageOfCommand(command);
  if (page >= 0) {
    // A page command for a page that does not exist still counts as handled, so it never reaches
    // HandleOtherCommand.
    if (page < ui.PageCount()) ui.ShowPage(page);
    return true;
  }
  switch (command) {
    case cmAbout: ui.ShowAbout(); return true;
    case cmSaveDefaultProfile: SaveDefaultProfile(); return true;
    case cmNextPage:
      if (ui.PageCount()) ui.ShowPage((ui.CurrentPage() + 1) % ui.PageCount());
      return true;
    case cmPrevPage:
      // Adding PageCount() before taking 1 away keeps the remainder from going negative: from page
      // 0 of 5, (0 + 5 - 1) % 5 gives 4. The test above avoids a division by zero.
      if (ui.PageCount()) ui.ShowPage((ui.CurrentPage() + ui.PageCount() - 1) % ui.PageCount());
      return true;
    case cmShowing: ui.ShowShowingDialog(); return true;
    case cmScanNow:
    case cmStartScanner: RequestScan(ui); return true;
    default: return ui.HandleOtherCommand(command);
  }
}
