// Fuzz target of the container procedures (archives, packed programs, and whatever the shipped bases
// add): any file scanned by the engine with the shipped bases, unpacking and extraction on, ends with
// a result. The procedures are base code under the engine's guard, so a fault or a hang in one of them
// shows as KERNEL_FAULT on the object; that is a finding here, as is any fault of the engine itself.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "bases/engine_events.h"
#include "engine/engine.h"
#include "engine/scan_object.h"
#include "fuzz/fuzz_drive.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"

#ifndef ZOR_FUZZ_BASES_DIR
#error "ZOR_FUZZ_BASES_DIR names the folder of the built, signed bases"
#endif

namespace {

// Report only, every object scanned, every base taken as intact.
int AnswerEvent(int, void*) { return 0; }

bool StartEngine() {
  // Extracted entries go to temporary files, which must lie on a drive: the scratch drive's.
  const std::string temp = FuzzDriveFolder() + "/tmp";
  std::string command = "mkdir -p '" + temp + "'";
  if (std::system(command.c_str()) != 0) return false;
  setenv("TEMP", temp.c_str(), 1);
  PlatformStartup("");
  FuzzDriveFolder();  // the start-up made its own drive map: map the scratch drive again
  DrivesClear();
  if (!DrivesMap('C', FuzzDriveFolder().c_str(), nullptr)) return false;
  if (EngineCreate() != 1) return false;
  SetEngineEventFunction(AnswerEvent);
  if (!DrivesMap('B', ZOR_FUZZ_BASES_DIR, nullptr) || !SetCurrentDrive('C')) return false;
  return LoadBases("B:\\QEB.SET") == 1 && TheEngine->bases.size() > 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = StartEngine();
  if (!started) __builtin_trap();
  const std::string path = FuzzDrivePut("FUZZ.BIN", data, size);
  ScanObject object{};
  std::snprintf(object.Object_Name, sizeof object.Object_Name, "%s", path.c_str());
  object.Object_Type = OBJECT_FILE;
  object.Mode = 2 /* every file */ | MODE_ACTION_REPORT | MODE_PACKED | MODE_ARCHIVES | MODE_SFX |
                MODE_MAIL_BASES | MODE_MAIL_PLAIN | MODE_CODE_ANALYSER;
  ProcessObject(&object);
  if (object.RFlags & RF_KERNEL_FAULT) __builtin_trap();
  return 0;
}
