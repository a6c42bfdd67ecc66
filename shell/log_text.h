// The report file as the log viewer shows it: the whole file in memory with an index of where its
// lines start, so a report of any length scrolls at once; lines end at CR (a CR LF pair, a lone
// CR or a lone LF), the bytes are the package's code page.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class LogText {
 public:
  // Loads the file (a host path). Returns false when it cannot be read; the text is then empty.
  bool Load(const std::string& hostPath);
  // Takes the bytes as a file's content.
  void SetBytes(std::string bytes);

  size_t LineCount() const { return starts_.size(); }
  // The longest line in characters.
  size_t LongestLine() const { return longest_; }
  // The horizontal range of the view: the longest line plus 3, at least 256 columns.
  size_t ColumnRange() const { return longest_ + 3 < 256 ? 256 : longest_ + 3; }
  // Line i in Unicode (code page converted), without its end.
  std::wstring Line(size_t i) const;
  // Line i's bytes as in the file.
  std::string RawLine(size_t i) const;

 private:
  std::string bytes_;
  std::vector<size_t> starts_;  // first byte of each line
  std::vector<size_t> ends_;    // one past its last byte (before the line end)
  size_t longest_ = 0;
};
