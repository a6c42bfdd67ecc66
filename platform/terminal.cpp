// The host's terminal: standard output, the screen (/dev/tty, else standard output) and raw key input.
#include "platform/terminal.h"

#include "platform/signals.h"
#include "platform/terminal_size.h"

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What the host terminal layer found at its first use, and what it changed since.
struct HostTerminal {
  bool opened = false;                  // the devices were looked at
  int screenFd = STDOUT_FILENO;         // where screen text goes: standard output, as all text does
  bool screenIsTty = false;             // standard output is a terminal
  int promptFd = -1;                    // /dev/tty when standard output is redirected away from it
  bool pendingReturn = false;           // plain lines: a carriage return waits for its line feed
  bool inputIsTty = false;              // standard input is a terminal: raw mode is used
  struct termios savedInput {};         // the input mode found, put back on every way out
  volatile sig_atomic_t rawActive = 0;  // raw mode is set on standard input
  volatile sig_atomic_t cursorHidden = 0;
};

HostTerminal host;

// The terminal's width, asked again after every window change.
volatile sig_atomic_t windowChanged = 1;
int hostColumns = 80;

void OnWindowChange(int) { windowChanged = 1; }

int HostScreenColumns() {
  if (windowChanged) {
    windowChanged = 0;
    int columns = 0, rows = 0;
    if (TerminalScreenSize(&columns, &rows) && columns > 0) hostColumns = columns;
  }
  return hostColumns;
}

void WatchWindowSize() {
  struct sigaction sa {};
  sa.sa_handler = OnWindowChange;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // a key read in progress goes on
  sigaction(SIGWINCH, &sa, nullptr);
}

int WriteAll(int fd, const char* data, uint32_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    data += n;
    size -= static_cast<uint32_t>(n);
  }
  return 1;
}

// A screen that is not a terminal, or a terminal that declares itself dumb, gets no escape codes.
bool TerminalUnderstandsAnsi() {
  const char* term = getenv("TERM");
  return !(term && strcmp(term, "dumb") == 0);
}

void OpenHost() {
  if (host.opened) return;
  host.opened = true;
  // All of the program's text goes to standard output, as a DOS program's redirectable output did.
  // When that is a terminal the screen behaviour applies; when it is not, plain lines are written,
  // and questions are shown on the controlling terminal too (when there is one).
  host.screenFd = STDOUT_FILENO;
  host.screenIsTty = isatty(STDOUT_FILENO) == 1;
  host.inputIsTty = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &host.savedInput) == 0;
  // ZOR_SCREEN=stdout keeps the screen behaviour off the terminal as well (a run captured whole).
  const char* choice = getenv("ZOR_SCREEN");
  const bool forceStdout = choice && strcmp(choice, "stdout") == 0;
  if (!host.screenIsTty && host.inputIsTty && !forceStdout)
    host.promptFd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (host.screenIsTty) WatchWindowSize();
}

// Plain lines for a file or a pipe: a carriage return survives only before its line feed (so no
// line is overwritten), a backspace never.
int WritePlain(int fd, const char* data, uint32_t size) {
  char out[1024];
  uint32_t used = 0;
  int ok = 1;
  auto put = [&](char c) {
    if (used == sizeof out) {
      ok &= WriteAll(fd, out, used);
      used = 0;
    }
    out[used++] = c;
  };
  for (uint32_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (host.pendingReturn) {
      host.pendingReturn = false;
      if (c == '\n') put('\r');
    }
    if (c == '\r') {
      host.pendingReturn = true;
    } else if (c != '\b') {
      put(c);
    }
  }
  if (used > 0) ok &= WriteAll(fd, out, used);
  return ok;
}

// Keys arrive one at a time, unechoed and without Enter; Ctrl-C still raises SIGINT (Ctrl-Break).
void EnterRawInput() {
  if (!host.inputIsTty || host.rawActive) return;
  // A background job may not change the terminal (it would be stopped for trying); it reads as it is.
  if (tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  InstallTerminalRestore();
  struct termios raw = host.savedInput;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_lflag |= ISIG;
  // Enter must reach us as 0x0D, and Ctrl-S/Ctrl-Q are keys, not flow control.
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) host.rawActive = 1;
}

