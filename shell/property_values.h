// What the location property window holds, as plain values, with the two transfers between a
// location and the window and the rules of its commands. The window copies these values into its
// widgets and back, so every rule here is tested without a screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct ScanLocation;
class LocationListModel;

// Maximum lengths of the window's input lines.
constexpr size_t LINE_USER_MASK = 80, LINE_EXCLUDE = 259;

struct PropertyValues {
  // Objects page.
  uint16_t objects = 0;         // bits 0..7: Memory, Sectors, Files, Packed, Archives, MailBases, MailPlain, Embedded
  uint16_t fileMask = 0;        // 0 smart, 1 programs, 2 all files, 3 user defined
  std::string userMask;
  uint16_t exclude = 0;         // bit 0 exclude files (ExcludeFiles 1), bit 1 exclude directories (ExcludeFiles 2)
  std::string excludeMask;
  std::string excludeDir;
  // Actions page.
  uint16_t infectedAction = 0;  // the InfectedAction code, 0..4
  uint16_t backup = 0;          // bit 0 BackupInfected
  uint16_t ifImpossible = 0;    // 0 report only, 1 delete automatically, 2 rename
  // Options page.
  uint16_t options = 0;         // bits 0..3: Warnings, CodeAnalyser, RedundantScan, SubDirectories

  bool operator==(const PropertyValues& o) const;
};

// Location to controls; a null location leaves values as they are.
void LocationToPropertyValues(const ScanLocation* location, PropertyValues& values);
// Controls to location; a null location is left alone. Returns the location.
ScanLocation* PropertyValuesToLocation(const PropertyValues& values, ScanLocation* location);

// The mask or folder line after an "Add": one blank and the folder appended, also to an empty
// line; cut to the line's maximum length.
std::string AppendFolderToLine(const std::string& line, const std::string& folder, size_t maxLength);

// The top border's title: "Property for " and the path, cut so that at least ten columns of the
// border stay free, with one blank on each side. column is where the blank before it goes.
struct PropertyTitle {
  int column = 0;
  std::string text;  // empty when there is no title
};
PropertyTitle PropertyTitleLayout(const std::string& title, bool hasTitle, int width);

// What the window's commands ask of the screen.
class PropertyUi {
 public:
  virtual ~PropertyUi() = default;
  virtual PropertyValues ReadControls() const = 0;
  virtual void WriteControls(const PropertyValues& values) = 0;
  // The folder dialog ("Add folder", history 102, set to StartDir): the chosen folder in DOS
  // form, or empty when it was cancelled.
  virtual std::string ChooseFolder() = 0;
  // An error box with OK.
  virtual void ShowError(const std::string& text) = 0;
};

// A command of the property window, on CurrentLocation and the location list. Returns true when
// the window ends (accept, accept to all, save as, cancel), false when it stays open or the
// command is not the window's.
bool RunPropertyCommand(PropertyUi& ui, LocationListModel& list, uint16_t command);

// cmProperty on the Location page: CurrentLocation becomes the first location, then the location
// of the focused entry; run (path) shows the window for it. With an empty list the error text
// "I cant find selected objects." goes to showError instead.
void OpenPropertyWindow(const LocationListModel& list, const std::function<void(const std::string& path)>& run,
                        const std::function<void(const std::string& text)>& showError);
