// Objects the run was asked to scan but could not reach: a missing path argument or list line, a file
// that cannot be opened, a folder that cannot be listed, a path too long for the engine's names. Each
// gets one line naming it and why, on the console and in the report, and counts as an I/O error, so
// that exit code 0 always means that everything asked for was scanned.
#pragma once
#include <string>

#include "platform/file_access.h"

// The line's text for a problem ("not found.", "access denied.", ...).
const char* UnscannedText(PathProblem problem);
// Writes "<name>\t<why>" to the console and the report and counts an I/O error.
void ReportUnscanned(const std::string& name, PathProblem problem);
void ReportUnscanned(const std::string& name, const char* why);
// Writes "<name>\t<why>" to the console and the report for what the walk leaves out on purpose (the
// mount point of a pseudo file system inside a scanned tree); nothing is counted.
void ReportLeftOut(const std::string& name, const char* why);
