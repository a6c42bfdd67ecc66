// A terminal made of strings: captures standard output and the screen, feeds keys from a text.
#pragma once
#include "platform/terminal.h"

#include <string>

struct FakeTerminal {
  std::string out;            // what reached standard output
  std::string screen;         // what reached the screen (stays empty when the screen is standard output)
  std::string input;          // the keys still to come; the input ends after them
  int reads = 0;              // bytes handed out by readByte
  bool screenIsTerminal = true;
  bool stdoutOnScreen = false;
  bool inputIsTerminal = false;
  bool screenIsStdout = false;  // no terminal: screen text goes to standard output

  // Installs this terminal for console and keyboard, with fresh console state and /Y off.
  void Install();
  // Puts the host's terminal back.
  static void Uninstall();
};

// Installs a fake terminal for the lifetime of the object.
class ScopedFakeTerminal {
 public:
  explicit ScopedFakeTerminal(FakeTerminal& t) { t.Install(); }
  ~ScopedFakeTerminal() { FakeTerminal::Uninstall(); }
  ScopedFakeTerminal(const ScopedFakeTerminal&) = delete;
  ScopedFakeTerminal& operator=(const ScopedFakeTerminal&) = delete;
};
