// The log viewer's line index over the report file.
#include "shell/log_text.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "settings/code_page.h"

bool LogText::Load(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) {
    SetBytes(std::string());
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    SetBytes(std::string());
    return false;
  }
  SetBytes(std::move(bytes));
  return true;
}

void LogText::SetBytes(std::string bytes) {
  bytes_ = std::move(bytes);
  starts_.clear();
  ends_.clear();
  longest_ = 0;
  const char* const base = bytes_.data();
  const size_t size = bytes_.size();
  size_t at = 0;
  while (at < size) {
    // The next CR or LF, found with memchr over each (the scan loop of a long report).
    const void* cr = std::memchr(base + at, '\r', size - at);
    const void* lf = std::memchr(base + at, '\n', size - at);
    size_t end = size;
    if (cr) end = static_cast<const char*>(cr) - base;
    if (lf && static_cast<size_t>(static_cast<const char*>(lf) - base) < end) end = static_cast<const char*>(lf) - base;
    starts_.push_back(at);
    ends_.push_back(end);
    if (end - at > longest_) longest_ = end - at;
    if (end >= size) break;
    at = end + 1;
    if (base[end] == '\r' && at < size && base[at] == '\n') ++at;
  }
}

std::string LogText::RawLine(size_t i) const {
  if (i >= starts_.size()) return std::string();
  return bytes_.substr(starts_[i], ends_[i] - starts_[i]);
}

std::wstring LogText::Line(size_t i) const {
  std::wstring out;
  if (i >= starts_.size()) return out;
  out.reserve(ends_[i] - starts_[i]);
  for (size_t p = starts_[i]; p < ends_[i]; ++p) {
    const uint8_t byte = static_cast<uint8_t>(bytes_[p]);
    // Tabs show as a space; other control bytes as the code page's picture characters.
    out.push_back(byte == '\t' ? L' ' : static_cast<wchar_t>(CodePageToUnicode(byte)));
  }
  return out;
}
