// DOS keyboard services on the host: standard input through the terminal sinks, with end-of-input as Esc
// and the cursor and function keys of a terminal turned into the DOS two-byte extended keys.
#include "platform/keyboard.h"

#include "platform/console.h"
#include "platform/guarded_call.h"
#include "platform/terminal.h"

#include <cstdint>
#include <cstring>

namespace {

// Input already taken from the sinks but not yet handed out as a key.
struct KeyboardState {
  int lookahead = -1;    // the byte DosKeyWaiting had to read to tell a key from the end; -1 none
  int pendingScan = -1;  // second byte of an extended key (after the 0 already answered); -1 none
  bool ended = false;    // the input has ended: no key will ever come
};

KeyboardState keys;

// Terminal sequences of the keys DOS reports as 0 followed by a scan code.
struct ExtendedKey {
  const char* sequence;  // what follows the Esc byte
  int scan;
};
const ExtendedKey kExtendedKeys[] = {
    {"[A", 0x48}, {"[B", 0x50}, {"[C", 0x4D}, {"[D", 0x4B}, {"[H", 0x47}, {"[F", 0x4F},
    {"OA", 0x48}, {"OB", 0x50}, {"OC", 0x4D}, {"OD", 0x4B}, {"OH", 0x47}, {"OF", 0x4F},
    {"[1~", 0x47}, {"[2~", 0x52}, {"[3~", 0x53}, {"[4~", 0x4F}, {"[5~", 0x49}, {"[6~", 0x51},
    {"OP", 0x3B}, {"OQ", 0x3C}, {"OR", 0x3D}, {"OS", 0x3E}, {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44},
};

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

// Takes the next byte when one is there already; -1 otherwise (it is never waited for).
int TakeIfReady() {
  if (keys.lookahead < 0 && (keys.ended || !TerminalCurrent().byteReady() || !Fetch())) return -1;
  int byte = keys.lookahead;
  keys.lookahead = -1;
  return byte;
}

// After an Esc byte from a terminal: a key sequence sent in the same burst is read whole.
// Returns the scan code of a known key, 0 for a sequence not known, -1 when the Esc stands alone
// (the Esc key itself; a byte looked at stays for the next read).
int ReadKeySequence() {
  if (keys.lookahead < 0 && (keys.ended || !TerminalCurrent().byteReady() || !Fetch())) return -1;
  if (keys.lookahead != '[' && keys.lookahead != 'O') return -1;
  char sequence[16];
  size_t length = 0;
  sequence[length++] = static_cast<char>(keys.lookahead);
  keys.lookahead = -1;
  bool csi = sequence[0] == '[';
  for (;;) {
    int byte = TakeIfReady();
    if (byte < 0) break;
    if (length < sizeof sequence - 1) sequence[length++] = static_cast<char>(byte);
    // A sequence ends with its final byte: any letter or "~" after "[", the one byte after "O".
    if (!csi || (byte >= 0x40 && byte <= 0x7E)) break;
  }
  sequence[length] = '\0';
  for (const ExtendedKey& k : kExtendedKeys) {
    if (strcmp(k.sequence, sequence) == 0) return k.scan;
  }
  return 0;
}

}  // namespace

int DosKeyWaiting() {
  if (keys.lookahead >= 0 || keys.pendingScan >= 0) return 1;
  if (keys.ended) return 0;
  if (!TerminalCurrent().byteReady()) return 0;
  // Ready may mean "ended": only a read tells, and its byte is kept for the next key read.
  return Fetch() ? 1 : 0;
}

int DosKeysFromTerminal() { return TerminalCurrent().inputIsTerminal ? 1 : 0; }

int DosReadKey() {
  // Whatever the user is asked must be on the screen before the wait.
  ConsoleFlush();
  if (keys.pendingScan >= 0) {
    int scan = keys.pendingScan;
    keys.pendingScan = -1;
    return scan;
  }
  // Time spent waiting for the user is not base code's time: an answer given to a question asked inside
  // a guarded call (an archive entry's action) must not make the call overrun its budget.
  const bool waits = keys.lookahead < 0 && !keys.ended;
  const bool fetched = Fetch();
  if (waits) GuardProgress();
  if (!fetched) return kKeyEsc;
  int key = AsKey(static_cast<uint8_t>(keys.lookahead));
  keys.lookahead = -1;
  if (key == kKeyEsc && TerminalCurrent().inputIsTerminal) {
    // An arrow key must not pass for Esc, which offers to cancel the scan.
    int scan = ReadKeySequence();
    if (scan >= 0) {
      keys.pendingScan = scan;
      return 0;
    }
  }
  return key;
}

int DosKeyInputEnded() { return keys.ended && keys.lookahead < 0 && keys.pendingScan < 0 ? 1 : 0; }

void KeyboardReset() { keys = KeyboardState(); }
