// Tests of the file functions on disk files: closed mode, reads, seeks, attributes, injected host
// faults, moves, full paths, free space, the NT test and the stack check.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/file_access.h"
#include "scratch_drive.h"

namespace {

using FileAccess = ScratchDrive;

FileHandle* OpenRead(const char* path) {
  return FileCreate(path, ACCESS_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
}
FileHandle* OpenReadWrite(const char* path, uint32_t disposition) {
  return FileCreate(path, ACCESS_READ | ACCESS_WRITE, SHARE_READ_WRITE, nullptr, disposition, 0, nullptr);
}
std::string ReadAll(FileHandle* h, uint32_t length) {
  std::string out(length, '\0');
  uint32_t count = 0;
  if (!FileRead(h, &out[0], length, &count, nullptr)) return "<failed>";
  out.resize(count);
  return out;
}

TEST_F(FileAccess, ManyOpenFilesInClosedModeReadAtTheirOwnPositions) {
  const int kFiles = 24;
  int before = OpenHandleCount();
  std::vector<FileHandle*> handles;
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f" + std::to_string(i) + ".dat", content;
    for (int k = 0; k < 64; ++k) content += static_cast<char>('A' + (i + k) % 26);
    WriteHostFile(name, content);
    handles.push_back(OpenRead(("C:\\F" + std::to_string(i) + ".DAT").c_str()));
    ASSERT_NE(handles.back(), INVALID_FILE_HANDLE) << name;
  }
  int closedMode = 0;
  for (FileHandle* h : handles) closedMode += h->path != nullptr ? 1 : 0;
  EXPECT_GT(closedMode, 0);  // descriptors above 18 really were closed
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      std::string expected;
      for (int k = round * 8; k < round * 8 + 8; ++k) expected += static_cast<char>('A' + (i + k) % 26);
      EXPECT_EQ(ReadAll(handles[i], 8), expected) << "file " << i << " round " << round;
    }
  }
  for (FileHandle* h : handles) {
    EXPECT_EQ(FileSize(h, nullptr), 64u);
    EXPECT_EQ(FileSeek(h, 10, nullptr, SEEK_FROM_BEGIN), 10u);
    EXPECT_EQ(ReadAll(h, 1).size(), 1u);
  }
  // Writes and seeks in closed mode work like on any handle.
  FileHandle* last = handles.back();
  ASSERT_NE(last->path, nullptr);
  FileClose(last);
  last = OpenReadWrite("C:\\F23.DAT", OPEN_EXISTING_FILE);
  ASSERT_NE(last, INVALID_FILE_HANDLE);
  ASSERT_NE(last->path, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(FileSeek(last, 62, nullptr, SEEK_FROM_BEGIN), 62u);
  EXPECT_EQ(FileWrite(last, "xyz", 3, &count, nullptr), 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(FileSeek(last, 70, nullptr, SEEK_FROM_BEGIN), 70u);  // grows the file in closed mode too
  EXPECT_EQ(FileSize(last, nullptr), 70u);
  EXPECT_EQ(FileSeek(last, 66, nullptr, SEEK_FROM_BEGIN), 66u);
  EXPECT_EQ(FileSetEnd(last), 1);
  handles.back() = last;
  for (FileHandle* h : handles) EXPECT_EQ(FileClose(h), 1);
  EXPECT_EQ(ReadHostFile("f23.dat").substr(60), ReadHostFile("f23.dat").substr(60, 2) + "xyz0");
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST_F(FileAccess, ReadingPastTheEndGivesFewerBytesAndSuccess) {
  WriteHostFile("data.bin", std::string(100, 'd'));
  FileHandle* h = OpenRead("C:\\DATA.BIN");
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  std::vector<char> buffer(200);
  uint32_t count = 99;
  EXPECT_EQ(FileRead(h, buffer.data(), 200, &count, nullptr), 1);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(FileRead(h, buffer.data(), 200, &count, nullptr), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FileRead(h, buffer.data(), 0, &count, nullptr), 1);
  EXPECT_EQ(FileClose(h), 1);
}

TEST_F(FileAccess, SeekingPastTheEndFillsWithZeroCharacters) {
  struct { uint32_t method; int32_t distance; uint32_t position; uint32_t size; } cases[] = {
      {SEEK_FROM_BEGIN, 300, 300, 300}, {SEEK_FROM_BEGIN, 40, 40, 100}, {SEEK_FROM_CURRENT, 150, 150, 150},
      {SEEK_FROM_END, 0, 100, 100},     {SEEK_FROM_END, -30, 70, 100},  {SEEK_FROM_END, 70000, 70100, 70100},
  };
  for (const auto& c : cases) {
    WriteHostFile("s.bin", std::string(100, 'A'));
    FileHandle* h = OpenReadWrite("C:\\S.BIN", OPEN_EXISTING_FILE);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    EXPECT_EQ(FileSeek(h, c.distance, nullptr, c.method), c.position) << c.method << " " << c.distance;
    EXPECT_EQ(FileSize(h, nullptr), c.size) << c.method << " " << c.distance;
    FileClose(h);
    std::string content = ReadHostFile("s.bin");
    EXPECT_EQ(content, std::string(100, 'A') + std::string(c.size - 100, '0')) << c.method << " " << c.distance;
  }
  WriteHostFile("s.bin", std::string(100, 'A'));
  FileHandle* h = OpenReadWrite("C:\\S.BIN", OPEN_EXISTING_FILE);
  EXPECT_EQ(FileSeek(h, -1, nullptr, SEEK_FROM_BEGIN), FILE_SEEK_FAILED);
  EXPECT_EQ(FileSeek(h, 0, nullptr, 7), FILE_SEEK_FAILED);
  EXPECT_EQ(FileSeek(h, 50, nullptr, SEEK_FROM_BEGIN), 50u);
  EXPECT_EQ(FileSetEnd(h), 1);
  EXPECT_EQ(FileSize(h, nullptr), 50u);
  FileClose(h);
}

TEST_F(FileAccess, DispositionsCreateOpenAndTruncateAsAsked) {
  struct { bool exists; uint32_t disposition; bool opens; uint32_t sizeAfter; } cases[] = {
      {true, CREATE_NEW_FILE, false, 5},      {false, CREATE_NEW_FILE, true, 0},
      {true, CREATE_ALWAYS_FILE, true, 0},    {false, CREATE_ALWAYS_FILE, true, 0},
      {true, OPEN_EXISTING_FILE, true, 5},    {false, OPEN_EXISTING_FILE, false, 0},
      {true, OPEN_ALWAYS_FILE, true, 5},      {false, OPEN_ALWAYS_FILE, true, 0},
      {true, TRUNCATE_EXISTING_FILE, true, 0}, {false, TRUNCATE_EXISTING_FILE, false, 0},
  };
  for (const auto& c : cases) {
    ::remove(Host("New.Txt").c_str());
    if (c.exists) WriteHostFile("New.Txt", "12345");
    FileHandle* h = OpenReadWrite("C:\\New.Txt", c.disposition);
    EXPECT_EQ(h != INVALID_FILE_HANDLE, c.opens) << c.exists << " " << c.disposition;
    if (h != INVALID_FILE_HANDLE) FileClose(h);
    if (c.exists || c.opens) EXPECT_EQ(ReadHostFile("New.Txt").size(), c.sizeAfter) << c.disposition;
    else EXPECT_FALSE(HostExists("New.Txt"));
  }
  MakeHostFolder("folder");
  EXPECT_EQ(OpenRead("C:\\FOLDER"), INVALID_FILE_HANDLE);  // DOS opens no folders
  EXPECT_EQ(messages(), "");  // plain refusals are silent
}

TEST_F(FileAccess, AttributesMapToTheOwnerWriteBit) {
  EXPECT_EQ(FileGetAttributes("C:\\MISSING.TXT"), 0u);
  EXPECT_EQ(FileSetAttributes("C:\\MISSING.TXT", 0), 0);
  WriteHostFile("plain.txt", "p");
  WriteHostFile(".dot", "p");
  MakeHostFolder("dir");
  EXPECT_EQ(FileGetAttributes("C:\\PLAIN.TXT"), ATTR_ARCHIVE);
  EXPECT_EQ(FileGetAttributes("C:\\.DOT"), ATTR_ARCHIVE | ATTR_HIDDEN);
  EXPECT_EQ(FileGetAttributes("C:\\DIR"), ATTR_DIRECTORY);

  ASSERT_EQ(FileSetAttributes("C:\\PLAIN.TXT", ATTR_READONLY), 1);
  EXPECT_EQ(FileGetAttributes("C:\\PLAIN.TXT"), ATTR_ARCHIVE | ATTR_READONLY);
  struct stat st {};
  ASSERT_EQ(stat(Host("plain.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // A read-only file refuses writing and deleting, whoever the host user is.
  EXPECT_EQ(OpenReadWrite("C:\\PLAIN.TXT", OPEN_EXISTING_FILE), INVALID_FILE_HANDLE);
  EXPECT_EQ(OpenReadWrite("C:\\PLAIN.TXT", CREATE_ALWAYS_FILE), INVALID_FILE_HANDLE);
  EXPECT_EQ(ReadHostFile("plain.txt"), "p");
  EXPECT_EQ(FileDelete("C:\\PLAIN.TXT"), 0);
  ASSERT_EQ(FileSetAttributes("C:\\PLAIN.TXT", 0), 1);
  EXPECT_EQ(FileGetAttributes("C:\\PLAIN.TXT"), ATTR_ARCHIVE);

  // While a memory file is registered the disk is not asked.
  ASSERT_NE(AddMemoryFile("C:\\MEM.TMP"), nullptr);
  EXPECT_EQ(FileGetAttributes("C:\\PLAIN.TXT"), 0u);
  EXPECT_EQ(FileSetAttributes("C:\\PLAIN.TXT", ATTR_READONLY), 0);
  ClearMemoryFiles();
  EXPECT_EQ(FileGetAttributes("C:\\PLAIN.TXT"), ATTR_ARCHIVE);
  EXPECT_EQ(FileDelete("C:\\PLAIN.TXT"), 1);
  EXPECT_FALSE(HostExists("plain.txt"));
  EXPECT_EQ(FileDelete("C:\\PLAIN.TXT"), 0);
}

int gWriteCalls = 0;
ssize_t ThirdWriteFails(int fd, const void* buffer, size_t length) {
  if (++gWriteCalls == 3) {
    errno = EIO;
    return -1;
  }
  return HostCallDefaults().write(fd, buffer, length);
}
ssize_t DiskFullAfterTenBytes(int fd, const void* buffer, size_t length) {
  return HostCallDefaults().write(fd, buffer, length < 10 ? length : 10);
}
using WriteFn = ssize_t (*)(int, const void*, size_t);

TEST_F(FileAccess, InjectedWriteFaultsAreReportedAsFailure) {
  FileHandle* h = OpenReadWrite("C:\\OUT.BIN", CREATE_ALWAYS_FILE);
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  std::vector<char> data(3 * FILE_CHUNK_SIZE + 100, 'w');
  uint32_t count = 0;
  {
    gWriteCalls = 0;
    ScopedHostCall<WriteFn> fault(&HostCalls::write, ThirdWriteFails);
    EXPECT_EQ(FileWrite(h, data.data(), static_cast<uint32_t>(data.size()), &count, nullptr), 0);
    EXPECT_EQ(count, 0u);  // a failed host call sets the count to 0
  }
  EXPECT_EQ(FileSize(h, nullptr), 2 * FILE_CHUNK_SIZE);  // two whole chunks reached the disk
  {
    ScopedHostCall<WriteFn> full(&HostCalls::write, DiskFullAfterTenBytes);
    EXPECT_EQ(FileWrite(h, data.data(), 100, &count, nullptr), 0);
    EXPECT_EQ(count, 10u);
    uint32_t size = FileSize(h, nullptr);
    EXPECT_EQ(FileSeek(h, 200000, nullptr, SEEK_FROM_BEGIN), FILE_SEEK_FAILED);
    EXPECT_EQ(FileSize(h, nullptr), size);  // a failed extension leaves the file as it was
  }
  EXPECT_EQ(FileWrite(h, data.data(), 100, &count, nullptr), 1);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(FileClose(h), 1);
}

ssize_t EveryWriteFails(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

using WritevFn = ssize_t (*)(int, const struct iovec*, int);
int gWritevCalls = 0;
// At most 4 bytes of the first piece per call: the host may take less than it was given.
ssize_t FourBytesAtMost(int fd, const struct iovec* v, int) {
  ++gWritevCalls;
  return HostCallDefaults().write(fd, v[0].iov_base, v[0].iov_len < 4 ? v[0].iov_len : 4);
}
// The first call writes 9 bytes, the second fails as on a full disk.
ssize_t FullAfterNineBytes(int fd, const struct iovec* v, int n) {
  if (++gWritevCalls > 1) {
    errno = ENOSPC;
    return -1;
  }
  struct iovec part[2] = {v[0], v[1]};
  part[1].iov_len = 9 - part[0].iov_len;
  return HostCallDefaults().writev(fd, part, n < 2 ? n : 2);
}

// Pieces reach the file in order from its position, in one host call, on an open handle and in closed
// mode; a host that takes less is asked again from where it stopped; a failure tells how much got there.
TEST_F(FileAccess, WritePiecesGathersBuffersIntoOneHostWrite) {
  const uint8_t a[] = "AAAAA", b[] = "BBBBB", c[] = "CCCCC";
  const uint8_t* pieces[] = {a, b, c};
  struct Case {
    const char* what;
    WritevFn writev;
    int result;
    uint32_t count;
    int calls;
    const char* file;
  } cases[] = {
      {"one call", nullptr, 1, 13, 1, "xxAAAAABBBBBCCC"},
      {"short writes go on", FourBytesAtMost, 1, 13, 5, "xxAAAAABBBBBCCC"},
      {"full disk", FullAfterNineBytes, 0, 9, 2, "xxAAAAABBBB"},
  };
  for (bool closedMode : {false, true}) {
    for (const Case& t : cases) {
      WriteHostFile("pieces.bin", "xx");
      std::vector<FileHandle*> fillers;
      for (int i = 0; closedMode && i < 20; ++i) {
        WriteHostFile("fill" + std::to_string(i), "f");
        fillers.push_back(OpenRead(("C:\\FILL" + std::to_string(i)).c_str()));
      }
      FileHandle* h = OpenReadWrite("C:\\PIECES.BIN", OPEN_EXISTING_FILE);
      ASSERT_NE(h, INVALID_FILE_HANDLE);
      ASSERT_EQ(h->path != nullptr, closedMode);
      ASSERT_EQ(FileSeek(h, 2, nullptr, SEEK_FROM_BEGIN), 2u);
      gWritevCalls = 0;
      uint32_t count = 99;
      {
        WritevFn counted = [](int fd, const struct iovec* v, int n) {
          ++gWritevCalls;
          return HostCallDefaults().writev(fd, v, n);
        };
        ScopedHostCall<WritevFn> host(&HostCalls::writev, t.writev ? t.writev : counted);
        EXPECT_EQ(FileWritePieces(h, pieces, 3, 5, 13, &count), t.result) << t.what << closedMode;
      }
      EXPECT_EQ(count, t.count) << t.what << closedMode;
      EXPECT_EQ(gWritevCalls, t.calls) << t.what << closedMode;
      if (t.result == 1) {
        EXPECT_EQ(FileWrite(h, "!", 1, &count, nullptr), 1);  // the position follows the pieces
      }
      EXPECT_EQ(FileClose(h), 1);
      for (FileHandle* f : fillers) FileClose(f);
      EXPECT_EQ(ReadHostFile("pieces.bin"), std::string(t.file) + (t.result == 1 ? "!" : "")) << t.what << closedMode;
    }
  }
  uint32_t count = 5;
  EXPECT_EQ(FileWritePieces(INVALID_FILE_HANDLE, pieces, 3, 5, 13, &count), 0);
  EXPECT_EQ(count, 0u);
  FileHandle* h = OpenReadWrite("C:\\PIECES.BIN", OPEN_EXISTING_FILE);
  EXPECT_EQ(FileWritePieces(h, pieces, 3, 5, 16, &count), 0);  // more than the pieces hold
  EXPECT_EQ(FileClose(h), 1);
}

// A seek that cannot grow the file (disk full) fails and leaves both the size and the position as they
// were, on an open handle and on one in closed mode: the next read continues where the last one ended.
TEST_F(FileAccess, FailedExtendingSeekKeepsThePosition) {
  std::string content;
  for (int k = 0; k < 100; ++k) content += static_cast<char>('a' + k % 26);
  for (bool closedMode : {false, true}) {
    WriteHostFile("grow.bin", content);
    std::vector<FileHandle*> fillers;
    if (closedMode) {
      for (int i = 0; i < 20; ++i) {
        WriteHostFile("fill" + std::to_string(i), "f");
        fillers.push_back(OpenRead(("C:\\FILL" + std::to_string(i)).c_str()));
      }
    }
    FileHandle* h = OpenReadWrite("C:\\GROW.BIN", OPEN_EXISTING_FILE);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    ASSERT_EQ(h->path != nullptr, closedMode);
    EXPECT_EQ(ReadAll(h, 10), content.substr(0, 10)) << closedMode;
    {
      ScopedHostCall<WriteFn> full(&HostCalls::write, EveryWriteFails);
      EXPECT_EQ(FileSeek(h, 300, nullptr, SEEK_FROM_BEGIN), FILE_SEEK_FAILED) << closedMode;
      EXPECT_EQ(FileSeek(h, 20, nullptr, SEEK_FROM_END), FILE_SEEK_FAILED) << closedMode;
    }
    EXPECT_EQ(FileSize(h, nullptr), 100u) << closedMode;
    EXPECT_EQ(ReadAll(h, 5), content.substr(10, 5)) << closedMode;
    EXPECT_EQ(FileClose(h), 1);
    for (FileHandle* f : fillers) FileClose(f);
    EXPECT_EQ(ReadHostFile("grow.bin"), content);
  }
}

// Opening a read-only file never empties it, whatever access is asked for: DOS refuses to create over
// or truncate a read-only file, and the host's root user must not get round that.
TEST_F(FileAccess, ReadOnlyFilesAreNeverTruncatedByAnOpen) {
  struct { uint32_t access; uint32_t disposition; bool opens; } cases[] = {
      {ACCESS_READ, CREATE_ALWAYS_FILE, false},          {ACCESS_READ, TRUNCATE_EXISTING_FILE, false},
      {ACCESS_WRITE, CREATE_ALWAYS_FILE, false},         {ACCESS_WRITE, TRUNCATE_EXISTING_FILE, false},
      {ACCESS_READ | ACCESS_WRITE, TRUNCATE_EXISTING_FILE, false},
      {ACCESS_READ, OPEN_EXISTING_FILE, true},           {ACCESS_READ, OPEN_ALWAYS_FILE, true},
  };
  WriteHostFile("keep.txt", "precious");
  ASSERT_EQ(FileSetAttributes("C:\\KEEP.TXT", ATTR_READONLY), 1);
  for (const auto& c : cases) {
    FileHandle* h = FileCreate("C:\\KEEP.TXT", c.access, SHARE_READ_WRITE, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h != INVALID_FILE_HANDLE, c.opens) << std::hex << c.access << " " << c.disposition;
    if (h != INVALID_FILE_HANDLE) FileClose(h);
    EXPECT_EQ(ReadHostFile("keep.txt"), "precious") << std::hex << c.access << " " << c.disposition;
  }
  ASSERT_EQ(FileSetAttributes("C:\\KEEP.TXT", 0), 1);
}

// Only regular files open: a pipe would wait for a writer for ever, a device is no DOS file. The host
// open is never even tried for them (the stand-in counts the calls instead of blocking).
int gOpenCalls = 0;
TEST_F(FileAccess, PipesAndDevicesAreRefusedWithoutOpeningThem) {
  ASSERT_EQ(::mkfifo(Host("pipe").c_str(), 0666), 0);
  DrivesMap('D', "/dev", nullptr);
  using OpenFn = int (*)(const char*, int, mode_t);
  ScopedHostCall<OpenFn> count(&HostCalls::open, [](const char*, int, mode_t) {
    ++gOpenCalls;
    errno = EINTR;
    return -1;
  });
  for (const char* path : {"C:\\PIPE", "D:\\null", "D:\\zero"}) {
    gOpenCalls = 0;
    EXPECT_EQ(OpenRead(path), INVALID_FILE_HANDLE) << path;
    EXPECT_EQ(OpenReadWrite(path, OPEN_ALWAYS_FILE), INVALID_FILE_HANDLE) << path;
    EXPECT_EQ(gOpenCalls, 0) << path;
  }
}

// A read that waits inside the kernel whatever the open asked for (as a sysfs file whose handler waits
// for an event; here a pipe with its writer open and no data) ends at its deadline as a read that would
// block; data that is there is still read at once under the same deadline.
TEST_F(FileAccess, AReadOfAPseudoFileThatWaitsEndsAtItsDeadline) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FileHandle h{ends[0], nullptr, 0, nullptr, nullptr, 0, 0, 200};
  char buffer[16];
  uint32_t count = 7;
  TakeReadWouldBlock();
  alarm(30);  // without its deadline the read would wait for ever: the test ends rather than hangs
  EXPECT_EQ(FileRead(&h, buffer, sizeof buffer, &count, nullptr), 0);
  alarm(0);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(TakeReadWouldBlock());
  ASSERT_EQ(write(ends[1], "ready", 5), 5);
  EXPECT_EQ(FileRead(&h, buffer, 5, &count, nullptr), 1);
  EXPECT_EQ(std::string(buffer, count), "ready");
  EXPECT_FALSE(TakeReadWouldBlock());
  close(ends[0]);
  close(ends[1]);
}

TEST_F(FileAccess, TooManyOpenFilesIsTheOnlyOpenErrorShown) {
  WriteHostFile("x.txt", "x");
  using OpenFn = int (*)(const char*, int, mode_t);
  {
    ScopedHostCall<OpenFn> refuse(&HostCalls::open, [](const char*, int, mode_t) { errno = EACCES; return -1; });
    EXPECT_EQ(OpenRead("C:\\X.TXT"), INVALID_FILE_HANDLE);
  }
  EXPECT_EQ(messages(), "");
  {
    ScopedHostCall<OpenFn> full(&HostCalls::open, [](const char*, int, mode_t) { errno = EMFILE; return -1; });
    EXPECT_EQ(OpenRead("C:\\X.TXT"), INVALID_FILE_HANDLE);
  }
  EXPECT_EQ(messages(), "Error file open (too many open files)\r\n");
}

TEST_F(FileAccess, InvalidHandleFailsEveryOperation) {
  FileHandle* bad = INVALID_FILE_HANDLE;
  char buffer[4];
  uint32_t count = 7, high = 7;
  EXPECT_EQ(FileRead(bad, buffer, 4, &count, nullptr), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FileWrite(bad, buffer, 4, &count, nullptr), 0);
  EXPECT_EQ(FileSeek(bad, 1, nullptr, SEEK_FROM_BEGIN), 0u);
  EXPECT_EQ(FileSetEnd(bad), 0);
  EXPECT_EQ(FileSize(bad, &high), 0u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(FileClose(bad), 0);
}

TEST_F(FileAccess, MoveRenamesOrCopiesButNeverReplaces) {
  WriteHostFile("a.txt", "alpha");
  WriteHostFile("b.txt", "beta");
  EXPECT_EQ(FileMove("C:\\A.TXT", "C:\\B.TXT"), 0);  // the target exists: both stay
  EXPECT_EQ(ReadHostFile("a.txt"), "alpha");
  EXPECT_EQ(ReadHostFile("b.txt"), "beta");
  EXPECT_NE(FileMove("C:\\A.TXT", "C:\\C.TXT"), 0);
  EXPECT_FALSE(HostExists("a.txt"));
  EXPECT_EQ(ReadHostFile("C.TXT"), "alpha");

  using RenameFn = int (*)(const char*, const char*);
  ScopedHostCall<RenameFn> crossDevice(&HostCalls::rename, [](const char*, const char*) { errno = EXDEV; return -1; });
  EXPECT_NE(FileMove("C:\\C.TXT", "C:\\D.TXT"), 0);  // copied, then the old one deleted
  EXPECT_FALSE(HostExists("C.TXT"));
  EXPECT_EQ(ReadHostFile("D.TXT"), "alpha");
  {
    ScopedHostCall<WriteFn> fault(&HostCalls::write, [](int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; });
    EXPECT_EQ(FileMove("C:\\D.TXT", "C:\\E.TXT"), 0);  // the copy failed: nothing moved, nothing left over
  }
  EXPECT_EQ(ReadHostFile("D.TXT"), "alpha");
  EXPECT_FALSE(HostExists("E.TXT"));
  EXPECT_EQ(FileMove("C:\\NONE.TXT", "C:\\F.TXT"), 0);
}

TEST_F(FileAccess, FullPathNameGivesTheDosPathAndItsNamePart) {
  MakeHostFolder("work");
  ASSERT_TRUE(ChangeFolder("C:\\WORK"));
  struct { const char* in; const char* out; const char* namePart; } cases[] = {
      {"a.com", "C:\\work\\a.com", "a.com"}, {"..\\X\\Y.EXE", "C:\\X\\Y.EXE", "Y.EXE"},
      {"C:\\", "C:\\", ""}, {"d:/p/q.r", "D:\\p\\q.r", "q.r"}};
  for (const auto& c : cases) {
    char buffer[260];
    char* part = nullptr;
    uint32_t n = FullPathName(c.in, sizeof buffer, buffer, &part);
    EXPECT_EQ(n, std::strlen(c.out)) << c.in;
    EXPECT_STREQ(buffer, c.out) << c.in;
    ASSERT_NE(part, nullptr);
    EXPECT_STREQ(part, c.namePart) << c.in;
  }
  char small[4] = "old";
  EXPECT_EQ(FullPathName("a.com", sizeof small, small, nullptr), std::strlen("C:\\work\\a.com") + 1);
  EXPECT_STREQ(small, "old");  // too small: the size it needs, the buffer untouched
}

TEST_F(FileAccess, FreeSpaceComesFromTheDrivesHostFolder) {
  uint32_t spc = 0, bps = 0, freeClusters = 0, total = 0;
  EXPECT_EQ(DiskFreeSpace(nullptr, &spc, &bps, &freeClusters, &total), 0);
  EXPECT_EQ(DiskFreeSpace("Q:\\", &spc, &bps, &freeClusters, &total), 0);
  ASSERT_EQ(DiskFreeSpace("c:\\", &spc, &bps, &freeClusters, &total), 1);
  EXPECT_EQ(bps, 512u);
  EXPECT_GE(spc, 1u);
  EXPECT_LE(freeClusters, total);
  EXPECT_LE(static_cast<uint64_t>(total) * spc * bps, 0x80000000ull);  // DOS reports at most 2 GB
  using StatvfsFn = int (*)(const char*, struct statvfs*);
  ScopedHostCall<StatvfsFn> nearlyFull(&HostCalls::statvfs, [](const char*, struct statvfs* st) {
    *st = {};
    st->f_frsize = st->f_bsize = 4096;
    st->f_blocks = 1000;
    st->f_bavail = st->f_bfree = 3;
    return 0;
  });
  ASSERT_EQ(DiskFreeSpace("C:\\", &spc, &bps, &freeClusters, &total), 1);
  EXPECT_EQ(static_cast<uint64_t>(freeClusters) * spc * bps, 3u * 4096u);
  EXPECT_EQ(static_cast<uint64_t>(total) * spc * bps, 1000u * 4096u);
}

TEST_F(FileAccess, NtSystemIsSeenOnlyWhenTheSamFileIsHeld) {
  const char* saved = GetEnvironment("SYSTEMROOT");
  std::string savedValue = saved != nullptr ? saved : "";
  SetEnvironment("SYSTEMROOT", nullptr);
  EXPECT_EQ(IsNtSystem(), 0);
  SetEnvironment("SYSTEMROOT", "C:\\WINDOWS");
  EXPECT_EQ(IsNtSystem(), 1);  // the file cannot be opened
  MakeHostFolder("windows");
  MakeHostFolder("windows/System32");
  MakeHostFolder("windows/System32/config");
  WriteHostFile("windows/System32/config/SAM", "");
  int before = OpenHandleCount();
  EXPECT_EQ(IsNtSystem(), 0);  // it opens: no NT system holds it
  EXPECT_EQ(OpenHandleCount(), before);
  SetEnvironment("SYSTEMROOT", saved != nullptr ? savedValue.c_str() : nullptr);
}

// Eats the thread's stack down to about `leave` bytes, then tries an open.
FileHandle* OpenWithLittleStack(uint32_t leave, const char* path) {
  volatile char pad[256];
  pad[0] = 1;
  FileHandle* h = StackBytesLeft() > leave + 512 ? OpenWithLittleStack(leave, path) : OpenRead(path);
  pad[1] = pad[0];
  return h;
}

struct StackProbe {
  uint32_t leave;
  std::string path;
  FileHandle* result;
};

TEST_F(FileAccess, OpenRefusesWhenTheStackIsNearlyExhausted) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "sanitizer frames and interceptors need more than the few KB this test leaves";
#endif
  WriteHostFile("s.txt", "s");
  StackProbe probes[] = {{2000, "C:\\S.TXT", nullptr}, {64 * 1024, "C:\\S.TXT", nullptr}};
  for (StackProbe& probe : probes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* arg) -> void* {
      auto* p = static_cast<StackProbe*>(arg);
      p->result = OpenWithLittleStack(p->leave, p->path.c_str());
      return nullptr;
    }, &probe), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  EXPECT_EQ(probes[0].result, INVALID_FILE_HANDLE);
  EXPECT_NE(probes[1].result, INVALID_FILE_HANDLE);
  FileClose(probes[1].result);
  EXPECT_EQ(messages(), "Stack overflow. Checking process will be interrupted.\n");
}

}  // namespace
