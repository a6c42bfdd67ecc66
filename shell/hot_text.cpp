// Conversion of "~X~" hot-letter marks.
#include "shell/hot_text.h"

#include <cctype>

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
