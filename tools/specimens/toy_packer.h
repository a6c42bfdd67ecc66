// The toy packer of the demo base: packs a COM or MZ program into a program of ours that only ends when
// it is run, with the original inside, run-length coded and masked, so that nothing of the original can
// be seen in the packed file. The packer record of demo.def and basesrc/demo/toy_packer.c (its unpacking
// procedure) read the same layout.
//
// Layout: for a COM, the stub at offset 0; for an MZ program, a 32-byte MZ header whose CS:IP points at
// the stub at offset 32. Stub: B8 00 4C CD 21 (end the program), "ZORPACK1", the kind (1 COM, 2 MZ),
// the original length (u32), the packed length (u32), then the packed bytes. Packed bytes, each XORed
// with 0xA5: a token t below 0x80 is followed by t + 1 literal bytes; a token t from 0x80 is followed by
// one byte that stands t - 0x80 + 2 times.
#pragma once
#include <cstdint>
#include <vector>

namespace zorspec {

constexpr uint32_t kToyPackStubSize = 22;
constexpr uint32_t kToyPackMzHeader = 32;
constexpr uint8_t kToyPackMask = 0xA5;

// Returns: the packed program (an MZ one when the original starts with "MZ" or "ZM").
std::vector<uint8_t> ToyPack(const std::vector<uint8_t>& original);
// Returns: the original of a packed program, empty when it is none.
std::vector<uint8_t> ToyUnpack(const std::vector<uint8_t>& packed);

}  // namespace zorspec
