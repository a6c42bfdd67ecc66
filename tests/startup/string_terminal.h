// A terminal on strings for the start-up tests: everything written (standard output and screen in
// one stream, in order) and the keys to read; the input ends after the last key. Installed for the
// lifetime of the object.
#pragma once
#include <cstddef>
#include <string>

class StringTerminal {
 public:
  StringTerminal();
  ~StringTerminal();
  StringTerminal(const StringTerminal&) = delete;
  StringTerminal& operator=(const StringTerminal&) = delete;
  // What was written so far (the console's unwritten text included).
  std::string Written();
  // Keys for the next reads; reading starts over at their first byte.
  void SetInput(const std::string& keys);
  // Bytes of the input read so far.
  size_t InputRead() const;
};
