// The application object: building the user interface, the menus, the event hooks and the
// answers the command dispatch asks of the screen.
#include "shell/shell_app.h"

#include <cctype>

#include "platform/dos_paths.h"
#include "platform/interactive_shell.h"
#include "settings/ini_text.h"
#include "settings/profile.h"
#include "settings/program_ini.h"
#include "settings/settings.h"
#include "shell/command_queue.h"
#include "shell/folder_dialog.h"
#include "shell/help_window.h"
#include "shell/hot_text.h"
#include "shell/location_list_model.h"
#include "shell/log_viewer.h"
#include "shell/profile_dialogs.h"
#include "shell/property_window.h"
#include "shell/shell_commands.h"
#include "shell/shell_dialog.h"
#include "shell/shell_options.h"
#include "shell/shell_palette.h"
#include "shell/shell_state.h"
#include "shell/shell_texts.h"
#include "shell/shell_widgets.h"

using namespace shellmsg;

namespace {

TShellApp* gApp = nullptr;

// The framework's own options are not ours: it sees the program name only.
char* gFrameworkArgv[2] = {nullptr, nullptr};
int gFrameworkArgc = 1;

void ControlsToSettingsOfPages() {
  if (gApp) gApp->pages().controlsToSettings();
}

void ProfileMessage(const char* text) {
  if (gApp) gApp->showError(text ? text : "");
}

// The location list's error texts ("Object ... exists in the list") in an error box.
void LocationMessage(const std::string& text) {
  if (gApp) gApp->showError(text);
}

uint16_t CommandOfAnswer(finalcut::FMessageBox::ButtonType answer) {
  switch (answer) {
    case finalcut::FMessageBox::ButtonType::Yes: return cmYes;
    case finalcut::FMessageBox::ButtonType::No: return cmNo;
    default: return cmCancel;
  }
}

// A message text for the framework's box: the "\n" that ends many texts is not a line of its own.
finalcut::FString BoxText(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return finalcut::FString(text);
}

// The profile the start-up reads: the /SS profile when it names an existing file, else the
// program INI's DefaultProfile.
std::string StartProfileName() {
  const std::string& scan = gShell.ScanProfileName;
  if (!scan.empty() && FileExists(scan.c_str())) return scan;
  return gProgramIni.ProfileName;
}

// The framework reads the mouse into FMouseData and hands it to its private FApplication::mouseEvent
// through one settable command. The shell puts its own command in between (the button rule below)
// and hands every event it keeps to that handler, reached here by an explicit instantiation, which
// may name a private member.
using FrameworkMouseHandler = void (finalcut::FApplication::*)(const finalcut::FMouseData&);
FrameworkMouseHandler FrameworkMouse();
template <FrameworkMouseHandler Handler>
struct FrameworkMouseAccess {
  friend FrameworkMouseHandler FrameworkMouse() { return Handler; }
};
template struct FrameworkMouseAccess<&finalcut::FApplication::mouseEvent>;

// Only the left button works in the shell: a press or release of any other button is no event
// (the wheel and mouse moves pass).
bool KeepMouseEvent(const finalcut::FMouseData& data) {
  return !(data.isRightButtonPressed() || data.isRightButtonReleased() || data.isMiddleButtonPressed() ||
           data.isMiddleButtonReleased());
}

}  // namespace

TShellApp* ShellApp() { return gApp; }



TShellDesktop::TShellDesktop(finalcut::FWidget* parent) : finalcut::FWindow(parent) {
  setGeometry(finalcut::FPoint{1, 1}, parent->getSize());
}

void TShellDesktop::draw() {
  const uint8_t attribute = ResolveColor({}, 1);
  setColor(ForegroundOf(attribute), BackgroundOf(attribute));
  const finalcut::FString row(getWidth(), L'\u2591');
  for (int y = 2; y <= static_cast<int>(getHeight()); ++y) {
    print() << finalcut::FPoint{1, y};
    print(row);
  }
}

