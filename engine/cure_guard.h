// Cures that survive a kill: a file is never cured in place. Its cure runs on a copy beside it (the
// replacement), which takes the original's place in one rename when the cure succeeded; until then the
// original is untouched, so at every moment its path holds all of the infected file or all of the cured
// one. A kill leaves at most the replacement, which the next run recognises and removes.
//
// Where a drive cannot rename (a drive served from a disk image) or the file has other names (hard links
// a rename would leave infected), the cure runs in place with a copy of
// the original beside it ("QEBnnnnn.TMP"), which puts the original back when the cure fails.
//
// Reusable for every write-back of a whole file (a cured image, a rebuilt archive):
//   CureGuardBegin(g, path) -> write the new content to CureGuardTarget(g) -> CureGuardFinish(g, ok).
#pragma once
#include <cstdint>

struct CureGuard {
  // Any path the engine may be given (an object name holds 511 characters) and the copy's name beside it.
  static constexpr uint32_t PATH_SIZE = 512 + 16;
  char original[PATH_SIZE] = {};  // the file being cured (DOS path)
  char backup[PATH_SIZE] = {};    // the replacement or the copy; empty when there is none
  uint32_t length = 0;            // length of the original
  bool replacing = false;         // backup is the replacement the cure writes (else a copy of the original)
  bool touched = true;            // in place: the cure wrote to the file (an untouched one needs no restore)
};

// Results of CureGuardBegin.
constexpr int GUARD_READY = 1;        // the copy is complete
constexpr int GUARD_NO_FOLDER = 0;    // no new file can be made next to the original (read-only folder)
constexpr int GUARD_NO_COPY = -1;     // the original could not be read or the copy not written (full disk)

// Copies the file before its cure. Returns: GUARD_READY, GUARD_NO_FOLDER or GUARD_NO_COPY (then no copy
// is left behind).
int CureGuardBegin(CureGuard& guard, const char* path);

// The file the cure writes: the replacement, or the original itself when the drive cannot rename.
const char* CureGuardTarget(const CureGuard& guard);

// Ends a cure. ok: the cure succeeded and every byte reached the target; the replacement takes the
// original's place (or the copy is dropped). Otherwise the original stays or is put back.
// Returns: 1 when the original's path holds what ok asked for; 0 when a cured file could not take its
// place (the original stays as it was) or a failed in-place cure could not be undone (the copy is kept
// under its name, guard.backup).
int CureGuardFinish(CureGuard& guard, bool ok);

// A top-level file that is the left-over replacement of an interrupted cure, with its original beside it:
// it is removed. Returns: true when path was such a left-over (*original names what it belonged to).
bool RemoveCureLeftover(const char* path, char* original, uint32_t size);
