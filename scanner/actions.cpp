// Decisions about detected objects: the infected-object action and its prompt, objects that cannot be
// disinfected, copies into the object folders, and the diskette dialogue.
#include "scanner/actions.h"

#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "bases/engine_events.h"
#include "engine/scan_object.h"
#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "scanner/console_output.h"
#include "scanner/copy_file.h"
#include "scanner/engine_event.h"
#include "scanner/run_state.h"
#include "scanner/scan_driver.h"
#include "scanner/statistics.h"
#include "scanner/text_format.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

ActionState gActions;

namespace {

constexpr size_t kInputLineLimit = 255;   // characters of the bases path typed at the prompt
constexpr int kKeyBackspace = 0x08;
constexpr int kKeyDelete = 0x7F;          // what a terminal's backspace key sends

std::string Limited(std::string text) {
  if (text.size() > PROMPT_TEXT_LIMIT) text.resize(PROMPT_TEXT_LIMIT);
  return text;
}

// Object_Name is a fixed field: never read past it even if the engine left it unterminated.
std::string ObjectName(const ScanObject* object) {
  return std::string(object->Object_Name, strnlen(object->Object_Name, OBJECT_NAME_SIZE));
}

std::string VirusText(const ScanObject* object) {
  char buffer[OBJECT_NAME_SIZE];
  buffer[0] = '\0';
  GetRecordName(buffer, object->Virus_Name);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

bool IsSectorObject(const ScanObject* object) { return (object->Object_Type & 0x10) != 0; }

int Skip() { return gRun.options.SkipDialogs; }

bool AskYes(const std::string& text) { return Ask(text.c_str(), ASK_YES_NO, Skip()) == ANSWER_YES; }

void Notice(const char* text) { Ask(text, ASK_NOTICE, Skip()); }

void StopScan() {
  SetStopFlag(1);
  gRun.ExitCode = 1;
  gRun.ScanActive = 0;
}

const ScanLocation* Location() {
  return gSettings.CurrentLocation != nullptr ? gSettings.CurrentLocation : gSettings.Locations;
}

void CopyToInfectedFolder(const ScanObject* object) {
  CopyObject(ObjectName(object).c_str(), gSettings.Infected.Folder, object->Archive_Level);
}

// ---- the infected-object prompt ----

// A key of the prompt and what it means; action -1 keeps the offered action.
struct PromptKey {
  int key;
  int result;
  int action;
};

// Latin keys and, for each, the code page 866 letters on the same key of the Russian layout.
constexpr PromptKey kPromptKeys[] = {
    {kKeyEnter, PROMPT_OK, -1}, {'O', PROMPT_OK, -1}, {'o', PROMPT_OK, -1}, {0x99, PROMPT_OK, -1}, {0xE9, PROMPT_OK, -1},
    {'N', PROMPT_OK, 0},        {'n', PROMPT_OK, 0},  {'R', PROMPT_OK, 0},  {'r', PROMPT_OK, 0},   {0x92, PROMPT_OK, 0},
    {0xE2, PROMPT_OK, 0},       {'I', PROMPT_OK, 1},  {'i', PROMPT_OK, 1},  {'K', PROMPT_OK, 1},   {'k', PROMPT_OK, 1},
    {0x8B, PROMPT_OK, 1},       {0xAB, PROMPT_OK, 1}, {'D', PROMPT_OK, 2},  {'d', PROMPT_OK, 2},   {'E', PROMPT_OK, 2},
    {'e', PROMPT_OK, 2},        {0x93, PROMPT_OK, 2}, {0xE3, PROMPT_OK, 2}, {'S', PROMPT_STOP, -1}, {'s', PROMPT_STOP, -1},
    {0x9B, PROMPT_STOP, -1},    {0xEB, PROMPT_STOP, -1},
};

// The option line: the offered action first, the other two in their fixed order.
std::string OptionLine(int offered) {
  const char* report = LocText(kMsgActionReportOnly, "Report only");
  const char* disinfect = LocText(kMsgActionDisinfect, "disInfect");
  const char* remove = LocText(kMsgActionDelete, "Delete");
  const char* order[3][3] = {{report, disinfect, remove}, {disinfect, report, remove}, {remove, report, disinfect}};
  if (offered < 0 || offered > 2) return std::string();
  return Format(LocText(kMsgOptionLineFirst, " - %s (Ok/"), order[offered][0]) + Format("%s/", order[offered][1]) +
         Format(LocText(kMsgOptionLineLast, "%s/Cancel/Stop)\n"), order[offered][2]);
}

// Asks about one infected object and turns the result into the answer for the engine.
// Returns: 0, 1 or 2.
int PromptForAction(ScanObject* object) {
  if (gActions.ApplyToAll) return gActions.LastAction;
  InfectedPrompt prompt;
  prompt.copy = gSettings.Infected.Copy;
  std::string kind;
  if (object->Object_Type == OBJECT_FILE)
    kind = LocText(kMsgKindFile, "File");
  else if (IsSectorObject(object))
    kind = LocText(kMsgKindSector, "Sector");
  prompt.objectText = Limited(kind + "    " + ObjectName(object));
  prompt.virusName = Limited(VirusText(object));
  prompt.action = gActions.LastAction;
  PlaySound(SOUND_INFECTION);
  switch (AskInfectedAction(&prompt)) {
    case PROMPT_OK:
      gActions.LastAction = static_cast<uint8_t>(prompt.action);
      prompt.applyToAll = AskYes(LocText(kMsgApplyToAll, "Apply to all infected objects"));
      if (prompt.applyToAll) gActions.ApplyToAll = 1;
      return gActions.LastAction;
    case PROMPT_STOP:
      StopScan();
      return ANSWER_REPORT_ONLY;
    default:
      return ANSWER_REPORT_ONLY;
  }
}

// The answer the location's InfectedAction gives.
int DecideByInfectedAction(ScanObject* object, const ScanLocation* loc) {
  switch (loc != nullptr ? InfectedActionOf(*loc) : ACTION_REPORT) {
    case ACTION_PROMPT: return PromptForAction(object);
    case ACTION_DISINFECT:
      if (loc->BackupInfected) CopyToInfectedFolder(object);
      return ANSWER_DISINFECT;
    case ACTION_DELETE:
      if (loc->BackupInfected) CopyToInfectedFolder(object);
      return ANSWER_DELETE;
    default:  // report only, rename and unknown codes
      PlaySound(SOUND_INFECTION);
      return ANSWER_REPORT_ONLY;
  }
}

// Writing a boot sector or master boot record can leave a disk unusable: asked once per scan, and
// anything but Yes ends the scan before the first sector is touched.
int ConfirmSectorCure(const ScanObject* object, int answer) {
  if ((answer != ANSWER_DISINFECT && answer != ANSWER_DELETE) || gActions.SectorWarningShown || !IsSectorObject(object))
    return answer;
  gActions.SectorWarningShown = 1;
  if (AskYes(LocText(kMsgSectorCureWarning,
                     "Disinfection of sectors is dangerous procedure.\r\nWe recommend to make backup of whole disk "
                     "contents.\r\n\r\nTry to perform disinfection rigt now?")))
    return answer;
  StopScan();
  return ANSWER_REPORT_ONLY;
}

// ---- current drive and folders ----

// The current drive and the current folder of every drive, so that a copy or a diskette dialogue
// leaves relative paths of the scan meaning what they meant before.
struct SavedPlace {
  char drive = 0;
  std::vector<std::pair<char, std::string>> folders;
};

SavedPlace RememberPlace() {
  SavedPlace saved;
  saved.drive = GetCurrentDrive();
  for (char letter : MappedDrives()) {
    std::string folder;
    if (GetCurrentFolder(letter, folder)) saved.folders.emplace_back(letter, folder);
  }
  return saved;
}

void RestorePlace(const SavedPlace& saved) {
  for (const auto& entry : saved.folders) ChangeFolder(entry.second.c_str());
  SetCurrentDrive(saved.drive);
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Makes the drive of path (when it names one) and the folder current.
// Returns: true when the folder is current.
bool EnterFolder(const std::string& path) {
  if (HasDrive(path) && !SetCurrentDrive(path[0])) return false;
  return ChangeFolder(path.c_str());
}

void EnterProgramDir() {
  if (!ProgramDir.empty()) EnterFolder(ProgramDir);
}

// ---- copies ----

// The question that follows a folder that was not made or not wanted.
void OfferProgramDir() {
  if (AskYes(LocText(kMsgCopyIntoCurrentFolder, "Copy infected (suspicious) files into current directory?"))) {
    gActions.CopyToProgramDir = 1;
    return;
  }
  Notice(LocText(kMsgFilesNotCopied, "Infected (suspicious) files will not copy"));
  gActions.CopyEnabled = 0;
}

// Makes the copy folder current, creating it when the user agrees; otherwise leaves the fallback
// the answers chose.
void EnterCopyFolder(const std::string& folder) {
  if (HasDrive(folder)) {
    if (!SetCurrentDrive(folder[0])) Notice(LocText(kMsgCopyDiskMissing, "Disk for infected (suspicious) files doesn't exist."));
  } else {
    EnterProgramDir();
  }
  if (folder.empty() || ChangeFolder(folder.c_str())) return;  // an empty folder means the program folder
  if (!gActions.AskCreateFolder) return;
  if (AskYes(LocText(kMsgCreateCopyFolder, "Folder for infected (suspicious) files doesn't exist.\nCreate folder?"))) {
    if (MakeFolder(folder.c_str()) && ChangeFolder(folder.c_str())) return;
    Notice(LocText(kMsgCopyFolderNotCreated, "Folder for infected (suspicious) files was not created."));
  } else {
    gActions.AskCreateFolder = 0;
  }
  OfferProgramDir();
}

// The file-name part of a path: after its last "\", "/" or drive ":".
std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file to copy for an object: the object itself, or inside an archive the top-level file that
// the driver handed to the engine. Called before the copy folder is entered: a file the driver
// named relative to the scan's folder (a list file line) is made full here, or the copy would look
// for it in the copy folder and be skipped. Sectors and memory (no file scan under way) keep
// their names, which name no file.
std::string CopySource(const char* objectName, int archiveLevel) {
  std::string name(objectName, strnlen(objectName, OBJECT_NAME_SIZE));
  if (gTopLevelPathLength == 0) return name;
  if (archiveLevel > 0 && gTopLevelPathLength < name.size()) name.resize(gTopLevelPathLength);
  std::string full;
  return DosFullPath(name.c_str(), full) ? full : name;
}

// ---- the diskette dialogue ----

// Reads one line of keys, echoing them; backspace takes back the last character.
// Returns: true with the line when Enter ended it, or when the input ended after some characters.
bool ReadInputLine(std::string* line, size_t limit) {
  line->clear();
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter) break;
    if (key == kKeyEsc) {
      // Esc is also what every read answers once the input has ended (a pipe, or a terminal that
      // hung up): a partial last line counts.
      if (DosKeyInputEnded() && !line->empty()) break;
      return false;
    }
    if (key == 0) {
      ReadKey();  // second byte of a cursor or function key
      continue;
    }
    if (key == kKeyBackspace || key == kKeyDelete) {
      if (line->empty()) continue;
      line->pop_back();
      ConsoleChar('\b');
      ConsoleChar(' ');
      ConsoleChar('\b');
      EchoOnTerminal("\b \b");
      continue;
    }
    if (key < 0x20 || line->size() >= limit) continue;
    *line += static_cast<char>(key);
    ConsoleChar(key);
    EchoOnTerminal(std::string(1, static_cast<char>(key)));
  }
  ConsoleChar('\r');
  ConsoleChar('\n');
  return true;
}

// Waits for Enter; other keys are ignored. The end of the input ends the wait too, also on a
// terminal that hung up, where every read answers Esc and the wait would never end.
void WaitForEnter() {
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter) return;
    if (key == kKeyEsc && DosKeyInputEnded()) return;
  }
}

}  // namespace