void TShellDesktop::onKeyPress(finalcut::FKeyEvent* ev) {
  for (const auto& [key, command] : shortcuts_)
    if (ev->key() == key) {
      PostCommand(command);
      ev->accept();
      return;
    }
  if (ev->key() == finalcut::FKey::F10) return;  // the menu bar opens itself
  // A key that reached the desktop because no control had the focus goes to the current page,
  // as it would have with the focus there, and on up to the notebook.
  finalcut::FWidget* focus = finalcut::FWidget::getFocusWidget();
  finalcut::FWidget* home = home_ ? home_() : nullptr;
  if (home && home != focus && (!focus || focus == this || !IsOnScreen(focus))) {
    home->setFocus();
    for (finalcut::FWidget* w = home; w && w != this; w = w->getParentWidget()) {
      finalcut::FKeyEvent again(finalcut::Event::KeyPress, ev->key());
      finalcut::FApplication::sendEvent(w, &again);
      if (again.isAccepted()) {
        ev->accept();
        redraw();
        return;
      }
    }
    redraw();
  }
  finalcut::FWidget::onKeyPress(ev);
}

void TShellMenuBar::onKeyPress(finalcut::FKeyEvent* ev) {
  using finalcut::FKey;
  const FKey key = ev->key();
  bool barKey = key == FKey::Left || key == FKey::Right || key == FKey::Up || key == FKey::Down ||
                key == FKey::Return || key == FKey::Enter || key == FKey::Escape || key == FKey::Escape_mintty ||
                key == FKey::Space || key == FKey::F10;
  for (FKey k : barKeys_) barKey = barKey || k == key;
  if (barKey) {
    finalcut::FMenuBar::onKeyPress(ev);
    // Esc on the bar entered with F10 (no menu dropped down) leaves it; the framework would keep
    // the item selected and the focus on it, and the next key would be lost there.
    const bool escape = key == FKey::Escape || key == FKey::Escape_mintty;
    if (escape && leave_) leave_();
    return;
  }
  // The key goes on to the pages as if the bar had not been entered.
  if (leave_) {
    leave_();
  } else {
    resetMenu();
    redraw();
  }
  // The desktop hands it to the current page (or runs the item shortcut).
  if (forward_) {
    finalcut::FKeyEvent again(finalcut::Event::KeyPress, key);
    finalcut::FApplication::sendEvent(forward_, &again);
    if (again.isAccepted()) ev->accept();
  }
}

TShellApp::TShellApp(int argc, char** argv, const std::string& options, const std::string& objects)
    : finalcut::FApplication((gFrameworkArgv[0] = argc > 0 ? argv[0] : nullptr, gFrameworkArgc), gFrameworkArgv) {
  gApp = this;
  InstallShellColorTheme();
  SetControlsToSettingsHook(ControlsToSettingsOfPages);
  SetProfileMessageSink(ProfileMessage);
  SetLocationMessageSink(LocationMessage);
  SetMenuShortcutFilter(MenuKeyFilter);
  auto keptMouse = [this](const finalcut::FMouseData& data) {
    if (KeepMouseEvent(data)) (this->*FrameworkMouse())(data);
  };
  finalcut::FMouseControl::getInstance().setEventCommand(finalcut::FMouseCommand(keptMouse));

  // The desktop, the menu bar and the clock.
  desktop_ = std::make_unique<TShellDesktop>(this);
  finalcut::FWidget::setMainWidget(desktop_.get());
  buildMenuBar(gShell.ScanRequested != 0);
  clock_ = std::make_unique<TTimeView>(menuBar_.get());
  clock_->update();

  // The notebook lies at (1,1)-(74,20) of the desktop (the area below the menu bar).
  notebook_ = std::make_unique<TSettingsNotebook>(desktop_.get(), ShellRect{1, 1, 74, 20});
  pages_ = std::make_unique<TSettingsPages>(notebook_.get());
  pages_->buildLocationPage();
  desktop_->setFocusHome([this]() -> finalcut::FWidget* {
    if (!notebook_ || notebook_->pageCount() == 0) return nullptr;
    TNotebookPage* page = notebook_->page(notebook_->current());
    page->focusFirstChild();
    return finalcut::FWidget::getFocusWidget();
  });

  // The settings: defaults, the profile, then the command line on top.
  SetDefaults();
  const std::string profile = StartProfileName();
  std::string defaultPath = ResolveConfigPath(gProgramIni.ProfileName, ".prf");
  if (!DosFullPath(defaultPath.c_str(), gShell.DefaultProfilePath)) gShell.DefaultProfilePath = defaultPath;
  ReadProfile(profile, nullptr);
  ApplyShellOptions(options);
  ApplyShellObjects(objects, gShell.StartDir);

  pages_->buildSettingsPages();
  pages_->settingsToControls();
  gShell.SettingsModified = 0;

  if (gShell.ScanRequested) buildStartScannerButton();
  gShell.ScanRequested = 0;
  notebook_->selectPage(0);
  desktop_->show();
}

