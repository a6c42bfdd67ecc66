// The front end's base loader: set-file path rules, the diskette and path prompts, the check of the
// set file's first line, the vendor keys, the call into the engine, the outcome messages and the
// out-of-date warning.
#include "scanner/base_loading.h"

#include <cctype>
#include <vector>

#include "engine/engine.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/whole_file.h"
#include "platform/signature.h"
#include "scanner/console_output.h"
#include "scanner/text_format.h"
#include "scanner/engine_event.h"
#include "scanner/run_state.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

namespace {

constexpr size_t kSetPathMax = 512;
constexpr size_t kPathAnswerMax = 255;
constexpr int kDefaultUpdateInterval = 90;

std::vector<std::vector<uint8_t>> vendorKeys;  // copies of the accepted vendor key records
std::vector<const uint8_t*> vendorKeyPointers;

bool Exists(const std::string& path) { return FileExists(path.c_str()); }

bool HasDriveLetter(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

void AddBackslash(std::string& path) {
  if (!path.empty() && path.back() != '\\') path += '\\';
}

// Makes the drive and folder of a DOS path current.
void EnterFolder(const std::string& folder) {
  if (HasDriveLetter(folder)) SetCurrentDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(folder[0]))));
  if (!folder.empty()) ChangeFolder(folder.c_str());
}

void WaitForKey(const char* text) {
  PrintOut("%s", text);
  if (gRun.options.SkipDialogs) return;
  ShowQuestionOnTerminal(text);
  ReadKey();
}

// The path prompt for the bases: one line from the keyboard, echoed. Returns false when none was given.
bool AskBasesPath(std::string& answer) {
  const std::string question =
      Format(LocText(kMsgEnterBasePath, "Please enter the path to antiviral bases and press ENTER.\n[%s]:"), "A:\\");
  PrintOut("%s", question.c_str());
  ShowQuestionOnTerminal(question);
  ShowCursor(1);
  answer.clear();
  for (;;) {
    const int key = ReadKey();
    if (key == 0x0D || key == 0x1B || key == '\n') break;
    if (key == 0x08) {
      if (!answer.empty()) {
        answer.pop_back();
        ConsoleText("\b \b");
        EchoOnTerminal("\b \b");
      }
      continue;
    }
    if (key < 0x20 || key > 0xFF || answer.size() >= kPathAnswerMax) continue;
    answer += static_cast<char>(key);
    ConsoleChar(key);
    EchoOnTerminal(std::string(1, static_cast<char>(key)));
  }
  // Nobody to type a path (no terminal, no piped line): the bases are given up, and that is written down.
  if (answer.empty()) NoteUnanswered(LocText(kMsgNoAnswerCancel, "Cancel"));
  ConsoleText("\n");
  ShowCursor(0);
  return !answer.empty();
}

// The set file, read whole by the platform's guarded reader. Returns false when it cannot be read.
bool ReadSetFileText(const std::string& path, std::string& text) {
  return ReadWholeFile(path.c_str(), SETTINGS_FILE_LIMIT, text) == WHOLE_FILE_OK;
}

// The first line of the set file that is not a comment (signature records read as comments).
std::string FirstBaseLine(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line[0] != ';') return line;
  }
  return std::string();
}

bool CanOpen(const std::string& path) {
  FileHandle* h = FileCreate(path.c_str(), ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (h == INVALID_FILE_HANDLE) return false;
  FileClose(h);
  return true;
}

// Checks that the set file opens and that its first line names the kernel base, which must open too.
// Returns BASES_LOADED when the check passed.
int CheckSetFile(const std::string& setName) {
  std::string text;
  if (!ReadSetFileText(setName, text)) {
    Ask("Set-file cannot open. Program will be closed", ASK_NOTICE, gRun.options.SkipDialogs);
    gRun.BaseStatus |= BasesMissing;
    return BASES_NOT_LOADED;
  }
  const std::string first = FirstBaseLine(text);
  std::string upper = first;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("KERNEL.QB") == std::string::npos || !CanOpen(first)) {
    PrintOut("%s", LocText(kMsgKernelNotFirst, "kernel.qbc is absent in the first string of qeb.set file.\n"));
    return BASES_NOT_LOADED;
  }
  return BASES_LOADED;
}

void OutOfDateTest() {
  // No dated base at all (none loaded) is out of date too: the user is told to take updates.
  if (!gSettings.UpdateCheck) return;
  const int interval = gSettings.UpdateInterval == 0 ? kDefaultUpdateInterval : gSettings.UpdateInterval;
  const LocalDateTime now = GetLocalDateTime();
  const int32_t newest = BaseDayNumber(gBaseFigures.newestYear, gBaseFigures.newestMonth, gBaseFigures.newestDay);
  if (newest + interval < BaseDayNumber(now.year, now.month, now.day)) {
    Ask("The set of ZOR antiviral bases is out of date.\nPlease take updates.", ASK_NOTICE, gRun.options.SkipDialogs);
  }
}

}  // namespace