int AskInfectedAction(InfectedPrompt* prompt) {
  if (prompt == nullptr) return PROMPT_CANCEL;
  const std::string infected =
      Format("%s  %s %s\n", prompt->objectText.c_str(), LocText(kMsgInfectedByVirus, "Infected by virus:"),
             prompt->virusName.c_str());
  PrintOut("%s", infected.c_str());
  // The line end follows the answer, so that the note of an answer nobody gave stays on the line.
  std::string options = std::string(LocText(kMsgActions, "Actions")) + OptionLine(prompt->action);
  const bool lineEnd = !options.empty() && options.back() == '\n';
  if (lineEnd) options.pop_back();
  ConsoleText(options.c_str());
  if (Skip()) {
    if (lineEnd) ConsoleText("\n");
    return PROMPT_OK;
  }
  ShowQuestionOnTerminal(infected + options);
  int key = ReadKey();
  NoteUnanswered(LocText(kMsgNoAnswerCancel, "Cancel"));
  if (lineEnd) ConsoleText("\n");
  // A cursor or function key cancels; its scan code is read too, or the next prompt would take it
  // as its key (left arrow's 0x4B is "K", disinfect; Delete's 0x53 is "S", stop).
  if (key == 0) {
    ReadKey();
    return PROMPT_CANCEL;
  }
  // A translation's letters for Ok, report only, disinfect, delete and stop come first; the
  // built-in keys answer whatever it leaves.
  const char* letters = LocText(kMsgInfectedPromptKeys, "ONIDS");
  const PromptKey kLetterKeys[] = {{0, PROMPT_OK, -1}, {0, PROMPT_OK, 0}, {0, PROMPT_OK, 1}, {0, PROMPT_OK, 2},
                                   {0, PROMPT_STOP, -1}};
  for (size_t i = 0; i < sizeof kLetterKeys / sizeof kLetterKeys[0] && letters[i] != '\0'; ++i) {
    if (key <= 0 || key >= 0x80 || std::toupper(key) != std::toupper(static_cast<unsigned char>(letters[i]))) continue;
    if (kLetterKeys[i].action >= 0) prompt->action = kLetterKeys[i].action;
    return kLetterKeys[i].result;
  }
  for (const PromptKey& entry : kPromptKeys) {
    if (entry.key != key) continue;
    if (entry.action >= 0) prompt->action = entry.action;
    return entry.result;
  }
  return PROMPT_CANCEL;
}

