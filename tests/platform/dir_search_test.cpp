// Tests of the DOS directory search: order, attributes, masks, links, nesting, date stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dir_search.h"
#include "platform/drives.h"
#include "platform/file_access.h"
#include "platform/host_calls.h"
#include "scratch_drive.h"

namespace {

class DirSearch : public ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    WriteHostFile("b.txt", "bb");
    WriteHostFile("A.COM", "12345");
    WriteHostFile(".hidden", "");
    WriteHostFile("ro.dat", "r");
    ASSERT_EQ(chmod(Host("ro.dat").c_str(), 0444), 0);
    MakeHostFolder("sub");
    WriteHostFile("sub/x.bin", "x");
    ASSERT_EQ(symlink("A.COM", Host("link_to_file").c_str()), 0);
    ASSERT_EQ(symlink(".", Host("loop").c_str()), 0);
    ASSERT_EQ(symlink("..", Host("sub/back").c_str()), 0);
    ASSERT_EQ(symlink("nope", Host("dead").c_str()), 0);
    ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0666), 0);
  }

  struct Seen {
    std::string name;
    uint32_t attributes;
    uint32_t size;
    bool operator==(const Seen& o) const { return name == o.name && attributes == o.attributes && size == o.size; }
  };
  static std::vector<Seen> List(const char* mask, uint32_t attributes) {
    std::vector<Seen> seen;
    FindData data;
    for (bool more = FindFirst(mask, attributes, data); more; more = FindNext(data))
      seen.push_back({data.name, data.attributes, data.size});
    FindClose(data);
    return seen;
  }
};


// Some file systems leave the entry type unknown: every entry is then told by its stat alone.
TEST_F(DirSearch, EntriesWithoutATypeFromTheHostListTheSame) {
  static int stats;
  using FstatAtFn = int (*)(int, const char*, struct stat*, int);
  ScopedHostCall<FstatAtFn> count(&HostCalls::fstatat, [](int dir, const char* name, struct stat* st, int flags) {
    ++stats;
    return ::fstatat(dir, name, st, flags);
  });
  stats = 0;
  const std::vector<Seen> typed = List("C:\\*.*", 0x37), typedSub = List("C:\\sub\\*.*", 0x37);
  const int typedStats = stats;
  using ReaddirFn = struct dirent* (*)(DIR*);
  ScopedHostCall<ReaddirFn> untyped(&HostCalls::readdir, [](DIR* dir) {
    struct dirent* entry = ::readdir(dir);
    if (entry != nullptr) entry->d_type = DT_UNKNOWN;
    return entry;
  });
  stats = 0;
  EXPECT_EQ(List("C:\\*.*", 0x37), typed);
  EXPECT_EQ(List("C:\\sub\\*.*", 0x37), typedSub);
  // With the types a pipe needs no stat and a link one only.
  EXPECT_LT(typedStats, stats);
}

TEST_F(DirSearch, EntriesComeSortedWithDosAttributesAndLinksToFoldersLeftOut) {
  std::vector<Seen> all = List("C:\\*.*", 0x37);
  std::vector<Seen> expected = {{".hidden", 0x22, 0}, {"A.COM", 0x20, 5},        {"b.txt", 0x20, 2},
                                {"link_to_file", 0x20, 5}, {"ro.dat", 0x21, 1}, {"sub", 0x10, 0}};
  EXPECT_EQ(all, expected);

  std::vector<Seen> plain = List("C:\\*.*", 0);  // no hidden entries, no folders
  std::vector<Seen> expectedPlain = {{"A.COM", 0x20, 5}, {"b.txt", 0x20, 2}, {"link_to_file", 0x20, 5},
                                     {"ro.dat", 0x21, 1}};
  EXPECT_EQ(plain, expectedPlain);

  std::vector<Seen> inSub = List("C:\\SUB\\*.*", 0x37);
  ASSERT_EQ(inSub.size(), 3u);  // "." and ".." first, as in every DOS subfolder; "back" is a folder link
  EXPECT_EQ(inSub[0].name, ".");
  EXPECT_EQ(inSub[0].attributes, 0x10u);
  EXPECT_EQ(inSub[1].name, "..");
  EXPECT_EQ(inSub[2].name, "x.bin");
}

