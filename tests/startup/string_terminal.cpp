// The string terminal of the start-up tests.
#include "string_terminal.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "scanner/console_output.h"

namespace {

// Replaces the terminal's sinks with functions that append output to one string and take key bytes
// from another. The strings are shared by all StringTerminal objects, so constructing a new one
// empties them.
std::string gWritten;
std::string gInput;
size_t gNext = 0;

int Write(const char* data, uint32_t size) {
  gWritten.append(data, size);
  return 1;
}
int ReadByte(uint8_t* byte) {
  // Returning 0 without a byte reports the end of the input.
  if (gNext >= gInput.size()) return 0;
  *byte = static_cast<uint8_t>(gInput[gNext++]);
  return 1;
}
int ByteReady() { return 1; }

}  // namespace

StringTerminal::StringTerminal() {
  gWritten.clear();
  SetInput("");
  // Not a terminal: no colour codes, and the screen is standard output.
  TerminalSinks sinks{Write, Write, ReadByte, ByteReady, 0, 1, 0, 0, nullptr, nullptr};
  TerminalSetSinks(&sinks);
  ConsoleOutputReset();
}

StringTerminal::~StringTerminal() {
  // Must run while the sinks are still installed, so that buffered text reaches gWritten.
  ConsoleFlush();
  TerminalSetSinks(nullptr);
  ConsoleOutputReset();
  KeyboardReset();
}

std::string StringTerminal::Written() {
  ConsoleFlush();
  return gWritten;
}

void StringTerminal::SetInput(const std::string& keys) {
  gInput = keys;
  gNext = 0;
  KeyboardReset();
}

size_t StringTerminal::InputRead() const { return gNext; }
