// DOS keyboard services on the host: standard input through the terminal sinks, with end-of-input as Esc.
#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/terminal.h"

#include <cstdint>

namespace {

// Input already taken from the sinks but not yet handed out as a key.
struct KeyboardState {
  int lookahead = -1;  // the byte DosKeyWaiting had to read to tell a key from the end; -1 none
  bool ended = false;  // the input has ended: no key will ever come
};

KeyboardState keys;

int AsKey(uint8_t byte) { return byte == '\n' ? kKeyEnter : byte; }

// Reads one byte into the lookahead; false when the input has ended.
bool Fetch() {
  if (keys.lookahead >= 0) return true;
  if (keys.ended) return false;
  uint8_t byte = 0;
  if (TerminalCurrent().readByte(&byte) != 1) {
    keys.ended = true;
    return false;
  }
  keys.lookahead = byte;
  return true;
}

}  // namespace

int DosKeyWaiting() {
  if (keys.lookahead >= 0) return 1;
  if (keys.ended) return 0;
  if (!TerminalCurrent().byteReady()) return 0;
  // Ready may mean "ended": only a read tells, and its byte is kept for the next key read.
  return Fetch() ? 1 : 0;
}

int DosReadKey() {
  // Whatever the user is asked must be on the screen before the wait.
  ConsoleFlush();
  if (!Fetch()) return kKeyEsc;
  int key = AsKey(static_cast<uint8_t>(keys.lookahead));
  keys.lookahead = -1;
  return key;
}

void KeyboardReset() {
  keys.lookahead = -1;
  keys.ended = false;
}
