// Guarded calls on hand-assembled i386 code: every way a callee can end or spoil the machine state comes
// back to the caller with the right outcome, and the caller's registers and selectors are intact.
#include "platform/guarded_call.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/code_memory.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

#if defined(__i386__)
namespace {

// Copies machine code into executable pages. Returns: its entry.
const void* Code(const std::vector<uint8_t>& bytes) {
  void* m = CodeMemoryAlloc(bytes.size());
  std::memcpy(m, bytes.data(), bytes.size());
  CodeMemoryProtect(m, bytes.size(), 1);
  return m;
}

struct Case {
  const char* what;
  std::vector<uint8_t> code;
  int outcome;
  int signal;
  int32_t answer;
};

TEST(GuardedCall, EveryEndComesBackToTheCaller) {
  SetGuardBudget(300);
  const Case cases[] = {
      {"returns its argument", {0x8B, 0x44, 0x24, 0x04, 0xC3}, GUARD_RETURNED, 0, 7},
      {"null write", {0x31, 0xC0, 0x89, 0x00, 0xC3}, GUARD_FAULT, SIGSEGV, 0},
      {"write into its own code", {0xE8, 0, 0, 0, 0, 0x58, 0x89, 0x00, 0xC3}, GUARD_FAULT, SIGSEGV, 0},
      {"stack pointer 0", {0x31, 0xE4, 0x50, 0xC3}, GUARD_FAULT, SIGSEGV, 0},
      {"divide by zero", {0x31, 0xC9, 0x31, 0xD2, 0xB8, 1, 0, 0, 0, 0xF7, 0xF1, 0xC3}, GUARD_FAULT, SIGFPE, 0},
      {"ud2", {0x0F, 0x0B}, GUARD_FAULT, SIGILL, 0},
      {"endless loop", {0xEB, 0xFE}, GUARD_TIMEOUT, 0, 0},
      {"endless recursion", {0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, GUARD_FAULT, SIGSEGV, 0},
      // xor every callee-saved register, set the direction flag, load a null gs, pop one word too many
      {"spoils registers, flags, gs and the stack",
       {0x31, 0xDB, 0x31, 0xF6, 0x31, 0xFF, 0x31, 0xED, 0xFD, 0x31, 0xC0, 0x8E, 0xE8, 0x59, 0xB8, 5, 0, 0, 0, 0xFF,
        0xE1},
       GUARD_RETURNED, 0, 5},
  };
  for (const Case& c : cases) {
    const void* entry = Code(c.code);
    uint32_t arg = 7;
    int32_t answer = -1;
    GuardReport report;
    volatile uint32_t keep = 0x12345678;  // lives in a callee-saved register or the frame across the call
    int outcome = GuardedCall(entry, &arg, 1, &answer, &report);
    EXPECT_EQ(outcome, c.outcome) << c.what;
    EXPECT_EQ(report.signal, c.signal) << c.what;
    if (c.outcome == GUARD_RETURNED) {
      EXPECT_EQ(answer, c.answer) << c.what;
    }
    EXPECT_EQ(keep, 0x12345678u) << c.what;
    EXPECT_EQ(GuardDepth(), 0) << c.what;
    // The C library still works: thread-local errno, string functions that depend on the direction flag.
    char text[16];
    std::memmove(text, "direction flag", 15);
    EXPECT_STREQ(text, "direction flag") << c.what;
    errno = 0;
  }
  SetGuardBudget(5000);
}

TEST(GuardedCall, ABreakStopsTheCallWithinATick) {
  const void* loop = Code({0xEB, 0xFE});
  SetGuardBudget(0);  // no budget: only the break ends it
  // A tick of CPU time later the break is noted; the call must end through the same path.
  struct sigaction sa, old;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = [](int) { GuardNoteInterrupt(); };
  sigaction(SIGALRM, &sa, &old);
  alarm(1);
  int32_t answer = 0;
  EXPECT_EQ(GuardedCall(loop, nullptr, 0, &answer, nullptr), GUARD_INTERRUPTED);
  sigaction(SIGALRM, &old, nullptr);
  SetGuardBudget(5000);
}

// A callee that burns 50 ms of processor time a call, saying it is alive when progress is on. The guard's
// tick counts processor time and its budget wall time, and wall time is never less than processor time,
// so on a loaded machine the call without progress still outlives the budget.
int gCallsLeft = 0;
bool gSayProgress = false;
__attribute__((cdecl, force_align_arg_pointer)) int WorkAWhile() {
  struct timespec start, now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000 < 50);
  if (gSayProgress) GuardProgress();
  return --gCallsLeft;
}

TEST(GuardedCall, ProgressStartsTheBudgetAgain) {
  // loop: mov eax, WorkAWhile; call eax; test eax, eax; jnz loop; ret
  const uint32_t work = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&WorkAWhile));
  const void* entry = Code({0xB8, static_cast<uint8_t>(work), static_cast<uint8_t>(work >> 8),
                            static_cast<uint8_t>(work >> 16), static_cast<uint8_t>(work >> 24), 0xFF, 0xD0, 0x85,
                            0xC0, 0x75, 0xF5, 0xC3});
  // With progress: 1.5 s of work, 50 ms between signs of life, so only a machine that gave the test less
  // than a twentieth of a processor could make it overrun its budget. Without: work enough to outlast
  // the budget however few ticks a loaded machine grants; a guard that never stops it fails after 10 s.
  SetGuardBudget(1000);
  for (bool progress : {true, false}) {
    gCallsLeft = progress ? 30 : 200;
    gSayProgress = progress;
    int32_t answer = -1;
    EXPECT_EQ(GuardedCall(entry, nullptr, 0, &answer, nullptr), progress ? GUARD_RETURNED : GUARD_TIMEOUT)
        << (progress ? "with progress" : "without");
  }
  SetGuardBudget(5000);
}

