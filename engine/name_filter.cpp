// Mask matching for the user and exclusion lists: folder prefixes and DOS-style wildcard patterns.
#include "engine/name_filter.h"

#include <cstring>

namespace {

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Matches one "[...]" set at p against c. Returns: the position after the set, or null when the set is
// unterminated (then "[" is taken literally by the caller); *hit tells whether c is in the set.
const char* MatchSet(const char* p, char c, bool* hit) {
  const char* q = p + 1;
  bool negate = *q == '!';
  if (negate) ++q;
  bool in = false;
  bool first = true;
  while (*q && (*q != ']' || first)) {
    first = false;
    char lo = *q;
    if (q[1] == '-' && q[2] && q[2] != ']') {
      char hi = q[2];
      if (c >= lo && c <= hi) in = true;
      q += 3;
    } else {
      if (c == lo) in = true;
      ++q;
    }
  }
  if (*q != ']') return nullptr;
  *hit = in != negate;
  return q + 1;
}

// Matches one non-star token at p against c. Returns: the position after the token, or null when c does
// not match it.
const char* MatchToken(const char* p, char c) {
  if (*p == '?') return p + 1;
  if (*p == '[') {
    bool hit = false;
    const char* next = MatchSet(p, c, &hit);
    if (next) return hit ? next : nullptr;
  }
  return *p == c ? p + 1 : nullptr;
}

// Every token but "*" takes exactly one character, so going back to the last "*" and letting it take one
// more character is enough: the match takes at most pattern x text steps, whatever the pattern (a
// recursive search takes exponential time on masks such as "*A*A*A*A*B").
bool Match(const char* p, const char* t) {
  const char* starP = nullptr;  // pattern after the last "*"
  const char* starT = nullptr;  // text position that "*" was last extended to
  while (*t) {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (!*p) return true;  // a trailing "*" takes the rest
      starP = p;
      starT = t;
      continue;
    }
    const char* next = *p ? MatchToken(p, *t) : nullptr;
    if (next) {
      p = next;
      ++t;
      continue;
    }
    if (!starP) return false;
    p = starP;
    t = ++starT;
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

}  // namespace

std::string UpperCase(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = Upper(c);
  return s;
}

bool WildcardMatch(const char* pattern, const char* text) {
  return pattern && text && Match(pattern, text);
}

bool NameFilterMatch(const char* objectName, const char* name, const std::vector<std::string>& masks) {
  if (masks.empty()) return false;
  std::string object = UpperCase(objectName);
  std::string upperName = UpperCase(name);
  for (const std::string& mask : masks) {
    if (mask.empty()) continue;
    if (object.compare(0, mask.size(), mask) == 0) return true;
    if (Match(mask.c_str(), upperName.c_str())) return true;
  }
  return false;
}
