// Tests of memory files and temporary names: no disk traffic, page use, the size limit, name schemes,
// deletion rules and the choice of the temporary folder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file_access.h"
#include "platform/heap.h"
#include "platform/temp_files.h"
#include "scratch_drive.h"

namespace {

// Runs temporary files through the platform's file calls and checks when their data stays in
// memory and when it goes to disk. A test first sets the options, then asks for a name and opens
// it; the handle's memFile is null when the file is on disk. The order matters, because a name
// gets its memory file when it is handed out, while the options decide again at opening whether
// that memory file is used. Options, the registry of memory files and the environment are shared
// by the tests, so what one test leaves set can reach the next.
class MemoryFiles : public ScratchDrive {
 protected:
  // The limit is in KB and -1 means none. The options start from a fresh struct, so fields not set
  // here, such as tempPath, carry their defaults.
  void UseMemoryFiles(int32_t maxKb) {
    PlatformFileOptions options;
    options.useMemoryFiles = true;
    options.memFilesMaxSize = maxKb;
    SetPlatformFileOptions(options);
  }
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void; a failure is
  // recorded and the caller runs on.
  std::string NewTempName() {
    char path[TEMP_PATH_BUFFER_SIZE];
    EXPECT_EQ(TempFileName("C:\\", "QEB", 0, path), 1u);
    return path;
  }
  // The handle may stand for a memory file or a disk file, so callers test memFile before they
  // rely on either. The caller closes it.
  static FileHandle* Create(const std::string& path) {
    return FileCreate(path.c_str(), ACCESS_READ | ACCESS_WRITE, 0, nullptr, CREATE_ALWAYS_FILE, 0, nullptr);
  }
};

// Counts every host call that would change or open something on disk.
int gDiskCalls = 0;
using OpenFn = int (*)(const char*, int, mode_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using PathFn = int (*)(const char*);

TEST_F(MemoryFiles, TempFileWrittenReadAndDeletedNeverTouchesTheDisk) {
  UseMemoryFiles(-1);
  gDiskCalls = 0;
  std::vector<unsigned char> data(40 * 1024), back(40 * 1024);
  // The factor 7 is odd, so the bytes repeat only after 256 places, and data shifted by fewer
  // bytes than that would not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  {
    // The lambdas capture nothing, since only such lambdas convert to the plain function pointers
    // named above; that is why the counter is a global. They pass the call on through
    // HostCallDefaults, so the real work is still done if a call does come.
    ScopedHostCall<OpenFn> o(&HostCalls::open, [](const char* p, int f, mode_t m) {
      ++gDiskCalls;
      return HostCallDefaults().open(p, f, m);
    });
    ScopedHostCall<WriteFn> w(&HostCalls::write, [](int fd, const void* b, size_t n) {
      ++gDiskCalls;
      return HostCallDefaults().write(fd, b, n);
    });
    ScopedHostCall<PathFn> u(&HostCalls::unlink, [](const char* p) {
      ++gDiskCalls;
      return HostCallDefaults().unlink(p);
    });
    std::string path = NewTempName();
    FileHandle* h = Create(path);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    ASSERT_NE(h->memFile, nullptr);
    uint32_t count = 0;
    EXPECT_EQ(FileWrite(h, data.data(), static_cast<uint32_t>(data.size()), &count, nullptr), 1);
    EXPECT_EQ(count, data.size());
    // Two pages are too few for 40960 bytes and three are enough, so the pages are taken as needed
    // and the data crosses from one to the next twice.
    EXPECT_EQ(h->memFile->capacity, 3 * MEMORY_FILE_PAGE_SIZE);
    EXPECT_EQ(h->memFile->pages->size(), 3u);
    EXPECT_EQ(FileSize(h, nullptr), data.size());
    EXPECT_EQ(FileSeek(h, 0, nullptr, SEEK_FROM_BEGIN), 0u);
    // Asks for 40970 bytes where the file holds 40960. The read succeeds with the smaller count,
    // and back has no room for more, so the stop at the end of the file matters here.
    EXPECT_EQ(FileRead(h, back.data(), static_cast<uint32_t>(back.size()) + 10, &count, nullptr), 1);
    EXPECT_EQ(count, back.size());
    EXPECT_EQ(back, data);  // across both page ends
    EXPECT_EQ(FileClose(h), 1);
    EXPECT_NE(FindMemoryFile(path.c_str()), nullptr);  // closing keeps the data
    EXPECT_EQ(FileDelete(path.c_str()), 1);
    EXPECT_EQ(FindMemoryFile(path.c_str()), nullptr);
  }
  EXPECT_EQ(gDiskCalls, 0);
}

TEST_F(MemoryFiles, SizeLimitRefusesNewPagesAndStopsSeeks) {
  UseMemoryFiles(64);
  FileHandle* h = Create(NewTempName());
  ASSERT_NE(h->memFile, nullptr);
  std::vector<char> data(70 * 1024, 'm');
  // Starts at 5 so that the 0 expected below proves the refused write set the count itself.
  uint32_t count = 5;
  EXPECT_EQ(FileWrite(h, data.data(), static_cast<uint32_t>(data.size()), &count, nullptr), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FileSize(h, nullptr), 0u);
  // 64 KB is 65536 bytes, so a seek to 70000 returns the limit instead of the position asked for.
  // It changes nothing, and the next write therefore starts at 0 and ends exactly on the limit.
  EXPECT_EQ(FileSeek(h, 70000, nullptr, SEEK_FROM_BEGIN), 65536u);
  EXPECT_EQ(FileSeek(h, 0, nullptr, SEEK_FROM_CURRENT), 0u);  // the position did not move
  EXPECT_EQ(FileWrite(h, data.data(), 65536, &count, nullptr), 1);  // exactly the limit fits
  EXPECT_EQ(count, 65536u);
  FileClose(h);
}

// The size limit is tested whenever a write needs new pages, for every limit that is not -1: also for
// 0 KB, which leaves a file its first page and nothing more.
TEST_F(MemoryFiles, EveryLimitButMinusOneBoundsWritesThatNeedPages) {
  // The pairs sit on both sides of a limit: 65536 bytes fit in 64 KB and 65537 do not. With 1 KB
  // the limit is below one page, yet only the byte that needs a second page is refused.
  struct { int32_t maxKb; uint32_t length; int result; } cases[] = {
      {0, 100, 1},         {0, MEMORY_FILE_PAGE_SIZE, 1}, {0, MEMORY_FILE_PAGE_SIZE + 1, 0},
      {1, MEMORY_FILE_PAGE_SIZE + 1, 0}, {64, 65536, 1},  {64, 65537, 0},
      {-1, 200000, 1},
  };
  // As long as the longest case, since each write takes its bytes from the start of this buffer.
  std::vector<char> data(200000, 'q');
  for (const auto& c : cases) {
    UseMemoryFiles(c.maxKb);
    FileHandle* h = Create(NewTempName());
    ASSERT_NE(h->memFile, nullptr);
    uint32_t count = 7;
    // A write is all or nothing: when refused it reports 0 bytes and leaves the size at 0, with no
    // part of the data kept.
    EXPECT_EQ(FileWrite(h, data.data(), c.length, &count, nullptr), c.result) << c.maxKb << " " << c.length;
    EXPECT_EQ(count, c.result ? c.length : 0u) << c.maxKb << " " << c.length;
    EXPECT_EQ(FileSize(h, nullptr), c.result ? c.length : 0u) << c.maxKb << " " << c.length;
    FileClose(h);
  }
  // A write may fill the first page under a 0 KB limit, but a seek is held to the limit itself and
  // so cannot lengthen the file.
  UseMemoryFiles(0);
  FileHandle* h = Create(NewTempName());
  EXPECT_EQ(FileSeek(h, 10, nullptr, SEEK_FROM_BEGIN), 0u);  // beyond a 0 KB limit: the limit
  EXPECT_EQ(FileSize(h, nullptr), 0u);
  FileClose(h);
}

// A memory file deleted or cleared while a handle is still open on it leaves the registry at once,
// but the handle keeps working on its data until it is closed; nothing it does reaches other files.
TEST_F(MemoryFiles, HandlesOutliveTheDeletionOfTheirFile) {
  UseMemoryFiles(-1);
  std::vector<unsigned char> data(40 * 1024), back(40 * 1024);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 13 + 1);
  for (bool clear : {false, true}) {
    std::string path = NewTempName();
    FileHandle* h = Create(path);
    ASSERT_NE(h->memFile, nullptr);
    uint32_t count = 0;
    ASSERT_EQ(FileWrite(h, data.data(), static_cast<uint32_t>(data.size()), &count, nullptr), 1);
    if (clear) ClearMemoryFiles();
    else EXPECT_EQ(FileDelete(path.c_str()), 1);
    EXPECT_EQ(FindMemoryFile(path.c_str()), nullptr) << clear;
    // On the first pass only this test's file has been removed, so the check also needs a registry
    // that was empty when the test began.
    EXPECT_FALSE(AnyMemoryFiles()) << clear;

    // New files take the memory the deleted one would have given back.
    std::string other = NewTempName();
    FileHandle* o = Create(other);
    ASSERT_NE(o->memFile, nullptr);
    // As long as the first file and all one value, so pages wrongly shared between the two would
    // show up as 0xEE in what h reads back.
    std::vector<unsigned char> noise(40 * 1024, 0xEE);
    ASSERT_EQ(FileWrite(o, noise.data(), static_cast<uint32_t>(noise.size()), &count, nullptr), 1);

    EXPECT_EQ(FileSeek(h, 0, nullptr, SEEK_FROM_BEGIN), 0u);
    ASSERT_EQ(FileRead(h, back.data(), static_cast<uint32_t>(back.size()), &count, nullptr), 1);
    EXPECT_EQ(count, back.size());
    EXPECT_EQ(back, data) << clear;
    // The read left the position at 40960, so this lengthens the removed file to 40964 bytes; the
    // size of the other file must not follow.
    EXPECT_EQ(FileWrite(h, "tail", 4, &count, nullptr), 1);
    EXPECT_EQ(FileClose(h), 1);
    EXPECT_EQ(FileSize(o, nullptr), noise.size()) << clear;
    EXPECT_EQ(FileClose(o), 1);
    EXPECT_TRUE(HeapCheck()) << clear;
    EXPECT_EQ(FileDelete(other.c_str()), 1);
  }
}

