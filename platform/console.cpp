// DOS and BIOS console services on the host terminal: text channels, cursor column, colours, cursor shape.
#include "platform/console.h"

#include "platform/terminal.h"

#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kPendingSize = 4096;
constexpr uint16_t kHostCursorShape = 0x0607;  // an underline cursor, the usual BIOS shape
constexpr uint16_t kCursorHiddenBit = 0x2000;

// The console's picture of the screen: where the cursor is, which colour the terminal draws in,
// and the screen bytes not written yet.
struct ConsoleState {
  int column = 0;                        // cursor column, 0 .. ConsoleColumns() - 1
  uint8_t shownAttribute = kNormalAttribute;  // attribute the terminal currently draws with
  char pending[kPendingSize];
  uint32_t pendingLength = 0;
};

ConsoleState state;
// Nonzero while a console service runs. A Ctrl-Break handler that writes to the console runs
// inside a signal; it must not touch the half-updated buffer, so it writes straight through.
volatile sig_atomic_t busy = 0;

class BusyScope {
 public:
  BusyScope() : nested_(busy != 0) { busy = 1; }
  ~BusyScope() {
    if (!nested_) busy = 0;
  }
  bool nested() const { return nested_; }

 private:
  bool nested_;
};

// Moves the tracked cursor as the screen does for one byte of text.
void Advance(unsigned char c) {
  switch (c) {
    case '\r':
    case '\n':  // the host terminal returns to the first column on a line feed
      state.column = 0;
      return;
    case '\b':
      if (state.column > 0) --state.column;
      return;
    case '\t':
      state.column = (state.column / 8 + 1) * 8;
      break;
    default:
      // Control bytes do not move the cursor; neither do the continuation bytes of a UTF-8 character.
      if (c < 0x20 || c == 0x7F || (c & 0xC0) == 0x80) return;
      ++state.column;
      break;
  }
  if (state.column >= ConsoleColumns()) state.column = 0;  // the teletype wraps to the next line
}

void WriteScreenNow(const char* data, uint32_t size) {
  if (size > 0) TerminalCurrent().writeScreen(data, size);
}

void FlushPending() {
  if (state.shownAttribute != kNormalAttribute && TerminalCurrent().screenIsTerminal) {
    // Leave the terminal in its own colours, so that text from anyone else is not tinted.
    char code[24];
    int n = AnsiForAttribute(kNormalAttribute, code);
    if (state.pendingLength + n > kPendingSize) {
      WriteScreenNow(state.pending, state.pendingLength);
      state.pendingLength = 0;
    }
    memcpy(state.pending + state.pendingLength, code, n);
    state.pendingLength += n;
  }
  state.shownAttribute = kNormalAttribute;
  WriteScreenNow(state.pending, state.pendingLength);
  state.pendingLength = 0;
}

void Append(const char* data, uint32_t size) {
  if (state.pendingLength + size > kPendingSize) {
    WriteScreenNow(state.pending, state.pendingLength);
    state.pendingLength = 0;
  }
  if (size > kPendingSize) {
    WriteScreenNow(data, size);
    return;
  }
  memcpy(state.pending + state.pendingLength, data, size);
  state.pendingLength += size;
  assert(state.pendingLength <= kPendingSize);
}

void ShowAttribute(uint8_t attribute) {
  if (attribute == state.shownAttribute) return;
  if (TerminalCurrent().screenIsTerminal) {
    char code[24];
    int n = AnsiForAttribute(attribute, code);
    Append(code, static_cast<uint32_t>(n));
  }
  state.shownAttribute = attribute;
}

// Standard output bytes move the screen's cursor when standard output is on the screen.
void WriteStdout(const char* data, uint32_t size) {
  if (size == 0) return;
  BusyScope scope;
  if (!scope.nested()) FlushPending();
  const TerminalSinks& sinks = TerminalCurrent();
  sinks.writeOut(data, size);
  if (sinks.stdoutOnScreen && !scope.nested()) {
    for (uint32_t i = 0; i < size; ++i) Advance(static_cast<unsigned char>(data[i]));
  }
}

// One teletype character on the screen, drawn in the terminal's own colours.
void PutTeletype(char c) {
  BusyScope scope;
  if (scope.nested()) {
    WriteScreenNow(&c, 1);
    return;
  }
  // A line feed scrolls in the current colours; text written by the teletype is uncoloured.
  if (c != '\r' && c != '\b') ShowAttribute(kNormalAttribute);
  Append(&c, 1);
  Advance(static_cast<unsigned char>(c));
}

}  // namespace

int ConsolePlainLines() { return TerminalCurrent().plainLines ? 1 : 0; }

int ConsoleColumns() {
  const TerminalSinks& sinks = TerminalCurrent();
  if (sinks.screenColumns == nullptr) return kDefaultScreenColumns;
  const int columns = sinks.screenColumns();
  return columns < kMinScreenColumns ? kMinScreenColumns : columns > kMaxScreenColumns ? kMaxScreenColumns : columns;
}

int AnsiForAttribute(uint8_t attribute, char* out) {
  // BIOS colour numbers (blue = 1, red = 4) in the order of the ANSI ones (red = 1, blue = 4).
  static const int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (attribute == kNormalAttribute) {
    memcpy(out, "\x1b[0m", 5);
    return 4;
  }
  int foreground = (attribute & 0x08 ? 90 : 30) + kAnsiColour[attribute & 0x07];
  int background = 40 + kAnsiColour[(attribute >> 4) & 0x07];
  int n = snprintf(out, 24, "\x1b[0;%d;%d%sm", foreground, background, attribute & 0x80 ? ";5" : "");
  assert(n > 0 && n < 24);
  return n;
}

void DosDisplayString(const char* text) {
  if (!text) return;
  const char* end = strchr(text, '$');
  WriteStdout(text, static_cast<uint32_t>(end ? end - text : strlen(text)));
}

void DosWriteStdout(const char* data, uint32_t size) {
  if (data) WriteStdout(data, size);
}

void DosDirectOutput(char c) { PutTeletype(c); }

void FastConsoleChar(char c) { PutTeletype(c); }

void BiosPutCell(char c, uint8_t attribute) {
  BusyScope scope;
  if (scope.nested()) {
    WriteScreenNow(&c, 1);
    return;
  }
  ShowAttribute(attribute);
  Append(&c, 1);
  // A cell write always moves one column, whatever the byte draws as on the terminal; but the
  // continuation bytes of a UTF-8 character belong to the cell before them.
  if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++state.column >= ConsoleColumns()) state.column = 0;
}

int BiosCursorColumn() { return state.column; }

uint8_t BiosReadAttribute() { return kNormalAttribute; }

uint16_t BiosGetCursorShape() { return kHostCursorShape; }

void BiosSetCursorShape(uint16_t shape) {
  ConsoleFlush();
  TerminalSetCursorVisible((shape & kCursorHiddenBit) == 0);
}

void ConsoleFlush() {
  BusyScope scope;
  if (!scope.nested()) FlushPending();
}

void ConsoleReset() {
  state.column = 0;
  state.shownAttribute = kNormalAttribute;
  state.pendingLength = 0;
}
