// DOS paths on the host: translation between DOS paths ("C:\WORK\A.COM") and host paths, and the current
// drive and current folder per drive that DOS keeps for a process.
// DOS paths going out are resolved case-insensitively (exact spelling first, then the first
// case-insensitive match per component in sorted order); host paths coming in keep the host's case.
#pragma once
#include <string>

// Tells path resolution that hostPath exists under this exact spelling (the folder search has just
// seen it), so that resolving its name next needs no lstat of its own.
void NoteExistingHostPath(const std::string& hostPath);

// Turns a DOS path (absolute, drive-relative "C:X", rooted "\X" or relative; "\" or "/" separators)
// into a host path. "." and ".." are applied, ".." stops at the drive root. Components that do not
// exist keep the case written (so new files are created as named). Returns false when the drive is
// not mapped or the path is empty.
bool DosToHost(const char* dosPath, std::string& hostPath);
// Turns a host path (absolute, or relative to the host's current folder) into DOS form on the drive
// whose host folder is the longest prefix, keeping the host's case: "/home/me/a.com" -> "C:\home\me\a.com".
// Returns false when no drive holds the path.
bool HostToDos(const char* hostPath, std::string& dosPath);
// True when a command-line argument that begins with "/" is a host path rather than a row of options: it
// names an existing host file or folder, or the text up to its second "/" names an existing folder of the
// host root ("/home/me/typo" is then a path that is missing).
bool IsHostPathArgument(const char* argument);
// The full DOS form of a DOS path without touching the disk: drive letter upper case, "\" separators,
// "." and ".." applied, no final "\" except at the root ("C:\"). False when the path is empty.
bool DosFullPath(const char* dosPath, std::string& fullPath);

// Current drive letter, upper case ('C' by default).
char GetCurrentDrive();
// Makes a mapped drive current (the host's current folder follows). False when unmapped.
bool SetCurrentDrive(char letter);
// Current folder of a drive as a full DOS path: "C:\home\me", the root as "C:\". False when unmapped.
bool GetCurrentFolder(char letter, std::string& folder);
// DOS "CD": sets the current folder of the drive the path names (the current drive when none);
// the current drive does not change. Returns false when the folder does not exist.
bool ChangeFolder(const char* dosPath);

// Creates one folder (its parent must exist). False when it exists already or cannot be made.
bool MakeFolder(const char* dosPath);
bool FolderExists(const char* dosPath);
// True for an existing path that is not a folder.
bool FileExists(const char* dosPath);
// True when both DOS paths name one existing host file, also through a symbolic or hard link.
bool SameFile(const char* dosPathA, const char* dosPathB);
