// INI-style text primitives: loading, line cutting, headers, typed key readers, lists, path lookup.
#include "settings/ini_text.h"

#include <cassert>
#include <cstring>
#include <exception>
#include <new>

#include "platform/file_access.h"
#include "platform/whole_file.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"

namespace {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// strchr also finds the terminating zero of the separator list, so without the test for 0 the end
// of a text would count as a separator and the scanning loops would run past it.
bool IsSeparator(char c, const char* separators) { return c != 0 && std::strchr(separators, c) != nullptr; }

// The value of a Yes/No line: leading blanks skipped, cut at its last blank when it has one.
std::string YesNoValue(const char* value) {
  while (*value == ' ') ++value;
  // Only the last blank cuts: "Yes ;x" gives "Yes", while "Yes ; x" gives "Yes ;", which matches
  // no word.
  const char* lastBlank = std::strrchr(value, ' ');
  return lastBlank ? std::string(value, lastBlank) : std::string(value);
}

bool ValueIs(const std::string& value, const char* word) {
  return value.size() == std::strlen(word) && EqualNoCase(value.c_str(), word, value.size());
}

}  // namespace

// Only A to Z are folded; bytes above 0x7F must match exactly. Two strings that both end before n
// characters compare equal.
bool EqualNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Works in place: line ends become zeros and the entries of lines point into buffer, so they are
// valid only while buffer is neither changed nor reallocated. Empty and all-blank lines get no
// entry.
void CutIniLines(IniText& text) {
  assert(!text.buffer.empty() && text.buffer.back() == 0);
  text.lines.clear();
  char* p = text.buffer.data();
  char* end = p + text.buffer.size() - 1;
  while (p < end) {
    while (p < end && (*p == '\r' || *p == '\n')) *p++ = 0;
    if (p >= end) break;
    char* start = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    if (p < end) *p++ = 0;
    while (*start == ' ') ++start;  // tabs are ordinary characters
    if (*start != 0) text.lines.push_back(start);
  }
}

// Returns READ_OK, READ_NO_MEMORY, READ_NOT_FOUND, READ_ERROR.
uint8_t LoadIniText(const char* path, IniText& text) {
  // The platform's guarded reader: no FIFO or device, nothing larger than a settings file can be.
  std::string whole;
  // A missing or too large file returns with text as it was; other read failures empty it and free
  // its memory. Too large is reported as READ_NO_MEMORY.
  switch (ReadWholeFile(path, SETTINGS_FILE_LIMIT, whole)) {
    case WHOLE_FILE_OK: break;
    case WHOLE_FILE_NOT_FOUND: return READ_NOT_FOUND;
    case WHOLE_FILE_TOO_LARGE: return READ_NO_MEMORY;
    default:
      std::vector<char>().swap(text.buffer);
      text.lines.clear();
      return READ_ERROR;
  }
  try {
    text.buffer.assign(whole.begin(), whole.end());
    text.buffer.push_back(0);
  } catch (const std::exception&) {
    return READ_NO_MEMORY;
  }
  // A zero byte inside the file ends the text there, as it would for any C-string reader.
  text.buffer.resize(std::strlen(text.buffer.data()) + 1);
  // Cutting comes last because the steps above can move or shorten the buffer that the line
  // pointers refer to.
  CutIniLines(text);
  return READ_OK;
}

// Everything after the line's first character must equal the name, including a closing bracket or
// trailing blanks.
int SectionIndex(const char* line, const char* const* names, int count) {
  if (!IsSectionHeader(line)) return -1;
  const char* rest = line + 1;
  size_t restLength = std::strlen(rest);
  for (int i = 0; i < count; ++i) {
    size_t n = std::strlen(names[i]);
    if (n == restLength && EqualNoCase(rest, names[i], n)) return i;
  }
  return -1;
}

// Returns the text right after "=", with its leading blanks kept: key "Daily" on "Daily = Yes"
// gives " Yes". A longer key such as "DailyX" fails because "X" is not "=".
const char* MatchKey(const char* key, const char* line) {
  size_t n = std::strlen(key);
  if (!EqualNoCase(line, key, n)) return nullptr;
  // EqualNoCase stops early at a zero byte of the line; the line must really hold n characters.
  if (std::strlen(line) < n) return nullptr;
  const char* p = line + n;
  while (*p == ' ') ++p;
  if (*p != '=') return nullptr;
  return p + 1;
}

