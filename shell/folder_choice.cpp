// Adding the folder dialog's choice to the location list.
#include "shell/folder_choice.h"

#include <cctype>
#include <cstdio>

#include "platform/dos_paths.h"
#include "settings/settings.h"
#include "shell/location_list_model.h"

// Checks the folder dialog's text and either hands the full path to the location list or returns
// the message to show. An empty result therefore also covers a bare drive, which is ignored.
std::string AddChosenFolder(LocationListModel& list, const ScanLocation* source, const std::string& text) {
  const std::string folder = text.substr(0, 260);
  if (folder.size() == 2 && folder[1] == ':' && std::isalpha(static_cast<unsigned char>(folder[0])))
    return std::string();
  std::string full;
  if (!folder.empty() && DosFullPath(folder.c_str(), full) &&
      (FolderExists(full.c_str()) || FileExists(full.c_str()))) {
    list.addFolderLocation(source, full, ENTRY_SELECTED);
    return std::string();
  }
  // At most 260 characters of folder plus 24 of fixed text fit this buffer, so the message is not
  // cut.
  char message[400];
  std::snprintf(message, sizeof message, "Directory %s doun't exist\n", folder.c_str());
  return message;
}
