// The sections of the program INI that only the platform reads ([Drives], [Disks], [Memory]): the file
// is read from the host before any drive exists and cut into the key and value of each line.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A program INI is small text: anything larger is not one.
constexpr size_t kHostIniMaxSize = 1u << 20;

struct HostIniLine {
  std::string key;    // text before the first "=", blanks trimmed
  std::string value;  // text after it, blanks trimmed
};

// The "key=value" lines of section `section` (its name compared ignoring case) in file order; blank
// lines, lines starting with ";" or "#", and lines without "=" are skipped.
// Returns false when the file cannot be read: missing, not a regular file (a FIFO or device would block
// or never end), larger than kHostIniMaxSize, or a read error.
bool ReadHostIniSection(const char* hostIniPath, const char* section, std::vector<HostIniLine>& lines);

// The text without leading and trailing blanks.
std::string TrimBlanks(const std::string& text);
