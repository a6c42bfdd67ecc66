// Walking a folder tree: every file found is handed to the scan driver, subfolders are entered at once
// or after the folder's own files, and whole subtrees that are excluded are skipped.
#pragma once
#include <cstdint>
#include <string>

// Walks folder (a DOS path) and, when the current location's SubDirectories is on, everything below
// it; every file goes to ScanFile with mode. Stops at the next check once ScanActive is 0.
void WalkFolder(const std::string& folder, uint32_t mode);

// Returns 1 when folder must be skipped: it lies in one of the copy folders (infected, suspicious,
// corrupted), or, when the current location's ExcludeFiles is 2 or 3, below an excluded entry of any
// location. Returns 0 otherwise.
int FolderExcluded(const std::string& folder);

// Plain text prefix test, one trailing "\" removed from each side, case-insensitive.
// Returns 0 when prefix matches the start of path, 1 when path is shorter than prefix, 2 when they
// differ within the length of prefix.
int PathHasPrefix(const std::string& path, const std::string& prefix);
