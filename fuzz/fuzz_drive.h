// A scratch drive C: for fuzz targets whose parser reads a file through the platform layer: made once
// per process in a temporary folder; Put writes one input there under a fixed name.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_paths.h"
#include "platform/drives.h"

inline const std::string& FuzzDriveFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/zor-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) __builtin_trap();
    DrivesClear();
    if (!DrivesMap('C', made, nullptr) || !SetCurrentDrive('C') || !ChangeFolder("C:\\")) __builtin_trap();
    // The handler runs after the string below is destroyed (it was registered first), so it keeps a
    // copy of its own.
    static char removeAtExit[sizeof pattern];
    std::memcpy(removeAtExit, made, sizeof pattern);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return std::string(made);
  }();
  return folder;
}

// Writes the input as C:\<name>; returns the DOS path.
inline std::string FuzzDrivePut(const char* name, const uint8_t* data, size_t size) {
  const std::string host = FuzzDriveFolder() + "/" + name;
  FILE* f = std::fopen(host.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return std::string("C:\\") + name;
}
