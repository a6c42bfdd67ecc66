// TPropertyWindow: the object-level settings of one location (what is scanned, which files and
// exclusions, the actions and the analysis options) on a notebook of three pages, with Accept,
// Accept to all, Save as and Cancel. It draws its own double frame with the title "Property for"
// and the path of the focused list entry; it is built anew for every use and runs modally.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <final/final.h>

#include "shell/cmd_clusters.h"
#include "shell/property_values.h"
#include "shell/settings_notebook.h"
#include "shell/shell_dialog.h"

// A button of the window whose Tab and Shift+Tab go through the window's own order (the four
// buttons, then the notebook), not the framework's order of its siblings.
class TWindowButton final : public finalcut::FButton {
 public:
  TWindowButton(finalcut::FString text, finalcut::FWidget* parent, std::function<bool(int)> move)
      : finalcut::FButton(std::move(text), parent), move_(std::move(move)) {}
  bool focusNextChild() override { return move_(+1); }
  bool focusPrevChild() override { return move_(-1); }

 private:
  std::function<bool(int)> move_;
};

class TPropertyWindow final : public TShellDialog, public PropertyUi {
 public:
  // bounds relative to the screen (the application); a null title draws the top border plain.
  TPropertyWindow(finalcut::FWidget* parent, const ShellRect& bounds, const char* title, LocationListModel& list);
  ~TPropertyWindow() override;

  void setTitle(const std::string& text);
  // Fills every control from the location (null: nothing).
  void locationToControls(const ScanLocation* location);
  // Stores every control into the location (null: nothing). Returns it.
  ScanLocation* controlsToLocation(ScanLocation* location);
  // The folder dialog of "Add" and "Save as" (the application gives it).
  void setFolderChooser(std::function<std::string()> chooser) { chooser_ = std::move(chooser); }
  void setErrorSink(std::function<void(const std::string&)> sink) { errors_ = std::move(sink); }

  // PropertyUi.
  PropertyValues ReadControls() const override;
  void WriteControls(const PropertyValues& values) override;
  std::string ChooseFolder() override;
  void ShowError(const std::string& text) override;

 protected:
  void draw() override;
  void onShow(finalcut::FShowEvent* ev) override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  // The frame is the window's own: no title bar to drag, no zoom.
  void onMouseDown(finalcut::FMouseEvent*) override {}
  void onMouseUp(finalcut::FMouseEvent*) override {}
  void onMouseMove(finalcut::FMouseEvent*) override {}
  void onMouseDoubleClick(finalcut::FMouseEvent*) override {}

 private:
  TNotebookPage* addPage(const std::string& title, const char* name);
  TCmdCheckBoxes* addChecks(TNotebookPage* page, const ShellRect& r);
  TCmdRadioButtons* addRadios(TNotebookPage* page, const ShellRect& r);
  finalcut::FLineEdit* addLine(TNotebookPage* page, const ShellRect& r, size_t maxLength);
  void addLabel(TNotebookPage* page, const ShellRect& r, const std::string& text, finalcut::FWidget* linked);
  finalcut::FButton* addPageButton(TNotebookPage* page, const ShellRect& r, const std::string& text, uint16_t command);
  TWindowButton* addWindowButton(const ShellRect& r, const std::string& text, uint16_t command);
  void command(uint16_t command);
  bool moveFocus(int direction);
  void putCell(int x, int y, wchar_t c, uint8_t attribute);

  LocationListModel& list_;
  std::string title_;
  bool hasTitle_ = false;
  std::function<std::string()> chooser_;
  std::function<void(const std::string&)> errors_;
  OwnedWidgets owned_;
  std::vector<TWindowButton*> buttons_;
  TSettingsNotebook* notebook_ = nullptr;
  // Objects.
  TCmdCheckBoxes* objects_ = nullptr;
  TCmdRadioButtons* fileMask_ = nullptr;
  finalcut::FLineEdit* userMask_ = nullptr;
  TCmdCheckBoxes* exclude_ = nullptr;
  finalcut::FLineEdit* excludeMask_ = nullptr;
  finalcut::FLineEdit* excludeDir_ = nullptr;
  // Actions.
  TCmdRadioButtons* infectedAction_ = nullptr;
  TCmdCheckBoxes* backup_ = nullptr;
  TCmdRadioButtons* ifImpossible_ = nullptr;
  // Options.
  TCmdCheckBoxes* options_ = nullptr;
};