TShellApp::~TShellApp() {
  // Children go before the widgets that hold them (the framework deletes what is still attached).
  showing_.reset();
  logWindows_.clear();
  startScanner_.reset();
  pages_.reset();
  notebook_.reset();
  clock_.reset();
  while (!menuWidgets_.empty()) menuWidgets_.pop_back();
  menuBar_.reset();
  SetControlsToSettingsHook(nullptr);
  SetProfileMessageSink(nullptr);
  SetLocationMessageSink(nullptr);
  SetMenuShortcutFilter(nullptr);
  ClearCommands();
  gApp = nullptr;
}

void TShellApp::buildMenuBar(bool scanMenu) {
  menuBar_ = std::make_unique<TShellMenuBar>(desktop_.get());
  std::vector<finalcut::FKey> barKeys;
  std::vector<std::pair<finalcut::FKey, uint16_t>> shortcuts;
  for (const MenuSpec& spec : BuildMenuBar(scanMenu)) {
    auto owned = std::make_unique<finalcut::FMenu>(ToWidgetText(spec.text), menuBar_.get());
    finalcut::FMenu* menu = owned.get();
    menuWidgets_.push_back(std::move(owned));  // before its items, which go first at the end
    if (const char c = HotLetter(spec.text)) {
      menuKeys_.push_back(AltKeyOf(c));
      barKeys.push_back(AltKeyOf(c));
      barKeys.push_back(static_cast<finalcut::FKey>(std::tolower(static_cast<unsigned char>(c))));
      barKeys.push_back(static_cast<finalcut::FKey>(c));
    }
    // Items with a key text at the right are padded to the menu's widest text.
    size_t widest = 0;
    for (const MenuItemSpec& item : spec.items) widest = std::max(widest, PlainText(item.text).size());
    for (const MenuItemSpec& item : spec.items) {
      auto entry = std::make_unique<finalcut::FMenuItem>(menu);
      if (item.separator) {
        entry->setSeparator();
      } else {
        std::string text = item.text;
        if (!item.keyText.empty()) {
          const size_t used = PlainText(text).size() + item.keyText.size();
          text += std::string(widest > used + 2 ? widest - used : 2, ' ') + item.keyText;
        }
        entry->setText(ToWidgetText(text));
        const uint16_t command = item.command;
        entry->addCallback("clicked", [command]() { PostCommand(command); });
        if (item.shortcut) {
          shortcuts.emplace_back(AltKeyOf(item.shortcut), command);
          menuKeys_.push_back(AltKeyOf(item.shortcut));
        }
      }
      menuWidgets_.push_back(std::move(entry));
    }
  }
  // F1 asks for help (cmHelp), as the status line's F1 would: the shell has no status line.
  shortcuts.emplace_back(finalcut::FKey::F1, cmHelp);
  desktop_->setItemShortcuts(std::move(shortcuts));
  menuBar_->setBarKeys(std::move(barKeys));
  menuBar_->setForward(desktop_.get());
  menuBar_->setLeave([this]() {
    menuBar_->resetMenu();
    menuBar_->redraw();
    if (notebook_ && notebook_->pageCount() > 0) notebook_->page(notebook_->current())->focusFirstChild();
    desktop_->redraw();
  });
}

