// Fuzz target of the profile reader and writer: any file read in both programs ends with a status;
// what the shell writes from it reads back into the same settings, so writing again gives the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/fuzz_drive.h"
#include "settings/profile.h"
#include "settings/settings.h"

namespace {

std::string HostText(const char* name) {
  std::ifstream in(FuzzDriveFolder() + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzDrivePut("FUZZ.PRF", data, size);
  for (ProgramKind kind : {ProgramKind::Scanner, ProgramKind::Shell}) {
    SetProgramKind(kind);
    if (SetDefaults() != 0) return 0;
    const uint8_t status = ReadProfile(path, nullptr);
    if (status != 0 && status != 4) __builtin_trap();
    if (gSettings.Locations == nullptr) __builtin_trap();
  }
  // The shell saves what it read, reads its own file and saves again: both files are the same. The
  // writer keeps the foreign lines of a file it replaces, so both start from no file.
  std::remove((FuzzDriveFolder() + "/ONE.PRF").c_str());
  std::remove((FuzzDriveFolder() + "/TWO.PRF").c_str());
  if (WriteProfile("C:\\ONE.PRF") != 0) __builtin_trap();
  if (SetDefaults() != 0) return 0;
  if (ReadProfile("C:\\ONE.PRF", nullptr) != 0) __builtin_trap();
  if (WriteProfile("C:\\TWO.PRF") != 0) __builtin_trap();
  if (HostText("ONE.PRF") != HostText("TWO.PRF")) __builtin_trap();
  SetProgramKind(ProgramKind::Scanner);
  FreeLocations();
  return 0;
}
