// Cutting a list file into the names it holds.
#include "scanner/list_file.h"

// Cuts text at CR and LF, trimming nothing else. A leading break gives end == pos and no entry:
// "\r\na\n\nb" yields "a" and "b".
std::vector<std::string> ListFileLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) lines.push_back(text.substr(pos, end - pos));
    pos = text.find_first_not_of("\r\n", end);
    if (pos == std::string::npos) pos = text.size();
  }
  return lines;
}