void TShellApp::buildStartScannerButton() {
  startScanner_ = std::make_unique<finalcut::FButton>(
      ToWidgetText(ShellText(StartScannerButton, "Start scanner")), desktop_.get());
  // (2,21)-(20,23) of the desktop: the text row, with the shadow below and at the right.
  startScanner_->setGeometry(finalcut::FPoint{3, 23}, finalcut::FSize{17, 1});
  // The button colours of the application palette's entries 10 to 14.
  const auto fg = [](uint8_t i) { return ForegroundOf(ResolveColor({}, i)); };
  const auto bg = [](uint8_t i) { return BackgroundOf(ResolveColor({}, i)); };
  startScanner_->setForegroundColor(fg(10));
  startScanner_->setBackgroundColor(bg(10));
  startScanner_->setFocusForegroundColor(fg(12));
  startScanner_->setFocusBackgroundColor(bg(12));
  startScanner_->setHotkeyForegroundColor(fg(14));
  startScanner_->setInactiveForegroundColor(fg(13));
  startScanner_->setInactiveBackgroundColor(bg(13));
  startScanner_->addCallback("clicked", []() { PostCommand(cmStartScanner); });
}

bool TShellApp::isMenuKey(finalcut::FKey key) const {
  if (key == finalcut::FKey::F10) return true;
  for (finalcut::FKey k : menuKeys_)
    if (k == key) return true;
  return false;
}

bool TShellApp::MenuKeyFilter(finalcut::FKey key) { return gApp && gApp->isMenuKey(key); }

void TShellApp::processExternalUserEvent() {
  if (!running_) {
    running_ = true;
    notebook_->selectPage(notebook_->current());
    clock_->redraw();
    std::vector<std::string> errors;
    errors.swap(pendingErrors_);
    for (const std::string& text : errors) showError(text);
  }
  leaveClosedMenu();
  freeClosedLogWindows();
  PostedCommand posted;
  while (TakeCommand(posted)) {
    // A dialog or message box leaves the focus nowhere: it goes back where it was, and the screen
    // under the dialog is drawn again.
    finalcut::FWidget* focus = finalcut::FWidget::getFocusWidget();
    DispatchCommand(*this, posted.command);
    // (A log window just opened keeps the focus it took.)
    finalcut::FWidget* now = finalcut::FWidget::getFocusWidget();
    if (IsOnScreen(focus) && focus != now && !inLogWindow(now)) focus->setFocus();
    desktop_->redraw();
  }
  idle();
}

bool TShellApp::menuOpen() const {
  for (const auto& widget : menuWidgets_)
    if (dynamic_cast<const finalcut::FMenu*>(widget.get()) && widget->isShown()) return true;
  return false;
}

void TShellApp::leaveClosedMenu() {
  // A drop-down menu closed with Esc leaves the bar selected and the keys with it; the shell's
  // menus close together instead, and the keys go back to the pages.
  const bool open = menuOpen();
  if (menuWasOpen_ && !open) {
    finalcut::FWidget* focus = finalcut::FWidget::getFocusWidget();
    for (finalcut::FWidget* w = focus; w; w = w->getParentWidget())
      if (w == menuBar_.get()) {
        menuBar_->resetMenu();
        menuBar_->redraw();
        TNotebookPage* page = notebook_->page(notebook_->current());
        page->focusFirstChild();
        desktop_->redraw();
        break;
      }
  }
  menuWasOpen_ = open;
}

void TShellApp::idle() {
  if (clock_) clock_->update();
}

void TShellApp::showError(const std::string& text) {
  if (!running_) {
    pendingErrors_.push_back(text);
    return;
  }
  ModalScope modal;
  finalcut::FMessageBox::info(desktop_.get(), "Error", BoxText(text), finalcut::FMessageBox::ButtonType::Ok);
}

uint16_t TShellApp::AskQuitWithoutSaving() {
  ModalScope modal;
  return CommandOfAnswer(finalcut::FMessageBox::info(
      desktop_.get(), "Warning", BoxText(ShellText(QuitWithoutSaving, "Quit program without saving?")),
      finalcut::FMessageBox::ButtonType::Yes, finalcut::FMessageBox::ButtonType::No,
      finalcut::FMessageBox::ButtonType::Cancel));
}

