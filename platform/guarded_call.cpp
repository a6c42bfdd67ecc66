// Guarded calls into base code on the i386 host: a call trampoline that restores what the callee may
// spoil, fault handlers on an alternate stack that jump back to the caller's frame, and a CPU-time tick
// that ends calls past their budget or interrupted by a break.
#include "platform/guarded_call.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int MAX_FRAMES = 64;          // nested guarded calls (deeper nesting is refused)
constexpr unsigned MAX_ARGUMENTS = 8;
constexpr size_t ALT_STACK_SIZE = 65536;
constexpr long TICK_MICROSECONDS = 100000;  // a stopped call ends within one tick of CPU time
constexpr uint32_t DEFAULT_BUDGET_MS = 5000;
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

}  // namespace

// What the trampoline keeps for one call: the stack pointer to come back to, the save area of the frame
// around it, and the selectors to put back. Reached through zor_guard_anchor, never through a register
// the callee may have changed.
struct TrampolineSave {
  uint32_t esp;
  TrampolineSave* previous;
  uint32_t fs;
  uint32_t gs;
};

extern "C" {
// The save area of the innermost call; read by the trampoline through the GOT pointer it computes itself.
__attribute__((visibility("hidden"))) TrampolineSave* zor_guard_anchor = nullptr;
// Calls entry with count arguments from args on a 16-byte aligned stack; returns its eax.
__attribute__((visibility("hidden"))) int32_t zor_guard_trampoline(const void* entry, const uint32_t* args,
                                                                    unsigned count, TrampolineSave* save);
}

#if defined(__i386__)
// After the call nothing but memory is trusted: the save area is found from the anchor, found from the
// instruction pointer, and every callee-saved register comes back from the stack the anchor names. A
// selector is loaded again only when the callee changed it: a load costs more than the rest of the
// return path, and base code almost never touches them.
asm(R"(
  .pushsection .text
  .p2align 4
  .type zor_guard_trampoline, @function
zor_guard_trampoline:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 32(%esp), %eax
  movl %esp, (%eax)
  xorl %ecx, %ecx
  movw %fs, %cx
  movl %ecx, 8(%eax)
  movw %gs, %cx
  movl %ecx, 12(%eax)
  call 1f
1:
  popl %edx
  addl $_GLOBAL_OFFSET_TABLE_+[.-1b], %edx
  movl zor_guard_anchor@GOTOFF(%edx), %ecx
  movl %ecx, 4(%eax)
  movl %eax, zor_guard_anchor@GOTOFF(%edx)
  movl 28(%esp), %ecx
  movl 24(%esp), %esi
  movl 20(%esp), %ebx
  leal 0(,%ecx,4), %eax
  movl %esp, %edx
  subl %eax, %edx
  andl $-16, %edx
  addl %eax, %edx
  movl %edx, %esp
2:
  testl %ecx, %ecx
  jz 3f
  decl %ecx
  pushl (%esi,%ecx,4)
  jmp 2b
3:
  cld
  call *%ebx
  call 4f
4:
  popl %edx
  addl $_GLOBAL_OFFSET_TABLE_+[.-4b], %edx
  movl zor_guard_anchor@GOTOFF(%edx), %ecx
  movl (%ecx), %esp
  pushl 4(%ecx)
  popl zor_guard_anchor@GOTOFF(%edx)
  movl 8(%ecx), %edx
  movw %fs, %bx
  cmpw %dx, %bx
  je 5f
  movw %dx, %fs
5:
  movl 12(%ecx), %edx
  movw %gs, %bx
  cmpw %dx, %bx
  je 6f
  movw %dx, %gs
6:
  cld
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret
  .size zor_guard_trampoline, .-zor_guard_trampoline
  .popsection
)");
#endif

