// Compressor for base blocks: the exact inverse of bases/lz_decode.h.
#pragma once
#include <cstdint>
#include <vector>

namespace zorbase {

// Compresses data into a stream that LzDecode turns back into the same bytes, ended by the
// end-of-data token. Never fails; incompressible data grows by about one bit per byte.
std::vector<uint8_t> LzEncode(const uint8_t* data, uint32_t size);

}  // namespace zorbase
