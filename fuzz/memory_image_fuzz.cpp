// Fuzz target of the memory image: the input is laid over the start of the demo machine's memory (the
// interrupt table, the BIOS data area, DOS's data and code, the first memory control blocks), the image
// is opened and every service that follows what the memory says is run: the checks, the search for the
// list of lists and the chain, the handler tracing, the resident handlers. Each must end, stay inside its
// lists and keep its promises (no value twice, none 0, no more than asked).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_drive.h"
#include "platform/memory_image.h"
#include "tools/specimens/memory_specimens.h"

namespace {

constexpr size_t kOverlay = 0x10000;  // the first 64 KB may come from the input

void CheckList(const uint32_t* list, uint32_t n, uint32_t max) {
  if (n > max) __builtin_trap();
  for (uint32_t i = 0; i < n; ++i) {
    if (list[i] == 0) __builtin_trap();
    for (uint32_t j = 0; j < i; ++j)
      if (list[i] == list[j]) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zorspec::Bytes machine = zorspec::CleanMachineMemory();
  zorspec::Bytes memory = machine;
  std::memcpy(memory.data(), data, size < kOverlay ? size : kOverlay);
  FuzzDrivePut("MEM.BIN", memory.data(), memory.size());
  const std::string path = FuzzDriveFolder() + "/MEM.BIN";
  const int status = MemoryImageOpen(path.c_str(), false);
  if (status != MEMORY_IMAGE_LOADED) {
    if (status != MEMORY_IMAGE_REFUSED || MemoryImageRefusal().empty()) __builtin_trap();
    return 0;
  }
  if (ConventionalMemorySize() > CONVENTIONAL_MEMORY_LIMIT) __builtin_trap();
  int source = -1;
  uint16_t first = FirstMcbSegment(&source);
  if ((first == 0) != (source == MCB_NOT_FOUND)) __builtin_trap();
  for (uint32_t max : {0u, 1u, 10u, 32u}) {
    uint32_t list[33];
    list[max] = 0xDEADBEEF;
    uint32_t n = CollectHandlerTargets(list, max);
    CheckList(list, n, max);
    if (list[max] != 0xDEADBEEF) __builtin_trap();
    n = CollectResidentHandlers(list, max);
    CheckList(list, n, max);
    if (list[max] != 0xDEADBEEF) __builtin_trap();
  }
  MemoryImageClose();
  return 0;
}
