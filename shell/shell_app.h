// TShellApp: the shell's application object. It builds the menu bar, the clock, the settings
// notebook with its pages and (for a scan request) the "Start scanner" button, and runs every
// command through the one dispatch.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <final/final.h>

#include "shell/command_dispatch.h"
#include "shell/log_viewer.h"
#include "shell/menu_table.h"
#include "shell/profile_dialogs.h"
#include "shell/settings_notebook.h"
#include "shell/settings_pages.h"
#include "shell/showing_dialog.h"
#include "shell/time_view.h"

// The desktop: the whole screen below the menu row, and the last receiver of keys.
class TShellDesktop final : public finalcut::FWindow {
 public:
  explicit TShellDesktop(finalcut::FWidget* parent);
  void setItemShortcuts(std::vector<std::pair<finalcut::FKey, uint16_t>> shortcuts) { shortcuts_ = std::move(shortcuts); }
  // The control that takes the keys when the focus was left nowhere (after a menu or a dialog).
  void setFocusHome(std::function<finalcut::FWidget*()> home) { home_ = std::move(home); }

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  std::vector<std::pair<finalcut::FKey, uint16_t>> shortcuts_;
  std::function<finalcut::FWidget*()> home_;
};

// The menu bar: a key it has no use for while it is selected leaves the bar and goes on to the
// pages, as if the bar had not been entered.
class TShellMenuBar final : public finalcut::FMenuBar {
 public:
  using finalcut::FMenuBar::FMenuBar;
  void setBarKeys(std::vector<finalcut::FKey> keys) { barKeys_ = std::move(keys); }
  void setForward(finalcut::FWidget* target) { forward_ = target; }
  // Leaves the bar: no item selected, the keys back with the pages.
  void setLeave(std::function<void()> leave) { leave_ = std::move(leave); }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  std::vector<finalcut::FKey> barKeys_;
  finalcut::FWidget* forward_ = nullptr;
  std::function<void()> leave_;
};

class TShellApp final : public finalcut::FApplication, public ShellUi {
 public:
  TShellApp(int argc, char** argv, const std::string& options, const std::string& objects);
  ~TShellApp() override;

  // ShellUi.
  uint16_t AskQuitWithoutSaving() override;
  std::string RunSaveOnQuitDialog() override;
  uint16_t AskOverwriteOnQuit(const std::string& name) override;
  void ShowAbout() override;
  void ShowShowingDialog() override;
  int PageCount() const override;
  int CurrentPage() const override;
  void ShowPage(int index) override;
  void EndApplication() override;
  bool HandleOtherCommand(uint16_t command) override;

  TSettingsPages& pages() { return *pages_; }
  // The framework's idle turn: the clock.
  void idle();
  // Shows an error text in a message box (the profile reader's and writer's messages).
  void showError(const std::string& text);

 protected:
  void processExternalUserEvent() override;

 private:
  void viewLog();
  // A profile dialog (wildcard *.prf, the profile name line) with the state kept in memory.
  std::string runProfileDialog(FileDialogMemory& memory, const std::string& title, unsigned options,
                               unsigned historyId);
  void loadProfile();
  void saveProfileAs();
  void runDosShell();
  void showHelp();
  void showProperty();
  void buildMenuBar(bool scanMenu);
  void buildStartScannerButton();
  bool isMenuKey(finalcut::FKey key) const;
  bool menuOpen() const;
  void leaveClosedMenu();
  void freeClosedLogWindows();
  bool inLogWindow(const finalcut::FWidget* widget) const;
  static bool MenuKeyFilter(finalcut::FKey key);

  std::unique_ptr<TShellDesktop> desktop_;
  std::unique_ptr<TShellMenuBar> menuBar_;
  std::vector<std::unique_ptr<finalcut::FWidget>> menuWidgets_;
  std::unique_ptr<TTimeView> clock_;
  std::unique_ptr<TSettingsNotebook> notebook_;
  std::unique_ptr<TSettingsPages> pages_;
  std::unique_ptr<finalcut::FButton> startScanner_;
  std::unique_ptr<TShowingDialog> showing_;
  std::vector<std::unique_ptr<TLogWindow>> logWindows_;  // open ones, the newest last
  std::vector<finalcut::FKey> menuKeys_;
  std::vector<std::string> pendingErrors_;
  FileDialogMemory logDialog_, loadDialog_, saveDialog_, saveOnQuitDialog_;
  bool running_ = false;
  bool menuWasOpen_ = false;
  bool helpOpen_ = false;
};

// The application object while it exists, else null.
TShellApp* ShellApp();
