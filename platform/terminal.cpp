// The host's terminal: standard output, the screen (/dev/tty, else standard output) and raw key input.
#include "platform/terminal.h"

#include "platform/signals.h"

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
  int screenFd = STDOUT_FILENO;         // /dev/tty, or standard output when there is none
  bool screenIsTty = false;             // screenFd is our own /dev/tty descriptor
  bool inputIsTty = false;              // standard input is a terminal: raw mode is used
  struct termios savedInput {};         // the input mode found, put back on every way out
  volatile sig_atomic_t rawActive = 0;  // raw mode is set on standard input
  volatile sig_atomic_t cursorHidden = 0;
};

HostTerminal host;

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
  // ZOR_SCREEN=stdout sends screen text to standard output even when a terminal exists, so that a
  // run started from a terminal can still be captured whole.
  const char* choice = getenv("ZOR_SCREEN");
  bool forceStdout = choice && strcmp(choice, "stdout") == 0;
  int fd = forceStdout ? -1 : open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    host.screenFd = fd;
    host.screenIsTty = true;
  }
  host.inputIsTty = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &host.savedInput) == 0;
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
  return WriteAll(STDOUT_FILENO, data, size);
}

int HostWriteScreen(const char* data, uint32_t size) {
  OpenHost();
  return WriteAll(host.screenFd, data, size);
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
  s.stdoutOnScreen = !host.screenIsTty || isatty(STDOUT_FILENO) == 1;
  s.inputIsTerminal = host.inputIsTty;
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
