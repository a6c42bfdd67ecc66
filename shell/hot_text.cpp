// Conversion of "~X~" hot-letter marks.
#include "shell/hot_text.h"

#include <cctype>
#include <cstdint>

// Turns texts with "~" marks into what widgets and drawing code need: the framework's "&" form,
// the bare text, or the place of the hot letter. Each function makes one pass, flipping a flag at
// every "~".
std::string ToWidgetText(const std::string& text) {
  std::string out;
  bool inHot = false;
  bool hotDone = false;
  for (char c : text) {
    if (c == '~') {
      inHot = !inHot;
      continue;
    }
    if (c == '&') {
      out += "&&";
      continue;
    }
    // Just the first marked character gets the "&", so "~Alt~" becomes "&Alt".
    if (inHot && !hotDone) {
      out += '&';
      hotDone = true;
    }
    out += c;
  }
  return out;
}

int HotLetterIndex(const std::string& text) {
  int index = 0;
  bool inHot = false;
  for (char c : text) {
    if (c == '~') {
      inHot = !inHot;
      continue;
    }
    // Marks are not counted: "Sa~v~e" gives 2, a byte position in PlainText.
    if (inHot) return index;
    ++index;
  }
  return -1;
}

char HotLetter(const std::string& text) {
  const int index = HotLetterIndex(text);
  if (index < 0) return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(PlainText(text)[static_cast<size_t>(index)])));
}

std::string PlainText(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '~') out += c;
  return out;
}

std::wstring WideText(const std::string& utf8) {
  std::wstring out;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow; ASCII has none and takes the branch below as
    // itself.
    const size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the lead byte's data bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
    uint32_t code = c & (0x7F >> extra);
    bool valid = extra > 0 && i + extra < utf8.size();
    for (size_t k = 1; valid && k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (valid) {
      out += static_cast<wchar_t>(code);
      i += extra + 1;
    } else {
      // A broken or cut-off sequence gives up one byte, and decoding resumes at the next.
      out += static_cast<wchar_t>(c);
      ++i;
    }
  }
  return out;
}

std::wstring PlainWideText(const std::string& text, int* hotIndex) {
  std::wstring out;
  bool inHot = false;
  if (hotIndex) *hotIndex = -1;
  for (wchar_t c : WideText(text)) {
    if (c == L'~') {
      inHot = !inHot;
      continue;
    }
    // Counted in characters, unlike HotLetterIndex, so accented letters before the hot one do not
    // shift it.
    if (inHot && hotIndex && *hotIndex < 0) *hotIndex = static_cast<int>(out.size());
    out += c;
  }
  return out;
}