TEST_F(MemoryFiles, SeeksFillGapsWithZeroCharactersAndReadsStopAtTheEnd) {
  UseMemoryFiles(-1);
  FileHandle* h = Create(NewTempName());
  uint32_t count = 0;
  ASSERT_EQ(FileWrite(h, "abc", 3, &count, nullptr), 1);
  // Each row starts from the position and size the row before it left. From 3 bytes, seeking to 10
  // makes the size 10, and 5 past the end makes it 15; going back never shrinks it. The unknown
  // method 9 counts from the end: it gives 15, where the current position would give 13.
  struct { uint32_t method; int32_t distance; uint32_t position; uint32_t size; } cases[] = {
      {SEEK_FROM_BEGIN, 10, 10, 10}, {SEEK_FROM_END, 5, 15, 15}, {SEEK_FROM_CURRENT, -15, 0, 15},
      {SEEK_FROM_END, -2, 13, 15},   {9, 0, 15, 15}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileSeek(h, c.distance, nullptr, c.method), c.position) << c.method << " " << c.distance;
    EXPECT_EQ(FileSize(h, nullptr), c.size);
  }
  FileSeek(h, 0, nullptr, SEEK_FROM_BEGIN);
  char buffer[32] = {};
  ASSERT_EQ(FileRead(h, buffer, sizeof buffer, &count, nullptr), 1);
  // The gap holds the character '0', not zero bytes: 3 letters and 12 fillers make the 15 bytes.
  EXPECT_EQ(std::string(buffer, count), "abc" + std::string(12, '0'));
  FileSeek(h, 4, nullptr, SEEK_FROM_BEGIN);
  EXPECT_EQ(FileSetEnd(h), 1);
  EXPECT_EQ(FileSize(h, nullptr), 4u);
  EXPECT_EQ(FileSeek(h, 0, nullptr, SEEK_FROM_CURRENT), 4u);
  h->savedPos = 9;  // beyond the end, as after the size shrank under a second handle
  // A read that starts beyond the end fails, unlike one that starts inside the file and merely
  // runs out of data.
  EXPECT_EQ(FileRead(h, buffer, 1, &count, nullptr), 0);
  EXPECT_EQ(FileWrite(h, buffer, 1, &count, nullptr), 0);
  FileClose(h);
}

