// The property window's transfers and command rules.
#include "shell/property_values.h"

#include <cstdio>

#include "platform/dos_paths.h"
#include "settings/settings.h"
#include "shell/command_dispatch.h"
#include "shell/location_list_model.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"

// Carries scan options between a ScanLocation and the plain values of the property window, and
// carries out the window's commands on them. Reading turns flags and codes into check-box bits and
// radio positions, with unknown codes shown as the first choice; writing reverses this. Accepting
// goes through StoreInto, which uses this comparison to see whether a location changed, so a new
// field has to be added here as well as to both transfers. The commands share
// gSettings.CurrentLocation, which OpenPropertyWindow must set before the window runs.
bool PropertyValues::operator==(const PropertyValues& o) const {
  return objects == o.objects && fileMask == o.fileMask && userMask == o.userMask && exclude == o.exclude &&
         excludeMask == o.excludeMask && excludeDir == o.excludeDir && infectedAction == o.infectedAction &&
         backup == o.backup && ifImpossible == o.ifImpossible && options == o.options;
}

namespace {

// Any nonzero flag sets the bit, while Flag gives back 0 or 1: a flag of 5 at bit 2 becomes 4 and
// returns as 1.
uint16_t Bit(uint8_t flag, int bit) { return flag ? static_cast<uint16_t>(1u << bit) : 0; }
uint8_t Flag(uint16_t word, int bit) { return (word >> bit) & 1u; }

// The object flags in the order of the Objects check boxes.
uint8_t* ObjectFlag(ScanLocation& l, int bit) {
  // The position in this array is the bit number, so the order must match the check boxes; bit
  // must be 0 to 7.
  uint8_t* const flags[] = {&l.Memory, &l.Sectors, &l.Files, &l.Packed, &l.Archives, &l.MailBases, &l.MailPlain, &l.Embedded};
  return flags[bit];
}
// The analysis flags in the order of the Options check boxes.
uint8_t* OptionFlag(ScanLocation& l, int bit) {
  uint8_t* const flags[] = {&l.Warnings, &l.CodeAnalyser, &l.RedundantScan, &l.SubDirectories};
  return flags[bit];
}

std::string Cut(const std::string& text, size_t maxLength) { return text.substr(0, maxLength); }

bool PathThere(const std::string& path) { return FolderExists(path.c_str()) || FileExists(path.c_str()); }

// Stores the values; a location that changes marks the settings modified, so that an edit typed
// into a line and accepted is not lost silently at the quit.
void StoreInto(const PropertyValues& values, ScanLocation* location) {
  if (!location) return;
  PropertyValues before;
  // The old state is taken in the window's own form before the transfer overwrites it.
  LocationToPropertyValues(location, before);
  // Compared separately because the values derive this choice from ActionByte, so a change in this
  // field alone would not show there.
  const uint8_t oldCode = location->IfDisinfImpossible;
  PropertyValuesToLocation(values, location);
  if (!(before == values) || oldCode != location->IfDisinfImpossible) MarkSettingsModified();
}

}  // namespace

void LocationToPropertyValues(const ScanLocation* location, PropertyValues& v) {
  if (!location) return;
  // ObjectFlag and OptionFlag return writable pointers for use in both directions; here they are
  // only read through.
  ScanLocation& l = const_cast<ScanLocation&>(*location);
  v.objects = 0;
  for (int bit = 0; bit < 8; ++bit) v.objects |= Bit(*ObjectFlag(l, bit), bit);
  v.fileMask = l.FileMask <= 3 ? l.FileMask : 0;
  v.userMask = Cut(l.UserMask, LINE_USER_MASK);
  // Keeps the two bits that have check boxes: a stored 7 becomes 3.
  v.exclude = static_cast<uint16_t>(((l.ExcludeFiles & 1) ? 1 : 0) | ((l.ExcludeFiles & 2) ? 2 : 0));
  v.excludeMask = Cut(l.ExcludeMask, LINE_EXCLUDE);
  v.excludeDir = Cut(l.ExcludeDir, LINE_EXCLUDE);
  const uint8_t action = InfectedActionOf(l);
  v.infectedAction = action <= ACTION_RENAME ? action : 0;
  v.backup = l.BackupInfected ? 1 : 0;
  // Only the high four bits hold this choice; the low four are masked off.
  switch (l.ActionByte & 0xF0) {
    case IMPOSSIBLE_DELETE: v.ifImpossible = 1; break;
    case IMPOSSIBLE_RENAME: v.ifImpossible = 2; break;
    default: v.ifImpossible = 0; break;  // report only, and every other combination
  }
  v.options = 0;
  for (int bit = 0; bit < 4; ++bit) v.options |= Bit(*OptionFlag(l, bit), bit);
}

