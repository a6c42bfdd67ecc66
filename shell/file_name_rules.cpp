// The file dialogs' name completion and acceptance.
#include "shell/file_name_rules.h"

#include "platform/dos_paths.h"

namespace {

// Turns the text typed in a file dialog into a full DOS name and decides what accepting that name
// does. CompleteFileName makes the name absolute and fills missing parts from the wildcard;
// AcceptFileName sorts a full name into file, wildcard, folder or error. Both take names apart
// with Split, whose pieces join up to the same name again. The dialog's folder and wildcard change
// only after the folder is found to exist.
bool HasWild(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Splits "C:\A\NAME.EXT" into its folder part (with the final "\"), name and extension (with ".").
void Split(const std::string& path, std::string& folder, std::string& name, std::string& ext) {
  const size_t slash = path.find_last_of("\\:");
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  name = dot == std::string::npos ? last : last.substr(0, dot);
  ext = dot == std::string::npos ? std::string() : last.substr(dot);
}

std::string WithoutWild(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '*' && c != '?') out += c;
  return out;
}

}  // namespace

std::string CompleteFileName(const std::string& typed, const std::string& dir, const std::string& wildcard) {
  std::string path = typed;
  // A text with a drive, even "D:X" without a backslash, does not count as relative and is left to
  // DosFullPath.
  const bool relative = path.empty() || (path[0] != '\\' && path[0] != '/' && !(path.size() > 1 && path[1] == ':'));
  if (relative) path = dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + path;
  std::string full;
  if (!DosFullPath(path.c_str(), full)) full = path;
  if (FolderExists(full.c_str())) return full;
  std::string folder, name, ext, wildName, wildExt, ignored;
  Split(full, folder, name, ext);
  Split(wildcard, ignored, wildName, wildExt);
  if (name.empty() && ext.empty()) {
    name = wildName;
    ext = wildExt;
  } else if (name.empty()) {
    name = wildName;
  } else if (ext.empty()) {
    // A name with wildcards takes the extension as it stands, so "a*" under "*.pr?" becomes
    // "a*.pr?". A plain name takes it without "*" and "?", so "a" becomes "a.pr".
    ext = HasWild(name) ? wildExt : WithoutWild(wildExt);
  }
  return folder + name + ext;
}

AcceptResult AcceptFileName(const std::string& fullName, std::string& dir, std::string& wildcard) {
  std::string folder, name, ext;
  Split(fullName, folder, name, ext);
  if (HasWild(fullName)) {
    std::string full;
    if (!DosFullPath(folder.c_str(), full) || !FolderExists(full.c_str())) return AcceptResult::InvalidFolder;
    dir = full;
    wildcard = name + ext;
    return AcceptResult::NewWildcard;
  }
  if (FolderExists(fullName.c_str())) {
    dir = fullName;
    return AcceptResult::NewFolder;
  }
  std::string full;
  if (name.empty() || !DosFullPath(folder.c_str(), full) || !FolderExists(full.c_str())) return AcceptResult::InvalidName;
  return AcceptResult::File;
}
