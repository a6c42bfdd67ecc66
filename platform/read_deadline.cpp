// The read deadline: a one-shot POSIX timer on the monotonic clock, made for the calling thread for one
// read, whose real-time signal has a handler without SA_RESTART, so that the waiting read returns
// EINTR. Only reads of pseudo file systems pay for it (three host calls), never those of plain files.
#include "platform/read_deadline.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t gPassed = 0;
thread_local timer_t tTimer;
thread_local bool tArmed = false;

void OnDeadline(int) { gPassed = 1; }

// The signal of the deadline: a real-time one that nothing else in the program uses.
int DeadlineSignal() { return SIGRTMIN + 2; }

bool HandlerInstalled() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_handler = OnDeadline;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the waiting read must return
    return sigaction(DeadlineSignal(), &sa, nullptr) == 0;
  }();
  return installed;
}

}  // namespace

bool ArmReadDeadline(uint32_t milliseconds) {
  if (tArmed || !HandlerInstalled()) return false;
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = DeadlineSignal();
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (timer_create(CLOCK_MONOTONIC, &event, &tTimer) != 0) return false;
  gPassed = 0;
  struct itimerspec when {};
  when.it_value.tv_sec = milliseconds / 1000;
  when.it_value.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  if (timer_settime(tTimer, 0, &when, nullptr) != 0) {
    timer_delete(tTimer);
    return false;
  }
  tArmed = true;
  return true;
}

bool ReadDeadlinePassed() { return gPassed != 0; }

void DisarmReadDeadline() {
  if (!tArmed) return;
  timer_delete(tTimer);  // a signal still pending only sets the mark, which the next arming clears
  tArmed = false;
}
