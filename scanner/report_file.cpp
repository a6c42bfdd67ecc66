// The report file: opening (truncate or append, the size limit), the header, the size-limited writer,
// the per-drive sections and the final results.
#include "scanner/report_file.h"

#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "scanner/run_state.h"
#include "scanner/statistics.h"
#include "scanner/text_format.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

ReportState gReport = {INVALID_FILE_HANDLE, 0, 0};

namespace {

// The first byte of every header: lets a reader of an appended report find where each scan starts.
constexpr char kHeaderMark = static_cast<char>(0xFE);
constexpr const char* kVersionLine = "         Version 3.0 build 135             \r\n";
constexpr size_t kPrintfBuffer = 512;

bool gReportFailed = false;
std::string gReportPath;   // full DOS path of the open report, upper-cased; empty when none
std::string gReportShown;  // the name the user gave, for the failure line

std::string UpperText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void MarkFailed() {
  if (gReportFailed) return;
  gReportFailed = true;
  ReportFailureLine();
}

// A second run writing the same report waits until the first has closed it, so lines never mix.
// Returns false when the wait was cancelled.
bool LockReport(FileHandle* handle) {
  if (FileLockExclusive(handle, 0) != 0) return true;  // held, or a file that cannot be locked
  ConsoleText(Format(LocText(kMsgReportWaiting, "Waiting for another run to finish the report %s\n"), gReportShown.c_str()).c_str());
  while (gRun.ScanActive) {
    if (FileLockExclusive(handle, 250) != 0) return true;
  }
  return false;
}

void WriteString(const std::string& text) { ReportWriteBytes(text.data(), static_cast<uint32_t>(text.size())); }

// Opens the file named by ReportFileName, truncated unless Append is on; the truncation waits for
// the lock, so that a run never empties a report another run is still writing.
// Returns: the handle, or INVALID_FILE_HANDLE when it cannot be opened or created.
FileHandle* OpenReportFile() {
  const std::string& name = gSettings.ReportFileName;
  if (name.empty()) return INVALID_FILE_HANDLE;
  FileHandle* handle = FileCreate(name.c_str(), ACCESS_WRITE, SHARE_READ_WRITE, nullptr, OPEN_ALWAYS_FILE, 0, nullptr);
  if (handle == INVALID_FILE_HANDLE) return handle;
  if (!LockReport(handle)) {
    FileClose(handle);
    return INVALID_FILE_HANDLE;
  }
  if (!gSettings.Append) {
    FileSeek(handle, 0, nullptr, SEEK_FROM_BEGIN);
    FileSetEnd(handle);
  }
  return handle;
}

// Applies the size limit to the file just opened: an older report larger than the limit is cut to it,
// so that appending can never leave a file above the limit.
void ApplyLimit() {
  gReport.limit = 0;
  if (!gSettings.ReportFileLimit) return;
  uint32_t limit = gSettings.ReportFileSize > 0 ? static_cast<uint32_t>(gSettings.ReportFileSize) * 1024u : 0u;
  gReport.limit = limit;
  if (limit == 0 || gReport.written <= limit) return;
  FileSeek(gReport.handle, static_cast<int32_t>(limit), nullptr, SEEK_FROM_BEGIN);
  FileSetEnd(gReport.handle);
  gReport.written = FileSize(gReport.handle, nullptr);
}

}  // namespace

std::string ReportHeaderText(const LocalDateTime& start) {
  std::string header(1, kHeaderMark);
  header += Format(LocText(kMsgReportStart, "   ZOR for DOS32 start %02d.%02d.%04d %02d:%02d:%02d\r\n"), start.day, start.month,
                   start.year, start.hour, start.minute, start.second);
  if (gSettings.ExtReport) {
    header += kVersionLine;
    header += "  ";
    header += Format(LocText(kMsgLastUpdate, "Last update: %02d.%02d.%04d, %d records."), gBaseFigures.newestDay,
                     gBaseFigures.newestMonth, gBaseFigures.newestYear, static_cast<int>(gBaseFigures.records));
    header += gRun.CommandLineText;
    header += "\r\n";
  }
  return header;
}

