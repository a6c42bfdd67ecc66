// The page-cached file layer: 128 shared 4 KB pages on an LRU list, over the platform's file functions.
#include "engine/page_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file_access.h"

namespace {

// One page slot. Used slots have an owner; free slots have none and sit behind every used slot.
struct PageSlot {
  uint32_t offset;     // page offset in the owner's file, a multiple of CACHE_PAGE_SIZE
  bool dirty;          // the buffer holds bytes the file does not have yet
  CachedFile* owner;   // null when the slot is free
  uint8_t* buffer;     // CACHE_PAGE_SIZE bytes
  uint32_t valid;      // bytes of the buffer that hold file content
  PageSlot* next;      // towards the least recently used end
  PageSlot* prev;      // towards the most recently used end
};

// The process-wide cache: slots, their page memory and the two ends of the list.
struct PageCache {
  PageSlot slots[CACHE_SLOT_COUNT];
  uint8_t* memory;
  PageSlot* head;  // most recently used
  PageSlot* tail;  // least recently used, or the last free slot
};

PageCache* cache = nullptr;

// Every open handle. A handle is looked up here before it is touched, so a pointer that base code (or a
// damaged record) put in place of a stream is refused instead of being read through.
std::vector<const CachedFile*>& OpenHandles() {
  static std::vector<const CachedFile*> handles;
  return handles;
}

bool IsLive(const CachedFile* h) {
  if (h == nullptr || h == CACHE_INVALID) return false;
  const std::vector<const CachedFile*>& open = OpenHandles();
  if (std::find(open.begin(), open.end(), h) == open.end()) return false;
  return h->tag == CACHE_FILE_TAG && h->kind == CACHE_KIND_PLATFORM;
}

bool EnsureCache() {
  if (cache) return true;
  PageCache* c = new (std::nothrow) PageCache;
  if (!c) return false;
  c->memory = new (std::nothrow) uint8_t[CACHE_SLOT_COUNT * CACHE_PAGE_SIZE];
  if (!c->memory) {
    delete c;
    return false;
  }
  for (int i = 0; i < CACHE_SLOT_COUNT; ++i) {
    PageSlot& s = c->slots[i];
    s.offset = 0;
    s.dirty = false;
    s.owner = nullptr;
    s.buffer = c->memory + static_cast<size_t>(i) * CACHE_PAGE_SIZE;
    s.valid = 0;
    s.prev = i > 0 ? &c->slots[i - 1] : nullptr;
    s.next = i + 1 < CACHE_SLOT_COUNT ? &c->slots[i + 1] : nullptr;
  }
  c->head = &c->slots[0];
  c->tail = &c->slots[CACHE_SLOT_COUNT - 1];
  cache = c;
  return true;
}

void Unlink(PageSlot* s) {
  if (s->prev) s->prev->next = s->next; else cache->head = s->next;
  if (s->next) s->next->prev = s->prev; else cache->tail = s->prev;
  s->prev = s->next = nullptr;
}

void PushFront(PageSlot* s) {
  s->prev = nullptr;
  s->next = cache->head;
  if (cache->head) cache->head->prev = s; else cache->tail = s;
  cache->head = s;
}

void PushBack(PageSlot* s) {
  s->next = nullptr;
  s->prev = cache->tail;
  if (cache->tail) cache->tail->next = s; else cache->head = s;
  cache->tail = s;
}

// A released slot loses its owner and goes to the end of the list, keeping free slots behind used ones.
void ReleaseSlot(PageSlot* s) {
  s->owner = nullptr;
  s->dirty = false;
  s->valid = 0;
  Unlink(s);
  PushBack(s);
}

// Puts the platform file at offset. A sequential run of page misses finds it there already, which saves
// the seek (and the size query behind it) on every 4 KB page. Returns true on success.
bool PositionFile(CachedFile* h, uint32_t offset) {
  if (h->filePos == offset) return true;
  h->filePos = CACHE_POS_UNKNOWN;
  if (FileSeek(h->file, static_cast<int32_t>(offset), nullptr, SEEK_FROM_BEGIN) != offset) return false;
  h->filePos = offset;
  return true;
}

// Makes a cut that was put off: the platform file ends at hostLength again. Returns: true on success or
// when none was pending; on failure it stays pending.
bool MakePendingCut(CachedFile* h) {
  if (!h->staleEnd) return true;
  if (!PositionFile(h, h->hostLength) || FileSetEnd(h->file) != 1) return false;
  h->staleEnd = 0;
  return true;
}

// Before a host read of h's file up to end: a cut put off below end is made first, so no byte left from
// before is read. Returns: false when that cut failed.
bool ReadableUpTo(CachedFile* h, uint64_t end) {
  return !h->staleEnd || end <= h->hostLength || MakePendingCut(h);
}

// Follows the platform file's length after a write that reached end (ok), or one that failed and may
// have reached as far as end: then the length is no longer known, or a pending cut covers all of it.
void NoteWrite(CachedFile* h, uint32_t end, bool ok) {
  if (h->hostLength == CACHE_POS_UNKNOWN) return;
  if (!ok) {
    if (h->staleEnd) h->staleEnd = std::max(h->staleEnd, end);
    else h->hostLength = CACHE_POS_UNKNOWN;
    return;
  }
  if (end > h->hostLength) h->hostLength = end;
  if (h->staleEnd && h->hostLength >= h->staleEnd) h->staleEnd = 0;
}

// Most pages one write-back call takes (the platform moves that many pieces in one host call).
constexpr uint32_t kWriteRunLimit = 64;

// Bytes of h's page at offset that lie before its length.
uint32_t BytesBeforeLength(const CachedFile* h, uint32_t offset) {
  return offset < h->size ? std::min<uint32_t>(CACHE_PAGE_SIZE, h->size - offset) : 0;
}

// Writes back n dirty pages of one file that follow each other from run[0] (which lies before the
// length; every page but the last lies wholly before it), as far as the length, with one platform call.
// Returns: how many pages from the first reached the file whole (n on success).
uint32_t WriteRun(PageSlot* const* run, uint32_t n) {
  CachedFile* h = run[0]->owner;
  assert(n >= 1 && n <= kWriteRunLimit && run[0]->dirty && h != nullptr);
  const uint32_t start = run[0]->offset;
  const uint32_t length = (n - 1) * CACHE_PAGE_SIZE + BytesBeforeLength(h, run[n - 1]->offset);
  // Writing past the length the file should have pads the gap: left-over bytes must not stand in for it.
  if (h->staleEnd && start > h->hostLength && !MakePendingCut(h)) return 0;
  if (!PositionFile(h, start)) {
    NoteWrite(h, start, false);
    return 0;
  }
  uint32_t put = 0;
  bool ok;
  if (n == 1) {
    ok = FileWrite(h->file, run[0]->buffer, length, &put, nullptr) == 1 && put == length;
  } else {
    const uint8_t* pieces[kWriteRunLimit];
    for (uint32_t i = 0; i < n; ++i) pieces[i] = run[i]->buffer;
    ok = FileWritePieces(h->file, pieces, n, CACHE_PAGE_SIZE, length, &put) == 1 && put == length;
  }
  h->filePos = ok ? start + length : CACHE_POS_UNKNOWN;
  NoteWrite(h, start + length, ok);
  return ok ? n : std::min(put / CACHE_PAGE_SIZE, n - 1);
}

// Writes the part of a dirty page that lies before its owner's length. Returns true on success.
bool WriteBack(PageSlot* s) {
  assert(s->dirty && s->owner != nullptr);
  if (s->offset >= s->owner->size) return true;  // nothing of the page belongs to the file any more
  return WriteRun(&s, 1) == 1;
}

// The slot of h's page at offset when it is cached; null otherwise.
PageSlot* FindPage(const CachedFile* h, uint32_t offset) {
  for (PageSlot* s = cache->head; s && s->owner; s = s->next)
    if (s->owner == h && s->offset == offset) return s;
  return nullptr;
}

// Writes back a dirty slot that is about to be reused together with the dirty pages of its file that
// follow it wholly before the length: a file written front to back would otherwise reach the disk one
// page per call as its slots come up. Those pages stay cached, clean; after a failed write the ones not
// written stay dirty and are tried again when their own slots come up, so the failure of one of them is
// reported then, as before. Returns: true when s reached the file.
bool WriteBackFrom(PageSlot* s) {
  CachedFile* h = s->owner;
  assert(s->dirty && h != nullptr);
  if (s->offset >= h->size) return true;
  PageSlot* run[kWriteRunLimit];
  uint32_t n = 0;
  run[n++] = s;
  while (n < kWriteRunLimit) {
    const PageSlot* last = run[n - 1];
    const uint64_t next = static_cast<uint64_t>(last->offset) + CACHE_PAGE_SIZE;
    if (next + CACHE_PAGE_SIZE > h->size) break;
    // A file written front to back has its next page just in front of this one on the list.
    PageSlot* t = last->prev;
    if (!t || t->owner != h || t->offset != next) t = FindPage(h, static_cast<uint32_t>(next));
    if (!t || !t->dirty) break;
    run[n++] = t;
  }
  const uint32_t whole = WriteRun(run, n);
  for (uint32_t i = 0; i < whole; ++i) run[i]->dirty = false;
  return whole > 0;
}

// A slot for h's page at offset, not yet read: the first free slot or the least recently used one
// (written back first), made the most recently used. failed tells that the write-back failed.
PageSlot* TakeSlot(CachedFile* h, uint32_t offset, bool& failed) {
  PageSlot* slot = cache->tail;
  for (PageSlot* s = cache->head; s; s = s->next) {
    if (!s->owner) {
      slot = s;  // free slots only follow
      break;
    }
  }
  if (slot != cache->head) {
    Unlink(slot);
    PushFront(slot);
  }
  failed = false;
  if (slot->owner && slot->dirty && !WriteBackFrom(slot)) {
    slot->owner->writeError = 1;
    failed = true;
  }
  slot->owner = h;
  slot->offset = offset;
  slot->dirty = false;
  slot->valid = 0;
  return slot;
}

// Finds or loads the page at offset for h and makes it the most recently used.
// Returns: its slot; null when a read request cannot be served (write-back or read failed) or when the
// bytes a write request builds on cannot be read (writing over them would put zeros into the file).
PageSlot* GetPage(CachedFile* h, uint32_t offset, bool forWrite) {
  assert(offset % CACHE_PAGE_SIZE == 0);
  PageSlot* slot = FindPage(h, offset);
  const bool hit = slot != nullptr;
  if (hit && slot != cache->head) {
    Unlink(slot);
    PushFront(slot);
  }
  if (!hit) {
    bool failed = false;
    slot = TakeSlot(h, offset, failed);
    // A page wholly past the length has nothing on disk; seeking there would make the platform pad the
    // file with filler bytes although nothing was written yet.
    if (offset < h->size) {
      // One host read of what the file holds of the page: no seek before it, and no second read
      // that only finds the end of a short file.
      uint32_t count = 0;
      const uint32_t want = std::min<uint32_t>(CACHE_PAGE_SIZE, h->size - offset);
      const int read = ReadableUpTo(h, static_cast<uint64_t>(offset) + want)
                           ? FileReadAt(h->file, offset, slot->buffer, want, &count)
                           : 0;
      h->filePos = CACHE_POS_UNKNOWN;  // where the platform file stands now is its own affair
      if (read != 1) {
        ReleaseSlot(slot);
        return nullptr;
      }
      slot->valid = std::min<uint32_t>(count, CACHE_PAGE_SIZE);
    }
    if (failed && !forWrite) return nullptr;
  }
  if (forWrite) {
    // Bytes past the valid part would otherwise carry a stale page of another file into this one.
    if (slot->valid < CACHE_PAGE_SIZE) std::memset(slot->buffer + slot->valid, 0, CACHE_PAGE_SIZE - slot->valid);
    slot->valid = CACHE_PAGE_SIZE;
    slot->dirty = true;
  }
  return slot;
}

// Loads the missing pages of a read of count bytes at the position: each run of consecutive missing
// pages with one host read (the entry pages of a file, 32 KB, come in one call instead of eight).
// Single missing pages are left to GetPage; so is everything after a failure, which GetPage reports.
void LoadMissingRuns(CachedFile* h, uint32_t count) {
  constexpr uint32_t kRunLimit = 16;  // far below the slot count: a run never evicts itself
  const uint32_t first = h->position - h->position % CACHE_PAGE_SIZE;
  const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(h->position) + count, h->size);
  uint32_t offsets[kRunLimit];
  uint32_t n = 0;
  auto loadRun = [&]() {
    if (n >= 2) {
      uint8_t* pieces[kRunLimit];
      PageSlot* slots[kRunLimit];
      bool failed = false;
      for (uint32_t i = 0; i < n; ++i) {
        bool slotFailed = false;
        slots[i] = TakeSlot(h, offsets[i], slotFailed);
        failed = failed || slotFailed;
        pieces[i] = slots[i]->buffer;
      }
      const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(n) * CACHE_PAGE_SIZE,
                                                                     h->size - offsets[0]));
      uint32_t got = 0;
      const bool read = !failed && ReadableUpTo(h, static_cast<uint64_t>(offsets[0]) + want) &&
                        FileReadPiecesAt(h->file, offsets[0], pieces, n, CACHE_PAGE_SIZE, want, &got) == 1;
      h->filePos = CACHE_POS_UNKNOWN;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t before = i * CACHE_PAGE_SIZE;
        if (!read) ReleaseSlot(slots[i]);
        else slots[i]->valid = got > before ? std::min<uint32_t>(got - before, CACHE_PAGE_SIZE) : 0;
      }
    }
    n = 0;
  };
  for (uint64_t offset = first; offset < end; offset += CACHE_PAGE_SIZE) {
    const uint32_t at = static_cast<uint32_t>(offset);
    const bool cached = FindPage(h, at) != nullptr;
    if (cached || n == kRunLimit) loadRun();
    if (!cached) offsets[n++] = at;
  }
  loadRun();
}

