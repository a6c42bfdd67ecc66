// The hand-over from a folder's listing to the calls that follow it: what those calls still ask the
// host, which file a name opens, and that nothing is answered from a listing that is out of date.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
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

// A search that leaves the details for later: taking a file up (its details, then the read that follows)
// looks its name up once, and the read-only bit, size and date its callers see are the host's.
TEST_F(ListedFolders, AFileListedWithoutDetailsIsLookedUpOnceWhenTakenUp) {
  ASSERT_EQ(chmod(Host("d/b.txt").c_str(), 0444), 0);
  const uint16_t date = (41 << 9) | (6 << 5) | 15, time = (10 << 11) | (20 << 5) | 15;
  ASSERT_TRUE(SetFileDateStamp("C:\\d\\b.txt", date, time));
  struct Case {
    const char* name;
    bool detailsFirst;  // FindDetails before the calls (as the walk does), or the calls alone
    uint32_t attributes;
    const char* content;
  } cases[] = {
      {"a.com", true, ATTR_ARCHIVE, "alpha"},
      {"a.com", false, ATTR_ARCHIVE, "alpha"},
      {"b.txt", true, ATTR_ARCHIVE | ATTR_READONLY, "b"},
      {"b.txt", false, ATTR_ARCHIVE | ATTR_READONLY, "b"},
  };
  for (const Case& c : cases) {
    const std::string dos = std::string("C:\\d\\") + c.name;
    ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_, FindDetail::Later));
    while (std::string(found_.name) != c.name) ASSERT_TRUE(FindNext(found_));
    EXPECT_FALSE(found_.detailed);
    CountHostCalls();
    if (c.detailsFirst) {
      ASSERT_TRUE(FindDetails(found_));
      EXPECT_EQ(found_.attributes, c.attributes) << c.name;
      EXPECT_EQ(found_.size, std::strlen(c.content)) << c.name;
    }
    EXPECT_EQ(ReadWhole(dos.c_str()), c.content) << c.name;
    EXPECT_EQ(FileGetAttributes(dos.c_str()), c.attributes) << c.name;
    uint16_t d = 0, t = 0;
    ASSERT_TRUE(GetFileDateStamp(dos.c_str(), d, t));
    if (std::string(c.name) == "b.txt") {
      EXPECT_EQ(d, date);
      EXPECT_EQ(t, time);
    }
    EXPECT_EQ(gStats, 1) << c.name << ": one stat, of the open file";
    EXPECT_EQ(gOpensInFolder, 1) << c.name;
    FindClose(found_);
    HostCallsRestore();
  }
}

// Between the listing and the moment a file is taken up the host may change it: what the callers see
// then is what the host has now, and no descriptor is left behind.
TEST_F(ListedFolders, FilesChangedAfterAListingWithoutDetailsAreSeenAsTheyAreNow) {
  auto descriptors = [] {
    int n = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (::readdir(fds) != nullptr) ++n;
      ::closedir(fds);
    }
    return n;
  };
  struct Case {
    const char* change;
    bool detailsFound;
    uint32_t attributes;  // FileGetAttributes afterwards (0: missing)
    const char* content;  // read afterwards
  } cases[] = {
      {"gone", false, 0, "<cannot open>"},
      {"grown", true, ATTR_ARCHIVE, "bigger now"},
      {"folder", false, ATTR_DIRECTORY, "<cannot open>"},
      {"link", true, ATTR_ARCHIVE, "c"},  // a link to a file counts as that file
      {"read-only", true, ATTR_ARCHIVE | ATTR_READONLY, "b"},
  };
  for (bool detailsFirst : {true, false}) {
    for (const Case& c : cases) {
      WriteHostFile("d/b.txt", "b");
      ASSERT_EQ(chmod(Host("d/b.txt").c_str(), 0644), 0);
      const int open = OpenHandleCount(), fds = descriptors();
      ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_, FindDetail::Later));
      while (std::string(found_.name) != "b.txt") ASSERT_TRUE(FindNext(found_));
      const std::string change = c.change;
      const std::string host = Host("d/b.txt");
      bool changed = true;
      if (change == "gone") changed = ::unlink(host.c_str()) == 0;
      if (change == "grown") changed = ::WriteHostFile(host, "bigger now");
      if (change == "folder") changed = ::unlink(host.c_str()) == 0 && ::mkdir(host.c_str(), 0755) == 0;
      if (change == "link") changed = ::unlink(host.c_str()) == 0 && ::symlink("c.txt", host.c_str()) == 0;
      if (change == "read-only") changed = chmod(host.c_str(), 0444) == 0;
      ASSERT_TRUE(changed) << c.change;
      if (detailsFirst) {
        EXPECT_EQ(FindDetails(found_), c.detailsFound) << c.change;
        if (c.detailsFound) {
          EXPECT_EQ(found_.size, std::strlen(c.content)) << c.change;
        }
      }
      EXPECT_EQ(ReadWhole("C:\\d\\b.txt"), c.content) << c.change << (detailsFirst ? " (details first)" : "");
      FindClose(found_);
      EXPECT_EQ(FileGetAttributes("C:\\d\\b.txt"), c.attributes) << c.change;
      EXPECT_EQ(OpenHandleCount(), open) << c.change;
      EXPECT_EQ(descriptors(), fds) << c.change;
      ::unlink(host.c_str());
      ::rmdir(host.c_str());
    }
  }
}

// The file opened for its details is kept only for the open that follows: moving on, ending the search
// or changing a file closes it; a second open of the same name opens the file anew.
TEST_F(ListedFolders, AFileOpenedForItsDetailsIsNotKeptOnceTheSearchMovesOn) {
  static int closes;
  using CloseFn = int (*)(int);
  ScopedHostCall<CloseFn> count(&HostCalls::close, [](int fd) { return ++closes, ::close(fd); });
  closes = 0;
  ASSERT_TRUE(FindFirst("C:\\d\\*.*", ATTR_LIST_ALL, found_, FindDetail::Later));
  while (std::string(found_.name) != "A.COM") ASSERT_TRUE(FindNext(found_));  // past "." and ".."
  ASSERT_TRUE(FindDetails(found_));  // not opened after all
  EXPECT_EQ(closes, 0);
  ASSERT_TRUE(FindNext(found_));
  EXPECT_EQ(closes, 1) << "moving on closes the file kept for A.COM";
  ASSERT_TRUE(FindDetails(found_));  // a.com: opened twice, the first open takes the kept file
  EXPECT_EQ(ReadWhole("C:\\d\\a.com"), "alpha");
  EXPECT_EQ(ReadWhole("C:\\d\\a.com"), "alpha");
  EXPECT_EQ(closes, 3);
  ASSERT_TRUE(FindNext(found_));
  ASSERT_TRUE(FindDetails(found_));  // b.txt
  EXPECT_EQ(FileSetAttributes("C:\\d\\c.txt", ATTR_READONLY), 1);
  EXPECT_EQ(closes, 4) << "a change forgets the listings and the kept file";
  EXPECT_EQ(ReadWhole("C:\\d\\b.txt"), "b");
  FindClose(found_);
  ASSERT_TRUE(FindFirst("C:\\d\\c.*", ATTR_LIST_ALL, found_, FindDetail::Later));
  ASSERT_TRUE(FindDetails(found_));
  EXPECT_EQ(found_.attributes, ATTR_ARCHIVE | ATTR_READONLY);
  const int before = closes;
  FindClose(found_);
  EXPECT_EQ(closes, before + 1) << "the end of the search closes the kept file";
}

}  // namespace
