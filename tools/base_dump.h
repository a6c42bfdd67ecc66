// Human-readable listing of any .qbc: header, block table, every record with its name, every
// module with its COFF symbols, and the names block. For debugging bases and for tests.
#pragma once
#include <cstdint>
#include <string>

namespace zorbase {

// Appends the listing of the base in data[0..size) to out.
// Returns kLayoutOk (base_layout.h), or the first layout failure, which is also written to out
// ("block 2: checksum mismatch"); everything before the failure is listed.
int DumpBase(const uint8_t* data, uint32_t size, std::string& out);

}  // namespace zorbase
