// The hand-over from a folder's listing to the calls that follow it: what those calls still ask the
// host, which file a name opens, and that nothing is answered from a listing that is out of date.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/dir_search.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"
#include "scratch_drive.h"

namespace {

int gStats = 0;          // stat, lstat, fstat and fstatat calls
int gOpensInFolder = 0;  // opens relative to a held folder handle

class ListedFolders : public ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    MakeHostFolder("d");
    WriteHostFile("d/a.com", "alpha");
    WriteHostFile("d/A.COM", "BRAVO!");
    WriteHostFile("d/b.txt", "b");
    WriteHostFile("d/c.txt", "c");
  }
  void CountHostCalls() {
    HostCallTable().stat = [](const char* p, struct stat* st) { return ++gStats, ::stat(p, st); };
    HostCallTable().lstat = [](const char* p, struct stat* st) { return ++gStats, ::lstat(p, st); };
    HostCallTable().fstat = [](int fd, struct stat* st) { return ++gStats, ::fstat(fd, st); };
    HostCallTable().fstatat = [](int dir, const char* p, struct stat* st, int flags) {
      return ++gStats, ::fstatat(dir, p, st, flags);
    };
    HostCallTable().openat = [](int dir, const char* p, int flags, mode_t mode) {
      if (dir != AT_FDCWD) ++gOpensInFolder;
      return ::openat(dir, p, flags, mode);
    };
    gStats = gOpensInFolder = 0;
  }
  static std::string ReadWhole(const char* dos) {
    FileHandle* h = FileCreate(dos, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
    if (h == INVALID_FILE_HANDLE) return "<cannot open>";
    std::string text(64, '\0');
    uint32_t got = 0;
    FileRead(h, text.data(), static_cast<uint32_t>(text.size()), &got, nullptr);
    FileClose(h);
    return text.substr(0, got);
  }
  FindData found_{};
};

TEST_F(ListedFolders, AListedFileIsOpenedInItsHeldFolderWithoutAStatUntilTheSearchEnds) {
  ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_));
  CountHostCalls();
  EXPECT_EQ(FileGetAttributes("C:\\d\\a.com"), ATTR_ARCHIVE);
  EXPECT_TRUE(FileExists("C:\\d\\a.com"));
  EXPECT_FALSE(FolderExists("C:\\d\\a.com"));
  FileHandle* h = FileCreate("C:\\d\\a.com", ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  EXPECT_EQ(FileSize(h, nullptr), 5u);
  char text[8];
  uint32_t got = 0;
  EXPECT_EQ(FileReadAt(h, 1, text, sizeof text, &got), 1);
  EXPECT_EQ(std::string(text, got), "lpha");
  EXPECT_EQ(FileClose(h), 1);
  EXPECT_EQ(gStats, 0);
  EXPECT_EQ(gOpensInFolder, 1);

  FindClose(found_);
  EXPECT_EQ(FileGetAttributes("C:\\d\\a.com"), ATTR_ARCHIVE);
  EXPECT_GT(gStats, 0) << "with the search closed the path is resolved again";
}

TEST_F(ListedFolders, NamesDifferingInCaseAloneEachOpenTheirOwnFile) {
  ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_));
  const struct {
    const char* dos;
    const char* content;
  } cases[] = {
      {"C:\\d\\a.com", "alpha"},
      {"C:\\d\\A.COM", "BRAVO!"},
      {"C:\\d\\A.cOm", "BRAVO!"},  // spelled as neither: the first match in sorted order
      {"C:\\D\\a.com", "alpha"},   // the folder spelled otherwise: resolved as always
      {"c:\\d\\A.COM", "BRAVO!"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadWhole(c.dos), c.content) << c.dos;
  FindClose(found_);
}

TEST_F(ListedFolders, ChangesMadeThroughTheFileCallsAreSeenAtOnce) {
  ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_));
  EXPECT_EQ(FileSetAttributes("C:\\d\\a.com", ATTR_READONLY), 1);
  EXPECT_EQ(FileGetAttributes("C:\\d\\a.com"), ATTR_ARCHIVE | ATTR_READONLY);
  EXPECT_EQ(FileDelete("C:\\d\\b.txt"), 1);
  EXPECT_FALSE(FileExists("C:\\d\\b.txt"));
  EXPECT_EQ(ReadWhole("C:\\d\\b.txt"), "<cannot open>");
  EXPECT_EQ(FileMove("C:\\d\\c.txt", "C:\\d\\e.txt"), 1);
  EXPECT_FALSE(FileExists("C:\\d\\c.txt"));
  EXPECT_EQ(ReadWhole("C:\\d\\e.txt"), "c");
  FindClose(found_);
  // A drive mapped anew: the same DOS name is a different host file.
  ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_));
  MakeHostFolder("other");
  MakeHostFolder("other/d");
  WriteHostFile("other/d/a.com", "other");
  ASSERT_TRUE(DrivesMap('C', Host("other").c_str(), nullptr));
  EXPECT_EQ(ReadWhole("C:\\d\\a.com"), "other");
  FindClose(found_);
}

TEST_F(ListedFolders, AFolderRenamedOrRemovedDuringItsSearchEndsNothingButItsOwnReads) {
  MakeHostFolder("r");
  WriteHostFile("r/one.txt", "1");
  WriteHostFile("r/two.txt", "2");
  ASSERT_TRUE(FindFirst("C:\\r\\*.*", ATTR_LIST_ALL, found_));
  ASSERT_EQ(std::rename(Host("r").c_str(), Host("moved").c_str()), 0);
  // The search holds the folder: the file it listed is the one read.
  EXPECT_EQ(ReadWhole("C:\\r\\one.txt"), "1");
  // A change by name goes to the name, which is gone.
  EXPECT_EQ(FileDelete("C:\\r\\two.txt"), 0);
  EXPECT_EQ(ReadHostFile("moved/two.txt"), "2");
  FindClose(found_);

  MakeHostFolder("gone");
  WriteHostFile("gone/x.txt", "x");
  ASSERT_TRUE(FindFirst("C:\\gone\\*.*", ATTR_LIST_ALL, found_));
  ASSERT_EQ(::unlink(Host("gone/x.txt").c_str()), 0);
  ASSERT_EQ(::rmdir(Host("gone").c_str()), 0);
  const int open = OpenHandleCount();
  EXPECT_EQ(ReadWhole("C:\\gone\\x.txt"), "<cannot open>");
  EXPECT_EQ(OpenHandleCount(), open);
  FindClose(found_);
  EXPECT_EQ(FileGetAttributes("C:\\gone\\x.txt"), 0u);
}

}  // namespace