TEST_F(MemoryFiles, DeleteRemovesTheMemoryFileAndSparesTheDiskFileOfThatName) {
  WriteHostFile("same.tmp", "disk");
  ASSERT_NE(AddMemoryFile("C:\\same.tmp"), nullptr);
  EXPECT_EQ(AddMemoryFile("C:\\same.tmp"), nullptr);  // registered already
  // With both files present, one call removes just the memory file; the disk file needs a second
  // call, and a third finds nothing.
  EXPECT_EQ(FileDelete("C:\\same.tmp"), 1);
  EXPECT_EQ(ReadHostFile("same.tmp"), "disk");
  EXPECT_EQ(FileDelete("C:\\same.tmp"), 1);  // now the disk file goes
  EXPECT_FALSE(HostExists("same.tmp"));
  EXPECT_EQ(FileDelete("C:\\same.tmp"), 0);
  ASSERT_NE(AddMemoryFile("C:\\only.tmp"), nullptr);
  EXPECT_EQ(FileDelete("C:\\ONLY.TMP"), 0);  // memory names are exact
  EXPECT_EQ(FileDelete("C:\\only.tmp"), 1);
}

TEST_F(MemoryFiles, OnlyCreatedMemoryFilesStandInForDiskFiles) {
  UseMemoryFiles(-1);
  ASSERT_NE(AddMemoryFile("C:\\plain.tmp"), nullptr);  // registered, but not by TempFileName
  FileHandle* h = Create("C:\\plain.tmp");
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  // Being registered is not enough: without the created mark that TempFileName sets, the name is
  // opened on disk.
  EXPECT_EQ(h->memFile, nullptr);
  FileClose(h);
  EXPECT_TRUE(HostExists("plain.tmp"));
  std::string path = NewTempName();
  SetPlatformFileOptions(PlatformFileOptions{});  // memory files off: the name goes to the disk
  h = Create(path);
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  EXPECT_EQ(h->memFile, nullptr);
  FileClose(h);
  // Both names are still registered here, because opening and closing their disk files left the
  // registry alone.
  ClearMemoryFiles();
  EXPECT_FALSE(AnyMemoryFiles());
}