namespace {

// One guarded call under way.
struct Frame {
  sigjmp_buf jump;
  volatile int inService = 0;      // >0: base code called an engine service that runs now
  TrampolineSave* anchor = nullptr;  // the trampoline anchor to put back after a jump
  GuardReport report;
};

Frame* volatile frames[MAX_FRAMES];
volatile int depth = 0;
volatile sig_atomic_t abortPending = GUARD_RETURNED;  // the outcome an abnormal end under way reports
volatile sig_atomic_t interruptPending = 0;
volatile sig_atomic_t tickArmed = 0;
// The tick is a timer on the process's scheduler clock. ITIMER_PROF counts sampled user and system time,
// which on a loaded machine can stay at zero for seconds of real work, so base code in an endless loop
// was never stopped there. Timers are not inherited: a child makes its own.
timer_t tickTimer;
volatile sig_atomic_t tickTimerMade = 0;
uint32_t budgetMs = DEFAULT_BUDGET_MS;
// The budget counts the ticks of the process's processor time since the outermost call began (or
// last said it makes progress): an endless loop is code that runs, and a machine busy with other work
// slows a call down without making it one. Taking the start is one read, several times a file.
volatile sig_atomic_t ticks = 0;
sig_atomic_t outerStartTick = 0;
[[maybe_unused]] uint16_t hostFs = 0, hostGs = 0;   // the process's own selectors
bool installed = false;
// Set when a fault outside base code put the previous handlers back: the next guarded call installs
// ours again. Checking them before every call instead cost four system calls a call, a dozen a file.
volatile sig_atomic_t handlersReplaced = 0;
alignas(16) char altStack[ALT_STACK_SIZE];  // where the fault handlers run: base code may have no stack left
struct sigaction previousFault[sizeof kFaultSignals / sizeof kFaultSignals[0]];

// The selectors of the process, put back first in a handler: base code may have loaded others.
__attribute__((always_inline)) inline void RestoreSelectors() {
#if defined(__i386__)
  asm volatile("movw %0, %%fs\n\tmovw %1, %%gs" : : "r"(hostFs), "r"(hostGs));
#endif
}

uint32_t PcOf(void* context) {
#if defined(__i386__)
  return static_cast<uint32_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EIP]);
#else
  (void)context;
  return 0;
#endif
}

[[noreturn]] void JumpToFrame(Frame* f, int outcome) {
  f->report.outcome = outcome;
  siglongjmp(f->jump, outcome);
}

void SetTick(bool on) {
  if (!tickTimerMade) {
    if (!on) {
      tickArmed = 0;
      return;
    }
    struct sigevent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGPROF;
    if (timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &tickTimer) != 0) return;
    tickTimerMade = 1;
  }
  struct itimerspec t;
  std::memset(&t, 0, sizeof t);
  if (on) t.it_interval.tv_nsec = t.it_value.tv_nsec = TICK_MICROSECONDS * 1000;
  timer_settime(tickTimer, 0, &t, nullptr);
  tickArmed = on;
}

// Called from the tick: past the budget once more of its ticks went by than the budget holds, that is
// after budget to budget plus one tick of processor time.
bool PastBudget() {
  if (budgetMs == 0) return false;
  int64_t ms = static_cast<int64_t>(static_cast<uint32_t>(ticks - outerStartTick)) * (TICK_MICROSECONDS / 1000);
  return ms > static_cast<int64_t>(budgetMs);
}

__attribute__((no_stack_protector)) void OnFault(int sig, siginfo_t* info, void* context) {
  RestoreSelectors();
  int d = depth;
  if (d <= 0) {
    // Not in base code: the engine itself faulted. The handler that was there before (or the default
    // action) deals with it when the instruction runs again.
    for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
      if (kFaultSignals[i] == sig) sigaction(sig, &previousFault[i], nullptr);
    handlersReplaced = 1;
    return;
  }
  Frame* f = frames[d - 1];
  f->report.signal = sig;
  f->report.address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
  f->report.pc = PcOf(context);
  abortPending = GUARD_FAULT;
  JumpToFrame(f, GUARD_FAULT);
}

__attribute__((no_stack_protector)) void OnTick(int, siginfo_t*, void* context) {
  RestoreSelectors();
  int d = depth;
  if (d <= 0) {
    SetTick(false);  // nothing to watch until the next guarded call
    return;
  }
  ticks = ticks + 1;
  if (abortPending == GUARD_RETURNED) {
    if (interruptPending) abortPending = GUARD_INTERRUPTED;
    else if (PastBudget()) abortPending = GUARD_TIMEOUT;
  }
  Frame* f = frames[d - 1];
  // Engine code is left to reach its next service entry or return; base code is stopped where it is.
  if (abortPending == GUARD_RETURNED || f->inService > 0) return;
  f->report.pc = PcOf(context);
  JumpToFrame(f, abortPending);
}

void Install() {
  if (installed) return;
  installed = true;
#if defined(__i386__)
  asm volatile("movw %%fs, %0\n\tmovw %%gs, %1" : "=r"(hostFs), "=r"(hostGs));
#endif
  stack_t alt;
  std::memset(&alt, 0, sizeof alt);
  alt.ss_sp = altStack;
  alt.ss_size = ALT_STACK_SIZE;
  sigaltstack(&alt, nullptr);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    sigaction(kFaultSignals[i], &sa, &previousFault[i]);
  // A child process has no tick of its own until it arms one.
  pthread_atfork(nullptr, nullptr, [] {
    tickArmed = 0;
    tickTimerMade = 0;
  });
  sa.sa_sigaction = OnTick;
  // Restarted system calls: a tick that lands in an engine read must not make it fail.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(SIGPROF, &sa, nullptr);
}

