// File access with the arguments and results of the Win32 file functions, implemented on the host.
// Every handle may refer to a disk file or to a memory file (platform/memory_files.h).
#pragma once
#include <cstdint>

struct MemoryFile;
struct FatFile;

// One open file. Heap block owned by the file layer; callers only pass the pointer around.
struct FileHandle {
  int32_t dosHandle;     // host descriptor (0 for a memory file, closed mode: none)
  char* path;            // owned; non-null only in closed mode
  uint32_t savedPos;     // closed mode: position to restore; memory file: current position
  MemoryFile* memFile;   // null for disk files
  FatFile* fatFile;      // a file on an image drive (platform/fat_volume.h); null otherwise
  uint64_t listedSize;   // the size the folder's listing saw, when sizeListed
  uint32_t sizeListed;   // 1 for a file opened for reading straight from its folder's listing
  uint32_t readDeadlineMs;  // a file of a pseudo file system: each host read may wait this long (0: no limit)
};

// The invalid handle: every operation given it fails at once.
inline FileHandle* const INVALID_FILE_HANDLE = reinterpret_cast<FileHandle*>(static_cast<intptr_t>(-1));

// Access, share and disposition values, as the Win32 functions take them.
constexpr uint32_t ACCESS_READ = 0x80000000u;
constexpr uint32_t ACCESS_WRITE = 0x40000000u;
constexpr uint32_t SHARE_READ = 1, SHARE_WRITE = 2, SHARE_READ_WRITE = 3;
constexpr uint32_t CREATE_NEW_FILE = 1, CREATE_ALWAYS_FILE = 2, OPEN_EXISTING_FILE = 3,
                   OPEN_ALWAYS_FILE = 4, TRUNCATE_EXISTING_FILE = 5;
constexpr uint32_t SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2;

// DOS attribute bits.
constexpr uint32_t ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04, ATTR_VOLUME = 0x08,
                   ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20;
// A directory search with these bits lists every entry but volume labels.
constexpr uint32_t ATTR_LIST_ALL = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE;

// Returns a handle, or INVALID_FILE_HANDLE (stack nearly exhausted, open refused).
FileHandle* FileCreate(const char* path, uint32_t access, uint32_t shareMode, void* security,
                       uint32_t disposition, uint32_t flags, void* templateFile);
// Returns the host descriptor or -1.
int DosOpen(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition);
// Closes a descriptor from DosOpen. Returns 1 or 0.
int DosClose(int handle);
// Return 1 or 0; *count receives the bytes moved.
int FileRead(FileHandle* h, void* buffer, uint32_t length, uint32_t* count, void* overlapped);
// Reads up to length bytes at offset (fewer at the end of the file) in one host call where the file
// allows: a host file is read without a seek and keeps its position; a memory or image file, or one in
// closed mode, is positioned and read, and its position afterwards is unspecified.
// Returns 1 or 0 as FileRead does; *count receives the bytes read.
int FileReadAt(FileHandle* h, uint32_t offset, void* buffer, uint32_t length, uint32_t* count);
// FileReadAt of length bytes spread over buffers of pieceSize bytes each, in order (length at most
// pieceCount * pieceSize): a host file reads them all in one host call.
int FileReadPiecesAt(FileHandle* h, uint32_t offset, uint8_t* const* pieces, uint32_t pieceCount, uint32_t pieceSize,
                     uint32_t length, uint32_t* count);
int FileWrite(FileHandle* h, const void* buffer, uint32_t length, uint32_t* count, void* overlapped);
// FileWrite of length bytes gathered from buffers of pieceSize bytes each, in order (length at most
// pieceCount * pieceSize), at the position: a host file (in closed mode too) takes up to 64 pieces in
// one host call; a memory or image file is written piece by piece.
// Returns 1 or 0 as FileWrite does; *count receives the bytes that reached the file, on failure too.
int FileWritePieces(FileHandle* h, const uint8_t* const* pieces, uint32_t pieceCount, uint32_t pieceSize,
                    uint32_t length, uint32_t* count);
// Returns the new position (extends a disk file with 0x30 bytes when seeking past its end); 0 for the
// invalid handle, FILE_SEEK_FAILED for a bad method, a negative target or a failed extension.
uint32_t FileSeek(FileHandle* h, int32_t distance, int32_t* high, uint32_t method);
int FileSetEnd(FileHandle* h);
// Returns the size, 0 on error. With high given, the low 32 bits are returned and *high holds the rest
// (as the Win32 call); without it a file of 4 GB and more answers 0xFFFFFFFF.
uint32_t FileSize(FileHandle* h, uint32_t* high);
int FileClose(FileHandle* h);
int FileDelete(const char* path);
int FileMove(const char* oldPath, const char* newPath);
// Returns the attribute bits, 0 on error (and while any memory file is registered).
uint32_t FileGetAttributes(const char* path);
int FileSetAttributes(const char* path, uint32_t attributes);
// Returns the length of the full DOS path; *filePart points at the name after the last "\".
uint32_t FullPathName(const char* name, uint32_t bufferLength, char* buffer, char** filePart);
// Free and total space of the drive named by the first letter of rootPath (statvfs of its host folder),
// 512-byte sectors; like the DOS call, space above 2 GB is reported as 2 GB. Returns 1, 0 on failure.
int DiskFreeSpace(const char* rootPath, uint32_t* sectorsPerCluster, uint32_t* bytesPerSector,
                  uint32_t* freeClusters, uint32_t* totalClusters);
int IsNtSystem();

// Takes the whole file for this process alone against other processes that ask the same (an advisory
// lock, released when the handle is closed), trying for up to waitMs milliseconds (0: once).
// Returns 1 when held, 0 when another process still holds it, -1 when this handle cannot be locked
// (a memory file, a handle kept closed between operations, a file system without locks).
int FileLockExclusive(FileHandle* h, uint32_t waitMs);

// Why a path could not be scanned, as the host tells it.
enum class PathProblem { None, NotFound, AccessDenied, TooLong, NotAFile, TooLarge, Other };
// The problem errno describes (None for 0).
PathProblem ProblemFromHostError(int error);
// Why the file or folder at a DOS path cannot be read: None when it can be (a file is opened for
// reading and closed again; a folder is opened as a folder).
PathProblem ReadProblem(const char* dosPath);
// Files are opened for reading non-blocking. True when a read since the last call failed because the
// file had no data ready (EAGAIN: a device-like file, as some of pseudo file systems, that would have
// waited for ever); the mark is cleared.
bool TakeReadWouldBlock();
// Number of host descriptors currently open through DosOpen (bookkeeping).
int OpenHandleCount();

// Handles whose DOS number is above this are kept closed between operations ("closed mode").
constexpr int32_t CLOSED_MODE_HANDLE_LIMIT = 18;
// FileCreate refuses to open when less stack than this is left.
constexpr uint32_t FILE_STACK_RESERVE = 4096;
// Largest piece moved by one host read or write.
constexpr uint32_t FILE_CHUNK_SIZE = 32768;
// Failure result of FileSeek.
constexpr uint32_t FILE_SEEK_FAILED = 0xFFFFFFFFu;
// Bytes of stack left below the caller, measured against the bounds of the calling thread's stack.
uint32_t StackBytesLeft();