std::string TShellApp::RunSaveOnQuitDialog() {
  // A dialog of its own, kept apart from the save-as one, with the same title, wildcard and label.
  return runProfileDialog(saveOnQuitDialog_, ShellText(SaveProfileTitle, "Save profile..."), 0x20, 101);
}

uint16_t TShellApp::AskOverwriteOnQuit(const std::string& name) {
  ModalScope modal;
  const std::string text = ShellText(ProfileExistsOnQuit, "Profile exist. Overwrite it?\n") + name;
  return CommandOfAnswer(finalcut::FMessageBox::info(desktop_.get(), "Error", finalcut::FString(text),
                                                     finalcut::FMessageBox::ButtonType::Yes,
                                                     finalcut::FMessageBox::ButtonType::No,
                                                     finalcut::FMessageBox::ButtonType::Cancel));
}

void TShellApp::ShowAbout() {
  TShellDialog about(desktop_.get());
  about.setText(ToWidgetText(ShellText(AboutTitle, "About ZOR")));
  const int width = 62, height = 19;
  const int left = (static_cast<int>(desktop_->getWidth()) - width) / 2;
  const int top = (static_cast<int>(desktop_->getClientHeight()) - height) / 2;
  about.placeFrame(left, top, left + width, top + height);
  const char* const lines[] = {"ZOR for DOS32", "Copyright (C) Zor Software Laboratory", "Version 3.0 build 135"};
  std::vector<std::unique_ptr<finalcut::FLabel>> labels;
  for (int i = 0; i < 3; ++i) {
    auto label = std::make_unique<finalcut::FLabel>(finalcut::FString(lines[i]), &about);
    label->setGeometry(finalcut::FPoint{2, 2 + i}, finalcut::FSize{58, 1});
    label->setAlignment(finalcut::Align::Center);
    labels.push_back(std::move(label));
  }
  finalcut::FButton ok(ToWidgetText("~O~k"), &about);
  ok.setGeometry(finalcut::FPoint{26, 16}, finalcut::FSize{10, 1});
  about.setDefaultButton(&ok, [&about]() { about.finish(); });
  about.setInitialFocus(&ok);
  about.run();
}

void TShellApp::ShowShowingDialog() {
  // A new dialog each time: the framework does not run a dialog modally a second time. It is set
  // from ShowMask at every use either way.
  showing_ = std::make_unique<TShowingDialog>(desktop_.get(), static_cast<int>(desktop_->getWidth()),
      static_cast<int>(desktop_->getClientHeight()));
  showing_->run();
  // A closed modal dialog that lives on keeps the framework's menu bar from its keys.
  showing_.reset();
}

int TShellApp::PageCount() const { return notebook_->pageCount(); }
int TShellApp::CurrentPage() const { return notebook_->current(); }
void TShellApp::ShowPage(int index) { notebook_->selectPage(index); }
void TShellApp::EndApplication() { quit(); }

bool TShellApp::HandleOtherCommand(uint16_t command) {
  switch (command) {
    case cmViewLog: viewLog(); return true;
    case cmLoadProfile: loadProfile(); return true;
    case cmSaveProfileAs: saveProfileAs(); return true;
    case cmRunDosShell: runDosShell(); return true;
    case cmHelp: showHelp(); return true;
    case cmProperty: showProperty(); return true;
    default: return pages_->handleLocationCommand(command);
  }
}

void TShellApp::viewLog() {
  EnterStartDir();
  const std::string report = gSettings.ReportFileName;
  const size_t slash = report.rfind('\\');
  if (!report.empty() && slash != std::string::npos) {
    const std::string folder = slash == 2 && report[1] == ':' ? report.substr(0, 3) : report.substr(0, slash);
    if (folder.size() >= 2 && folder[1] == ':') SetCurrentDrive(folder[0]);
    ChangeFolder(folder.c_str());
  }
  // The dialog keeps the wildcard of its first use (the whole ReportFileName then).
  const std::string name = RunFileDialog(desktop_.get(), logDialog_, ShellText(LogFileTitle, "Log file..."), report,
                                         ShellText(LogFileNameLabel, "~L~og file name"), 0x02, 102);
  if (name.empty()) return;
  std::string host;
  if (!FileExists(name.c_str()) || !DosToHost(name.c_str(), host)) {
    showError(ShellText(CannotFindLogFile, "Cannot find log file\n") + name);
    return;
  }
  // Over the desktop's extent with the edges moved in.
  const int width = static_cast<int>(desktop_->getWidth());
  const int height = static_cast<int>(desktop_->getClientHeight());
  logWindows_.push_back(std::make_unique<TLogWindow>(desktop_.get(), 2, 4, width - 2, height - 1, host));
  logWindows_.back()->open();
}

