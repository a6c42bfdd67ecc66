// LoadBases: unloading the previous set, reading the set file, verifying and loading each base, and taking
// the kernel procedures from the linked code.
#include "engine/load_bases.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base_call_guard.h"
#include "engine/engine.h"
#include "engine/file_search_index.h"
#include "engine/match_context.h"
#include "engine/page_cache.h"
#include "engine/public_symbols.h"
#include "platform/file_access.h"

namespace {

// Built-in kernel procedures: no base supplies one, so nothing is a program, there are no entries and no
// cure succeeds.
int StubDoStdJump(const uint8_t*, uint8_t, uint16_t, uint16_t, uint16_t) { return 0; }
int StubIsProgram(WorkArea*, const char*) { return 0; }
int StubEntry() { return 0; }
int StubCureStdFile(uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
int StubCureStdSector(uint8_t, uint16_t, uint16_t, uint8_t) { return 0; }

// Without a base reader no file can become a base object; say so the way a malformed base does.
Base* NoBaseReader(Engine&, const char* path) {
  SendEvent(EV_BAD_BASE, const_cast<char*>(path));
  return nullptr;
}
void NoBaseFreer(Engine&, Base*) {}

BaseFileReader baseReader = NoBaseReader;
BaseFileFreer baseFreer = NoBaseFreer;

constexpr size_t SET_READ_CHUNK = 4096;

bool IsVerifyCantOpen(int answer) {
  return answer == VERIFY_CANT_OPEN || answer == VERIFY_CANT_OPEN_OTHER;
}

// Opens a file for reading, asking for the disk with askCode while it cannot be opened.
// Returns: the handle, or CACHE_INVALID when the front end gave up.
CachedFile* OpenWithRetry(std::string& path, int askCode) {
  for (bool asked = false;; asked = true) {
    CachedFile* h = CacheOpen(path.c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
    if (h != CACHE_INVALID) return h;
    if (asked) {
      // The dialogue made the folder the user named current: the file is looked for there, and from
      // then on named by its place there (a full path would only fail again, and ask for ever).
      const size_t cut = path.find_last_of("\\/:");
      const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
      char full[SET_PATH_SIZE] = {};
      const uint32_t n = FullPathName(name.c_str(), SET_PATH_SIZE, full, nullptr);
      if (n != 0 && n < SET_PATH_SIZE) {
        h = CacheOpen(full, ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
        if (h != CACHE_INVALID) {
          path = full;
          return h;
        }
      }
    }
    if (SendEvent(askCode, const_cast<char*>(path.c_str())) == 0) return CACHE_INVALID;
  }
}

// Reads the set file's base lines: each one is put after the set file's folder (prefix), cut to the
// room left of SET_PATH_SIZE bytes. Lines starting with ";", a blank or nothing are not bases.
std::vector<std::string> ReadSetLines(CachedFile* h, const std::string& prefix) {
  std::vector<std::string> paths;
  std::string text;
  char chunk[SET_READ_CHUNK];
  uint32_t got = 0;
  while (CacheRead(h, chunk, sizeof chunk, &got) == 1 && got > 0) text.append(chunk, got);
  size_t room = prefix.size() < SET_PATH_SIZE - 1 ? SET_PATH_SIZE - 1 - prefix.size() : 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\0' && text[end] != '\r' && text[end] != '\n') ++end;
    std::string line = text.substr(i, end - i);
    // One line end: NUL, CR or LF, and a CR or LF right after it belongs to it.
    i = end + 1;
    if (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    if (line.empty() || line[0] == ';' || line[0] == ' ' || line[0] == '\t') continue;
    if (line.size() > room) line.resize(room);
    paths.push_back(prefix + line);
  }
  return paths;
}

// Takes the kernel procedures from the public table; the six required ones keep the stub when missing.
void TakeKernelProcedures(Engine& e) {
  struct Wanted {
    const char* name;
    void** slot;
  };
  const Wanted wanted[] = {
      {"_DoStdJump", reinterpret_cast<void**>(&e.procs.DoStdJump)},
      {"_IsProgram", reinterpret_cast<void**>(&e.procs.IsProgram)},
      {"_GetFirstEntry", reinterpret_cast<void**>(&e.procs.GetFirstEntry)},
      {"_GetNextEntry", reinterpret_cast<void**>(&e.procs.GetNextEntry)},
      {"_CureStdFile", reinterpret_cast<void**>(&e.procs.CureStdFile)},
      {"_CureStdSector", reinterpret_cast<void**>(&e.procs.CureStdSector)},
  };
  for (const Wanted& w : wanted) {
    const PublicSymbol* p = FindPublic(e, w.name);
    if (p && p->value) {
      *w.slot = reinterpret_cast<void*>(static_cast<uintptr_t>(p->value));
    } else {
      SendEvent(EV_PROC_ABSENT, const_cast<char*>(w.name));
    }
  }
  const PublicSymbol* arch = FindPublic(e, "_GetArchOffs");
  e.procs.GetArchOffs =
      arch && arch->value ? reinterpret_cast<GetArchOffsFn>(static_cast<uintptr_t>(arch->value)) : nullptr;
  // Looked up once here, not for every file: the public table only changes while bases load.
  const PublicSymbol* probe = FindPublic(e, "_gr01");
  // A function named like the cell is code: writing the probe's address there would overwrite it.
  e.memoryProbeCell = probe && probe->value && PublicIsData(e, probe->value, sizeof(uint32_t)) ? probe->value : 0;
  // A kernel may say (a nonzero word _KernelFillsPageC) that its _GetFirstEntry of a file writes all of
  // _Page_C before it reads any of it; the object's start then leaves that page to it (SettlePageC).
  const PublicSymbol* fills = FindPublic(e, "_KernelFillsPageC");
  uint32_t word = 0;
  if (fills && fills->value && PublicIsData(e, fills->value, sizeof word))
    std::memcpy(&word, reinterpret_cast<const void*>(static_cast<uintptr_t>(fills->value)), sizeof word);
  e.kernelFillsPageC = word != 0;
}

// Loads the bases named by the set file; stops when the front end says a corrupted base ends the load.
void LoadListedBases(Engine& e, std::vector<std::string>& paths) {
  size_t lookAhead = 0;  // bases before this index have been sized for the running total
  for (size_t i = 0; i < paths.size(); ++i) {
    CachedFile* h = OpenWithRetry(paths[i], EV_ASK_BASE_DISK);
    const char* path = paths[i].c_str();
    if (h != CACHE_INVALID) CacheClose(h);
    if (i >= lookAhead) {
      for (lookAhead = i + 1; lookAhead < paths.size(); ++lookAhead) {
        CachedFile* next = CacheOpen(paths[lookAhead].c_str(), ACCESS_READ, SHARE_READ, OPEN_EXISTING_FILE);
        if (next == CACHE_INVALID) break;
        SendEvent(EV_YIELD, nullptr);
        e.loadStats.RunningTotal += CacheSize(next);
        CacheClose(next);
      }
    }
    SendEvent(EV_YIELD, nullptr);
    int verdict = SendEvent(EV_VERIFY_FILE, const_cast<char*>(path));
    if (verdict == 0) {
      Base* base = LoadBaseFile(e, path);
      if (base) e.bases.push_back(base);
    } else if (IsVerifyCantOpen(verdict)) {
      SendEvent(EV_CANT_OPEN, const_cast<char*>(path));
    } else if (SendEvent(EV_BASE_CORRUPTED, const_cast<char*>(path)) != 0) {
      break;
    }
  }
}

}  // namespace

void SetBaseFileOps(BaseFileReader reader, BaseFileFreer freer) {
  baseReader = reader ? reader : NoBaseReader;
  baseFreer = freer ? freer : NoBaseFreer;
}

Base* LoadBaseFile(Engine& engine, const char* path) {
  return baseReader(engine, path);
}

void FreeBaseFile(Engine& engine, Base* base) {
  if (base) baseFreer(engine, base);
}

void ResetKernelProcedures(Engine& e) {
  e.procs.DoStdJump = StubDoStdJump;
  e.procs.IsProgram = StubIsProgram;
  e.procs.GetFirstEntry = StubEntry;
  e.procs.GetNextEntry = StubEntry;
  e.procs.CureStdFile = StubCureStdFile;
  e.procs.CureStdSector = StubCureStdSector;
  // The code it pointed into goes with the bases; a stale pointer would jump into freed memory.
  e.procs.GetArchOffs = nullptr;
  e.memoryProbeCell = 0;
  e.kernelFillsPageC = false;
}

void UnloadBases(Engine& e) {
  DropSearchIndexes(e);
  while (!e.bases.empty()) {
    SendEvent(EV_YIELD, nullptr);
    Base* base = e.bases.back();
    e.bases.pop_back();
    FreeBaseFile(e, base);
  }
  ResetKernelProcedures(e);
  SendEvent(EV_LOAD_DONE, nullptr);
}

int LoadBases(const char* setPath) {
  Engine* e = TheEngine;
  if (!e || !TheMatch) return 0;

  // Start clean: no stop request, no buckets, fresh statistics, the previous set unloaded.
  TheMatch->stopFlag = 0;
  ClearBuckets(*e);
  std::memset(&e->loadStats, 0, sizeof e->loadStats);
  if (setPath) {
    std::strncpy(e->setPath, setPath, SET_PATH_SIZE - 1);
    e->setPath[SET_PATH_SIZE - 1] = '\0';
  }
  e->loadStats.CurrentPath = "";
  e->loadStats.SetPath = e->setPath;
  UnloadBases(*e);
  if (!setPath) return 1;

  char full[SET_PATH_SIZE] = {};
  char* namePart = nullptr;
  uint32_t n = FullPathName(setPath, SET_PATH_SIZE, full, &namePart);
  if (n == 0 || n >= SET_PATH_SIZE) {
    std::strncpy(full, setPath, SET_PATH_SIZE - 1);
    namePart = nullptr;
  }
  std::string prefix = namePart ? std::string(full, static_cast<size_t>(namePart - full)) : std::string();

  SendEvent(EV_YIELD, nullptr);
  std::string setFound = full;
  CachedFile* set = OpenWithRetry(setFound, EV_ASK_SET_DISK);
  if (setFound != full) {
    // Found on the diskette: its bases are looked for beside it there.
    std::strncpy(full, setFound.c_str(), SET_PATH_SIZE - 1);
    const size_t cut = setFound.find_last_of("\\/:");
    prefix = cut == std::string::npos ? std::string() : setFound.substr(0, cut + 1);
  }
  std::vector<std::string> paths;
  int verdict = SendEvent(EV_VERIFY_FILE, full);
  bool loadAny = true;
  if (verdict != 0) {
    if (IsVerifyCantOpen(verdict)) {
      SendEvent(EV_CANT_OPEN, e->setPath);
      loadAny = false;
    } else if (SendEvent(EV_SET_CORRUPTED, full) != 0) {
      loadAny = false;
    }
  }
  if (set != CACHE_INVALID) {
    if (loadAny) paths = ReadSetLines(set, prefix);
    CacheClose(set);
  }
  LoadListedBases(*e, paths);
  TakeKernelProcedures(*e);
  SendEvent(EV_LOAD_DONE, nullptr);
  return 1;
}