// A result of 1 means only that the key matched. An unknown value also returns 1, but leaves *out
// alone and sets ReadStatus.
int ReadYesNo(const char* key, const char* line, uint8_t* out) {
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  std::string v = YesNoValue(value);
  if (ValueIs(v, "Yes")) *out = 1;
  else if (ValueIs(v, "No") || ValueIs(v, "None")) *out = 0;
  else gSettings.ReadStatus = READ_BAD_VALUE;
  return 1;
}

namespace {
// 1 set, 0 clear, -1 not recognised.
int FlagValue(const char* value) {
  std::string v = YesNoValue(value);
  if (ValueIs(v, "Yes")) return 1;
  if (ValueIs(v, "No")) return 0;
  // A single digit counts as a flag, 0 clear and 1 to 9 set; "10" is not recognised.
  if (v.size() == 1 && v[0] >= '0' && v[0] <= '9') return v[0] == '0' ? 0 : 1;
  return -1;
}
}  // namespace

int ReadFlagBit(const char* key, const char* line, uint32_t* out, uint32_t mask) {
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  int flag = FlagValue(value);
  if (flag == 1) *out |= mask;
  else if (flag == 0) *out &= ~mask;
  else gSettings.ReadStatus = READ_BAD_VALUE;
  return 1;
}

// The byte is widened to use the 32-bit reader; since mask fits in a byte too, narrowing the
// result loses nothing.
int ReadFlagBit(const char* key, const char* line, uint8_t* out, uint8_t mask) {
  uint32_t wide = *out;
  int result = ReadFlagBit(key, line, &wide, mask);
  *out = static_cast<uint8_t>(wide);
  return result;
}

// Blanks after "=" are not skipped, so the digit must follow directly and stand alone. With
// highest 4, "3" is stored, while "5", " 3" and "33" leave *out unchanged; all return 1.
int ReadDigit(const char* key, const char* line, uint8_t* out, int highest) {
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  if (value[0] >= '0' && value[0] - '0' <= highest && value[1] == 0) *out = static_cast<uint8_t>(value[0] - '0');
  return 1;
}

// The result alone is ambiguous: 0 means another key or a stored 0, and -1 means "No", a stored -1
// or a rejected value. Rejected values leave *out unchanged.
int32_t ReadNumber(const char* key, const char* line, int32_t* out) {
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  // Two letters decide, so "None" gives -1 as well.
  if (LowerAscii(value[0]) == 'n' && LowerAscii(value[1]) == 'o') {
    *out = -1;
    return -1;
  }
  // The letters pass this check but are not converted: parsing stops at the first non-digit, so
  // "12ab" gives 12, and "abc" leaves *out as it was.
  static const char kAllowed[] = "0123456789-abcefABCDF";
  if (value[0] == 0) return -1;
  for (const char* p = value; *p; ++p)
    if (!std::strchr(kAllowed, *p)) return -1;
  // Leading decimal digits with an optional sign; values beyond 32 bits saturate.
  const char* p = value;
  bool negative = false;
  if (*p == '-') { negative = true; ++p; }
  if (*p < '0' || *p > '9') return *out;
  int64_t number = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + (*p - '0');
    // Clamping after each digit keeps the 64-bit product from overflowing. The limit is 2^31, not
    // INT32_MAX, so that -2147483648 stays reachable; a positive 2^31 is lowered below.
    if (number > INT64_C(0x80000000)) number = INT64_C(0x80000000);
  }
  if (negative) number = -number;
  if (number > INT32_MAX) number = INT32_MAX;
  *out = static_cast<int32_t>(number);
  return *out;
}

// An empty value counts as handled and keeps the old string. Trailing blanks become part of the
// new one.
int ReadString(const char* key, const char* line, std::string* out) {
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  while (*value == ' ') ++value;
  if (*value == 0) return 1;
  if (ReplaceString(*out, value) != 0) gSettings.ReadStatus = READ_NO_MEMORY;
  return 1;
}

int ReadStringBuffer(const char* key, const char* line, char* buffer, size_t bufferSize) {
  assert(bufferSize > 0);
  const char* value = MatchKey(key, line);
  if (!value) return 0;
  while (*value == ' ') ++value;
  if (*value == 0) return 1;
  size_t n = std::strlen(value);
  // A value that does not fit with its zero is not truncated: the buffer stays as it was and the
  // result is 0, as for another key.
  if (n > bufferSize - 1) return 0;
  std::memcpy(buffer, value, n + 1);
  return 1;
}