// Writes back the handle's dirty pages in file order and releases pages at or past its length (all its
// pages with release). Returns: 1 when nothing failed, now or before (the write error is sticky).
int FlushHandle(CachedFile* h, bool release) {
  PageSlot* owned[CACHE_SLOT_COUNT];
  int n = 0;
  for (PageSlot* s = cache->head; s && s->owner; s = s->next)
    if (s->owner == h) owned[n++] = s;
  // Ascending order keeps the platform from padding gaps that the next page fills anyway.
  std::sort(owned, owned + n, [](const PageSlot* a, const PageSlot* b) { return a->offset < b->offset; });
  for (int i = 0; i < n;) {
    // Pages [i, end) are settled in this step: one dirty page with the dirty pages that follow it in the
    // file, written back with one call. After a failure in the middle the next step starts behind the
    // page that failed, so every page is tried once, as if each were written alone.
    int end = i + 1;
    if (owned[i]->offset < h->size && owned[i]->dirty) {
      while (end < n && end - i < static_cast<int>(kWriteRunLimit) && owned[end]->dirty &&
             owned[end]->offset < h->size && owned[end]->offset == owned[end - 1]->offset + CACHE_PAGE_SIZE)
        ++end;
      const uint32_t whole = WriteRun(owned + i, static_cast<uint32_t>(end - i));
      if (whole < static_cast<uint32_t>(end - i)) {
        h->writeError = 1;
        end = i + static_cast<int>(whole) + 1;
      }
    }
    for (; i < end; ++i) {
      PageSlot* s = owned[i];
      s->dirty = false;
      if (s->offset >= h->size || release) {
        ReleaseSlot(s);
      } else if (s->valid > h->size - s->offset) {
        s->valid = h->size - s->offset;  // the page straddles a cut length
      }
    }
  }
  return h->writeError ? 0 : 1;
}

