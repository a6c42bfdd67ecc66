// The one reader for files the program takes in whole (program INI, profile, set file, list file):
// it refuses what is no plain file (a FIFO would block, a device such as /dev/zero never ends) and
// what is larger than the caller's limit, before a byte is held, and says why.
#pragma once
#include <cstdint>
#include <string>

enum WholeFileResult {
  WHOLE_FILE_OK = 0,
  WHOLE_FILE_NOT_FOUND = 1,   // missing, or its folder cannot be reached
  WHOLE_FILE_NOT_A_FILE = 2,  // a folder, FIFO, socket or device
  WHOLE_FILE_TOO_LARGE = 3,   // more than the limit
  WHOLE_FILE_READ_ERROR = 4,  // opened, but a read failed
};

// Reads the file at a DOS path into text. A refusal (not a file, too large, read error) writes one
// line through the platform's message channel naming the file and why.
WholeFileResult ReadWholeFile(const char* dosPath, uint32_t limit, std::string& text);

// The same for a host path (the program INI read before any drive exists).
WholeFileResult ReadWholeHostFile(const char* hostPath, uint32_t limit, std::string& text);

// Limits of the callers: settings files are small; a list file may name very many files.
constexpr uint32_t SETTINGS_FILE_LIMIT = 16u << 20;
constexpr uint32_t LIST_FILE_SIZE_LIMIT = 256u << 20;
