// Every call from the engine into base code goes through CallBaseCode: base code is untrusted (files are
// crafted against it, third-party bases come in through vendor keys), so a fault or a call past its time
// budget must cost one object, not the run.
//
// When a call does not return: the current object gets KERNEL_FAULT and IO_ERROR ("kernel fault.",
// counted as an I/O error), the rest of the object is skipped (no further base code runs for it), and
// the module the code belongs to is switched off for the rest of the run with one line saying so.
// A break (Ctrl-C, SIGTERM) ends the call the same way but only stops the object.
//
// The checks of what base code hands to the services live here too: the ranges a service may write or
// read for base code, and the flags base code may not set.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <type_traits>

struct Base;
struct Engine;
struct ObjectModule;

// Whose code a guarded call runs: a record procedure (base, record type, module index) or a kernel
// procedure (name; its module is found by the entry's address).
struct BaseCodeSite {
  Base* base = nullptr;
  int type = -1;                  // record type of the module list; -1 for a kernel procedure
  uint16_t index = 0;             // module index in that list
  const char* procedure = nullptr;  // kernel procedure name ("_GetFirstEntry"), or null
};

// Calls the cdecl function at entry with 32-bit arguments under the guard.
// Returns: its answer; failAnswer when it faulted, ran past its budget or was stopped by a break, or when
// an earlier fault already ended base code for this object.
int CallBaseCode(const BaseCodeSite& site, const void* entry, std::initializer_list<uint32_t> args, int failAnswer);

// The same for a typed procedure pointer: every argument is passed as one 32-bit word.
template <typename V>
uint32_t BaseWord(V v) {
  if constexpr (std::is_pointer_v<V>) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v));
  else return static_cast<uint32_t>(v);
}
template <typename R, typename... P, typename... A>
R CallBaseProc(const BaseCodeSite& site, R (*fn)(P...), R failAnswer, A... args) {
  static_assert(sizeof...(P) == sizeof...(A), "one value per parameter");
  return static_cast<R>(
      CallBaseCode(site, reinterpret_cast<const void*>(fn), {BaseWord(args)...}, static_cast<int>(failAnswer)));
}

// A kernel procedure of the engine by name, for the site of its calls.
inline BaseCodeSite KernelSite(const char* name) {
  BaseCodeSite s;
  s.procedure = name;
  return s;
}

// Whether an earlier fault ended base code for the current object.
bool BaseCodeEnded();
// A new top-level object: base code may run again.
void ResetBaseCodeState();

// Whether base code may have a service write n bytes at p: inside the work area, a block it took with
// _New, a data section of a linked module or a common block, or its own stack.
bool BaseMayWrite(const void* p, uint32_t n);
// Whether a service may read n bytes at p for base code: what it may write, and linked code and
// constants, and the standard sector images.
bool BaseMayRead(const void* p, uint32_t n);

// The flags of _RFlags that only the engine sets; base code's writes to them are undone.
uint32_t EngineOnlyFlags();
// Puts the engine-only bits of _RFlags back to what they were before base code ran.
inline uint32_t KeepEngineFlags(uint32_t before, uint32_t after) {
  return (after & ~EngineOnlyFlags()) | (before & EngineOnlyFlags());
}

// Whether a public's value is the address of data that the engine may write (not code).
bool PublicIsData(const Engine& engine, uint32_t address, uint32_t size);

// Maximum nesting of __DoJump calls from base code into the engine.
constexpr int MAX_JUMP_NESTING = 8;
