// What the shell's commands do, apart from the widgets: the quit question, saving the default
// profile, page switching and the scan request. The application implements ShellUi; tests give a
// fake one, so every command runs without a terminal.
#pragma once
#include <cstdint>
#include <string>

// The parts of the user interface the commands need.
class ShellUi {
 public:
  virtual ~ShellUi() = default;
  // "Quit program without saving?" as a warning with Yes/No/Cancel: cmYes, cmNo or cmCancel.
  virtual uint16_t AskQuitWithoutSaving() = 0;
  // The save-on-quit dialog: the chosen profile's full DOS name, or empty when cancelled.
  virtual std::string RunSaveOnQuitDialog() = 0;
  // "Profile exist. Overwrite it?" for name as an error with Yes/No/Cancel.
  virtual uint16_t AskOverwriteOnQuit(const std::string& name) = 0;
  virtual void ShowAbout() = 0;
  virtual void ShowShowingDialog() = 0;
  virtual int PageCount() const = 0;
  virtual int CurrentPage() const = 0;
  virtual void ShowPage(int index) = 0;
  // The framework's own end of the event loop (cmQuit reaching TApplication).
  virtual void EndApplication() = 0;
  // Commands that other windows of the shell handle (location list, file dialogs, DOS shell).
  // Returns true when handled.
  virtual bool HandleOtherCommand(uint16_t command) {
    (void)command;
    return false;
  }
};

// Makes StartDir the current drive and folder (file commands work from there).
void EnterStartDir();

// The quit question: true when the quit goes on. Asks only while the settings are modified; No
// offers the save-on-quit dialog and writes the chosen profile (asking before overwriting).
bool ConfirmQuit(ShellUi& ui);
// Writes the default profile (the file the start-up read it from) and clears the modified mark.
// Returns WriteProfile's result.
int SaveDefaultProfile();
// The scan request: the /SS profile written afresh, then the application ends with status 1.
void RequestScan(ShellUi& ui);
// Runs one command. Returns true when it was handled (the event is then cleared).
bool DispatchCommand(ShellUi& ui, uint16_t command);