// Skips the folder and the three-letter prefix, then reads five hex digits: C:\QEB0001f.tmp gives
// 31.
uint32_t HexPart(const std::string& path) {
  std::string name = path.substr(path.rfind('\\') + 1);
  return static_cast<uint32_t>(std::strtoul(name.substr(3, 5).c_str(), nullptr, 16));
}

TEST_F(MemoryFiles, TempNamesCountInHexAndTurnDecimalWhenTaken) {
  TempNamesReset();
  std::string first = NewTempName(), second = NewTempName();
  ASSERT_EQ(first.size(), std::string("C:\\QEB12345.tmp").size()) << first;
  EXPECT_EQ(first.substr(0, 6), "C:\\QEB");
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  // The mask keeps 20 bits, the five hex digits, so a step from fffff to 00000 also counts as 1.
  EXPECT_EQ((HexPart(second) - HexPart(first)) & 0xFFFFF, 1u) << first << " " << second;
  EXPECT_FALSE(HostExists(first.substr(3)));  // a name only: nothing made on disk

  char next[16];
  // Works out the name due next and puts a disk file there, which forces the following call to
  // choose another.
  std::snprintf(next, sizeof next, "QEB%05x.tmp", (HexPart(second) + 1) & 0xFFFFF);
  WriteHostFile(next, "");
  std::string third = NewTempName();
  EXPECT_NE(third, std::string("C:\\") + next);
  std::string digits = third.substr(6, 5);
  for (char c : digits) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << third;
  EXPECT_EQ(third.substr(third.size() - 4), ".tmp");

  UseMemoryFiles(-1);
  std::string memory = NewTempName();
  MemoryFile* file = FindMemoryFile(memory.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->created, 1u);
  EXPECT_NE(NewTempName(), memory);  // a registered name is taken too
}