// Cuts the platform file at the handle's length. A file that ends there already is left alone; with
// putOff, a cut that only shrinks a file the handle created is put off: the next entry written into a
// temporary file then goes over the pages of the last one instead of the host freeing and allocating
// them again. Returns: true on success.
bool CutAtLength(CachedFile* h, bool putOff) {
  if (h->hostLength != CACHE_POS_UNKNOWN && h->size <= h->hostLength) {
    if (h->size == h->hostLength && !h->staleEnd) return true;
    if (putOff) {
      if (!h->staleEnd) h->staleEnd = h->hostLength;
      h->hostLength = h->size;
      return true;
    }
  }
  // Growing pads from the length the file should have, never over bytes left from before.
  if (h->staleEnd && h->size > h->hostLength && !MakePendingCut(h)) return false;
  const bool ok = PositionFile(h, h->size) && FileSetEnd(h->file) == 1;
  if (ok) {
    h->staleEnd = 0;
    h->hostLength = h->created ? h->size : CACHE_POS_UNKNOWN;
  } else if (!h->staleEnd) {
    h->hostLength = CACHE_POS_UNKNOWN;
  }
  return ok;
}

}  // namespace

CachedFile* CacheOpen(const char* path, uint32_t access, uint32_t share, uint32_t creation) {
  if (!path || !EnsureCache()) return CACHE_INVALID;
  // The file may be one another handle has open: what that one put off must not show through this one.
  for (const CachedFile* other : OpenHandles())
    if (!MakePendingCut(const_cast<CachedFile*>(other))) return CACHE_INVALID;
  FileHandle* f = FileCreate(path, access | ACCESS_READ, share, nullptr, creation, 0, nullptr);
  if (f == nullptr || f == INVALID_FILE_HANDLE) return CACHE_INVALID;
  CachedFile* h = new (std::nothrow) CachedFile;
  if (!h) {
    FileClose(f);
    return CACHE_INVALID;
  }
  uint32_t high = 0;
  h->position = 0;
  h->size = FileSize(f, &high);
  // A file of 4 GB and more is seen as its first 4 GB less the two values that mean an error: the
  // checks that start at the header and the entry point need only its first pages.
  if (high != 0 || h->size >= CACHE_SEEK_ERROR - 1) h->size = CACHE_SEEK_ERROR - 2;
  h->sizeChanged = 0;
  h->written = 0;
  h->writeError = 0;
  h->file = f;
  h->filePos = 0;  // a file opens at its start
  h->created = creation == CREATE_ALWAYS_FILE || creation == CREATE_NEW_FILE ? 1 : 0;
  h->hostLength = h->created && high == 0 && h->size == 0 ? 0 : CACHE_POS_UNKNOWN;
  h->staleEnd = 0;
  h->kind = CACHE_KIND_PLATFORM;
  h->tag = CACHE_FILE_TAG;
  OpenHandles().push_back(h);
  assert(CacheCheckInvariants());
  return h;
}

