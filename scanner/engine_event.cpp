// The engine event handler: one function that turns every engine report into console lines, report
// lines, statistics and answers.
#include "scanner/engine_event.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/engine.h"
#include "bases/engine_events.h"
#include "engine/scan_object.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/file_access.h"
#include "platform/pseudo_files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "platform/signature.h"
#include "scanner/actions.h"
#include "scanner/console_output.h"
#include "scanner/json_lines.h"
#include "scanner/report_file.h"
#include "scanner/run_state.h"
#include "scanner/sector_probe.h"
#include "scanner/statistics.h"
#include "scanner/unscanned_object.h"
#include "scanner/text_format.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

BaseFigures gBaseFigures;

namespace {

// What a result line leaves the name on an 80-column screen; on other widths the name gets the
// columns the screen has more or less.
constexpr int kColumnsBesideResultName = 80 - 54;
// A progress name longer than this many characters less than a result name is shortened.
constexpr size_t kProgressNameMargin = 5;
constexpr const char kShortGap[] = " ... ";
constexpr int kPollEvery = 100;             // keep-alive calls between two keyboard polls
constexpr int kSpinEvery = 30;              // keep-alive calls between two spinner steps
constexpr uint32_t kProgressEveryMs = 100;  // a terminal shows at most ten progress names a second
constexpr const char kSpinner[4] = {'|', '/', '-', '\\'};

// State the handler keeps between calls.
struct EventState {
  int pollCount = 0;                             // 0..kPollEvery
  int spinCount = 0;                             // 0..kSpinEvery
  int spinPos = 0;                               // 0..3
  int fixupErrors = 0;                           // numbers the FIXUPP lines
  FileHandle* virusListFile = nullptr;           // null or invalid: the console
  const uint8_t* const* verifyKeys = nullptr;
  int verifyKeyCount = 0;
  std::string lastLoadLine;                      // plain lines: the base whose loading line was written
  bool progressDrawn = false;                    // a progress name has been shown in this run
  uint32_t progressDrawnAt = 0;                  // when (MillisecondTicks)
  bool progressBehind = false;                   // names were passed over since: the line shows an older one
};
EventState gState;
uint32_t (*gProgressClock)() = MillisecondTicks;

// A name longer than keepBelowOrEqual: its head, " ... " and its tail, together a result name's columns
// (24, " ... " and 25 on an 80-column screen).
std::string Shorten(const char* name, size_t keepBelowOrEqual) {
  size_t len = std::strlen(name);
  if (len <= keepBelowOrEqual) return std::string(name, len);
  const size_t kept = ResultNameColumns() - (sizeof kShortGap - 1);
  const size_t head = kept / 2, tail = kept - head;
  std::string out(name, head);
  out += kShortGap;
  out.append(name + len - tail, tail);
  return out;
}

// The display text of a names-block entry.
std::string RecordName(const char* entry) {
  char buffer[OBJECT_NAME_SIZE];
  buffer[0] = '\0';
  GetRecordName(buffer, entry);
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

// A result line whose message is a format filled with the arguments (a record name, mostly).
__attribute__((format(printf, 3, 0))) void ObjectLineV(ScanObject* object, uint8_t attribute, const char* format,
                                                       va_list args) {
  const std::string message = FormatV(format, args);
  ReportObjectLine(object, message.c_str(), attribute, 1);
}

__attribute__((format(printf, 3, 4))) void ObjectLine(ScanObject* object, uint8_t attribute, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ObjectLineV(object, attribute, format, args);
  va_end(args);
}

// The same with message number's localised text in place of the built-in format (used only when its
// conversions are the same).
__attribute__((format(printf, 4, 5))) void NamedLine(ScanObject* object, uint8_t attribute, unsigned number,
                                                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  ObjectLineV(object, attribute, LocText(number, format), args);
  va_end(args);
}

void PlainLine(ScanObject* object, unsigned number, const char* text) {
  ReportObjectLine(object, LocText(number, text), NormalAttribute(), 1);
}

uint32_t ShowBits() { return gSettings.ShowMask; }

// Esc on any call offers to cancel; other keys are read and dropped so that a stale key cannot
// answer a later question. With NoAbort the key is read and ignored.
// Piped input holds answers to the questions to come: the poll never takes them.
void PollForCancel(const char* lineEnd) {
  if (!DosKeysFromTerminal() || !KeyWaiting()) return;
  int key = ReadKey();
  if (key == kKeyEsc && !gRun.options.NoAbort && gRun.ScanActive == 1) AskCancelScan(lineEnd);
}

// The keep-alive step: a keyboard poll every 101st call and a spinner step every 31st.
void KeepAlive() {
  if (++gState.pollCount > kPollEvery) {
    gState.pollCount = 0;
    PollForCancel("\r\n");
  }
  if (ConsolePlainLines()) return;  // a file or a pipe gets no spinner
  if (++gState.spinCount > kSpinEvery) {
    gState.spinCount = 0;
    ConsoleChar('\b');
    ConsoleChar(kSpinner[gState.spinPos]);
    gState.spinPos = (gState.spinPos + 1) % 4;
  }
}

void ProgressLine(const char* name) {
  if (ConsolePlainLines()) return;  // the progress line overwrites itself: only for a terminal
  // Drawing every name of a fast walk costs more than the scan of a small file and is never read.
  const uint32_t now = gProgressClock();
  if (gState.progressDrawn && now - gState.progressDrawnAt < kProgressEveryMs) {
    gState.progressBehind = true;
    return;
  }
  gState.progressDrawn = true;
  gState.progressDrawnAt = now;
  gState.progressBehind = false;
  ConsoleChar('\r');
  ConsoleText(std::string(ResultNameColumns(), ' ').c_str());
  ConsoleChar('\r');
  ConsoleText((ShortProgressName(name) + "  ").c_str());
}

void LoadProgress(const BaseLoadStats* stats) {
  gBaseFigures.names = stats->Names;
  gBaseFigures.records = stats->Records;
  gBaseFigures.newestYear = stats->NewestYear;
  gBaseFigures.newestMonth = stats->NewestMonth;
  gBaseFigures.newestDay = stats->NewestDay;
  for (int i = 0; i < RECORD_TYPE_COUNT; ++i) gBaseFigures.perType[i] = stats->PerType[i];
  gBaseFigures.currentPath = stats->CurrentPath ? stats->CurrentPath : "";
  if (stats->CurrentSize == 0 || gRun.options.VirusList) return;
  if (ConsolePlainLines()) {
    // Plain lines: each base once, as it starts to load.
    if (gBaseFigures.currentPath == gState.lastLoadLine) return;
    gState.lastLoadLine = gBaseFigures.currentPath;
    PrintOut("%s\n", Format(LocText(kMsgLoadingBase, "Loading %s %d%%"), gBaseFigures.currentPath.c_str(), 0).c_str());
    return;
  }
  ConsoleChar('\r');
  ConsoleText(std::string(ConsoleColumns() - 5, ' ').c_str());  // the line up to its last columns
  ConsoleChar('\r');
  // 64-bit product: a base above 42 MB would overflow the percentage in 32 bits.
  int percent = static_cast<int>(static_cast<uint64_t>(stats->CurrentRead) * 100u / stats->CurrentSize);
  PrintOut(LocText(kMsgLoadingBase, "Loading %s %d%%"), gBaseFigures.currentPath.c_str(), percent);
}

void VirusListLine(const char* line) {
  std::string text = gBaseFigures.currentPath + "\t" + RecordName(line);
  if (gState.virusListFile != nullptr && gState.virusListFile != INVALID_FILE_HANDLE) {
    text += "\r\n";
    uint32_t count = 0;
    FileWrite(gState.virusListFile, text.data(), static_cast<uint32_t>(text.size()), &count, nullptr);
    return;
  }
  ConsoleText(text.c_str());
  ConsoleChar('\r');
  ConsoleChar('\n');
}

int Notice(const std::string& text) { return Ask(text.c_str(), ASK_NOTICE, gRun.options.SkipDialogs); }

const char* Text(void* arg) { return arg ? static_cast<const char*>(arg) : ""; }

void OnWarning(ScanObject* object) {
  const ScanLocation* loc = gSettings.CurrentLocation;
  if (loc == nullptr || !loc->Warnings) return;
  if (ShowBits() & ShowWarning) {
    PlaySound(SOUND_WARNING);
    NamedLine(object, DetectionAttribute(), kMsgWarning, "warning: %s", RecordName(object->Warning_Name).c_str());
  }
  CountStatistic(STAT_WARNINGS);
  JsonFinding(object, "warning", RecordName(object->Warning_Name));
  if (gSettings.Suspicious.Copy) CopyObject(object->Object_Name, gSettings.Suspicious.Folder, object->Archive_Level);
}

void OnSuspicion(ScanObject* object) {
  if (ShowBits() & ShowSuspision) {
    PlaySound(SOUND_WARNING);
    NamedLine(object, DetectionAttribute(), kMsgSuspicion, "suspicion: %s",
              RecordName(object->Suspicion_Name).c_str());
  }
  CountStatistic(STAT_SUSPICIOUS);
  JsonFinding(object, "suspicion", RecordName(object->Suspicion_Name));
  if (gSettings.Suspicious.Copy) CopyObject(object->Object_Name, gSettings.Suspicious.Folder, object->Archive_Level);
}

void OnPacked(ScanObject* object) {
  if (ShowBits() & ShowPack) {
    // The packer line must not take the place of the object's own final line ("ok." and the like):
    // the reported mark is put back as it was before this line.
    uint32_t reportedBefore = object->RFlags & RF_REPORTED;
    if (object->RFlags & RF_ENCRYPTED)
      ObjectLine(object, NormalAttribute(), "encrypted by: %s", RecordName(object->Virus_Name).c_str());
    else
      NamedLine(object, NormalAttribute(), kMsgPacked, "packed: %s", RecordName(object->Virus_Name).c_str());
    object->RFlags = (object->RFlags & ~RF_REPORTED) | reportedBefore;
  }
  object->RFlags &= ~RF_ENCRYPTED;
  if (object->Packed_Level == 0) CountStatistic(STAT_PACKED);
}

void OnArchive(ScanObject* object) {
  if (ShowBits() & ShowPack)
    NamedLine(object, NormalAttribute(), kMsgArchive, "archive: %s", RecordName(object->Virus_Name).c_str());
  CountStatistic(STAT_ARCHIVES);
}

// A file named or met in a walk, not an entry of one.
bool TopLevelFile(const ScanObject* object) {
  return object->Object_Type == OBJECT_FILE && object->Archive_Level == 0 && object->Packed_Level == 0;
}

// A read of the file found no data ready and did not wait for it (a device-like file of a pseudo file
// system): its reason, told instead of a plain I/O error. Taken once, by the file's own result.
bool ReadWouldHaveWaited(const ScanObject* object) { return TopLevelFile(object) && TakeReadWouldBlock(); }

// The final result of an object.
// Returns: ScanActive (0 tells the engine the scan is over); 0 for an object that was not scanned.
int OnObjectDone(ScanObject* object) {
  uint32_t flags = object->RFlags;
  if (flags & RF_INTERFACE_FAULT) PlainLine(object, kMsgInterfaceFault, "intrface fault.");
  if (flags & RF_KERNEL_FAULT) PlainLine(object, kMsgKernelFault, "kernel fault.");
  if (object->Open_File == nullptr && object->Entry_Index == 0) AddScannedKilobytes(object->Size / 1024 + 1);
  // Sectors that exist and could not be read: never a silent pass (no "ok." either).
  if ((flags & RF_NOT_SCANNED) && (flags & RF_CANT_OPEN) && HasSectors(*object)) {
    CountStatistic(STAT_IO_ERRORS);
    JsonError(object, "I/O error", "I/O error.");
    PlainLine(object, kMsgIoError, "I/O error.");
    return 0;
  }
  // A file of a pseudo file system shows no size, so nothing of it was read: said, and counted, as for
  // any file asked for and not scanned.
  if ((flags & RF_NOT_SCANNED) && object->Object_Type == OBJECT_FILE && object->Archive_Level == 0 &&
      object->Packed_Level == 0 && object->Size == 0) {
    const std::string name(object->Object_Name, strnlen(object->Object_Name, OBJECT_NAME_SIZE));
    if (OnPseudoFileSystem(name.c_str())) {
      CountStatistic(STAT_IO_ERRORS);
      JsonError(object, "not read", "pseudo file, not read.");
      ReportObjectLine(object, LocText(kMsgPseudoFile, "pseudo file, not read."), NormalAttribute(), 1);
      return 0;
    }
  }
  if (flags & RF_NOT_SCANNED) return 0;

  if (object->Object_Type == OBJECT_FILE && object->Packed_Level == 0) CountStatistic(STAT_FILES);
  if ((object->Object_Type & 0x10) && !(object->RFlags & RF_REPORTED)) CountStatistic(STAT_SECTOR_OBJECTS);

  if (flags & RF_CANT_OPEN) {
    // Never a silent skip: the object is named with the reason, and counted, so the exit code says it.
    if (ReadWouldHaveWaited(object)) {
      CountStatistic(STAT_IO_ERRORS);
      JsonError(object, "I/O error", LocText(kMsgReadWouldBlock, "I/O error (read would block)."));
      ReportObjectLine(object, LocText(kMsgReadWouldBlock, "I/O error (read would block)."), NormalAttribute(), 1);
      return gRun.ScanActive;
    }
    PathProblem problem = PathProblem::Other;
    if (TopLevelFile(object)) {
      std::string name(object->Object_Name, strnlen(object->Object_Name, OBJECT_NAME_SIZE));
      problem = ReadProblem(name.c_str());
      if (problem == PathProblem::None) problem = PathProblem::Other;
    }
    CountStatistic(STAT_IO_ERRORS);
    JsonError(object, "cannot open", UnscannedText(problem));
    ReportObjectLine(object, UnscannedText(problem), NormalAttribute(), 1);
    return gRun.ScanActive;
  }
  if (flags & RF_DISK_FULL) {
    JsonError(object, "disk full", "disk out of space.");
    PlainLine(object, kMsgDiskFull, "disk out of space.");
  }
  // An archive always has its "archive:" line before this one; its own damage (entries keep theirs) is
  // still told, unless the disk ran full, which explains it.
  const bool damagedArchive = (flags & RF_ARCHIVE) && !(flags & RF_DISK_FULL);
  if ((flags & RF_CORRUPTED) && (!(object->RFlags & RF_REPORTED) || damagedArchive)) {
    CountStatistic(STAT_CORRUPTED);
    JsonFinding(object, "corrupted", "");
    if (gSettings.Corrupted.Copy) CopyObject(object->Object_Name, gSettings.Corrupted.Folder, object->Archive_Level);
    if (ShowBits() & ShowCorrupted) PlainLine(object, kMsgCorrupted, "corrupted.");
  }
  if (flags & RF_IO_ERROR) {
    CountStatistic(STAT_IO_ERRORS);
    if (ReadWouldHaveWaited(object)) {
      JsonError(object, "I/O error", LocText(kMsgReadWouldBlock, "I/O error (read would block)."));
      PlainLine(object, kMsgReadWouldBlock, "I/O error (read would block).");
    } else {
      JsonError(object, "I/O error", "I/O error.");
      PlainLine(object, kMsgIoError, "I/O error.");
    }
  }
  if ((flags & RF_PASSWORD) && (ShowBits() & ShowPassworded)) PlainLine(object, kMsgPasswordProtected, "password protected.");
  if (!(object->RFlags & RF_REPORTED) && (ShowBits() & ShowOk) && !gRun.SelfScan)
    ReportObjectLine(object, LocText(kMsgOk, "ok."), NormalAttribute(), 0);
  if (gRun.SelfScan && (object->RFlags & RF_INFECTED)) {
    SetStopFlag(1);
    gRun.ScanActive = 0;
    gRun.ExitCode = 7;
  }
  return gRun.ScanActive;
}

// Events whose argument is a ScanObject.
// Returns: the answer of the code.
int OnObjectEvent(int code, ScanObject* object) {
  switch (code) {
    case EV_ASK_ACTION: return OnAskAction(object);
    case EV_CURE_IMPOSSIBLE: return OnCureImpossible(object);
    case EV_OBJECT_DONE: return OnObjectDone(object);
    case EV_INFECTED:
      NamedLine(object, DetectionAttribute(), kMsgInfected, "infected: %s", RecordName(object->Virus_Name).c_str());
      JsonFinding(object, "infected", RecordName(object->Virus_Name));
      // Memory is cured without EV_ASK_ACTION, where every other find is counted: without this the verdict
      // would not know a resident virus was found.
      if (object->Object_Type == OBJECT_MEMORY) {
        CountKnownVirus(object->Virus_Name);
        CountStatistic(STAT_VIRUS_BODIES);
      }
      return 0;
    case EV_DISINFECTED:
      NamedLine(object, DetectionAttribute(), kMsgDisinfected, "disinfected: %s", RecordName(object->Virus_Name).c_str());
      JsonFinding(object, "disinfected", RecordName(object->Virus_Name));
      CountStatistic(STAT_DISINFECTED);
      return 0;
    case EV_WARNING: OnWarning(object); return 0;
    case EV_SUSPICION: OnSuspicion(object); return 0;
    case EV_PACKED: OnPacked(object); return 0;
    case EV_ARCHIVE: OnArchive(object); return 0;
    case EV_DELETED:
      NamedLine(object, DetectionAttribute(), kMsgDeleted, "deleted: %s", RecordName(object->Virus_Name).c_str());
      JsonFinding(object, "deleted", RecordName(object->Virus_Name));
      CountStatistic(STAT_DELETED);
      return 0;
    case EV_UNKNOWN_FORMAT:
      if (ShowBits() & ShowUnknown)
        NamedLine(object, NormalAttribute(), kMsgUnknownFormat, "%s: unknown format.",
                  RecordName(object->Virus_Name).c_str());
      return 0;
    case EV_CURE_FAILED:
      NamedLine(object, DetectionAttribute(), kMsgDisinfectionFailed, "disinfection failed: %s",
                RecordName(object->Virus_Name).c_str());
      JsonFinding(object, "disinfection failed", RecordName(object->Virus_Name));
      return 0;
    default: return 0;
  }
}

bool TakesScanObject(int code) {
  return code == EV_ASK_ACTION || code == EV_CURE_IMPOSSIBLE || (code >= EV_OBJECT_DONE && code <= EV_CURE_FAILED);
}

}  // namespace

size_t ResultNameColumns() { return static_cast<size_t>(ConsoleColumns() - kColumnsBesideResultName); }

uint8_t DetectionAttribute() { return gSettings.Color == 1 ? kDetectionAttributeColor : kDetectionAttributePlain; }

std::string ShortResultName(const char* name) {
  if (name == nullptr) return std::string();
  // A file or a pipe gets the whole name, so every line can be searched for it.
  if (gSettings.LongStrings == 1 || ConsolePlainLines()) return EscapeControls(name);
  return EscapeControls(Shorten(name, ResultNameColumns() - 1));
}

std::string ShortProgressName(const char* name) {
  return name ? EscapeControls(Shorten(name, ResultNameColumns() - kProgressNameMargin)) : std::string();
}

void PlaySound(int kind) {
  if (gSettings.Sound != 1) return;
  (void)kind;  // both tones are the terminal bell on this host
  ConsoleChar('\a');
}

void SetVirusListFile(FileHandle* file) { gState.virusListFile = file; }

void SetVerifyKeys(const uint8_t* const* keys, int count) {
  gState.verifyKeys = keys;
  gState.verifyKeyCount = keys ? count : 0;
}

void ResetEventState() { gState = EventState(); }

void SetProgressClock(uint32_t (*clock)()) { gProgressClock = clock != nullptr ? clock : MillisecondTicks; }

void AskCancelScan(const char* lineEnd) {
  ConsoleText("\n");
  ConsoleText(LocText(kMsgCancelScan, "Cancel scan process?"));
  ConsoleText(LocText(kMsgYesNoSuffix, " (Yes/No)"));
  // Standard output may be a file: the person at the terminal still sees the question.
  const std::string question =
      std::string("\r\n") + LocText(kMsgCancelScan, "Cancel scan process?") + LocText(kMsgYesNoSuffix, " (Yes/No)") + " ";
  TerminalPrompt(question.data(), static_cast<uint32_t>(question.size()));
  ShowCursor(1);
  int key = ReadKey();
  // A bare "\n" goes through the console text channel, which ends the line with CR LF.
  if (std::strcmp(lineEnd, "\n") == 0)
    ConsoleText(lineEnd);
  else
    ConsolePrintf("%s", lineEnd);
  ShowCursor(0);
  if (!IsYesKey(key)) return;
  gRun.ExitCode = 1;
  gRun.ScanActive = 0;
  gSettings.ShowMask &= ~ShowOk;
  SetStopFlag(1);
}

void ReportObjectLine(ScanObject* object, const char* message, uint8_t attribute, int force) {
  assert(object != nullptr);
  if (!force && (object->RFlags & RF_REPORTED)) return;
  object->RFlags |= RF_REPORTED;
  if (gState.progressBehind && !ConsolePlainLines()) {
    // The line shows an older, perhaps longer name than this one: clear it first.
    ConsoleChar('\r');
    ConsoleText(std::string(ResultNameColumns(), ' ').c_str());
    gState.progressBehind = false;
  }
  ConsoleChar('\r');
  // Object_Name is a fixed field: never read past it even if the engine left it unterminated.
  std::string name(object->Object_Name, strnlen(object->Object_Name, OBJECT_NAME_SIZE));
  bool toReport = gSettings.Report && ReportIsOpen();
  if (object->Entry_Index != 0) {
    std::string head = Format(LocText(kMsgEntryNumber, "%s  Entry #%d\t"), EscapeControls(name).c_str(),
                              static_cast<int>(object->Entry_Index));
    PrintOut("%s", head.c_str());
    ConsoleText("\t");
    if (toReport) ReportWrite(head.c_str());
  } else {
    ConsoleText((ShortResultName(name.c_str()) + "\t").c_str());
    if (toReport) ReportWrite(EscapeControls(name).c_str());
  }
  if (message == nullptr) return;
  ColorText(message, attribute);
  ColorText("\n", NormalAttribute());
  if (toReport) {
    ReportWrite("\t");
    ReportWrite(message);
    ReportWrite("\r\n");
  }
}

int EngineEvent(int code, void* arg) {
  PollForCancel("\n");
  if (TakesScanObject(code)) return arg ? OnObjectEvent(code, static_cast<ScanObject*>(arg)) : 0;
  switch (code) {
    case EV_PRINTF:
      ConsoleText(Text(arg));
      ConsoleChar('\r');
      ConsoleChar('\n');
      return 0;
    case EV_YIELD:
      if (gSettings.LongStrings == 0) KeepAlive();
      return 0;
    case EV_NOTICE: return Notice(Text(arg));
    case EV_ASK_OK_CANCEL: return Ask(Text(arg), ASK_OK_CANCEL, gRun.options.SkipDialogs);
    case EV_ASK_YES_NO: return Ask(Text(arg), ASK_YES_NO, gRun.options.SkipDialogs);
    case EV_LOAD_PROGRESS:
      if (arg) LoadProgress(static_cast<const BaseLoadStats*>(arg));
      return 0;
    case EV_GET_SECTOR_IMAGE:
      // 0 lets the engine use its own standard images: one pair of boot loaders in the program.
      return 0;
    case EV_OBJECT_NAME:
      if (!gRun.SelfScan) ProgressLine(Text(arg));
      return 0;
    case EV_RECORD_NAME:
      if (arg) VirusListLine(static_cast<const char*>(arg));
      return 0;
    case EV_CANT_OPEN:
      // A base or set file named but not there: the run goes on with fewer bases, which the extended exit
      // code must tell as it tells a damaged one (a batch file would otherwise read a full scan).
      gRun.BaseStatus |= BasesMissing;
      return Notice(Format(LocText(kMsgCantOpenFile, "Can't open file: %s"), Text(arg)));
    case EV_WRONG_SET: return Notice(Format(LocText(kMsgWrongSetFile, "Wrong set file: %s"), Text(arg)));
    case EV_BAD_BASE: return Notice(Format(LocText(kMsgBadBase, "Old or corrupted antiviral base: %s"), Text(arg)));
    case EV_PROC_ABSENT: return Notice(Format(LocText(kMsgKernelProcAbsent, "Base kernel proc absent: %s"), Text(arg)));
    case EV_NOT_LINKED: return Notice(LocText(kMsgNotLinked, "Object code not linked."));
    case EV_DUP_PUBLIC: ConsoleText(Format(LocText(kMsgDuplicatePublic, "\rDuplicated public name %s\n"), Text(arg)).c_str()); return 0;
    case EV_SYMBOL_ERROR: ConsoleText(Format(LocText(kMsgSymbolError, "Error in symbol %s\n"), Text(arg)).c_str()); return 0;
    case EV_FIXUP_ERROR:
      // The event carries a symbol name but the text shows a number: the running count of such errors.
      ConsoleText(Format(LocText(kMsgFixupError, "FIXUPP error %d\n"), ++gState.fixupErrors).c_str());
      return 0;
    case EV_VERIFY_FILE:
      return VerifyFileSignature(static_cast<const char*>(arg), 1, gState.verifyKeys, gState.verifyKeyCount, 0);
    case EV_SET_CORRUPTED:
      // The set file names the bases: a set file that fails its check is said as loudly as a base.
    case EV_BASE_CORRUPTED:
      PrintOut("File %s was corrupted\r\n", Text(arg));
      gRun.BaseStatus |= BaseDamaged;
      return 0;
    case EV_ASK_BASE_DISK:
    case EV_ASK_SET_DISK: return AskForDisk(Text(arg));
    default: return 0;  // EV_LOAD_DONE, EV_LINK_MODULE, EV_OBJECT_BEGIN, dumps
  }
}
