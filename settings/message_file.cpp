// Reader and writer of the ".dlk" message file.
#include "settings/message_file.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The record count of the trailer: blanks, then decimal digits. Returns false when it is none.
bool ReadCount(const uint8_t* trailer, uint64_t* count) {
  size_t i = 0;
  while (i < kMessageFileTrailerLength && trailer[i] == ' ') ++i;
  if (i == kMessageFileTrailerLength) return false;
  uint64_t n = 0;
  for (; i < kMessageFileTrailerLength; ++i) {
    if (trailer[i] < '0' || trailer[i] > '9') return false;
    n = n * 10 + (trailer[i] - '0');
  }
  *count = n;
  return true;
}

// Hands out the descrambled bytes of the record area, undoing a CR LF conversion on the way: a
// stored carriage return followed by a stored line feed is the line feed alone.
class RecordReader {
 public:
  RecordReader(const uint8_t* begin, const uint8_t* end) : p_(begin), end_(end) {}
  bool AtEnd() const { return p_ == end_; }
  uint8_t Next() {
    if (*p_ == '\r' && end_ - p_ >= 2 && p_[1] == '\n') ++p_;
    return static_cast<uint8_t>(*p_++ ^ kMessageFileKey);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

char MessageEscapeCharacter(char letter) {
  switch (letter) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '\'': return '\'';
    case '"': return '"';
    case '\\': return '\\';
    case '?': return '?';
    default: return 0;
  }
}

int ParseMessageFile(const uint8_t* data, size_t size, std::vector<MessageRecord>* records) {
  records->clear();
  if (size < kMessageFileSignatureLength || std::memcmp(data, kMessageFileSignature, kMessageFileSignatureLength) != 0)
    return MESSAGE_FILE_BAD_SIGNATURE;
  if (size < kMessageFileHeaderLength + kMessageFileTrailerLength) return MESSAGE_FILE_DAMAGED;
  if (data[22] != '0') return MESSAGE_FILE_OLD_VERSION;
  if (data[23] != '0') return MESSAGE_FILE_BAD_VERSION;
  uint64_t count = 0;
  if (!ReadCount(data + size - kMessageFileTrailerLength, &count)) return MESSAGE_FILE_DAMAGED;
  const uint8_t* area = data + kMessageFileHeaderLength;
  const size_t areaSize = size - kMessageFileHeaderLength - kMessageFileTrailerLength;
  // A record takes at least two bytes (separator and line feed): a larger count cannot be met,
  // and reserving for it would let a forged count claim all memory.
  try {
    records->reserve(static_cast<size_t>(count < areaSize / 2 + 1 ? count : areaSize / 2 + 1));
    RecordReader reader(area, area + areaSize);
    for (uint64_t n = 0; n < count && !reader.AtEnd(); ++n) {
      MessageRecord record{0, std::string()};
      uint8_t c = reader.Next();
      bool areaEnded = false;
      while (c >= '0' && c <= '9') {
        record.id = record.id * 10 + (c - '0');
        if (reader.AtEnd()) {
          areaEnded = true;
          break;
        }
        c = reader.Next();
      }
      // c is the separator; the text follows it.
      // A backslash made by an escape pair is a finished character: "\\n" is a backslash and
      // "n", as in C, not a line feed.
      bool lastIsPlainBackslash = false;
      while (!areaEnded && !reader.AtEnd()) {
        c = reader.Next();
        if (c == '\n') break;
        const char ch = static_cast<char>(c);
        if (lastIsPlainBackslash && MessageEscapeCharacter(ch) != 0) {
          record.text.back() = MessageEscapeCharacter(ch);
          lastIsPlainBackslash = false;
          continue;
        }
        if (record.text.size() >= kMessageTextLimit) continue;
        record.text.push_back(ch);
        lastIsPlainBackslash = ch == '\\';
      }
      records->push_back(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    records->clear();
    return MESSAGE_FILE_NO_TABLE_MEMORY;
  }
  return MESSAGE_FILE_OK;
}

std::string WriteMessageFile(const std::vector<MessageRecord>& records) {
  std::string out(kMessageFileSignature, kMessageFileSignatureLength);
  out += "00";
  for (const MessageRecord& record : records) {
    std::string plain = std::to_string(record.id) + "\t" + record.text + "\n";
    for (char c : plain) out.push_back(static_cast<char>(static_cast<uint8_t>(c) ^ kMessageFileKey));
  }
  char count[kMessageFileTrailerLength + 1];
  std::snprintf(count, sizeof count, "%10zu", records.size());
  out += count;
  return out;
}
