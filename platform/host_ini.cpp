// Reading the platform's own sections of the program INI from the host.
#include "platform/host_ini.h"

#include <strings.h>

#include <cctype>

#include "platform/whole_file.h"

// Loads the whole INI text into memory, walks it line by line and collects the key and value pairs
// of the one section asked for, trimming blanks, and with them the CR of CR LF line ends.
std::string TrimBlanks(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

bool ReadHostIniSection(const char* hostIniPath, const char* section, std::vector<HostIniLine>& lines) {
  lines.clear();
  std::string text;
  if (hostIniPath == nullptr || ReadWholeHostFile(hostIniPath, kHostIniMaxSize, text) != WHOLE_FILE_OK) return false;
  bool inSection = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" closes the current section; a repeated header reopens it.
      inSection = close != std::string::npos && strcasecmp(TrimBlanks(line.substr(1, close - 1)).c_str(), section) == 0;
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    // Only the first "=" splits: "a = b=c" gives "a" and "b=c". Repeated keys are all kept.
    lines.push_back({TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1))});
  }
  return true;
}