int HostWriteOut(const char* data, uint32_t size) {
  OpenHost();
  return host.screenIsTty ? WriteAll(STDOUT_FILENO, data, size) : WritePlain(STDOUT_FILENO, data, size);
}

int HostWriteScreen(const char* data, uint32_t size) { return HostWriteOut(data, size); }

int HostWritePrompt(const char* data, uint32_t size) {
  OpenHost();
  return host.promptFd >= 0 ? WriteAll(host.promptFd, data, size) : 1;
}

int HostReadByte(uint8_t* byte) {
  OpenHost();
  EnterRawInput();
  for (;;) {
    ssize_t n = read(STDIN_FILENO, byte, 1);
    if (n == 1) return 1;
    if (n < 0 && errno == EINTR) continue;
    return 0;  // end of file, or an input that cannot be read any more: both end the input
  }
}

int HostByteReady() {
  OpenHost();
  EnterRawInput();
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  // A hung-up or invalid input counts as ready: the read that follows reports its end.
  return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

TerminalSinks HostSinks() {
  OpenHost();
  TerminalSinks s{};
  s.writeOut = HostWriteOut;
  s.writeScreen = HostWriteScreen;
  s.readByte = HostReadByte;
  s.byteReady = HostByteReady;
  s.screenIsTerminal = host.screenIsTty && TerminalUnderstandsAnsi();
  s.stdoutOnScreen = 1;
  s.inputIsTerminal = host.inputIsTty;
  s.plainLines = host.screenIsTty ? 0 : 1;
  s.writePrompt = host.promptFd >= 0 ? HostWritePrompt : nullptr;
  s.screenColumns = host.screenIsTty ? HostScreenColumns : nullptr;
  return s;
}

TerminalSinks current;
bool currentSet = false;
bool usingHost = true;

}  // namespace

const TerminalSinks& TerminalCurrent() {
  if (!currentSet) {
    current = HostSinks();
    currentSet = true;
    usingHost = true;
  }
  return current;
}

void TerminalSetSinks(const TerminalSinks* sinks) {
  if (sinks) {
    assert(sinks->writeOut && sinks->writeScreen && sinks->readByte && sinks->byteReady);
    current = *sinks;
    currentSet = true;
    usingHost = false;
  } else {
    currentSet = false;
  }
}

void TerminalPrompt(const char* data, uint32_t size) {
  const TerminalSinks& s = TerminalCurrent();
  if (s.writePrompt != nullptr && data != nullptr && size > 0) s.writePrompt(data, size);
}

void TerminalSetCursorVisible(int visible) {
  const TerminalSinks& s = TerminalCurrent();
  if (!s.screenIsTerminal) return;
  if (usingHost) {
    // A hidden cursor must come back even when the process is killed.
    if (!visible) InstallTerminalRestore();
    host.cursorHidden = visible ? 0 : 1;
  }
  const char* code = visible ? "\x1b[?25h" : "\x1b[?25l";
  s.writeScreen(code, static_cast<uint32_t>(strlen(code)));
}

void TerminalRestore() {
  if (!host.opened) return;
  if (host.rawActive) {
    tcsetattr(STDIN_FILENO, TCSANOW, &host.savedInput);
    host.rawActive = 0;
  }
  if (host.cursorHidden) {
    static const char show[] = "\x1b[?25h";
    WriteAll(host.screenFd, show, sizeof show - 1);
    // cursorHidden stays set so that TerminalReapply can hide it again after a stop.
  }
}

void TerminalReapply() {
  if (!host.opened) return;
  if (host.inputIsTty && !host.rawActive) EnterRawInput();
  if (host.cursorHidden) {
    static const char hide[] = "\x1b[?25l";
    WriteAll(host.screenFd, hide, sizeof hide - 1);
  }
}
