// Pseudo-terminal and terminal-less runs of a helper program, with bounded waits.
#include "tests/console/pty_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// A guard against a stuck program, not a measure of speed.
constexpr int kPatienceMs = 10000;

// The monotonic clock keeps deadlines right when the system time is changed.
long NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Runs in the forked child. The program is taken by path, without a PATH search. If it cannot be
// run, _exit ends the child with 127 without the parent's exit handlers or a second flush of its
// copied buffers.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  unsetenv("ZOR_SCREEN");
  execv(args[0], args.data());
  _exit(127);
}

// Waits for pid until the deadline, then kills it. Returns the wait status or -1.
int Reap(pid_t pid, long deadline, void (*whileWaiting)(void*), void* context) {
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 && errno != EINTR) return -1;
    if (NowMs() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child so that no zombie stays; the result is still -1, which tells a
      // timeout from a normal end.
      waitpid(pid, &status, 0);
      return -1;
    }
    // The callback lets the caller drain output meanwhile: a child blocked on a full terminal
    // buffer would never exit.
    if (whileWaiting) {
      whileWaiting(context);
    } else {
      poll(nullptr, 0, 10);
    }
  }
}

}  // namespace

PtySession::~PtySession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtySession::Start(const std::vector<std::string>& argv) {
  struct winsize size {};
  size.ws_row = 25;
  size.ws_col = 80;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
  // Taken before the fork, so the program cannot have changed the modes yet.
  if (tcgetattr(slave_, &initial_) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Only a session leader can take a controlling terminal, so setsid comes before TIOCSCTTY.
    // With it, a typed Ctrl-C reaches the program as SIGINT.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    close(master_);
    close(slave_);
    ExecChild(argv);
  }
  return true;
}

bool PtySession::Send(const std::string& keys) {
  return write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Does one read of at most 512 bytes; callers loop for more.
void PtySession::ReadAvailable(int timeoutMs) {
  struct pollfd p {};
  p.fd = master_;
  p.events = POLLIN;
  if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return;
  char buffer[512];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n > 0) output_.append(buffer, n);
}

// Searches everything received since the start, so text that has already arrived counts at once.
bool PtySession::WaitFor(const std::string& text) {
  long deadline = NowMs() + kPatienceMs;
  while (output_.find(text) == std::string::npos) {
    if (NowMs() > deadline) return false;
    ReadAvailable(50);
  }
  return true;
}

// Works after the program has ended too, because the parent keeps its own slave descriptor open.
bool PtySession::Modes(struct termios* modes) const { return tcgetattr(slave_, modes) == 0; }

bool PtySession::Signal(int sig) const { return pid_ > 0 && kill(pid_, sig) == 0; }

int PtySession::Finish() {
  if (pid_ <= 0) return -1;
  int status = Reap(pid_, NowMs() + kPatienceMs, [](void* self) { static_cast<PtySession*>(self)->ReadAvailable(10); },
                    this);
  // The process id may be reused once reaped; this keeps Signal and the destructor from hitting
  // another process.
  pid_ = -1;
  ReadAvailable(0);
  return status;
}

DetachedRun RunWithoutTerminal(const std::vector<std::string>& argv, const std::string& input) {
  DetachedRun run;
  int in[2], out[2];
  if (pipe(in) != 0) return run;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return run;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    ExecChild(argv);
  }
  close(in[0]);
  // While the parent held this write end, the read loop below would never see the end of the
  // output.
  close(out[1]);
  if (pid > 0 && !input.empty()) {
    ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
  }
  // Ends the child's input, also when nothing was written.
  close(in[1]);
  long deadline = NowMs() + kPatienceMs;
  if (pid > 0) {
    for (;;) {
      struct pollfd p {};
      p.fd = out[0];
      p.events = POLLIN;
      if (NowMs() > deadline || poll(&p, 1, 50) < 0) break;
      // A hang-up must get through to read as well: its 0 is what ends the loop.
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      char buffer[512];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      run.output.append(buffer, n);
    }
    run.status = Reap(pid, deadline, nullptr, nullptr);
  }
  close(out[0]);
  return run;
}
