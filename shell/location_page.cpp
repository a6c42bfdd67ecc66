// The Location page's own commands: the drive-group check boxes select or clear every drive of
// their group in the list.
#include "settings/settings.h"
#include "shell/folder_dialog.h"
#include "shell/location_ops.h"
#include "shell/settings_pages.h"
#include "shell/shell_commands.h"

bool TSettingsPages::handleLocationCommand(uint16_t command) {
  int group = GROUP_NONE, bit = 0;
  switch (command) {
    case cmFloppyDrives: group = GROUP_FLOPPY; bit = 1; break;
    case cmNetworkDrives: group = GROUP_NETWORK; bit = 2; break;
    case cmHardDrives: group = GROUP_HARD; bit = 4; break;
    case cmAddFolder:
      if (locationList_) RunAddFolder(*locationList_);
      return true;
    default: return false;
  }
  // The pressed box has already marked the settings modified.
  const uint16_t boxes = driveGroups_ ? driveGroups_->getData() : 0;
  SelectDriveGroup(group, (boxes & bit) ? ENTRY_SELECTED : ENTRY_UNSELECTED);
  if (locationList_) locationList_->redraw();
  return true;
}