// A search that leaves the details for later lists the same entries with no stat of a plain file; each
// file's details, once asked for, are exactly those of the full listing. Folders, links and entries
// without a type come in full at once.
TEST_F(DirSearch, DetailsLeftForLaterAreTheFullListingsOnceAskedFor) {
  WriteHostFile("big.bin", std::string(70000, 'b'));
  ASSERT_EQ(chmod(Host("big.bin").c_str(), 0555), 0);  // read-only and executable
  const uint16_t date = (41 << 9) | (6 << 5) | 15, time = (10 << 11) | (20 << 5) | 15;
  ASSERT_TRUE(SetFileDateStamp("C:\\b.txt", date, time));
  struct Full {
    std::string name;
    uint32_t attributes, size;
    uint16_t date, time;
    bool operator==(const Full& o) const {
      return name == o.name && attributes == o.attributes && size == o.size && date == o.date && time == o.time;
    }
  };
  auto full = [](const FindData& d) { return Full{d.name, d.attributes, d.size, d.date, d.time}; };
  for (const char* mask : {"C:\\*.*", "C:\\SUB\\*.*", "C:\\*.COM", "C:\\b.txt"}) {
    std::vector<Full> all;
    FindData data;
    for (bool more = FindFirst(mask, 0x37, data); more; more = FindNext(data)) {
      EXPECT_TRUE(data.detailed);
      all.push_back(full(data));
    }
    FindClose(data);
    static std::vector<std::string> statted;
    using FstatAtFn = int (*)(int, const char*, struct stat*, int);
    ScopedHostCall<FstatAtFn> names(&HostCalls::fstatat, [](int dir, const char* name, struct stat* st, int flags) {
      statted.push_back(name);
      return ::fstatat(dir, name, st, flags);
    });
    statted.clear();
    std::vector<Full> later;
    std::vector<std::string> undetailed;
    for (bool more = FindFirst(mask, 0x37, data, FindDetail::Later); more; more = FindNext(data)) {
      if (!data.detailed) {
        undetailed.push_back(data.name);
        EXPECT_EQ(data.size, 0u) << data.name;
        EXPECT_EQ(data.attributes & (ATTR_READONLY | ATTR_DIRECTORY), 0u) << data.name;
        const uint32_t listed = data.attributes;
        EXPECT_TRUE(FindDetails(data)) << data.name;
        EXPECT_TRUE(data.detailed);
        EXPECT_EQ(data.attributes & ~ATTR_READONLY, listed) << "the name's bits stay as listed";
      }
      EXPECT_TRUE(FindDetails(data)) << "at once for an entry with its details";
      later.push_back(full(data));
    }
    FindClose(data);
    EXPECT_EQ(later, all) << mask;
    for (const std::string& name : undetailed) {
      EXPECT_EQ(std::count(statted.begin(), statted.end(), name), 0) << name << " was looked up by name in " << mask;
      EXPECT_NE(name, "link_to_file");
      EXPECT_NE(name, "sub");
    }
    if (std::string(mask) == "C:\\*.*") {
      EXPECT_EQ(undetailed.size(), 5u) << "every plain file, and only those";
    }
  }
}

TEST_F(DirSearch, MasksMatchCaseInsensitively) {
  struct { const char* mask; std::vector<std::string> names; } cases[] = {
      {"C:\\*.COM", {"A.COM"}},
      {"C:\\a.com", {"A.COM"}},
      {"C:\\?.*", {"A.COM", "b.txt"}},
      {"C:\\*.T?T", {"b.txt"}},
      {"C:\\R*", {"ro.dat"}},
      {"C:\\*.", {"link_to_file", "sub"}},
      {"*.DAT", {"ro.dat"}},            // relative to the current folder
      {"C:\\SUB\\X.*", {"x.bin"}},
      {"C:\\*.EXE", {}},
      {"C:\\MISSING\\*.*", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const Seen& s : List(c.mask, 0x37)) names.push_back(s.name);
    EXPECT_EQ(names, c.names) << c.mask;
  }
  struct { const char* mask; const char* name; bool match; } matches[] = {
      {"*.*", "noext", true}, {"*", "a.b.c", true},   {"A.*", "a", true},     {"*.C", "x.c", true},
      {"*.C", "x.cc", false}, {"??", "abc", false},   {"a*b*c", "aXbYc", true}, {"*.", "a.b", false},
      {"TEST?.TXT", "test1.txt", true}, {"long*name", "LONG_file_NAME", true},
  };
  for (const auto& m : matches) EXPECT_EQ(DosMaskMatch(m.mask, m.name), m.match) << m.mask << " " << m.name;
}

