// The pages of the settings notebook: Location (its drive-group boxes and buttons), Options,
// Report, ActionWith and Customize, with the two transfers between them and the settings.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <final/final.h>

#include "shell/cmd_clusters.h"
#include "shell/location_list.h"
#include "shell/page_values.h"
#include "shell/settings_notebook.h"

class TSettingsPages {
 public:
  explicit TSettingsPages(TSettingsNotebook* notebook);
  ~TSettingsPages();

  // Builds the Location page (first, index 0).
  void buildLocationPage();
  // Builds the Options, Report, ActionWith and Customize pages.
  void buildSettingsPages();

  // Settings to controls (after construction and every profile load).
  void settingsToControls();
  // A command of the Location page (the drive groups); false when it is none.
  bool handleLocationCommand(uint16_t command);
  // Controls to settings (the profile writer, once its file is open).
  void controlsToSettings();

  // The page values as the controls hold them now.
  PageValues readControls() const;
  void writeControls(const PageValues& values);

  TNotebookPage* locationPage() { return location_; }
  TCmdCheckBoxes* driveGroups() { return driveGroups_; }
  TLocationList* locationList() { return locationList_; }

 private:
  TNotebookPage* addPage(unsigned titleNumber, const char* title, const char* name);
  TCmdCheckBoxes* addChecks(TNotebookPage* page, const ShellRect& r, int rowStep);
  finalcut::FLineEdit* addLine(TNotebookPage* page, const ShellRect& r, size_t maxLength);
  finalcut::FLabel* addLabel(TNotebookPage* page, const ShellRect& r, const std::string& text,
                             finalcut::FWidget* linked);
  finalcut::FButton* addButton(finalcut::FWidget* parent, TNotebookPage* keysOf, const ShellRect& r,
                               const std::string& text, uint16_t command);

  TSettingsNotebook* notebook_;
  OwnedWidgets owned_;
  TNotebookPage* location_ = nullptr;
  TCmdCheckBoxes* driveGroups_ = nullptr;
  TLocationList* locationList_ = nullptr;
  // Options.
  TCmdCheckBoxes* optionsChecks_ = nullptr;
  TCmdCheckBoxes* memoryChecks_ = nullptr;
  finalcut::FLineEdit* limitForMemFiles_ = nullptr;
  finalcut::FLineEdit* memFilesMaxSize_ = nullptr;
  finalcut::FLineEdit* tempPath_ = nullptr;
  // Report.
  TCmdCheckBoxes* reportChecks_ = nullptr;
  TCmdCheckBoxes* reportMoreChecks_ = nullptr;
  finalcut::FLineEdit* reportFileName_ = nullptr;
  finalcut::FLineEdit* reportFileSize_ = nullptr;
  // ActionWith.
  TCmdCheckBoxes* infectedChecks_ = nullptr;
  finalcut::FLineEdit* infectedFolder_ = nullptr;
  finalcut::FLineEdit* infectedExtension_ = nullptr;
  TCmdCheckBoxes* suspiciousChecks_ = nullptr;
  finalcut::FLineEdit* suspiciousFolder_ = nullptr;
  finalcut::FLineEdit* suspiciousExtension_ = nullptr;
  // Customize.
  TCmdCheckBoxes* customizeChecks_ = nullptr;
  finalcut::FLineEdit* updateInterval_ = nullptr;
};
