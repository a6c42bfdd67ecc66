// A host of the shell's file dialog for the screen tests: it runs the load dialog with the options
// given as its one argument (none of the shell's own commands passes every option), answers cmHelp
// with the shell's help window, as the shell does, and prints the chosen name when it ends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <final/final.h>

#include "platform/startup.h"
#include "settings/localised_text.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "shell/command_queue.h"
#include "shell/help_window.h"
#include "shell/profile_dialogs.h"
#include "shell/shell_app.h"
#include "shell/shell_commands.h"
#include "shell/shell_palette.h"
#include "shell/shell_texts.h"

namespace {

class DialogHost final : public finalcut::FApplication {
 public:
  DialogHost(int argc, char** argv, unsigned options) : finalcut::FApplication(argc, argv), options_(options) {
    InstallShellColorTheme();
    // The shell's desktop below a menu row, as the dialogs sit in the shell.
    desktop_ = std::make_unique<TShellDesktop>(this);
    finalcut::FWidget::setMainWidget(desktop_.get());
    desktop_->show();
  }
  const std::string& chosen() const { return chosen_; }

 protected:
  void processExternalUserEvent() override {
    // The dialog's loop turns here too: a posted cmHelp opens the help window over it.
    PostedCommand posted;
    while (TakeCommand(posted))
      if (posted.command == cmHelp) {
        THelpWindow help(desktop_.get(), static_cast<int>(desktop_->getWidth()),
                         static_cast<int>(desktop_->getClientHeight()));
        help.run();
      }
    if (started_) return;
    started_ = true;
    chosen_ = RunFileDialog(desktop_.get(), memory_, ShellText(shellmsg::LoadProfileTitle, "Load profile..."), "*.prf",
                            ShellText(shellmsg::ProfileNameLabel, "~P~rofile name"), options_, 100);
    quit();
  }

 private:
  std::unique_ptr<TShellDesktop> desktop_;
  unsigned options_;
  bool started_ = false;
  FileDialogMemory memory_;
  std::string chosen_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OPTIONS\n", argv[0]);
    return 2;
  }
  PlatformStartup(argv[0]);
  SetProgramKind(ProgramKind::Shell);
  // The drive map and the translation of the program INI in the current folder.
  ReadProgramIni("qebdos32.ini");
  const std::string locFile = gProgramIni.LocFile;
  if (!locFile.empty() && locFile != "None") LoadMessages(locFile.c_str(), ProgramKind::Shell);
  const unsigned options = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0));
  std::string chosen;
  {
    char* frameworkArgv[2] = {argv[0], nullptr};
    DialogHost host(1, frameworkArgv, options);
    host.exec();
    chosen = host.chosen();
  }
  std::printf("chosen: [%s]\n", chosen.c_str());
  return 0;
}
