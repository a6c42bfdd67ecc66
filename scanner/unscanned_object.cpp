// Lines for objects that could not be scanned, counted as I/O errors.
#include "scanner/unscanned_object.h"

#include "scanner/console_output.h"
#include "scanner/engine_event.h"
#include "scanner/report_file.h"
#include "scanner/statistics.h"
#include "scanner/text_format.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "settings/settings.h"

// None and Other leave the switch and get the general I/O text, so a problem without wording of
// its own still prints a reason.
const char* UnscannedText(PathProblem problem) {
  switch (problem) {
    case PathProblem::NotFound: return LocText(kMsgNotFound, "not found.");
    case PathProblem::AccessDenied: return LocText(kMsgAccessDenied, "access denied.");
    case PathProblem::TooLong: return LocText(kMsgPathTooLong, "path too long.");
    case PathProblem::NotAFile: return LocText(kMsgNotAFile, "not a file.");
    case PathProblem::TooLarge: return LocText(kMsgTooLarge, "too large.");
    case PathProblem::None:
    case PathProblem::Other: break;
  }
  return LocText(kMsgCantOpenObject, "I/O error (can't open file).");
}

void ReportUnscanned(const std::string& name, PathProblem problem) { ReportUnscanned(name, UnscannedText(problem)); }

// Counting happens here and not in ReportLeftOut, which only writes the line; call that one
// directly for an object that must not raise the I/O error count.
void ReportUnscanned(const std::string& name, const char* why) {
  CountStatistic(STAT_IO_ERRORS);
  ReportLeftOut(name, why);
}

// The console gets the name shortened by ShortResultName, the report the whole name with its
// control characters escaped. Line ends differ too: LF on the console, CR LF in the report.
void ReportLeftOut(const std::string& name, const char* why) {
  ConsoleChar('\r');
  ConsoleText((ShortResultName(name.c_str()) + "\t").c_str());
  ColorText(why, NormalAttribute());
  ColorText("\n", NormalAttribute());
  if (gSettings.Report && ReportIsOpen()) {
    ReportWrite(EscapeControls(name).c_str());
    ReportWrite("\t");
    ReportWrite(why);
    ReportWrite("\r\n");
  }
}
