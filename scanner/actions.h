// Decisions about detected objects: the action for an infected object, the answer for one that
// cannot be disinfected, copies into the infected, suspicious and corrupted folders, and the
// diskette dialogue for a missing base or set file.
//
// This is the one place the event handler asks; for now every decision is "report only": no
// prompt, no cure, no deletion, no copy, no diskette.
#pragma once
#include <string>

struct ScanObject;

// The action for an infected object (EV_ASK_ACTION). Counts the virus (distinct list, "Known
// viruses", "Virus bodies") for every object it is asked about.
// Returns: 0 report only, 1 disinfect, 2 delete.
int OnAskAction(ScanObject* object);

// The answer for an object that cannot be disinfected (EV_CURE_IMPOSSIBLE).
// Returns: 1 keep, 2 delete.
int OnCureImpossible(ScanObject* object);

// Copies the file of an object (or, inside an archive, the top-level file holding it) into folder.
// Returns: 1 always (a copy that cannot be made is skipped without a message).
int CopyObject(const char* objectName, const std::string& folder, int archiveLevel);

// The diskette dialogue for a base or set file that cannot be opened.
// Returns: 1 retry (the file is now reachable), 0 give up.
int AskForDisk(const char* path);

// Forgets the answers remembered for one scan (apply to all, the answer for objects that cannot be
// disinfected, the sector warning). Called by the scan driver before the first object.
void ResetActionAnswers();
