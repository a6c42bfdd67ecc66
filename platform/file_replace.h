// Replacing a file in one step: the new content is written to a file of its own beside the original, then
// renamed over it, so that at every moment the original's path holds either all of the old content or
// all of the new (a cure killed half-way leaves the infected original, never a mix).
//
// The replacement is named ".~QEB-" followed by the original's name, in the folder of the original's real
// file (symbolic links followed, so the link keeps pointing at the cured file and the rename never
// crosses file systems). A left-over of that name beside its original is what an interrupted
// replacement leaves; IsReplacementLeftover recognises it.
#pragma once
#include <string>

// Creates the empty replacement for path. A left-over of the same name is removed first.
// Returns: 1 with *replacement set (DOS form); 0 when path is not a file of the host's own folders (a
// drive served from an image), has other names (hard links, which a rename would leave with the old
// content) or its folder takes no new file.
int ReplacementCreate(const char* path, std::string* replacement);

// Gives the replacement the original's permission bits and owner, makes its bytes durable, and renames
// it over the original's real file. Returns: 1 when the original's path holds the replacement now; 0
// when it still holds what it held (the replacement is left for the caller to remove).
int ReplacementCommit(const char* replacement, const char* path);

// Whether path names a replacement whose original is still beside it: the left-over of a replacement that
// was stopped before its rename. *original gets the original's DOS path.
bool IsReplacementLeftover(const char* path, std::string* original);
