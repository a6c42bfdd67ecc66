// A copy of a file taken before a cure changes it in place, so that a cure that fails halfway (a write
// refused, a full disk, a procedure that gives up after writing) can be undone: the file is never left
// truncated or half old, half new.
//
// The copy lives in the file's own folder ("QEBnnnnn.TMP"), so putting it back never crosses drives and
// a folder that refuses new files also refuses the cure before anything is changed.
#pragma once
#include <cstdint>

struct CureGuard {
  // Any path the engine may be given (an object name holds 511 characters) and the copy's name beside it.
  static constexpr uint32_t PATH_SIZE = 512 + 16;
  char original[PATH_SIZE] = {};  // the file being cured (DOS path)
  char backup[PATH_SIZE] = {};    // its copy; empty when there is none
  uint32_t length = 0;            // length of the original
};

// Results of CureGuardBegin.
constexpr int GUARD_READY = 1;        // the copy is complete
constexpr int GUARD_NO_FOLDER = 0;    // no new file can be made next to the original (read-only folder)
constexpr int GUARD_NO_COPY = -1;     // the original could not be read or the copy not written (full disk)

// Copies the file before its cure. Returns: GUARD_READY, GUARD_NO_FOLDER or GUARD_NO_COPY (then no copy
// is left behind).
int CureGuardBegin(CureGuard& guard, const char* path);

// Puts the original back after a failed cure: its bytes over the file and its length, or, when the file
// cannot be written, the copy renamed into its place. Returns: 1 when the file is as it was (the copy is
// gone), 0 when it could not be put back (the copy is kept under its name, guard.backup).
int CureGuardRestore(CureGuard& guard);

// The cure succeeded (or nothing was changed): the copy is removed.
void CureGuardDrop(CureGuard& guard);