int CacheClose(CachedFile* h) {
  if (!IsLive(h)) return 0;
  int ok = cache ? FlushHandle(h, true) : (h->writeError ? 0 : 1);
  if ((h->sizeChanged || h->staleEnd) && !CutAtLength(h, false)) ok = 0;
  if (FileClose(h->file) != 1) ok = 0;
  h->tag = 0;  // a stale copy of the pointer is rejected from now on
  std::vector<const CachedFile*>& open = OpenHandles();
  open.erase(std::find(open.begin(), open.end(), h));
  delete h;
  assert(CacheCheckInvariants());
  return ok;
}

int CacheRead(CachedFile* h, void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  if (!IsLive(h) || !cache || (!buffer && count)) return 0;
  uint32_t left = h->position < h->size ? h->size - h->position : 0;
  count = std::min(count, left);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  if (count > CACHE_PAGE_SIZE) LoadMissingRuns(h, count);
  while (got < count) {
    uint32_t offset = h->position - h->position % CACHE_PAGE_SIZE;
    uint32_t in = h->position - offset;
    PageSlot* s = GetPage(h, offset, false);
    if (!s) {
      if (done) *done = got;
      return 0;
    }
    if (in >= s->valid) break;
    uint32_t n = std::min(count - got, s->valid - in);
    std::memcpy(out + got, s->buffer + in, n);
    got += n;
    h->position += n;
  }
  if (done) *done = got;
  assert(CacheCheckInvariants());
  return 1;
}

