// Fuzz target of the program INI reader: any file ends with a status and the defaults or its values
// in force, every name field zero-terminated inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_drive.h"
#include "settings/program_ini.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzDrivePut("FUZZ.INI", data, size);
  gProgramIni = ProgramIni();
  ProgramDir = "C:\\";
  const int status = ReadProgramIni(path.c_str());
  if (status < 0 || status > 3) __builtin_trap();
  for (const char* field : {gProgramIni.ProfileName, gProgramIni.LocFile, gProgramIni.SetFile})
    if (std::memchr(field, 0, 80) == nullptr) __builtin_trap();
  return 0;
}