ScanLocation* PropertyValuesToLocation(const PropertyValues& v, ScanLocation* location) {
  if (!location) return location;
  ScanLocation& l = *location;
  for (int bit = 0; bit < 8; ++bit) *ObjectFlag(l, bit) = Flag(v.objects, bit);
  l.FileMask = static_cast<uint8_t>(v.fileMask);
  l.UserMask = Cut(v.userMask, LINE_USER_MASK);
  l.ExcludeFiles = 0;
  if (v.exclude & 1) l.ExcludeFiles |= 1;
  if (v.exclude & 2) l.ExcludeFiles |= 2;
  l.ExcludeMask = Cut(v.excludeMask, LINE_EXCLUDE);
  l.ExcludeDir = Cut(v.excludeDir, LINE_EXCLUDE);
  SetInfectedAction(l, static_cast<uint8_t>(v.infectedAction));
  l.BackupInfected = Flag(v.backup, 0);
  // Radio positions and stored codes differ: delete is position 1 but code 3, while rename is 2 in
  // both.
  switch (v.ifImpossible) {
    case 1: l.IfDisinfImpossible = 3; break;
    case 2: l.IfDisinfImpossible = 2; break;
    default: l.IfDisinfImpossible = 0; break;
  }
  // Comes after the switch so that it works on the new code; the reading side looks at ActionByte.
  FoldDisinfImpossible(l);
  for (int bit = 0; bit < 4; ++bit) *OptionFlag(l, bit) = Flag(v.options, bit);
  return location;
}

std::string AppendFolderToLine(const std::string& line, const std::string& folder, size_t maxLength) {
  return Cut(line + " " + folder, maxLength);
}

PropertyTitle PropertyTitleLayout(const std::string& title, bool hasTitle, int width) {
  PropertyTitle t;
  if (!hasTitle) return t;
  std::string text = "Property for " + title;
  // At width 76 there is room for 66 characters. "Property for C:\DOS" has 19, so start is (76 -
  // 19) / 2 = 28 and the blank before it goes to column 27.
  const int room = width - 10;
  text = room > 0 ? text.substr(0, static_cast<size_t>(room)) : std::string();
  const int start = (width - static_cast<int>(text.size())) / 2;
  t.column = start - 1;
  t.text = " " + text + " ";
  return t;
}

bool RunPropertyCommand(PropertyUi& ui, LocationListModel& list, uint16_t command) {
  switch (command) {
    case cmAccept:
      StoreInto(ui.ReadControls(), gSettings.CurrentLocation);
      return true;
    case cmAcceptAll: {
      // Read once, so every location receives the same values; StoreInto then decides for each one
      // whether it changed.
      const PropertyValues values = ui.ReadControls();
      for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) StoreInto(values, loc);
      return true;
    }
    case cmCancel: return true;
    case cmAddExcludeMask:
    case cmAddExcludeDir: {
      EnterStartDir();
      const std::string folder = ui.ChooseFolder();
      if (folder.empty()) return false;
      // Read after the folder dialog, so lines already edited survive. Only the controls change
      // here; the location waits for an accept.
      PropertyValues values = ui.ReadControls();
      std::string& line = command == cmAddExcludeMask ? values.excludeMask : values.excludeDir;
      line = AppendFolderToLine(line, folder, LINE_EXCLUDE);
      ui.WriteControls(values);
      return false;
    }
    case cmSaveAsLocation: {
      EnterStartDir();
      const std::string folder = ui.ChooseFolder();
      if (folder.empty()) return false;
      if (!PathThere(folder)) {
        char text[400];
        std::snprintf(text, sizeof text, "Directory %s doun't exist\n", folder.c_str());
        ui.ShowError(text);
        return true;
      }
      // A null CurrentLocation comes back as null and is passed on as such.
      ScanLocation* current = PropertyValuesToLocation(ui.ReadControls(), gSettings.CurrentLocation);
      list.addFolderLocation(current, folder, ENTRY_SELECTED);
      return true;
    }
    default: return false;
  }
}

void OpenPropertyWindow(const LocationListModel& list, const std::function<void(const std::string& path)>& run,
                        const std::function<void(const std::string& text)>& showError) {
  // Set before the lookup, so with nothing selected the first location stays current.
  gSettings.CurrentLocation = gSettings.Locations;
  std::string path;
  ScanLocation* location = list.selectedLocation(path);
  if (!path.empty()) {
    // Has to precede run, because the window's commands act on CurrentLocation.
    gSettings.CurrentLocation = location;
    run(path);
  } else {
    showError("I cant find selected objects.");
  }
}
