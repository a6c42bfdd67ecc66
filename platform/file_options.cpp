// The file layer's options record, set by the front end.
#include "platform/file_options.h"

namespace {
PlatformFileOptions gOptions;
}

void SetPlatformFileOptions(const PlatformFileOptions& options) { gOptions = options; }
const PlatformFileOptions& GetPlatformFileOptions() { return gOptions; }
