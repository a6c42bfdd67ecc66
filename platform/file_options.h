// The few settings the file layer needs, set by the front end from its settings record
// (the platform does not include the settings code).
#pragma once
#include <cstdint>
#include <string>

struct PlatformFileOptions {
  bool useMemoryFiles = false;    // temporary files live in memory (UseMemoryFiles)
  int32_t memFilesMaxSize = -1;   // largest memory file in KB, -1 for no limit (MemFilesMaxSize)
  std::string tempPath;           // preferred temporary folder, DOS path; empty: none (TempPath)
};

void SetPlatformFileOptions(const PlatformFileOptions& options);
const PlatformFileOptions& GetPlatformFileOptions();
