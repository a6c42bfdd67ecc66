// printf-style formatting into a string of exactly the needed length.
#include "scanner/text_format.h"

#include <cstdio>

std::string FormatV(const char* format, va_list args) {
  // Most texts are short: one pass into a stack buffer, a second only for a longer one.
  va_list copy;
  va_copy(copy, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

std::string EscapeControls(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && static_cast<unsigned char>(name[i]) >= 0x20 && name[i] != 0x7F) ++i;
  if (i == name.size()) return name;  // the usual case: nothing to escape
  std::string out = name.substr(0, i);
  for (; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}
