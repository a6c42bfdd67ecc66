// The temporary folder and unique temporary file names (on disk, or registered as memory files).
#pragma once
#include <cstdint>

// Longest path TempFileName writes, with its terminating zero.
constexpr uint32_t TEMP_PATH_BUFFER_SIZE = 260;

// Writes the temporary folder (full DOS path, no final "\") into buffer, at most length - 1 characters.
// Choice: the TempPath option when set and existing; TEMP; TMP; "c:\tmp" when it exists; "c:\temp"
// when it exists. Returns the length written, 0 (buffer empty) when no folder is found or it is too long.
uint32_t TempFolder(uint32_t length, char* buffer);
// Writes into outPath (TEMP_PATH_BUFFER_SIZE bytes) a path in folder named after the sequence counter
// ("QEB12af7.tmp"), that names neither an existing file nor a registered memory file; with memory files
// on, registers it as a created memory file. unique is ignored. Returns 1, or 0 when no free name was
// found or the path would be too long (outPath empty).
uint32_t TempFileName(const char* folder, const char* prefix, uint32_t unique, char* outPath);
// True when dosPath is a name TempFileName handed out in this process and not yet deleted: a walk
// never scans the scanner's own temporary files.
bool IsOwnTempFile(const char* dosPath);
// Forgets a handed-out name (the file layer calls it when the file is deleted).
void ForgetTempFileName(const char* dosPath);
// Forgets the sequence counter (next TempFileName seeds it again from the tick count). For tests.
void TempNamesReset();
