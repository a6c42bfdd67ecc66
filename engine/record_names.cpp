// Display names of records: expanding the dot-compressed lines of a loaded names block.
//
// In memory a names block starts with an LF and its lines are separated by zero bytes, so the line
// before an entry is found by stepping back over one zero byte; the LF marks the first line.
#include <cstring>
#include <string>

#include "engine/engine.h"

namespace {

constexpr size_t RECORD_NAME_SIZE = 512;
constexpr int MAX_DOT_LEVELS = 16;
constexpr size_t MAX_COMPONENT = 128;
constexpr size_t MAX_SCANNED = 512;

// Returns: the start of the line before the one starting at line, or null at the first line.
const char* PreviousLine(const char* line) {
  if (line[-1] != '\0') return nullptr;  // the leading LF: no line before this one
  const char* p = line - 1;
  while (p[-1] != '\0' && p[-1] != '\n') --p;
  return p;
}

// Component number level (from 1) of a line, dot-separated, scanning at most MAX_SCANNED characters.
// Returns: true when the line has that component; *out receives it (possibly empty).
bool Component(const char* line, int level, std::string* out) {
  size_t i = 0;
  int at = 1;
  while (at < level) {
    while (i < MAX_SCANNED && line[i] && line[i] != '.') ++i;
    if (i >= MAX_SCANNED || line[i] != '.') return false;
    ++i;
    ++at;
  }
  size_t start = i;
  while (i < MAX_SCANNED && line[i] && line[i] != '.') ++i;
  out->assign(line + start, i - start);
  return true;
}

}  // namespace

char* GetRecordName(char* out, const char* entry) {
  if (!out) return out;
  out[0] = '\0';
  if (!entry) return out;
  const char* line = entry;
  while (line && line[0] == '#') line = PreviousLine(line);
  if (!line) return out;

  int dots = 0;
  while (line[dots] == '.' && dots < MAX_DOT_LEVELS) ++dots;
  std::string name(line + dots, strnlen(line + dots, RECORD_NAME_SIZE - 1));

  for (int level = dots; level >= 1; --level) {
    if (RECORD_NAME_SIZE - 1 - name.size() < 3) break;  // no room for another component
    std::string part;
    bool found = false;
    for (const char* prev = PreviousLine(line); prev; prev = PreviousLine(prev)) {
      if (prev[0] == '#') continue;
      if (Component(prev, level, &part) && !part.empty()) {
        found = true;
        break;
      }
    }
    if (!found) break;
    size_t room = RECORD_NAME_SIZE - 1 - name.size() - 1;  // one for the dot
    if (part.size() > MAX_COMPONENT) part.resize(MAX_COMPONENT);
    if (part.size() > room) part.resize(room);
    name = part + "." + name;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  return out;
}
