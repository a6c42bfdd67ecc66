// Tests of the drive map, DOS/host path translation, current folders and start-up.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/host_ini.h"
#include "platform/startup.h"
#include "scratch_drive.h"

namespace {

using DosPaths = ScratchDrive;

TEST(Drives, TypesFollowLetterAndSuffix) {
  DrivesClear();
  ASSERT_TRUE(DrivesMap('a', "/tmp", nullptr));
  ASSERT_TRUE(DrivesMap('B', "/tmp", ""));
  ASSERT_TRUE(DrivesMap('C', "/", nullptr));
  ASSERT_TRUE(DrivesMap('E', "/media/usb", "removable"));
  ASSERT_TRUE(DrivesMap('N', "/srv/share", "remote"));
  struct { char letter; int type; } cases[] = {{'A', 0x40}, {'b', 0x40}, {'C', 0x50}, {'E', 0x80},
                                               {'N', 0x70}, {'D', 0x00}, {'Z', 0x00}, {'1', 0x00}};
  for (const auto& c : cases) {
    EXPECT_EQ(DriveTypeCode(c.letter), c.type) << c.letter;
    EXPECT_EQ(DriveExists(c.letter), c.type != 0) << c.letter;
  }
  EXPECT_EQ(MappedDrives(), "ABCEN");
  EXPECT_FALSE(DrivesMap('F', "relative/path", nullptr));
  EXPECT_FALSE(DrivesMap('*', "/tmp", nullptr));
  EXPECT_FALSE(DrivesMap('F', "/tmp", "cdrom"));
  EXPECT_FALSE(DriveExists('F'));
  DrivesReset();
  EXPECT_EQ(MappedDrives(), "C");
  std::string host;
  EXPECT_TRUE(DriveHostFolder('C', host));
  EXPECT_EQ(host, "/");
}

TEST_F(DosPaths, IniDrivesSectionReplacesTheMap) {
  WriteHostFile("qebdos32.ini",
                "[QEB32]\nC=/not/a/drive\n[Drives]\r\nC=" + root_ + "/c/\r\n e = /media/usb , removable\n"
                "; N=/commented\nN=/srv/share,remote\nbad line\nQQ=/x\n[Other]\nD=/tmp\n");
  ASSERT_TRUE(DrivesLoadFromIni(Host("qebdos32.ini").c_str()));
  EXPECT_EQ(MappedDrives(), "CEN");
  std::string host;
  ASSERT_TRUE(DriveHostFolder('C', host));
  EXPECT_EQ(host, root_ + "/c");
  EXPECT_EQ(DriveTypeCode('E'), 0x80);
  EXPECT_EQ(DriveTypeCode('N'), 0x70);

  WriteHostFile("plain.ini", "[QEB32]\nLanguage=en\n");
  ASSERT_TRUE(DrivesLoadFromIni(Host("plain.ini").c_str()));
  EXPECT_EQ(MappedDrives(), "CEN");  // no [Drives]: the map stays
  EXPECT_FALSE(DrivesLoadFromIni(Host("missing.ini").c_str()));
  EXPECT_EQ(MappedDrives(), "CEN");

  // Lines with an unknown drive kind are bad lines: they neither map a drive nor empty the map.
  WriteHostFile("odd.ini", "[Drives]\nC=/srv/c,cdrom\n");
  ASSERT_TRUE(DrivesLoadFromIni(Host("odd.ini").c_str()));
  EXPECT_EQ(MappedDrives(), "CEN");
  WriteHostFile("mixed.ini", "[Drives]\nC=" + root_ + ",floppy\nD=" + root_ + "\n");
  ASSERT_TRUE(DrivesLoadFromIni(Host("mixed.ini").c_str()));
  EXPECT_EQ(MappedDrives(), "D");
  EXPECT_EQ(GetCurrentDrive(), 'D');

  // What cannot be a program INI is not read at all, and the map stays: a FIFO (which would block
  // the start for ever), a device (which never ends), a file larger than any INI.
  ASSERT_EQ(::mkfifo(Host("fifo.ini").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", Host("zero.ini").c_str()), 0);
  WriteHostFile("huge.ini", "[Drives]\nC=" + root_ + "\n" + std::string(kHostIniMaxSize, ';'));
  for (const char* name : {"fifo.ini", "zero.ini", "huge.ini"}) {
    EXPECT_FALSE(DrivesLoadFromIni(Host(name).c_str())) << name;
    EXPECT_EQ(MappedDrives(), "D") << name;
  }
}

TEST_F(DosPaths, DosPathsMapToHostPaths) {
  MakeHostFolder("home");
  MakeHostFolder("home/me");
  WriteHostFile("home/me/a.com", "x");
  MakeHostFolder("Data");
  MakeHostFolder("data");
  struct { const char* dos; std::string host; } cases[] = {
      {"C:\\HOME\\ME\\A.COM", Host("home/me/a.com")},   // upper-cased path finds the lower-case file
      {"c:/home/ME/a.COM", Host("home/me/a.com")},      // "/" separators, any case
      {"C:\\home\\me\\a.com", Host("home/me/a.com")},   // exact spelling
      {"C:\\HOME\\ME\\NEW.TXT", Host("home/me/NEW.TXT")},  // a new name keeps its case
      {"C:\\NOPE\\SUB\\X.Y", Host("NOPE/SUB/X.Y")},     // missing folders too
      {"C:\\DATA", Host("Data")},                       // first match in sorted order
      {"C:\\home\\.\\me\\..\\me\\\\a.com", Host("home/me/a.com")},
      {"C:\\..\\..\\home", Host("home")},               // ".." stops at the root
      {"C:\\", root_},
      {"\\HOME", Host("home")},                         // rooted on the current drive
  };
  for (const auto& c : cases) {
    std::string host;
    ASSERT_TRUE(DosToHost(c.dos, host)) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  std::string host;
  EXPECT_FALSE(DosToHost("D:\\X", host));  // unmapped drive
  EXPECT_FALSE(DosToHost("", host));
}

// A name the folder search has just listed is resolved without asking the host again; any other name
// is looked up as before, and the case-insensitive search still finds a name written in another case.
TEST_F(DosPaths, ANameJustListedIsResolvedWithoutAnotherLookup) {
  static int lookups;
  WriteHostFile("seen.com", "x");
  WriteHostFile("other.com", "y");
  ScopedHostCall<int (*)(const char*, struct stat*)> count(&HostCalls::lstat, [](const char* p, struct stat* st) {
    ++lookups;
    return ::lstat(p, st);
  });
  NoteExistingHostPath(Host("seen.com"));
  struct { const char* dos; std::string host; int lookups; } cases[] = {
      {"C:\\seen.com", Host("seen.com"), 0},
      {"C:\\seen.com", Host("seen.com"), 0},
      {"C:\\other.com", Host("other.com"), 1},
      {"C:\\OTHER.COM", Host("other.com"), 2},  // the exact spelling is missing, then the folder's entries
  };
  for (const auto& c : cases) {
    lookups = 0;
    std::string host;
    ASSERT_TRUE(DosToHost(c.dos, host)) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
    EXPECT_EQ(lookups, c.lookups) << c.dos;
  }
}

TEST_F(DosPaths, HostPathsTurnIntoDosFormOnTheLongestPrefixDrive) {
  MakeHostFolder("d");
  ASSERT_TRUE(DrivesMap('D', Host("d").c_str(), nullptr));
  struct { std::string host; const char* dos; } cases[] = {
      {Host("home/Me/a.com"), "C:\\home\\Me\\a.com"},
      {Host("d/x/y.txt"), "D:\\x\\y.txt"},
      {Host("d"), "D:\\"},
      {Host("dx/y"), "C:\\dx\\y"},  // a prefix counts name by name only
      {root_, "C:\\"},
      {root_ + "//home/./x/../y", "C:\\home\\y"},
  };
  for (const auto& c : cases) {
    std::string dos;
    ASSERT_TRUE(HostToDos(c.host.c_str(), dos)) << c.host;
    EXPECT_EQ(dos, c.dos) << c.host;
  }
  std::string dos;
  EXPECT_FALSE(HostToDos("/somewhere/else", dos));
}

TEST_F(DosPaths, FullPathsNeedNoDisk) {
  MakeHostFolder("work");
  ASSERT_TRUE(ChangeFolder("C:\\WORK"));
  struct { const char* in; const char* out; } cases[] = {
      {"a.com", "C:\\work\\a.com"},     {"..\\b", "C:\\b"},           {"\\x\\y\\", "C:\\x\\y"},
      {"c:z", "C:\\work\\z"},           {"d:\\p/q", "D:\\p\\q"},      {"C:\\", "C:\\"},
      {".", "C:\\work"},
      // Nearly the full form: each still taken apart.
      {"C:\\x\\.\\y", "C:\\x\\y"},   {"C:\\x\\..\\y", "C:\\y"},  {"C:\\x\\\\y", "C:\\x\\y"},
      {"C:\\x\\", "C:\\x"},          {"C:\\x/y", "C:\\x\\y"},     {"C:\\x\\...", "C:\\x\\..."},
      {"C:\\Work\\A.COM", "C:\\Work\\A.COM"},
  };
  for (const auto& c : cases) {
    std::string full;
    ASSERT_TRUE(DosFullPath(c.in, full)) << c.in;
    EXPECT_EQ(full, c.out) << c.in;
  }
}

TEST_F(DosPaths, CurrentFolderPerDriveAndTheHostFollows) {
  MakeHostFolder("Home");
  MakeHostFolder("Home/me");
  MakeHostFolder("d");
  MakeHostFolder("d/x");
  WriteHostFile("Home/me/f.txt", "1");
  ASSERT_TRUE(DrivesMap('D', Host("d").c_str(), nullptr));

  ASSERT_TRUE(ChangeFolder("C:\\HOME\\ME"));
  std::string folder;
  ASSERT_TRUE(GetCurrentFolder('C', folder));
  EXPECT_EQ(folder, "C:\\Home\\me");  // the host's spelling
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), Host("Home/me"));
  std::string host;
  ASSERT_TRUE(DosToHost("F.TXT", host));
  EXPECT_EQ(host, Host("Home/me/f.txt"));

  EXPECT_FALSE(ChangeFolder("C:\\HOME\\ME\\F.TXT"));  // a file is no folder
  EXPECT_FALSE(ChangeFolder("C:\\MISSING"));
  ASSERT_TRUE(GetCurrentFolder('C', folder));
  EXPECT_EQ(folder, "C:\\Home\\me");

  ASSERT_TRUE(ChangeFolder("D:\\X"));  // another drive's folder: the current drive stays
  EXPECT_EQ(GetCurrentDrive(), 'C');
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), Host("Home/me"));
  ASSERT_TRUE(SetCurrentDrive('d'));
  EXPECT_EQ(GetCurrentDrive(), 'D');
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), Host("d/x"));
  ASSERT_TRUE(DosToHost("..", host));
  EXPECT_EQ(host, Host("d"));
  EXPECT_FALSE(SetCurrentDrive('Q'));
  EXPECT_EQ(GetCurrentDrive(), 'D');
  ASSERT_TRUE(DosToHost("C:F.TXT", host));  // drive-relative uses C:'s own folder
  EXPECT_EQ(host, Host("Home/me/f.txt"));
}