int CacheWrite(CachedFile* h, const void* buffer, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  if (!IsLive(h) || !cache || (!buffer && count)) return 0;
  count = std::min<uint32_t>(count, CACHE_SEEK_ERROR - 1 - h->position);  // the position cannot wrap
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  uint32_t put = 0;
  while (put < count) {
    uint32_t offset = h->position - h->position % CACHE_PAGE_SIZE;
    uint32_t at = h->position - offset;
    PageSlot* s = GetPage(h, offset, true);
    if (!s) return 0;
    uint32_t n = std::min(count - put, CACHE_PAGE_SIZE - at);
    std::memcpy(s->buffer + at, in + put, n);
    put += n;
    h->position += n;
    if (h->position > h->size) {
      h->size = h->position;
      h->sizeChanged = 1;
    }
  }
  if (!h->written) {
    h->written = 1;
    if (!FlushHandle(h, false)) return 0;
  }
  if (done) *done = put;
  assert(CacheCheckInvariants());
  return 1;
}

uint32_t CacheSeek(CachedFile* h, int32_t offset, uint32_t origin) {
  if (!IsLive(h)) return CACHE_SEEK_ERROR;
  int64_t base;
  switch (origin) {
    case SEEK_FROM_BEGIN: base = 0; break;
    case SEEK_FROM_CURRENT: base = h->position; break;
    case SEEK_FROM_END: base = h->size; break;
    default: return CACHE_SEEK_ERROR;
  }
  int64_t target = base + offset;
  // From the start a place is never negative: in a file above 2 GB the offset is read unsigned, as
  // far as the file reaches.
  if (origin == SEEK_FROM_BEGIN && offset < 0 && static_cast<uint32_t>(offset) <= h->size)
    target = static_cast<uint32_t>(offset);
  if (target < 0 || target >= static_cast<int64_t>(CACHE_SEEK_ERROR)) return CACHE_SEEK_ERROR;
  h->position = static_cast<uint32_t>(target);
  return h->position;
}