int OnAskAction(ScanObject* object) {
  if (object == nullptr) return ANSWER_REPORT_ONLY;
  const bool copy = gSettings.Infected.Copy != 0;
  int answer = DecideByInfectedAction(object, Location());
  // With BackupInfected as well the copy is made a second time, over the first.
  if (copy) CopyToInfectedFolder(object);
  answer = ConfirmSectorCure(object, answer);
  // Counted whatever the answer: the verdict tells "found and left" from "found and cured" by
  // comparing "Virus bodies" with "Disinfected" and "Deleted".
  CountKnownVirus(object->Virus_Name);
  CountStatistic(STAT_VIRUS_BODIES);
  assert(answer == ANSWER_REPORT_ONLY || answer == ANSWER_DISINFECT || answer == ANSWER_DELETE);
  return answer;
}

int OnCureImpossible(ScanObject* object) {
  if (gActions.NonCurableAnswer != 0) return gActions.NonCurableAnswer;
  if (object == nullptr) return 1;
  ConsoleText(Format("Disinfection of %s infected by virus %s is impossible.", ObjectName(object).c_str(),
                     VirusText(object).c_str())
                  .c_str());
  const ScanLocation* loc = Location();
  if (loc != nullptr && InfectedActionOf(*loc) == ACTION_DISINFECT) {
    // No question follows: end the line, or the next result line would write over it.
    if (loc->ActionByte & IMPOSSIBLE_REPORT) {
      ConsoleText("\n");
      return gActions.NonCurableAnswer = 1;
    }
    if (loc->ActionByte & IMPOSSIBLE_DELETE) {
      ConsoleText("\n");
      return gActions.NonCurableAnswer = 2;
    }
  }
  if (AskYes(" Delete this object permanently?")) {
    if (AskYes(LocText(kMsgDeleteAllNonCurable, "Delete all nondisinfectable objects?"))) gActions.NonCurableAnswer = 2;
    return 2;
  }
  if (AskYes(LocText(kMsgKeepAllNonCurable, "Do not delete all  nondisinfectable objects?"))) gActions.NonCurableAnswer = 1;
  return 1;
}