TEST_F(DosPaths, FoldersAndFilesAreToldApart) {
  EXPECT_TRUE(MakeFolder("C:\\NewDir"));
  EXPECT_TRUE(HostExists("NewDir"));
  EXPECT_FALSE(MakeFolder("C:\\NEWDIR"));  // exists already, in any case
  EXPECT_FALSE(MakeFolder("C:\\NO\\PARENT"));
  WriteHostFile("NewDir/file.bin", "");
  struct { const char* path; bool folder; bool file; } cases[] = {
      {"C:\\NEWDIR", true, false}, {"C:\\NEWDIR\\FILE.BIN", false, true}, {"C:\\NONE", false, false},
      {"C:\\", true, false}, {"Q:\\", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
  }
}

TEST_F(DosPaths, StartupReadsTheIniBesideTheExecutable) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string exeDir(exe);
  exeDir.erase(exeDir.rfind('/'));
  std::string ini = exeDir + "/qebdos32.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f, "[Drives]\nC=%s\nX=/\n", root_.c_str());
  std::fclose(f);
  MakeHostFolder("home");
  ASSERT_EQ(chdir(Host("home").c_str()), 0);
  PlatformStartup("platform_tests");
  std::remove(ini.c_str());

  EXPECT_EQ(MappedDrives(), "CX");
  EXPECT_EQ(GetCurrentDrive(), 'C');
  std::string folder;
  ASSERT_TRUE(GetCurrentFolder('C', folder));
  EXPECT_EQ(folder, "C:\\home");
  std::string expected = "X:" + std::string(exe);
  for (char& c : expected) if (c == '/') c = '\\';
  EXPECT_EQ(ProgramPathDos(), expected);
  EXPECT_EQ(ProgramPathHost(), exe);
}

}  // namespace
