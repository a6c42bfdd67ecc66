// The report file: a plain-text record of one scan (header, one line per reported object, optional
// per-drive sections, final results), truncated or appended to, optionally held under a size limit.
#pragma once
#include <cstdint>
#include <string>

struct FileHandle;

// The open report and what it holds.
struct ReportState {
  FileHandle* handle;       // INVALID_FILE_HANDLE while no report is open
  uint32_t written;         // bytes the file holds: its size at opening plus every byte written
  uint32_t limit;           // ReportFileSize * 1024 with ReportFileLimit on, else 0 (no limit)
};

// The report of the one run.
extern ReportState gReport;

// Takes the scan start time and, with Report on, opens the report named by ReportFileName (relative
// to the current folder) and writes the header. A report that cannot be opened switches Report off
// for the rest of the run and says so on the console; the scan goes on without it. The report is
// locked while it is open: a second run that writes the same report waits until the first is done.
void OpenReport();
// 1 when the report could not be opened or lost a write in this run (the console was told at once).
int ReportFailed();
// Says on the console that the report could not be written (the run's end repeats it).
void ReportFailureLine();
// True when path names the report this run writes (the walk leaves it alone).
bool IsReportFile(const std::string& path);

// Appends text, never letting the file grow beyond the limit: the text that crosses it is cut there
// and nothing is added once the limit is reached. Does nothing with Report off or no report open.
void ReportWrite(const char* text);
// The same for length bytes of data (the text may hold any byte but is not cut at a zero).
void ReportWriteBytes(const char* data, uint32_t length);
// Formats into a 512-byte buffer (longer results are cut) and writes it with ReportWrite.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the drive clock and, with a report open, writes the per-drive section for the walked folder.
void ReportDriveSection(const char* folder);

// Ends the scan clock and, with a report open, writes the final results and closes the file.
void CloseReport();

// 1 while a report file is open.
int ReportIsOpen();

// The header text for a scan started at the given local time (exactly what OpenReport writes).
struct LocalDateTime;
std::string ReportHeaderText(const LocalDateTime& start);