namespace {

// The name in the current folder a copy takes: the file's own name, or when that is taken (a file of
// the user's, the package's QEB.SET, the copy of a same-named file from another folder) the first free
// "NAME(n).EXT".
std::string FreeCopyName(const std::string& name) {
  if (!FileExists(name.c_str()) && !FolderExists(name.c_str())) return name;
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
    if (!FileExists(candidate.c_str()) && !FolderExists(candidate.c_str())) return candidate;
  }
  return name;  // every variant taken: the copy is refused, never written over a file
}

}  // namespace

int CopyObject(const char* objectName, const std::string& folder, int archiveLevel) {
  // Once the user has turned copies off, no more questions about folders either.
  if (objectName == nullptr || !*objectName || !gActions.CopyEnabled) return 1;
  const std::string source = CopySource(objectName, archiveLevel);
  SavedPlace saved = RememberPlace();
  EnterCopyFolder(folder);
  if (gActions.CopyToProgramDir) EnterProgramDir();
  if (gActions.CopyEnabled) {
    std::string target = FileNamePart(source);
    // Sectors and memory have no file to open; CopyFile skips them.
    if (!target.empty()) CopyFile(source.c_str(), FreeCopyName(target).c_str());
  }
  RestorePlace(saved);
  return 1;
}

int AskForDisk(const char* path) {
  if (path == nullptr) return 0;
  std::string question = Format(LocText(kMsgInsertDisketteWithFile, "Can't open %s. Do you want to insert diskette with this file?"), path);
  if (Ask(question.c_str(), ASK_OK_CANCEL, Skip()) != ANSWER_OK) return 0;
  std::string fileName = FileNamePart(path);

  std::string folder = "A:\\";
  if (!AskYes(Format(LocText(kMsgInsertDisketteInDrive, "Do you want to insert diskette in drive %s?"), folder.c_str()))) {
    const std::string question =
        Format(LocText(kMsgEnterBasePath, "Please enter the path to antiviral bases and press ENTER.\n[%s]:"), folder.c_str());
    PrintStream("%s", question.c_str());
    ShowQuestionOnTerminal(question);
    ShowCursor(1);
    std::string line;
    // Blanks around the path are not part of it; an empty line keeps the folder shown in brackets.
    if (ReadInputLine(&line, kInputLineLimit)) {
      size_t first = line.find_first_not_of(' ');
      if (first != std::string::npos) folder = line.substr(first, line.find_last_not_of(' ') - first + 1);
    } else if (NoteUnanswered(folder.c_str())) {
      // Nobody to type the line: the folder shown in brackets is taken, and that is written down.
      ConsoleChar('\r');
      ConsoleChar('\n');
    }
    ShowCursor(0);
  }

  SavedPlace saved = RememberPlace();
  const char* insert = LocText(kMsgInsertBaseDiskette, "Please insert diskette with antiviral bases and press ENTER\n");
  PrintStream("%s", insert);
  ShowQuestionOnTerminal(insert);
  WaitForEnter();

  // A typed relative folder means the one below the folder current now, not below itself once
  // it has been entered.
  std::string candidate;
  if (!DosFullPath(folder.c_str(), candidate)) candidate = folder;
  EnterFolder(folder);
  if (candidate.empty() || (candidate.back() != '\\' && candidate.back() != '/')) candidate += '\\';
  candidate += fileName;
  if (FileExists(candidate.c_str())) return 1;
  RestorePlace(saved);
  return 0;
}

void ResetActionAnswers() {
  gActions.ApplyToAll = 0;
  gActions.NonCurableAnswer = 0;
  gActions.SectorWarningShown = 0;
}

void ResetActionRunState() { gActions = ActionState(); }
