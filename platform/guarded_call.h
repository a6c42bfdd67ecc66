// The host side of running untrusted base code: a call that comes back to its caller however the code
// ends. A fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, caught on an alternate signal stack so a blown stack is
// caught too), a call past its time budget and a break (Ctrl-C, SIGTERM) all return to the caller with
// an outcome instead of ending or freezing the process.
//
// What the engine does with an outcome (reports, switching a module off) is not decided here.
//
// Calls nest: base code calls engine services, which may call base code again; each guarded call is a
// frame of its own, and an abnormal end returns to the innermost frame. While an abnormal end is under
// way, a service entered from base code returns at once to its frame (GuardServiceEnter), so a chain of
// base calls is ended frame by frame at points where the engine's state is whole.
#pragma once
#include <cstdint>

// How a guarded call ended.
enum GuardOutcome : int {
  GUARD_RETURNED = 0,     // the code returned; its answer is valid
  GUARD_FAULT = 1,        // a fault signal was raised while it ran
  GUARD_TIMEOUT = 2,      // it ran past the budget
  GUARD_INTERRUPTED = 3,  // a break was asked for while it ran
};

// What happened in a call that did not return.
struct GuardReport {
  int outcome = GUARD_RETURNED;
  int signal = 0;        // the fault signal (SIGSEGV ...), 0 for other outcomes
  uint32_t address = 0;  // the faulting data address the host names (0 when none)
  uint32_t pc = 0;       // the instruction at which the code was stopped
};

// Calls the cdecl function at entry with count 32-bit arguments (at most 8) under the guard.
// The callee may leave any register, the stack pointer, the direction flag, the FPU state and the fs/gs
// selectors as it likes: all are put back. Returns: GUARD_RETURNED with *answer set, or the outcome of
// an abnormal end (then *report says what happened when report is not null).
int GuardedCall(const void* entry, const uint32_t* args, unsigned count, int32_t* answer, GuardReport* report);

// Processor time one outermost guarded call may use before it is stopped, in milliseconds (checked every
// tick of 100 ms); 0 means no limit. Time the process waits (for a key, a disk, other programs) is not counted.
void SetGuardBudget(uint32_t milliseconds);
uint32_t GuardBudget();

// Guarded calls now under way (0 when no base code runs).
int GuardDepth();

// Base code calls back into the engine: marks the innermost frame as running engine code, so that a
// timer tick does not stop it in the middle of an engine operation. When an abnormal end is under way,
// returns to the frame at once instead (the service does not run).
void GuardServiceEnter();
// The service is done; the frame runs base code again.
void GuardServiceLeave();

// Base code says it is still making progress (its keep-alive call during long work, such as inflating
// a large archive entry): the time budget of the call under way starts again. An endless loop that
// never says so is still ended by the budget, and any loop by a break.
void GuardProgress();

// Records a break request (async-signal-safe). Base code running now is stopped within a tick; the
// caller's own break handling goes on as before.
void GuardNoteInterrupt();

// Scoped marker for a service entry.
struct GuardedService {
  GuardedService() { GuardServiceEnter(); }
  ~GuardedService() { GuardServiceLeave(); }
  GuardedService(const GuardedService&) = delete;
  GuardedService& operator=(const GuardedService&) = delete;
};

// The stack that the innermost guarded call's base code uses: from the current stack pointer up to where
// the call began. Returns: false when no guarded call is under way.
bool GuardStackRange(uintptr_t* low, uintptr_t* high);
