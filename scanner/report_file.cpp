// The report file: opening (truncate or append, the size limit), the header, the size-limited writer,
// the per-drive sections and the final results.
#include "scanner/report_file.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_access.h"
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

void WriteString(const std::string& text) { ReportWriteBytes(text.data(), static_cast<uint32_t>(text.size())); }

// Opens the file named by ReportFileName, truncated unless Append is on.
// Returns: the handle, or INVALID_FILE_HANDLE when it cannot be opened or created.
FileHandle* OpenReportFile() {
  const std::string& name = gSettings.ReportFileName;
  if (name.empty()) return INVALID_FILE_HANDLE;
  uint32_t disposition = gSettings.Append ? OPEN_ALWAYS_FILE : CREATE_ALWAYS_FILE;
  return FileCreate(name.c_str(), ACCESS_WRITE, SHARE_READ_WRITE, nullptr, disposition, 0, nullptr);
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
  if (!gSettings.Report) return;
  if (gReport.handle != INVALID_FILE_HANDLE) FileClose(gReport.handle);  // a report left open by an earlier scan
  gReport.handle = OpenReportFile();
  if (gReport.handle == INVALID_FILE_HANDLE) {
    gSettings.Report = 0;  // a missing drive or folder: the scan runs without a report
    return;
  }
  gReport.written = FileSize(gReport.handle, nullptr);
  ApplyLimit();
  if (gSettings.Append) gReport.written = FileSeek(gReport.handle, 0, nullptr, SEEK_FROM_END);
  WriteString(ReportHeaderText(start));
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
  FileWrite(gReport.handle, data, length, &count, nullptr);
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
}
