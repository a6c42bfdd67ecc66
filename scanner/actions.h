// Decisions about detected objects: the action for an infected object (setting, prompt, apply to all,
// the sector warning), the answer for one that cannot be disinfected, copies into the infected,
// suspicious and corrupted folders, and the diskette dialogue for a missing base or set file.
//
// The event handler calls OnAskAction, OnCureImpossible, CopyObject and AskForDisk; the scan driver
// calls ResetActionAnswers before the first object of a scan.
#pragma once
#include <cstdint>
#include <string>

struct ScanObject;

// The answers remembered by this code: per scan (ResetActionAnswers) and for the whole run.
struct ActionState {
  // Per scan.
  uint8_t ApplyToAll = 0;          // 1: LastAction is used for every infected object without asking
  uint8_t NonCurableAnswer = 0;    // 0, or 1 keep / 2 delete for every object that cannot be disinfected
  uint8_t SectorWarningShown = 0;  // 1 after the sector-disinfection warning was handled once
  // Whole run.
  uint8_t LastAction = 0;          // action the prompt offers first: 0 report only, 1 disinfect, 2 delete
  uint8_t AskCreateFolder = 1;     // offer to create a missing copy folder
  uint8_t CopyEnabled = 1;         // copies are made (cleared when the fallback is declined)
  uint8_t CopyToProgramDir = 0;    // copies go to ProgramDir instead of the configured folder
};
extern ActionState gActions;

// Results of AskInfectedAction.
constexpr int PROMPT_OK = 1;
constexpr int PROMPT_CANCEL = 2;
constexpr int PROMPT_STOP = 0x3EA;

// Texts are cut to this many characters.
constexpr size_t PROMPT_TEXT_LIMIT = 512;

// What the infected-object prompt shows and what it answers.
struct InfectedPrompt {
  uint8_t applyToAll = 0;   // out: the user confirmed "Apply to all infected objects" (set by OnAskAction)
  uint8_t copy = 0;         // in: the object is copied into the infected folder
  std::string objectText;   // "File    C:\A.COM"
  std::string virusName;    // display name of the virus
  int action = 0;           // in: the action offered first; out: the one chosen (0, 1, 2)
};

// The action for an infected object (EV_ASK_ACTION), by the InfectedAction of the current location:
// report only, prompt, disinfect, delete (any other code reports only). Copies the object into the
// infected folder when InfectedCopy (and, for automatic actions, BackupInfected) asks for it, asks the
// sector warning once per scan, and counts the virus ("Known viruses" through its identifying names
// line, "Virus bodies" always).
// Returns: 0 report only, 1 disinfect, 2 delete.
int OnAskAction(ScanObject* object);

// The infected-object prompt: writes the object, the virus and the option line with the offered action
// first, and reads one key (code page 866 letters of the Russian layout work as the Latin ones).
// With /Y the answer is Ok at once.
// Returns: PROMPT_OK (prompt->action possibly changed), PROMPT_CANCEL, PROMPT_STOP.
int AskInfectedAction(InfectedPrompt* prompt);

// The answer for an object that cannot be disinfected (EV_CURE_IMPOSSIBLE): the remembered answer, the
// automatic one of the location's IfDisinfImpossible bits when the action is "disinfect", else the
// questions " Delete this object permanently?" and the one that remembers the answer for all.
// Returns: 1 keep, 2 delete.
int OnCureImpossible(ScanObject* object);

// Copies the file of an object (inside an archive: the top-level file holding it) into folder under
// its own file name, asking to create a missing folder and offering the program folder instead. The
// current drive and folders are as before afterwards.
// Returns: 1 always (a copy that cannot be made is skipped without a message).
int CopyObject(const char* objectName, const std::string& folder, int archiveLevel);

// The diskette dialogue for a base or set file that cannot be opened: asks for a diskette, or for the
// folder holding the bases, waits for Enter and looks for the file there.
// Returns: 1 retry (the file exists; its folder is now current), 0 give up (the current folder is
// as before).
int AskForDisk(const char* path);

// Forgets the answers remembered for one scan (apply to all, the answer for objects that cannot be
// disinfected, the sector warning). Called by the scan driver before the first object.
void ResetActionAnswers();
// Forgets the run-wide answers as well (a new run; tests).
void ResetActionRunState();