TEST_F(MemoryFiles, TempFolderTakesOptionThenTempThenTmpThenFallbacks) {
  std::string savedTemp = GetEnvironment("TEMP") ? GetEnvironment("TEMP") : "";
  std::string savedTmp = GetEnvironment("TMP") ? GetEnvironment("TMP") : "";
  // Kept apart from the saved text, because an unset variable and an empty one both save as "".
  bool hadTemp = GetEnvironment("TEMP") != nullptr, hadTmp = GetEnvironment("TMP") != nullptr;
  MakeHostFolder("opt");
  MakeHostFolder("envtemp");
  const std::string unset = "<unset>";
  // The order of rows matters, since folders made for one row stay for the next: the row that
  // finds nothing must come before tmp and temp exist. In the last row both exist and tmp wins.
  // The first row shows the option beating both variables and losing its final backslash.
  struct { const char* option; std::string temp, tmp; bool makeTmp, makeTemp; std::string out; } cases[] = {
      {"C:\\OPT\\", "/x", "/y", false, false, "C:\\OPT"},
      {"C:\\MISSING", unset, unset, false, false, ""},
      {"C:\\MISSING", root_ + "/envtemp", "/y", false, false, "C:\\envtemp"},
      {"", unset, "D:\\TMPVAR", false, false, "D:\\TMPVAR"},
      {"C:\\MISSING", unset, unset, false, true, "C:\\temp"},
      {"", unset, unset, true, true, "C:\\tmp"},
  };
  // The checks from here on are EXPECTs, so a failed one still reaches the lines that restore the
  // environment.
  for (const auto& c : cases) {
    PlatformFileOptions options;
    options.tempPath = c.option;
    SetPlatformFileOptions(options);
    SetEnvironment("TEMP", c.temp == unset ? nullptr : c.temp.c_str());
    SetEnvironment("TMP", c.tmp == unset ? nullptr : c.tmp.c_str());
    if (c.makeTmp && !HostExists("tmp")) MakeHostFolder("tmp");
    if (c.makeTemp && !HostExists("temp")) MakeHostFolder("temp");
    // Filled beforehand so that the row expecting "" shows the buffer was really emptied.
    char buffer[260] = "junk";
    uint32_t n = TempFolder(sizeof buffer, buffer);
    EXPECT_EQ(std::string(buffer), c.out) << c.option;
    EXPECT_EQ(n, c.out.size()) << c.option;
  }
  // The last row left the option empty, so TEMP decides. Its value does not fit in 4 bytes, and
  // the result is 0 and an empty string, not a cut-off path.
  char tiny[4] = "abc";
  SetEnvironment("TEMP", "C:\\LONGER\\THAN\\FOUR");
  EXPECT_EQ(TempFolder(sizeof tiny, tiny), 0u);
  EXPECT_STREQ(tiny, "");
  SetEnvironment("TEMP", hadTemp ? savedTemp.c_str() : nullptr);
  SetEnvironment("TMP", hadTmp ? savedTmp.c_str() : nullptr);
}

}  // namespace