bool TShellApp::inLogWindow(const finalcut::FWidget* widget) const {
  for (const finalcut::FWidget* w = widget; w; w = w->getParentWidget())
    for (const auto& window : logWindows_)
      if (w == window.get()) return true;
  return false;
}

void TShellApp::freeClosedLogWindows() {
  bool freed = false;
  for (auto it = logWindows_.begin(); it != logWindows_.end();) {
    if ((*it)->closed()) {
      it = logWindows_.erase(it);
      freed = true;
    } else {
      ++it;
    }
  }
  if (!freed) return;
  // The keys go to the newest log window still open, else back to the pages.
  if (!logWindows_.empty()) {
    logWindows_.back()->focusView();
  } else {
    TNotebookPage* page = notebook_->page(notebook_->current());
    page->focusFirstChild();
  }
  desktop_->redraw();
}

std::string TShellApp::runProfileDialog(FileDialogMemory& memory, const std::string& title, unsigned options,
                                        unsigned historyId) {
  return RunFileDialog(desktop_.get(), memory, title, "*.prf", ShellText(ProfileNameLabel, "~P~rofile name"), options,
                       historyId);
}

void TShellApp::loadProfile() {
  EnterStartDir();
  const std::string name =
      runProfileDialog(loadDialog_, ShellText(LoadProfileTitle, "Load profile..."), 0x02, 100);
  if (name.empty()) return;
  if (!FileExists(name.c_str())) {
    showError(ShellText(CannotFindProfile, "Cannot find profile\n") + name);
    return;
  }
  SetDefaults();
  ReadProfile(name, nullptr);
  pages_->settingsToControls();
  gShell.SettingsModified = 0;
  desktop_->redraw();
}

void TShellApp::saveProfileAs() {
  EnterStartDir();
  const std::string name =
      runProfileDialog(saveDialog_, ShellText(SaveProfileTitle, "Save profile..."), 0x20, 101);
  if (name.empty()) return;
  // The same question as on quit; only Yes writes.
  if (FileExists(name.c_str()) && AskOverwriteOnQuit(name) != cmYes) return;
  WriteProfile(name);
  gShell.SettingsModified = 0;
}

void TShellApp::showHelp() {
  // One help window at a time, modal, closed again at its end.
  if (helpOpen_) return;
  helpOpen_ = true;
  THelpWindow help(desktop_.get(), static_cast<int>(desktop_->getWidth()),
                   static_cast<int>(desktop_->getClientHeight()));
  help.run();
  helpOpen_ = false;
}

void TShellApp::runDosShell() {
  RunInteractiveShell();
  // The whole screen drawn again, as it was.
  desktop_->redraw();
  forceTerminalUpdate();
}

void TShellApp::showProperty() {
  TLocationList* list = pages_->locationList();
  if (!list) return;
  OpenPropertyWindow(
      list->model(),
      [this, list](const std::string& path) {
        // The window covers the screen below the menu row; a new one every time.
        TPropertyWindow window(desktop_.get(), ShellRect{1, 1, 79, 24}, path.c_str(), list->model());
        // The folder dialog, built anew each time, at StartDir; cancelled gives an empty text.
        window.setFolderChooser([this]() {
          EnterStartDir();
          std::string folder = gShell.StartDir;
          return ChooseFolder(desktop_.get(), ShellText(AddFolderTitle, "Add folder"), 102, folder) ? folder : std::string();
        });
        window.setErrorSink([this](const std::string& text) { showError(text); });
        window.locationToControls(gSettings.CurrentLocation);
        window.run();
      },
      [this](const std::string& text) { showError(text); });
  list->redraw();
}