uint32_t CacheSize(CachedFile* h) {
  return IsLive(h) ? h->size : CACHE_SEEK_ERROR;
}

int CacheTruncate(CachedFile* h) {
  if (!IsLive(h)) return 0;
  h->size = h->position;
  h->sizeChanged = 1;
  int ok = cache ? FlushHandle(h, false) : (h->writeError ? 0 : 1);
  if (!CutAtLength(h, true)) ok = 0;
  assert(CacheCheckInvariants());
  return ok;
}

int CacheFlush(CachedFile* h) {
  if (!IsLive(h)) return 0;
  int ok = cache ? FlushHandle(h, false) : (h->writeError ? 0 : 1);
  if (!MakePendingCut(h)) ok = 0;
  assert(CacheCheckInvariants());
  return ok;
}

int CacheRemove(const char* path) {
  return path ? FileDelete(path) : 0;
}

void CacheRelease() {
  if (!cache) return;
  // Pages of handles still open would be lost silently; put them on disk first.
  for (PageSlot* s = cache->head; s && s->owner; s = s->next)
    if (s->dirty && !WriteBack(s)) s->owner->writeError = 1;
  delete[] cache->memory;
  delete cache;
  cache = nullptr;
}

int CacheCheckInvariants() {
  // A cut is put off only on a file of known length, and only to a shorter one.
  for (const CachedFile* h : OpenHandles())
    if (h->staleEnd && (!h->created || h->hostLength == CACHE_POS_UNKNOWN || h->hostLength >= h->staleEnd)) return 0;
  if (!cache) return 1;
  int seen = 0;
  bool freeMet = false;
  const PageSlot* prev = nullptr;
  for (const PageSlot* s = cache->head; s; prev = s, s = s->next) {
    if (++seen > CACHE_SLOT_COUNT) return 0;  // a cycle
    if (s->prev != prev) return 0;
    if (s < cache->slots || s >= cache->slots + CACHE_SLOT_COUNT) return 0;
    if (s->valid > CACHE_PAGE_SIZE || s->offset % CACHE_PAGE_SIZE != 0) return 0;
    if (!s->owner) {
      freeMet = true;
      if (s->dirty) return 0;  // cannot be free and dirty
      continue;
    }
    if (freeMet) return 0;  // a used slot behind a free one would never be found
    if (!IsLive(s->owner)) return 0;
    if (s->dirty && s->valid != CACHE_PAGE_SIZE) return 0;
    for (const PageSlot* t = s->next; t && t->owner; t = t->next)
      if (t->owner == s->owner && t->offset == s->offset) return 0;  // one page cached twice
  }
  return seen == CACHE_SLOT_COUNT && prev == cache->tail ? 1 : 0;
}

int CachePagesOwnedBy(const CachedFile* h) {
  if (!cache || !IsLive(h)) return 0;
  int n = 0;
  for (const PageSlot* s = cache->head; s && s->owner; s = s->next)
    if (s->owner == h) ++n;
  return n;
}
