// Greedy-with-one-step-lazy LZ compressor over an 8 KB window, hash chains on 3-byte prefixes and a
// last-seen table for 2-byte matches (only the short token can carry a length of 2).
#include "tools/lz_encode.h"

#include <algorithm>
#include <cassert>

namespace zorbase {

namespace {

constexpr uint32_t kLongWindow = 8192;   // long token reaches back 1..8192
constexpr uint32_t kShortWindow = 256;   // short token reaches back 1..256
constexpr uint32_t kMaxLength = 256;     // long token with a length byte: n + 1 for n = 2..255
constexpr uint32_t kHashBits = 14;
constexpr int kChainLimit = 96;
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Output with the control-word slots the decoder expects: a slot is reserved when a word starts
// and, when its 16th bit is written, the next slot is reserved at once at the current position.
class LzWriter {
 public:
  LzWriter() { Reserve(); }
  void Bit(uint32_t b) {
    word_ |= (b & 1) << bits_;
    if (++bits_ == 16) {
      Flush();
      Reserve();
    }
  }
  void Byte(uint32_t b) { out_.push_back(static_cast<uint8_t>(b)); }
  std::vector<uint8_t> Finish() {
    Flush();
    return std::move(out_);
  }

 private:
  void Reserve() {
    slot_ = out_.size();
    out_.push_back(0);
    out_.push_back(0);
    word_ = 0;
    bits_ = 0;
  }
  void Flush() {
    out_[slot_] = static_cast<uint8_t>(word_);
    out_[slot_ + 1] = static_cast<uint8_t>(word_ >> 8);
  }
  std::vector<uint8_t> out_;
  size_t slot_ = 0;
  uint32_t word_ = 0;
  int bits_ = 0;
};

struct Match {
  uint32_t length = 0;
  uint32_t distance = 0;
};

class MatchFinder {
 public:
  MatchFinder(const uint8_t* data, uint32_t size)
      : data_(data), size_(size), head_(1u << kHashBits, kNone), prev_(size, kNone),
        last2_(65536, kNone) {}

  // Adds position pos to the tables; positions must be inserted in order.
  void Insert(uint32_t pos) {
    if (pos + 1 < size_) {
      uint32_t key2 = data_[pos] | (data_[pos + 1] << 8);
      last2_[key2] = pos;
    }
    if (pos + 2 < size_) {
      uint32_t h = Hash(pos);
      prev_[pos] = head_[h];
      head_[h] = pos;
    }
  }

  // Best match for pos among the positions already inserted.
  Match Find(uint32_t pos) const {
    Match best;
    uint32_t limit = std::min(kMaxLength, size_ - pos);
    if (limit >= 3) {
      uint32_t cand = head_[Hash(pos)];
      for (int chain = 0; cand != kNone && chain < kChainLimit; ++chain, cand = prev_[cand]) {
        uint32_t distance = pos - cand;
        if (distance > kLongWindow) break;
        uint32_t len = 0;
        while (len < limit && data_[cand + len] == data_[pos + len]) ++len;
        if (len > best.length) {
          best.length = len;
          best.distance = distance;
          if (len == limit) break;
        }
      }
    }
    if (best.length < 3 && limit >= 2) {
      uint32_t key2 = data_[pos] | (data_[pos + 1] << 8);
      uint32_t cand = last2_[key2];
      if (cand != kNone && pos - cand <= kShortWindow) {
        best.length = 2;
        best.distance = pos - cand;
      }
    }
    return best;
  }

 private:
  uint32_t Hash(uint32_t pos) const {
    uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }
  const uint8_t* data_;
  uint32_t size_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> prev_;
  std::vector<uint32_t> last2_;
};

void EmitMatch(LzWriter& w, const Match& m) {
  assert(m.length >= 2 && m.length <= kMaxLength && m.distance >= 1);
  if (m.length <= 5 && m.distance <= kShortWindow) {
    uint32_t code = m.length - 2;
    w.Bit(0);
    w.Bit(0);
    w.Bit(code >> 1);
    w.Bit(code & 1);
    w.Byte(kShortWindow - m.distance);
    return;
  }
  assert(m.length >= 3 && m.distance <= kLongWindow);
  uint32_t value = 0x10000u - m.distance;  // 0xE000..0xFFFF
  uint32_t hiDistance = (value >> 8) & 0x1F;
  w.Bit(0);
  w.Bit(1);
  w.Byte(value & 0xFF);
  if (m.length <= 9) {
    w.Byte((hiDistance << 3) | (m.length - 2));
  } else {
    w.Byte(hiDistance << 3);
    w.Byte(m.length - 1);
  }
}

}  // namespace

std::vector<uint8_t> LzEncode(const uint8_t* data, uint32_t size) {
  LzWriter w;
  MatchFinder finder(data, size);
  uint32_t pos = 0;
  while (pos < size) {
    Match m = finder.Find(pos);
    if (m.length >= 2) {
      finder.Insert(pos);
      if (pos + 1 < size) {
        // One step of lazy matching: a clearly longer match one byte later beats this one.
        Match next = finder.Find(pos + 1);
        if (next.length > m.length + 1) {
          w.Bit(1);
          w.Byte(data[pos]);
          ++pos;
          finder.Insert(pos);
          m = next;
        }
      }
      EmitMatch(w, m);
      for (uint32_t i = pos + 1; i < pos + m.length; ++i) finder.Insert(i);
      pos += m.length;
      continue;
    }
    w.Bit(1);
    w.Byte(data[pos]);
    finder.Insert(pos);
    ++pos;
  }
  // End of data: the long token with a zero length field and a zero length byte.
  w.Bit(0);
  w.Bit(1);
  w.Byte(0);
  w.Byte(0);
  w.Byte(0);
  return w.Finish();
}

}  // namespace zorbase
