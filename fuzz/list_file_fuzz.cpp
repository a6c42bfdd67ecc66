// Fuzz target of the list file (/@=): any file read through the guarded whole-file reader and cut into
// names gives non-empty names without line ends, all of them parts of the text, in order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_drive.h"
#include "platform/whole_file.h"
#include "scanner/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzDrivePut("LIST.TXT", data, size);
  std::string text;
  if (ReadWholeFile(path.c_str(), LIST_FILE_SIZE_LIMIT, text) != WHOLE_FILE_OK) __builtin_trap();
  if (text.size() != size) __builtin_trap();
  size_t from = 0;
  for (const std::string& line : ListFileLines(text)) {
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    const size_t at = text.find(line, from);
    if (at == std::string::npos) __builtin_trap();
    from = at + line.size();
  }
  return 0;
}