// The fault handlers point at this file again (an engine fault outside base code put the old ones back).
void ReinstallFaultHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = OnFault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFaultSignals) {
    struct sigaction now;
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_sigaction != OnFault) sigaction(sig, &sa, nullptr);
  }
}

// A jump out of a handler leaves its signal blocked; unblock the signals the guard uses.
void UnblockGuardSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kFaultSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGPROF);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// FPU control word and SSE control/status: base code may change rounding or unmask exceptions.
struct FpuState {
  uint16_t control = 0x037F;
  uint32_t mxcsr = 0x1F80;
};

__attribute__((always_inline)) inline void SaveFpu(FpuState& s) {
#if defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(s.control));
  asm volatile("stmxcsr %0" : "=m"(s.mxcsr));
#else
  (void)s;
#endif
}

__attribute__((always_inline)) inline void RestoreFpu(const FpuState& s) {
#if defined(__i386__)
  asm volatile("fninit\n\tfldcw %0" : : "m"(s.control));
  asm volatile("ldmxcsr %0" : : "m"(s.mxcsr));
#else
  (void)s;
#endif
}

}  // namespace

int GuardedCall(const void* entry, const uint32_t* args, unsigned count, int32_t* answer, GuardReport* report) {
  if (report) *report = GuardReport();
  int refused = GUARD_RETURNED;
  if (!entry || count > MAX_ARGUMENTS || (count && !args) || depth >= MAX_FRAMES) refused = GUARD_FAULT;
  // An abnormal end is under way: a new call into base code is refused with the same outcome.
  if (abortPending != GUARD_RETURNED) refused = abortPending;
#if !defined(__i386__)
  refused = GUARD_FAULT;  // base code runs only in the i386 world
#endif
  if (refused != GUARD_RETURNED) {
    if (report) report->outcome = refused;
    return refused;
  }
  Install();
  const int level = depth;
  if (level == 0 && handlersReplaced) {
    handlersReplaced = 0;
    ReinstallFaultHandlers();
  }
  if (level == 0) {
    outerStartTick = ticks;
    if (!tickArmed) SetTick(true);
  }
  Frame frame;
  [[maybe_unused]] TrampolineSave save = {};
  FpuState fpu;
  SaveFpu(fpu);
  frame.anchor = zor_guard_anchor;
  frames[level] = &frame;
  depth = level + 1;
  int32_t result = 0;
  int outcome = sigsetjmp(frame.jump, 0);
  if (outcome == 0) {
#if defined(__i386__)
    result = zor_guard_trampoline(entry, args, count, &save);
#endif
  }
  depth = level;
  frames[level] = nullptr;
  if (outcome != 0) {
    zor_guard_anchor = frame.anchor;
    UnblockGuardSignals();
    if (report) *report = frame.report;
  }
  RestoreFpu(fpu);
  if (level == 0) {
    // The whole chain has ended: the next call starts afresh.
    abortPending = GUARD_RETURNED;
    interruptPending = 0;
  }
  if (outcome == 0 && answer) *answer = result;
  return outcome;
}

void GuardServiceEnter() {
  int d = depth;
  if (d <= 0) return;
  Frame* f = frames[d - 1];
  if (abortPending != GUARD_RETURNED) JumpToFrame(f, abortPending);
  f->inService = f->inService + 1;
}

void GuardServiceLeave() {
  int d = depth;
  if (d <= 0) return;
  Frame* f = frames[d - 1];
  if (f->inService > 0) f->inService = f->inService - 1;
}

void GuardProgress() {
  if (depth > 0) outerStartTick = ticks;
}

void GuardNoteInterrupt() {
  if (depth > 0) interruptPending = 1;
}

uint32_t GuardBudget() { return budgetMs; }
void SetGuardBudget(uint32_t milliseconds) { budgetMs = milliseconds; }
int GuardDepth() { return depth; }

bool GuardStackRange(uintptr_t* low, uintptr_t* high) {
  TrampolineSave* save = zor_guard_anchor;
  if (depth <= 0 || !save) return false;
  volatile char here = 0;
  *low = reinterpret_cast<uintptr_t>(&here);
  *high = save->esp;
  return *low < *high;
}
