// The path arguments of the command line: they replace the profile's selection by the drives,
// folders and files named on the command line.
#pragma once
#include <string>

// Applies the collected path text ("C:\WORK;*;.;"): when it is not empty every selected entry of
// every location is unselected first, then each path is selected (an existing entry of the same
// drive code and path gets its selected bit, anything else is appended to the first location).
// "*", "*:" and "*:\" select every local hard-drive entry (also floppy and network entries with
// ScanRemovable on) and set AllLocalDisks; "." and ".\" stand for startDir.
void ApplyPathText(const std::string& pathText, const std::string& startDir);

// What a single path argument becomes before it is added: startDir for "." and ".\", a bare drive
// ("C:", "c:\") unchanged, anything else without a trailing "\" (when longer than one character).
std::string NormalisePathArgument(const std::string& token, const std::string& startDir);
