// The page-cached file layer: every file the engine touches is read and written through 128 shared 4 KB pages.
//
// Pages are kept on one list, most recently used first; used slots form the front, free slots the rest.
// Dirty pages reach the file when their slot is reused, when the handle is flushed, truncated or closed,
// and once right after the first write call on the handle. A cut that only shrinks a file the handle
// created is put off while the handle stays open (a temporary file emptied for every entry is written over in place); the
// bytes behind the length are never read, and the cut is made before anything else could see them. The
// cache is allocated by the first open and freed by CacheRelease (EngineRelease).
#pragma once
#include <cstdint>

struct FileHandle;

constexpr uint32_t CACHE_PAGE_SIZE = 4096;
constexpr int CACHE_SLOT_COUNT = 128;
constexpr uint32_t CACHE_FILE_TAG = 0x5A434846u;   // "FHCZ": marks a live cached-file handle
constexpr uint32_t CACHE_KIND_PLATFORM = 1;       // the only kind: a file of the platform layer
constexpr uint32_t CACHE_SEEK_ERROR = 0xFFFFFFFFu;  // CacheSeek/CacheSize failure (-1)

// An open cached file. Handles are heap blocks; the invalid handle is CACHE_INVALID. Every operation
// first looks the handle up among the open ones, so a stale or forged pointer fails as a bad handle.
struct CachedFile {
  uint32_t position;     // current byte position
  uint32_t size;         // logical length; grows when writing past it
  uint32_t sizeChanged;  // 1 when the length was changed by writing or truncating
  uint32_t written;      // 1 after the first write call
  uint32_t writeError;   // 1 when writing a page back failed (sticky: flush, truncate and close fail)
  FileHandle* file;      // the platform file
  uint32_t filePos;      // where the platform file is positioned, CACHE_POS_UNKNOWN when not known
  uint32_t created;      // 1 when the open created the file (a temporary file): its cuts may be put off
  uint32_t hostLength;   // the platform file's length as writes and cuts left it; CACHE_POS_UNKNOWN when
                         // not known or not followed (a file the open did not create)
  uint32_t staleEnd;     // 0, or where the platform file still ends after a cut was put off: its bytes
                         // from hostLength on are left from before and are never read
  uint32_t kind;         // CACHE_KIND_PLATFORM
  uint32_t tag;          // CACHE_FILE_TAG while the handle is open
};

constexpr uint32_t CACHE_POS_UNKNOWN = 0xFFFFFFFFu;

inline CachedFile* const CACHE_INVALID = reinterpret_cast<CachedFile*>(static_cast<intptr_t>(-1));

// Opens a file; read access is always added to access. Arguments as FileCreate takes them. Cuts that
// other handles put off are made first (the file may be one of theirs).
// Returns: the handle, or CACHE_INVALID when the file cannot be opened, memory is short or a put-off cut
// fails.
CachedFile* CacheOpen(const char* path, uint32_t access, uint32_t share, uint32_t creation);

// Writes back and frees the handle's pages, cuts the file at its length when it changed, closes it.
// Returns: 1 when every step succeeded (including earlier write-backs); 0 otherwise or for a bad handle.
int CacheClose(CachedFile* h);

// Reads up to count bytes at the position; fewer at the end of the file, none past it.
// Returns: 1 with *done = bytes read; 0 on a bad handle or a failed page read (*done = bytes before it).
int CacheRead(CachedFile* h, void* buffer, uint32_t count, uint32_t* done);

// Writes count bytes at the position; the length follows a position that passes it.
// Returns: 1 with *done = count; 0 with *done = 0 on a bad handle, or when the write-back that follows
// the first write call fails.
int CacheWrite(CachedFile* h, const void* buffer, uint32_t count, uint32_t* done);

// Moves the position; origin 0 start, 1 current, 2 end. The position may lie past the end.
// Returns: the new position; CACHE_SEEK_ERROR when it would be negative or overflow, or on a bad handle.
uint32_t CacheSeek(CachedFile* h, int32_t offset, uint32_t origin);

// Returns: the logical length; CACHE_SEEK_ERROR on a bad handle.
uint32_t CacheSize(CachedFile* h);

// Sets the length to the position, releasing every page from there on and cutting the file (on a file the
// handle created, a cut that only shrinks it is put off until a flush, a close, another open or a write or read beyond the length).
// Returns: 1 on success; 0 when a write-back or the cut failed, or on a bad handle.
int CacheTruncate(CachedFile* h);

// Writes back the handle's dirty pages (pages at or after the length are released unwritten) and makes
// a cut that was put off, so the file holds what the handle shows.
// Returns: 1 on success; 0 when a write-back or the cut failed now or earlier, or on a bad handle.
int CacheFlush(CachedFile* h);

// Deletes a file (memory files too).
// Returns: 1 on success, 0 on failure.
int CacheRemove(const char* path);

// Frees the cache and its pages. Handles still open lose their pages: close them first.
void CacheRelease();

// Checks the cache's invariants (list shape, used slots before free ones, owners are live handles, no page
// cached twice, dirty slots are used; a cut is put off only on a created file, to a shorter known length). Returns: 1 when they hold (also when there is no cache), else 0.
int CacheCheckInvariants();

// Number of slots the handle owns now (0 for a bad handle or without a cache); for tests and benchmarks.
int CachePagesOwnedBy(const CachedFile* h);
