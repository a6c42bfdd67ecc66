// Signal handling of the host: the Ctrl-Break callback on SIGINT and terminal restore on every way out.
#include "platform/signals.h"

#include "platform/guarded_call.h"
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void (*volatile breakHandler)() = nullptr;
bool restoreInstalled = false;
bool sigintInstalled = false;

// Signals that end the process: the terminal is restored, then the signal does what it did before.
const int kFatalSignals[] = {SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Signals that ask the program to stop (kill, a closed terminal): Ctrl-Break while a break handler is
// set, so that a scan ends cleanly with its report closed; otherwise they end the process.
const int kStopSignals[] = {SIGTERM, SIGHUP};

void Reraise(int sig) {
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnFatal(int sig) {
  int saved = errno;
  TerminalRestore();
  Reraise(sig);
  errno = saved;
}

void OnInterrupt(int sig) {
  GuardNoteInterrupt();  // base code running now is stopped at the next tick
  void (*handler)() = breakHandler;
  if (handler) {
    int saved = errno;
    handler();
    errno = saved;
    return;
  }
  OnFatal(sig);
}

void Install(int sig, void (*fn)(int));

// Ctrl-Z: the shell gets its terminal back while the process is stopped.
void OnStop(int) {
  int saved = errno;
  TerminalRestore();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Stops here until continued; returns at once when the stop is refused (an orphaned process
  // group), and in both cases the terminal is taken again.
  raise(SIGTSTP);
  Install(SIGTSTP, OnStop);
  TerminalReapply();
  errno = saved;
}

void Install(int sig, void (*fn)(int)) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = fn;
  sigemptyset(&sa.sa_mask);
  // Restarting keeps a key read waiting across Ctrl-Break, as the DOS read does.
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Installs fn for sig only when nobody else took the signal: a handler of another part stays in place.
void InstallIfDefault(int sig, void (*fn)(int)) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) return;
  Install(sig, fn);
}

void OnContinue(int) {
  int saved = errno;
  TerminalReapply();
  Install(SIGTSTP, OnStop);
  errno = saved;
}

void RestoreAtExit() { TerminalRestore(); }

void InstallInterrupt() {
  if (sigintInstalled) return;
  sigintInstalled = true;
  Install(SIGINT, OnInterrupt);
}

// SIGTERM and SIGHUP reach the break handler too, unless another part took them.
void InstallStopSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kStopSignals) InstallIfDefault(sig, OnInterrupt);
}

}  // namespace

void SetBreakHandler(void (*handler)()) {
  breakHandler = handler;
  InstallInterrupt();
  InstallStopSignals();
}

void InstallTerminalRestore() {
  if (restoreInstalled) return;
  restoreInstalled = true;
  atexit(RestoreAtExit);
  for (int sig : kFatalSignals) InstallIfDefault(sig, OnFatal);
  InstallStopSignals();
  InstallIfDefault(SIGTSTP, OnStop);
  InstallIfDefault(SIGCONT, OnContinue);
  // SIGINT ends the process through OnFatal until a break handler is set; an ignored SIGINT
  // (a background job) stays ignored.
  struct sigaction old;
  if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) InstallInterrupt();
}
