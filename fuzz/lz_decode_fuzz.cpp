// Fuzz target of the base blocks' LZ decoder: any input either decodes inside the output it was given
// or is refused with -1; it never reads outside the input or writes outside the output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bases/lz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the output capacity (up to 64 KB), the rest is the stream. Both
  // buffers are exact-size heap blocks, so a step outside either is caught.
  const uint32_t capacity = static_cast<uint32_t>(data[0] | data[1] << 8);
  std::vector<uint8_t> in(data + 2, data + size);
  std::vector<uint8_t> out(capacity);
  const int32_t n = zorbase::LzDecode(in.data(), static_cast<uint32_t>(in.size()), out.data(), capacity);
  if (n < -1 || n > static_cast<int32_t>(capacity)) __builtin_trap();
  return 0;
}
