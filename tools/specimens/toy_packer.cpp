// The toy packer: run-length coding, masking and the stub (layout in toy_packer.h).
#include "tools/specimens/toy_packer.h"

#include <cstring>

namespace zorspec {
namespace {

const uint8_t kStubCode[5] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};  // mov ax, 4C00h; int 21h
const char kMarker[] = "ZORPACK1";
constexpr uint8_t kKindCom = 1, kKindMz = 2;
// These limits fill the token byte exactly: 128 literals give 0x7F, and a run of 129 gives 0x80 +
// 129 - 2 = 0xFF.
constexpr uint32_t kMaxLiteral = 128, kMinRun = 2, kMaxRun = 129;

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Put16 keeps only the low 16 bits, so v needs no masking here.
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Greedy coding: a run of two or more equal bytes becomes a pair, anything else a literal block.
// Before masking, "AAAB" gives 81 41 00 42.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < in.size()) {
    size_t run = 1;
    while (i + run < in.size() && run < kMaxRun && in[i + run] == in[i]) ++run;
    if (run >= kMinRun) {
      out.push_back(static_cast<uint8_t>(0x80 + run - kMinRun));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, n = 0;
    // Stops before the next equal pair so that it can be coded as a run. The first byte always
    // passes, because run was 1, so n - 1 below cannot wrap.
    while (i < in.size() && n < kMaxLiteral && !(i + 1 < in.size() && in[i + 1] == in[i])) {
      ++i;
      ++n;
    }
    out.push_back(static_cast<uint8_t>(n - 1));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
               in.begin() + static_cast<std::ptrdiff_t>(start + n));
  }
  for (uint8_t& b : out) b ^= kToyPackMask;
  return out;
}

}  // namespace

std::vector<uint8_t> ToyPack(const std::vector<uint8_t>& original) {
  bool mz = original.size() >= 2 &&
            ((original[0] == 'M' && original[1] == 'Z') || (original[0] == 'Z' && original[1] == 'M'));
  std::vector<uint8_t> data = Encode(original);
  size_t stub = mz ? kToyPackMzHeader : 0;
  std::vector<uint8_t> out(stub + kToyPackStubSize, 0);
  if (mz) {
    uint32_t total = static_cast<uint32_t>(stub + kToyPackStubSize + data.size());
    out[0] = 'M';
    out[1] = 'Z';
    // Bytes in the last 512-byte page, then pages rounded up: a total of 600 gives 88 and 2.
    Put16(out, 2, total % 512);
    Put16(out, 4, (total + 511) / 512);
    Put16(out, 8, kToyPackMzHeader / 16);  // header paragraphs: CS:IP 0:0 is the stub
    Put16(out, 12, 0xFFFF);
    Put16(out, 16, 0x100);  // SP
    Put16(out, 24, 0x1C);   // relocation table offset (none)
  }
  std::memcpy(&out[stub], kStubCode, sizeof kStubCode);
  std::memcpy(&out[stub + 5], kMarker, 8);
  out[stub + 13] = mz ? kKindMz : kKindCom;
  Put32(out, stub + 14, static_cast<uint32_t>(original.size()));
  Put32(out, stub + 18, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> ToyUnpack(const std::vector<uint8_t>& packed) {
  // ToyPack writes "MZ" even for a "ZM" original, and a COM stub starts with B8, so this test
  // finds the stub without the kind byte.
  size_t stub = packed.size() >= 2 && packed[0] == 'M' && packed[1] == 'Z' ? kToyPackMzHeader : 0;
  if (packed.size() < stub + kToyPackStubSize || std::memcmp(&packed[stub + 5], kMarker, 8) != 0) return {};
  uint32_t length = Get32(packed, stub + 14), size = Get32(packed, stub + 18);
  size_t at = stub + kToyPackStubSize, end = at + size;
  if (end > packed.size()) return {};
  std::vector<uint8_t> out;
  // Damaged data can end early or overshoot length within one token; the final size comparison
  // rejects both. An empty original also returns empty.
  while (at < end && out.size() < length) {
    uint8_t t = packed[at++] ^ kToyPackMask;
    if (t < 0x80) {
      for (uint32_t k = 0; k <= t && at < end; ++k) out.push_back(packed[at++] ^ kToyPackMask);
    } else if (at < end) {
      out.insert(out.end(), t - 0x80 + kMinRun, packed[at++] ^ kToyPackMask);
    }
  }
  if (out.size() != length) return {};
  return out;
}

}  // namespace zorspec