void OpenReport() {
  StartScanClock(MillisecondTicks());
  LocalDateTime start = GetLocalDateTime();
  gReportFailed = false;
  gReportPath.clear();
  if (!gSettings.Report) return;
  if (gReport.handle != INVALID_FILE_HANDLE) FileClose(gReport.handle);  // a report left open by an earlier scan
  gReportShown = gSettings.ReportFileName;
  gReport.handle = OpenReportFile();
  if (gReport.handle == INVALID_FILE_HANDLE) {
    gSettings.Report = 0;  // a missing drive or folder: the scan runs without a report
    if (!gReportShown.empty() && gRun.ScanActive) MarkFailed();
    return;
  }
  std::string full;
  if (DosFullPath(gSettings.ReportFileName.c_str(), full)) gReportPath = UpperText(full);
  gReport.written = FileSize(gReport.handle, nullptr);
  ApplyLimit();
  if (gSettings.Append) gReport.written = FileSeek(gReport.handle, 0, nullptr, SEEK_FROM_END);
  WriteString(ReportHeaderText(start));
}

int ReportFailed() { return gReportFailed ? 1 : 0; }

void ReportFailureLine() {
  PrintOut("\n%s\n", Format(LocText(kMsgReportNotWritable, "Can't write the report file %s"), gReportShown.c_str()).c_str());
}

bool IsReportFile(const std::string& path) {
  if (gReportPath.empty() || path.size() != gReportPath.size()) return false;
  if (UpperText(path) != gReportPath) return false;
  return SameFile(path.c_str(), gSettings.ReportFileName.c_str());
}

int ReportIsOpen() { return gReport.handle != INVALID_FILE_HANDLE ? 1 : 0; }

void ReportWriteBytes(const char* data, uint32_t length) {
  if (!gSettings.Report || gReport.handle == INVALID_FILE_HANDLE || data == nullptr || length == 0) return;
  if (gReport.limit != 0) {
    if (gReport.written >= gReport.limit) return;
    uint32_t room = gReport.limit - gReport.written;
    if (length > room) length = room;  // the text crossing the limit is cut exactly at it
  }
  uint32_t count = 0;
  if (!FileWrite(gReport.handle, data, length, &count, nullptr) || count != length) MarkFailed();
  gReport.written += count;
  assert(gReport.limit == 0 || gReport.written <= gReport.limit);
}

void ReportWrite(const char* text) {
  if (text == nullptr) return;
  ReportWriteBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

void ReportPrintf(const char* format, ...) {
  if (!gSettings.Report || gReport.handle == INVALID_FILE_HANDLE) return;
  char buffer[kPrintfBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  ReportWrite(buffer);
}

void ReportDriveSection(const char* folder) {
  uint32_t now = MillisecondTicks();
  EndDriveClock(now);
  if (gReport.handle == INVALID_FILE_HANDLE) return;
  WriteString(Format("\r\n%s%s\r\n", LocText(kMsgReportCurrentObject, "Current object: "), folder ? folder : ""));
  WriteString(FormatStatistics("\r\n", 1, DriveElapsed(now)));
}

void CloseReport() {
  uint32_t now = MillisecondTicks();
  EndScanClock(now);
  if (gReport.handle == INVALID_FILE_HANDLE) return;
  const char* outcome = gRun.ScanIncomplete ? LocText(kMsgScanIncomplete, "Scan process incompleted.\n")
                                            : LocText(kMsgScanCompleted, "Scan process completed.\n");
  WriteString(Format("\r\n%s\r\n", outcome));
  ReportWrite(LocText(kMsgReportResults, "\r\nResult for all objects:\r\n"));
  WriteString(FormatStatistics("\r\n", 0, ScanElapsed(now)));
  FileClose(gReport.handle);
  gReport.handle = INVALID_FILE_HANDLE;
  gReportPath.clear();
}
