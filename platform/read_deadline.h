// A deadline for host reads that may wait inside the kernel however the file was opened: a sysfs or
// debugfs file whose handler waits for an event (/sys/power/wakeup_count while wakeup events are in
// progress) never sees O_NONBLOCK. A timer signal to the reading thread interrupts such a read when
// its deadline passes, so that one file cannot hold a scan for ever.
#pragma once
#include <sys/types.h>

#include <cerrno>
#include <cstdint>

// How long one read of a file of a pseudo file system may wait. Their reads answer at once or in a
// few milliseconds, even those that ask the hardware.
constexpr uint32_t PSEUDO_READ_DEADLINE_MS = 5000;

// Starts the deadline for the calling thread's next host call; false when no timer could be made (the
// call then runs without one).
bool ArmReadDeadline(uint32_t milliseconds);
// True once the armed deadline has passed.
bool ReadDeadlinePassed();
// Ends the deadline (before it passed or after).
void DisarmReadDeadline();

// Runs a host read (a callable returning ssize_t with errno set on failure), retried when a signal
// interrupts it, under a deadline of milliseconds when one is given (0: none). A read the deadline ends
// returns -1 with errno EAGAIN, as a non-blocking read with no data ready.
template <class Read>
ssize_t ReadWithDeadline(uint32_t milliseconds, Read read) {
  ssize_t got;
  if (milliseconds == 0) {
    do got = read(); while (got < 0 && errno == EINTR);
    return got;
  }
  const bool armed = ArmReadDeadline(milliseconds);
  do got = read(); while (got < 0 && errno == EINTR && !(armed && ReadDeadlinePassed()));
  const int error = errno;
  if (armed) DisarmReadDeadline();
  errno = got < 0 && error == EINTR ? EAGAIN : error;
  return got;
}
