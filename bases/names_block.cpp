// Names-block preparation, display and compression. The display walks lines backwards inside the
// prepared block only; it never reads before the block start or past its end.
#include "bases/names_block.h"

#include <cstring>
#include <unordered_map>

namespace zorbase {

uint32_t PrepareNamesBlock(const char* text, uint32_t size, char* out) {
  out[0] = '\n';
  uint32_t lines = 0;
  for (uint32_t i = 0; i < size; ++i) {
    char c = text[i];
    if (c == '\n') {
      c = '\0';
      ++lines;
    }
    out[i + 1] = c;
  }
  return lines;
}

namespace {

// The bounds of a prepared block and the line helpers over it.
struct NamesView {
  const char* begin;  // the leading LF
  const char* end;    // one past the last byte

  // Start of the line before the one starting at line, or null when it is the first.
  const char* Previous(const char* line) const {
    if (line <= begin + 1) return nullptr;
    const char* p = line - 1;  // the terminator of the previous line
    while (p > begin + 1 && p[-1] != '\0') --p;
    return p;
  }
  // Length of the line at p, stopping at its terminator or the block end.
  uint32_t Length(const char* p, uint32_t limit) const {
    uint32_t n = 0;
    while (p + n < end && p[n] != '\0' && n < limit) ++n;
    return n;
  }
};

// Component number `level` (from 1) of the line at p: start and length; false when absent.
bool Component(const NamesView& v, const char* p, int level, const char** start, uint32_t* len) {
  uint32_t lineLen = v.Length(p, kMaxScannedLine);
  int current = 1;
  uint32_t i = 0;
  while (current < level) {
    while (i < lineLen && p[i] != '.') ++i;
    if (i >= lineLen) return false;
    ++i;
    ++current;
  }
  uint32_t j = i;
  while (j < lineLen && p[j] != '.') ++j;
  *start = p + i;
  *len = j - i;
  return true;
}

}  // namespace

void NamesDisplayName(const char* block, uint32_t blockSize, const char* entry, char* result) {
  result[0] = '\0';
  NamesView v{block, block + blockSize};
  if (!entry || blockSize == 0 || entry <= block || entry >= v.end) return;
  const char* line = entry;
  while (*line == '#') {
    line = v.Previous(line);
    if (!line) return;
  }
  int dots = 0;
  while (dots < kMaxNameDots && line + dots < v.end && line[dots] == '.') ++dots;
  // The name is built from the back: the tail first, then one component per level in front.
  char buffer[kNameResultSize];
  uint32_t tailLen = v.Length(line + dots, kNameResultSize - 1);
  uint32_t start = kNameResultSize - 1 - tailLen;
  std::memcpy(buffer + start, line + dots, tailLen);
  buffer[kNameResultSize - 1] = '\0';
  for (int level = dots; level >= 1; --level) {
    if (start < 3) break;  // fewer than three characters of room
    const char* found = nullptr;
    uint32_t foundLen = 0;
    for (const char* p = v.Previous(line); p; p = v.Previous(p)) {
      if (*p == '#') continue;
      const char* cs;
      uint32_t cl;
      if (Component(v, p, level, &cs, &cl) && cl > 0) {
        found = cs;
        foundLen = cl;
        break;
      }
    }
    if (!found) break;
    if (foundLen > kMaxComponent) foundLen = kMaxComponent;
    if (foundLen + 1 > start) foundLen = start - 1;
    buffer[--start] = '.';
    start -= foundLen;
    std::memcpy(buffer + start, found, foundLen);
  }
  std::memcpy(result, buffer + start, kNameResultSize - start);
}

namespace {

std::vector<std::string> SplitName(const std::string& name) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    size_t dot = name.find('.', from);
    parts.push_back(name.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) return parts;
    from = dot + 1;
  }
}

}  // namespace

bool WriteNamesBlock(const std::vector<std::string>& names, std::string& text,
                     std::vector<uint32_t>& offsets, uint32_t& lineCount, std::string& error) {
  text.clear();
  offsets.clear();
  lineCount = 0;
  std::vector<std::string> previous;
  std::unordered_map<std::string, uint32_t> seen;
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '#' || name.size() > kNameResultSize - 16) {
      error = "name \"" + name + "\" cannot be stored (empty, starts with \"#\" or too long)";
      return false;
    }
    for (unsigned char c : name) {
      if (c < 0x20) {
        error = "name \"" + name + "\" holds a control character";
        return false;
      }
    }
    std::vector<std::string> parts = SplitName(name);
    for (const std::string& part : parts) {
      if (part.empty() || part.size() > kMaxComponent) {
        error = "name \"" + name + "\" has an empty or over-long component";
        return false;
      }
    }
    auto known = seen.find(name);
    if (known != seen.end()) {
      offsets.push_back(known->second);
      continue;
    }
    // Share leading components with the line before, keeping at least the last component written.
    size_t shared = 0;
    while (shared < previous.size() && shared + 1 < parts.size() &&
           shared < static_cast<size_t>(kMaxNameDots) && previous[shared] == parts[shared]) {
      ++shared;
    }
    uint32_t offset = static_cast<uint32_t>(text.size());
    text.append(shared, '.');
    for (size_t i = shared; i < parts.size(); ++i) {
      if (i > shared) text += '.';
      text += parts[i];
    }
    text += '\n';
    ++lineCount;
    offsets.push_back(offset);
    seen.emplace(name, offset);
    previous = std::move(parts);
  }
  return true;
}

}  // namespace zorbase
