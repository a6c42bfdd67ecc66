// The block decoder. Every input and output access is bounds-checked: a base is outside input.
#include "bases/lz_decode.h"

namespace zorbase {

namespace {

// Reader state: input cursor and the current control word with the bits left in it.
struct LzReader {
  LzReader(const uint8_t* input, uint32_t inputSize, LzYieldFn yieldFn, void* context)
      : in(input), size(inputSize), yield(yieldFn), yieldContext(context) {}
  const uint8_t* in;
  uint32_t size;
  LzYieldFn yield;
  void* yieldContext;
  uint32_t pos = 0;
  uint32_t word = 0;
  int bitsLeft = 0;
  uint32_t refills = 0;
  bool failed = false;

  bool ReadWord() {
    if (size - pos < 2) return failed = true, false;
    word = in[pos] | (in[pos + 1] << 8);
    pos += 2;
    bitsLeft = 16;
    if (++refills % 6 == 0 && yield) yield(yieldContext);
    return true;
  }
  // Takes one control bit; when the word is used up the next one is read at once, which is why
  // a control word may sit between the data bytes of one token.
  int Bit() {
    int b = word & 1;
    word >>= 1;
    if (--bitsLeft == 0) ReadWord();
    return b;
  }
  int Byte() {
    if (pos >= size) return failed = true, 0;
    return in[pos++];
  }
};

}  // namespace

int32_t LzDecode(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outCapacity,
                 LzYieldFn yield, void* yieldContext) {
  LzReader r{in, inSize, yield, yieldContext};
  uint32_t outPos = 0;
  if (!r.ReadWord()) return -1;
  while (!r.failed) {
    if (r.Bit()) {
      int b = r.Byte();
      if (r.failed || outPos >= outCapacity) return -1;
      out[outPos++] = static_cast<uint8_t>(b);
      continue;
    }
    uint32_t length, distance;
    if (r.Bit()) {
      uint32_t lo = r.Byte();
      uint32_t hi = r.Byte();
      if (r.failed) return -1;
      uint32_t value = 0xE000u | ((hi >> 3) << 8) | lo;
      distance = 0x10000u - value;  // 1..8192
      if (hi & 7) {
        length = (hi & 7) + 2;
      } else {
        uint32_t n = r.Byte();
        if (r.failed) return -1;
        if (n == 0) return static_cast<int32_t>(outPos);  // end of data
        if (n == 1) continue;                             // marker: copies nothing
        length = n + 1;
      }
    } else {
      uint32_t b1 = r.Bit();
      uint32_t b2 = r.Bit();
      length = b1 * 2 + b2 + 2;
      uint32_t d = r.Byte();
      if (r.failed) return -1;
      distance = 256 - d;  // 1..256
    }
    if (distance > outPos || length > outCapacity - outPos) return -1;
    // Byte by byte on purpose: a distance shorter than the length repeats the bytes just written.
    uint8_t* dst = out + outPos;
    const uint8_t* src = dst - distance;
    for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
    outPos += length;
  }
  return -1;
}

void TogglePositionMask(uint8_t* data, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) data[i] ^= static_cast<uint8_t>(i);
}

}  // namespace zorbase