int32_t BaseDayNumber(int year, int month, int day) {
  return day + 365 * year + year / 4 + 30 * month + month / 2 + (year % 4 == 0 ? 1 : 0) - 32;
}

int VendorKeyCount() { return static_cast<int>(vendorKeys.size()); }

int LoadVendorKeys(const std::string& path) {
  vendorKeyPointers.clear();
  SetVerifyKeys(nullptr, 0);
  if (ReadVendorKeyFile(path.c_str(), nullptr, &vendorKeys) != SIG_OK) vendorKeys.clear();
  for (const auto& key : vendorKeys) vendorKeyPointers.push_back(key.data());
  SetVerifyKeys(vendorKeyPointers.data(), static_cast<int>(vendorKeyPointers.size()));
  return VendorKeyCount();
}

int LoadBasesForRun(const std::string& basePath, const std::string& setFile) {
  // Work from the program's folder, so relative base paths are the package's.
  const char startDrive = GetCurrentDrive();
  std::string startFolder;
  GetCurrentFolder(startDrive, startFolder);
  auto restore = [&]() {
    SetCurrentDrive(startDrive);
    ChangeFolder(startFolder.c_str());
  };
  EnterFolder(ProgramDir);

  // The set-file path: as given, else below the program's folder.
  std::string path;
  if (basePath.empty()) {
    path = setFile;
    if (!Exists(path)) path = ProgramDir + setFile;
  } else {
    path = basePath;
    AddBackslash(path);
    path += setFile;
    if (!Exists(path) && !HasDriveLetter(basePath)) {
      path = ProgramDir;
      AddBackslash(path);
      path += basePath;
      AddBackslash(path);
      path += setFile;
    }
  }
  if (path.size() >= kSetPathMax) path.resize(kSetPathMax - 1);

  // Ask for the bases when the set file is not there.
  const char drive = GetCurrentDrive();
  if (!Exists(path) && (drive == 'A' || drive == 'B')) {
    WaitForKey(LocText(kMsgInsertBaseDisk, "\nInsert disk with Antiviral bases and press <Enter>\n"));
  }
  if (!Exists(path)) {
    std::string answer;
    if (!AskBasesPath(answer)) {
      gRun.BaseStatus |= BasesMissing;
      WaitForKey(LocText(kMsgBasesNotFound, "\nAntiviral bases not found. Press any key to exit\n"));
      restore();
      return BASES_GIVEN_UP;
    }
    path = answer;
    // A folder was given: the set file is looked for in it.
    if (FolderExists(path.c_str())) {
      AddBackslash(path);
      path += setFile;
    }
  }

  // Work in the set file's folder, where its base names are relative to.
  std::string setName = path;
  const size_t cut = path.find_last_of('\\');
  if (cut != std::string::npos) {
    std::string folder = path.substr(0, cut);
    if (folder.size() == 2 && folder[1] == ':') folder += '\\';
    EnterFolder(folder);
    setName = path.substr(cut + 1);
  } else if (HasDriveLetter(path)) {
    SetCurrentDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    setName = path.substr(2);
  }

  // Check the set file, take the vendor keys, load the bases and say how many records they hold.
  int result = CheckSetFile(setName);
  if (result == BASES_LOADED) {
    LoadVendorKeys(kVendorKeyFile);
    ConsoleText("\r");
    const int loaded = LoadBases(setName.c_str());
    // The last loading line stays on a terminal's screen: it is cleared before the result is said.
    if (!ConsolePlainLines()) ConsoleText(("\r" + std::string(ConsoleColumns() - 5, ' ') + "\r").c_str());
    if (loaded == 0) {
      PrintOut("%s\n", LocText(kMsgBasesIncomplete, "Loading of bases was not completed.\n"));
      result = BASES_NOT_LOADED;
    } else {
      PrintOut(LocText(kMsgBasesLoaded, "Antiviral databases were loaded. Known records: %d\n"),
               static_cast<int>(gBaseFigures.records));
      PrintOut("\n");
      OutOfDateTest();
    }
  }

  // Back to the start folder; damaged bases end the run when the profile says so.
  restore();
  if ((gRun.BaseStatus & BaseDamaged) && gSettings.ExitOnBadBases) result = BASES_NOT_LOADED;
  if (result != BASES_LOADED) Ask(LocText(kMsgErrorLoadingBases, "Error loading *.qbc"), ASK_NOTICE, gRun.options.SkipDialogs);
  return result;
}
