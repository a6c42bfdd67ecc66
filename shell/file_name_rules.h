// The rules of the shell's file dialogs, apart from the widgets: how the typed name becomes a full
// DOS name (relative names under the dialog's folder, a missing name or extension taken from the
// wildcard) and what accepting it does.
#pragma once
#include <string>

// The full DOS name of what was typed in a dialog whose folder is dir (a full DOS path) and whose
// wildcard is wildcard ("*.prf"): "myprof" gives dir\myprof.prf. An existing folder is not completed.
std::string CompleteFileName(const std::string& typed, const std::string& dir, const std::string& wildcard);

enum class AcceptResult {
  File,           // a file name: the dialog ends with it
  NewWildcard,    // a name with "*" or "?": its folder and wildcard become the dialog's; it stays open
  NewFolder,      // an existing folder: it becomes the dialog's folder; it stays open
  InvalidFolder,  // "Invalid drive or directory"
  InvalidName,    // "Invalid file name."
};

// What accepting the full name does; dir and wildcard are changed for NewWildcard and NewFolder.
AcceptResult AcceptFileName(const std::string& fullName, std::string& dir, std::string& wildcard);