// A question asked while base code runs (an archive entry's action): the user answers after 1.5 s, then
// the call works on for 0.3 s. The wait is not the call's time, so a 1 s budget is not overrun.
int NoOutput(const char*, uint32_t) { return 1; }
int SlowAnswer(uint8_t* byte) {
  struct timespec pause = {1, 500000000};
  nanosleep(&pause, nullptr);
  *byte = 'y';
  return 1;
}
int NothingReady() { return 0; }
__attribute__((cdecl, force_align_arg_pointer)) int AskThenWork() {
  DosReadKey();
  gCallsLeft = 6;
  gSayProgress = false;
  while (WorkAWhile() > 0) {
  }
  return 1;
}

// Base code that calls fn and returns what it answers: mov eax, fn; call eax; ret.
const void* Calling(int (*fn)()) {
  const uint32_t at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
  return Code({0xB8, static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16),
               static_cast<uint8_t>(at >> 24), 0xFF, 0xD0, 0xC3});
}

// Base code held up 1.5 s (a machine busy with other programs, a slow disk), then working 0.3 s: the
// budget of 1 s counts processor time, so the call is no endless loop.
__attribute__((cdecl, force_align_arg_pointer)) int HeldUpThenWork() {
  struct timespec pause = {1, 500000000};
  nanosleep(&pause, nullptr);
  gCallsLeft = 6;
  gSayProgress = false;
  while (WorkAWhile() > 0) {
  }
  return 1;
}

TEST(GuardedCall, TimeHeldUpIsNotTheCallsTime) {
  const void* entry = Calling(&HeldUpThenWork);
  SetGuardBudget(1000);
  int32_t answer = -1;
  EXPECT_EQ(GuardedCall(entry, nullptr, 0, &answer, nullptr), GUARD_RETURNED);
  EXPECT_EQ(answer, 1);
  SetGuardBudget(5000);
}

TEST(GuardedCall, TheUsersTimeToAnswerIsNotTheCallsTime) {
  TerminalSinks sinks{};
  sinks.writeOut = sinks.writeScreen = NoOutput;
  sinks.readByte = SlowAnswer;
  sinks.byteReady = NothingReady;
  TerminalSetSinks(&sinks);
  KeyboardReset();
  const void* entry = Calling(&AskThenWork);
  SetGuardBudget(1000);
  int32_t answer = -1;
  EXPECT_EQ(GuardedCall(entry, nullptr, 0, &answer, nullptr), GUARD_RETURNED);
  EXPECT_EQ(answer, 1);
  SetGuardBudget(5000);
  TerminalSetSinks(nullptr);
  KeyboardReset();
}

}  // namespace
#endif