// A name without wildcards is looked up, not listed: a list file of many names in one big folder
// must not cost a listing of the folder per name. The answer is the one the listing gives.
TEST_F(DirSearch, PlainNamesAreFoundWithoutListingTheFolder) {
  static int listings;
  const HostCalls saved = HostCallTable();
  HostCallTable().opendir = [](const char* path) {
    ++listings;
    return ::opendir(path);
  };
  struct { const char* mask; uint32_t attributes; std::vector<Seen> seen; } cases[] = {
      {"C:\\A.COM", 0x37, {{"A.COM", 0x20, 5}}},
      {"C:\\link_to_file", 0x37, {{"link_to_file", 0x20, 5}}},
      {"C:\\ro.dat", 0x37, {{"ro.dat", 0x21, 1}}},
      {"C:\\sub", 0x37, {{"sub", 0x10, 0}}},
      {"C:\\sub\\x.bin", 0x37, {{"x.bin", 0x20, 1}}},
  };
  for (const auto& c : cases) {
    listings = 0;
    EXPECT_EQ(List(c.mask, c.attributes), c.seen) << c.mask;
    EXPECT_EQ(listings, 0) << c.mask;
  }
  // Names the listing would not give are not given either: a folder without the folder bit, a dead
  // link, a pipe, a missing name.
  for (const char* mask : {"C:\\sub", "C:\\dead", "C:\\pipe", "C:\\none.txt", "C:\\.hidden"})
    EXPECT_EQ(List(mask, 0), std::vector<Seen>{}) << mask;
  HostCallTable() = saved;
}

// A walk that saves the outer search while it descends, as the folder walk does.
void Walk(const std::string& folder, std::vector<std::string>& files, int depth) {
  ASSERT_LT(depth, 20) << "walk followed a link loop";
  FindData data;
  for (bool more = FindFirst((folder + "\\*.*").c_str(), 0x37, data); more; more = FindNext(data)) {
    std::string name = data.name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "\\" + name;
    if (data.attributes & ATTR_DIRECTORY) {
      FindData saved = data;
      Walk(path, files, depth + 1);
      data = saved;
    } else {
      files.push_back(path);
    }
  }
  FindClose(data);
}

TEST_F(DirSearch, NestedWalkEndsAndContinuesTheOuterListing) {
  MakeHostFolder("sub/deeper");
  WriteHostFile("sub/deeper/z.z", "");
  std::vector<std::string> files;
  Walk("C:", files, 0);
  std::vector<std::string> expected = {"C:\\.hidden", "C:\\A.COM",    "C:\\b.txt",         "C:\\link_to_file",
                                       "C:\\ro.dat",  "C:\\sub\\deeper\\z.z", "C:\\sub\\x.bin"};
  EXPECT_EQ(files, expected);
}

TEST_F(DirSearch, DateStampsAreLocalDosDateAndTime) {
  const uint16_t date = (41 << 9) | (6 << 5) | 15;   // 2021-06-15
  const uint16_t time = (10 << 11) | (20 << 5) | 15;  // 10:20:30
  ASSERT_TRUE(SetFileDateStamp("C:\\A.COM", date, time));
  uint16_t d = 0, t = 0;
  ASSERT_TRUE(GetFileDateStamp("c:\\a.com", d, t));
  EXPECT_EQ(d, date);
  EXPECT_EQ(t, time);
  FindData data;
  ASSERT_TRUE(FindFirst("C:\\A.COM", 0, data));
  EXPECT_EQ(data.date, date);
  EXPECT_EQ(data.time, time);
  FindClose(data);
  EXPECT_FALSE(GetFileDateStamp("C:\\NONE", d, t));
  EXPECT_FALSE(SetFileDateStamp("C:\\NONE", date, time));
}

}  // namespace

namespace {

bool Listed(const char* mask, const char* name) {
  FindData data;
  bool found = false;
  for (bool more = FindFirst(mask, 0x37, data); more; more = FindNext(data)) found = found || std::string(data.name) == name;
  FindClose(data);
  return found;
}

// A walk of the host root never meets the kernel's pseudo files; a pseudo folder named itself lists.
TEST(DirSearchPseudo, PseudoFileSystemsAreLeftOutOfTheirParentsListing) {
  struct stat root {}, proc {};
  if (stat("/", &root) != 0 || stat("/proc/self", &proc) != 0 || root.st_dev == proc.st_dev)
    GTEST_SKIP() << "no proc file system mounted at /proc";
  DrivesClear();
  ASSERT_TRUE(DrivesMap('C', "/", nullptr));
  EXPECT_FALSE(Listed("C:\\*.*", "proc"));
  EXPECT_TRUE(Listed("C:\\*.*", "tmp") || Listed("C:\\*.*", "usr"));
  EXPECT_TRUE(Listed("C:\\proc\\*.*", "sys"));
  EXPECT_EQ(LastFindProblem(), PathProblem::None);
  FindData data;
  EXPECT_FALSE(FindFirst("C:\\no_such_folder_here\\*.*", 0x37, data));
  EXPECT_EQ(LastFindProblem(), PathProblem::NotFound);
  DrivesReset();
}

}  // namespace