// Writes zeros over separators in text and returns pointers into it, so text must outlive
// elements. Runs of separators give no empty elements: "a,,b" yields 2. The result is -1 when
// memory runs out.
int SplitList(char* text, const char* separators, std::vector<char*>& elements) {
  elements.clear();
  if (!text) return 0;
  try {
    for (char* p = text; *p;) {
      if (IsSeparator(*p, separators)) { *p++ = 0; continue; }
      elements.push_back(p);
      while (*p && !IsSeparator(*p, separators)) ++p;
    }
  } catch (const std::bad_alloc&) {
    elements.clear();
    return -1;
  }
  return static_cast<int>(elements.size());
}

// Unlike SplitList, this copies each token and leaves text untouched.
std::vector<std::string> SplitTokens(const char* text, const char* separators) {
  std::vector<std::string> tokens;
  if (!text) return tokens;
  const char* p = text;
  while (*p) {
    while (IsSeparator(*p, separators)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !IsSeparator(*p, separators)) ++p;
    tokens.emplace_back(start, p);
  }
  return tokens;
}

// Pass text on the first call and null afterwards; the position lives in the caller's cursor,
// which becomes null at the end, so further calls return null. Text is modified, and tokens point
// into it.
char* NextToken(char* text, const char* separators, char** cursor, int escapes) {
  char* p = text ? text : *cursor;
  if (!p) return nullptr;
  while (IsSeparator(*p, separators)) ++p;
  if (*p == 0) {
    *cursor = nullptr;
    return nullptr;
  }
  char* token = p;
  while (*p && !IsSeparator(*p, separators)) {
    // A backslash carries the next character along, so an escaped separator does not end the
    // token. The backslash itself stays in the token for the caller to handle.
    if (escapes && *p == '\\' && p[1] != 0) ++p;
    ++p;
  }
  if (*p) {
    *p = 0;
    *cursor = p + 1;
  } else {
    *cursor = nullptr;
  }
  return token;
}

// Returns 0 on success, and 1 with target emptied when memory runs out. A null text empties target
// too.
int ReplaceString(std::string& target, const char* text) {
  try {
    target.assign(text ? text : "");
  } catch (const std::bad_alloc&) {
    std::string().swap(target);
    return 1;
  }
  return 0;
}

// The buffer needs at least 4 bytes. Only the low byte of flag counts, so 0x100 gives "No".
char* YesNoText(char* buffer, int flag) {
  std::strcpy(buffer, (flag & 0xFF) ? "Yes" : "No");
  return buffer;
}

bool LacksExtension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  size_t slash = name.rfind('\\');
  // A dot before the last backslash belongs to a folder: "C:\a.b\file" lacks an extension.
  return slash != std::string::npos && dot < slash;
}

bool PathExists(const std::string& path) { return !path.empty() && SettingsHost().PathExists(path.c_str()); }

namespace {
std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  char last = folder.back();
  return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}
}  // namespace

// Tries the name as given, then in the program folder, then in the start folder. If none exists,
// the bare name comes back, so a result is no proof that the file is there.
std::string ResolveConfigPath(const std::string& name, const char* defaultExtension) {
  std::string path = name;
  if (defaultExtension && *defaultExtension && LacksExtension(path)) path += defaultExtension;
  // A missing path with a leading slash is reduced to its last part, "/x/y.ini" to "y.ini", so
  // that the folders below can be searched for it.
  if (!path.empty() && path[0] == '/' && !PathExists(path)) path = path.substr(path.rfind('/') + 1);
  if (PathExists(path)) return path;
  if (!ProgramDir.empty()) {
    std::string candidate = JoinFolder(ProgramDir, path);
    if (PathExists(candidate)) return candidate;
  }
  // Taken only while still empty; later calls then reuse the stored folder instead of asking for
  // the current one again.
  if (StartFolder.empty()) StartFolder = SettingsHost().CurrentFolder();
  if (!StartFolder.empty()) {
    std::string candidate = JoinFolder(StartFolder, path);
    if (PathExists(candidate)) return candidate;
  }
  return path;
}
