// FAT image drives through the platform's file calls, on FAT12, FAT16 and FAT32 volumes that mkfs.fat
// makes and mcopy fills at test time: search with long names, reading, every kind of write (checked by
// fsck.fat -n and read back with mtype and mdir), a full volume, a read-only drive, and damaged volumes
// (a looping chain, a cluster past the volume, a folder holding its parent) that fail without a hang and
// without a byte written outside the volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/dir_search.h"
#include "platform/disk_images.h"
#include "platform/file_access.h"
#include "tests/platform/scratch_drive.h"

namespace {

// Volumes made by mkfs.fat and mcopy are mapped as D: and worked on through the platform's DOS
// file calls, then judged by tools that share no code with the platform. A test makes the image,
// fills it, maps it with MapImage, makes its calls and closes its handles before fsck.fat or
// mtools look at the file. Shell output goes to one file in the scratch folder that the next
// command overwrites. DamagedFat edits a copy of the image in memory and must save it before
// mapping. HaveTool lets the tests skip where a tool is not installed.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

// The command must create v.img anew: the loops delete the file first, because mkfs.fat -C does
// not write over an existing one.
struct Volume {
  const char* what;
  std::string make;  // shell command that makes v.img
};

// Content that tells every byte apart, longer than several clusters.
std::string Pattern(size_t length, char seed) {
  std::string out(length, '\0');
  // The factor 7 repeats after 256 bytes, and i / 251 shifts the values so that blocks differ:
  // byte 0 is the seed, byte 256 is seed + 1, byte 512 is seed + 2. A swapped or repeated sector
  // therefore shows up.
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(seed + i * 7 + i / 251);
  return out;
}

class FatDrive : public ScratchDrive {
 protected:
  void SetUp() override {
    ScratchDrive::SetUp();
    for (const char* tool : {"mkfs.fat", "fsck.fat", "mcopy", "mtype", "mdir", "mmd", "mattrib"})
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing (scripts/bootstrap)";
    // Commands started by system() inherit this variable, which makes mtools skip its own checks
    // of the image's geometry.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
  }
  // Drive and unit maps belong to the process, so an image mapped here would still be mapped in
  // the next test.
  void TearDown() override {
    DrivesClear();
    DisksClear();
    ScratchDrive::TearDown();
  }
  // Returns the exit status and leaves both output streams in shell.out, which must be read before
  // the next command replaces it.
  int Shell(const std::string& command) const {
    return std::system(("cd " + root_ + " && (" + command + ") >" + root_ + "/shell.out 2>&1").c_str());
  }
  void MustShell(const std::string& command) const {
    ASSERT_EQ(Shell(command), 0) << command << "\n" << ReadHostFile("shell.out");
  }
  // The exit status is ignored, so a failed command yields its error text, and the caller's
  // comparison then fails with that text in view.
  std::string ShellOutput(const std::string& command) const {
    Shell(command);
    return ReadHostFile("shell.out");
  }
  // Maps C: to the scratch folder and D: to the image, with options after the image path.
  void MapImage(const std::string& image, const std::string& options = "") const {
    // A [Drives] section replaces the whole map, so C: has to be listed again beside D:. The
    // options are added as they stand and need their leading comma, as in ",readonly".
    WriteHostFile("map.ini", "[Drives]\r\nC=" + root_ + "\r\nD=" + Host(image) + options + "\r\n");
    ASSERT_TRUE(DrivesLoadFromIni(Host("map.ini").c_str()));
    ASSERT_TRUE(DriveExists('D'));
  }
  // A volume filled by mcopy: a small file, a long name in a folder, a file of many clusters.
  void Fill(const std::string& image) const {
    WriteHostFile("small.txt", "small file\r\n");
    // 70000 bytes take 137 clusters of 512 bytes, so reading the file back follows a long chain.
    WriteHostFile("big.bin", Pattern(70000, 'b'));
    MustShell("mmd -i " + image + " ::/DIR ::/DIR/Sub" + " && mcopy -i " + image +
              " small.txt ::/SMALL.TXT && mcopy -i " + image +
              " big.bin \"::/DIR/A rather long name.bin\" && mcopy -i " + image + " small.txt ::/DIR/Sub/ro.txt" +
              " && mattrib -i " + image + " +r ::/DIR/Sub/ro.txt");
  }
  // A file that cannot be opened gives a marker text, which tells it apart from an empty one. A
  // failed read ends the loop just as the end of the file does, so the result is then whatever
  // came before.
  static std::string ReadDos(const char* path) {
    FileHandle* h = FileCreate(path, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
    if (h == INVALID_FILE_HANDLE) return "<cannot open>";
    std::string out;
    char buffer[5000];  // not a multiple of any cluster size
    uint32_t got = 0;
    while (FileRead(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    FileClose(h);
    return out;
  }
  // True only if the write call succeeded, took every byte, and the close succeeded too. A failed
  // write does not remove the file.
  static bool WriteDos(const char* path, const std::string& content, uint32_t disposition = CREATE_ALWAYS_FILE) {
    FileHandle* h = FileCreate(path, ACCESS_WRITE, 0, nullptr, disposition, 0, nullptr);
    if (h == INVALID_FILE_HANDLE) return false;
    uint32_t put = 0;
    bool ok = FileWrite(h, content.data(), static_cast<uint32_t>(content.size()), &put, nullptr) == 1 &&
              put == content.size();
    // The close stands first in the condition so that the handle is released even after a failed
    // write.
    return FileClose(h) == 1 && ok;
  }
  // The default 0x37 asks for read-only, hidden, system, folder and archive entries. FindClose
  // also runs after a FindFirst that found nothing.
  static std::vector<std::string> List(const char* mask, uint32_t attributes = 0x37) {
    std::vector<std::string> names;
    FindData data;
    for (bool more = FindFirst(mask, attributes, data); more; more = FindNext(data)) names.push_back(data.name);
    FindClose(data);
    return names;
  }
  // The -n option only checks and changes nothing, so the image can be used further after it.
  void Fsck(const std::string& image) const {
    EXPECT_EQ(Shell("fsck.fat -n " + image), 0) << ReadHostFile("shell.out");
  }
  std::string Mtype(const std::string& image, const std::string& path) const {
    return ShellOutput("mtype -i " + image + " \"" + path + "\"");
  }
};

// FAT32 needs at least 65525 clusters. One sector per cluster gives this 40000 KB image over
// 78000; larger clusters would bring it below that limit.
const Volume kVolumes[] = {
    {"FAT12 diskette", "mkfs.fat -C v.img 1440"},
    {"FAT16 volume", "mkfs.fat -F 16 -C v.img 20000"},
    {"FAT32 volume", "mkfs.fat -F 32 -s 1 -C v.img 40000"},
};

TEST_F(FatDrive, SearchAndReadWhatMcopyWrote) {
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.what);
    MustShell("rm -f v.img && " + v.make);
    Fill("v.img");
    MapImage("v.img");
    EXPECT_EQ(List("D:\\*.*"), (std::vector<std::string>{"DIR", "SMALL.TXT"}));
    EXPECT_EQ(List("D:\\DIR\\*.*"), (std::vector<std::string>{".", "..", "A rather long name.bin", "Sub"}));
    EXPECT_EQ(List("D:\\DIR\\*.*", 0), (std::vector<std::string>{"A rather long name.bin"})) << "files only";
    // The long name has a space after its A, so AR* cannot match it; the entry is found through
    // its short name alone.
    EXPECT_EQ(List("D:\\DIR\\AR*.BIN"), (std::vector<std::string>{"A rather long name.bin"})) << "the 8.3 name matches";
    EXPECT_EQ(ReadDos("D:\\DIR\\A RATHER LONG NAME.BIN"), Pattern(70000, 'b'));
    EXPECT_EQ(ReadDos("d:\\small.txt"), "small file\r\n");
    EXPECT_EQ(ReadDos("D:\\DIR\\AR~1.BIN"), "<cannot open>");
    EXPECT_EQ(FileGetAttributes("D:\\DIR\\Sub\\ro.txt") & (ATTR_READONLY | ATTR_ARCHIVE), ATTR_READONLY | ATTR_ARCHIVE);
    EXPECT_EQ(FileGetAttributes("D:\\DIR"), ATTR_DIRECTORY);
    EXPECT_TRUE(FolderExists("D:\\dir\\sub"));
    EXPECT_TRUE(FileExists("D:\\DIR\\SUB\\RO.TXT"));
    EXPECT_FALSE(FileExists("D:\\DIR\\SUB"));
    uint16_t date = 0, time = 0;
    EXPECT_TRUE(GetFileDateStamp("D:\\SMALL.TXT", date, time));
    // The upper seven bits count years from 1980, so 46 means 2026. The stamp is the time at which
    // mcopy ran.
    EXPECT_GE(date >> 9, 46) << "a stamp of this century";
    ASSERT_TRUE(ChangeFolder("D:\\dir\\SUB"));
    std::string folder;
    ASSERT_TRUE(GetCurrentFolder('D', folder));
    EXPECT_EQ(folder, "D:\\DIR\\Sub") << "the folder keeps its entries' spelling";
    // No call has made D: the current drive; the path works because each drive keeps its own
    // current folder.
    EXPECT_EQ(ReadDos("D:ro.txt"), "small file\r\n") << "relative to the drive's current folder";
    FileHandle* h = FileCreate("D:\\SMALL.TXT", ACCESS_READ, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    EXPECT_EQ(FileSize(h, nullptr), 12u);
    char buffer[20];
    uint32_t got = 0;
    // Six bytes skip "small ", leaving 6 of the 12 for a read that asks for 20.
    EXPECT_EQ(FileSeek(h, 6, nullptr, SEEK_FROM_BEGIN), 6u);
    EXPECT_EQ(FileRead(h, buffer, sizeof buffer, &got, nullptr), 1);
    EXPECT_EQ(std::string(buffer, got), "file\r\n") << "a read past the end returns what there is";
    FileClose(h);
  }
}

// A walk leaves the details of host files for later; an image drive's listing has them at no cost, so
// there every entry comes in full, with the system and hidden bits the FAT entry carries.
TEST_F(FatDrive, ASearchLeavingDetailsForLaterListsAnImageInFull) {
  MustShell("rm -f v.img && mkfs.fat -F 16 -C v.img 20000");
  Fill("v.img");
  MustShell("mattrib -i v.img +s +h ::/DIR/Sub/ro.txt");
  MapImage("v.img");
  for (const char* mask : {"D:\\*.*", "D:\\DIR\\*.*", "D:\\DIR\\Sub\\*.*"}) {
    // Each entry becomes one line of text with all its fields, so comparing the two lists checks
    // the order as well as the details.
    std::vector<std::string> all, later;
    FindData data;
    for (bool more = FindFirst(mask, 0x37, data); more; more = FindNext(data))
      all.push_back(std::string(data.name) + " " + std::to_string(data.attributes) + " " + std::to_string(data.size) +
                    " " + std::to_string(data.date) + " " + std::to_string(data.time));
    FindClose(data);
    // The same FindData is used again, which is why the first search is closed before this one
    // starts.
    for (bool more = FindFirst(mask, 0x37, data, FindDetail::Later); more; more = FindNext(data)) {
      EXPECT_TRUE(data.detailed) << data.name;
      EXPECT_TRUE(FindDetails(data)) << data.name;
      later.push_back(std::string(data.name) + " " + std::to_string(data.attributes) + " " +
                      std::to_string(data.size) + " " + std::to_string(data.date) + " " + std::to_string(data.time));
    }
    FindClose(data);
    EXPECT_EQ(later, all) << mask;
  }
  FindData data;
  ASSERT_TRUE(FindFirst("D:\\DIR\\Sub\\ro.txt", 0x37, data, FindDetail::Later));
  // Four bits in one exact comparison: 0x20, 0x01, 0x04 and 0x02 make 0x27, so an extra bit fails
  // as well as a lost one.
  EXPECT_EQ(data.attributes, ATTR_ARCHIVE | ATTR_READONLY | ATTR_SYSTEM | ATTR_HIDDEN);
  EXPECT_EQ(data.size, 12u);
  FindClose(data);
}

TEST_F(FatDrive, EveryWriteLeavesAVolumeThatFsckAndMtoolsAccept) {
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.what);
    MustShell("rm -f v.img && " + v.make);
    Fill("v.img");
    MapImage("v.img");
    uint32_t perCluster = 0, bytes = 0, freeBefore = 0, total = 0, freeAfter = 0;
    // Taken after Fill and before the first change, because the cluster sum at the end of the loop
    // is relative to this state.
    ASSERT_EQ(DiskFreeSpace("D:\\", &perCluster, &bytes, &freeBefore, &total), 1);
    // New files: an 8.3 name, a long mixed-case name, many clusters, in a new folder too.
    ASSERT_TRUE(MakeFolder("D:\\New Folder"));
    ASSERT_TRUE(WriteDos("D:\\NEW.TXT", "plain"));
    ASSERT_TRUE(WriteDos("D:\\New Folder\\QEB12af7.tmp", Pattern(50000, 't')));
    EXPECT_FALSE(WriteDos("D:\\NEW.TXT", "again", CREATE_NEW_FILE)) << "create-new refuses an existing file";
    // A seek past the end grows the file with "0" characters; cut back, then rewritten in the middle.
    FileHandle* h = FileCreate("D:\\NEW.TXT", ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    // The file grows at the seek itself, before any write: FileSize already reports 3000 although
    // only the 5 bytes of "plain" were written.
    EXPECT_EQ(FileSeek(h, 3000, nullptr, SEEK_FROM_BEGIN), 3000u);
    EXPECT_EQ(FileSize(h, nullptr), 3000u);
    EXPECT_EQ(FileSeek(h, 10, nullptr, SEEK_FROM_BEGIN), 10u);
    // Cutting at the current position leaves "plain00000"; writing XY at offset 2 then makes
    // "plXYn00000", which mtype must show later.
    EXPECT_EQ(FileSetEnd(h), 1);
    uint32_t put = 0;
    EXPECT_EQ(FileSeek(h, 2, nullptr, SEEK_FROM_BEGIN), 2u);
    EXPECT_EQ(FileWrite(h, "XY", 2, &put, nullptr), 1);
    EXPECT_EQ(FileClose(h), 1);
    // The big file of mcopy shrinks to less than a cluster; the small one is truncated to nothing.
    h = FileCreate("D:\\DIR\\A rather long name.bin", ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0,
                   nullptr);
    ASSERT_NE(h, INVALID_FILE_HANDLE);
    EXPECT_EQ(FileSeek(h, 100, nullptr, SEEK_FROM_BEGIN), 100u);
    EXPECT_EQ(FileSetEnd(h), 1);
    FileClose(h);
    ASSERT_TRUE(WriteDos("D:\\SMALL.TXT", "", TRUNCATE_EXISTING_FILE));
    // Renames: within a folder (to a long name), into another folder, a case change; a clash is refused.
    EXPECT_EQ(FileMove("D:\\NEW.TXT", "D:\\Renamed file.txt"), 1);
    EXPECT_EQ(FileMove("D:\\Renamed file.txt", "D:\\DIR\\Sub\\moved.txt"), 1);
    // The target name already finds a file here, but it is the source itself, so this must not
    // count as a clash.
    EXPECT_EQ(FileMove("D:\\DIR\\Sub\\moved.txt", "D:\\DIR\\Sub\\MOVED.TXT"), 1);
    EXPECT_EQ(FileMove("D:\\SMALL.TXT", "D:\\DIR\\Sub\\ro.txt"), 0);
    EXPECT_EQ(FileMove("D:\\New Folder", "D:\\DIR\\Moved folder"), 1) << "a folder moves with its files";
    // Allowing this would cut DIR off from the root, with its clusters in use and no path leading
    // to them.
    EXPECT_EQ(FileMove("D:\\DIR", "D:\\DIR\\Moved folder\\DIR"), 0) << "a folder never goes below itself";
    // Attributes and stamps; a read-only file is neither written nor deleted.
    EXPECT_EQ(FileSetAttributes("D:\\DIR\\Sub\\MOVED.TXT", ATTR_HIDDEN | ATTR_ARCHIVE), 1);
    EXPECT_EQ(FileGetAttributes("D:\\DIR\\Sub\\MOVED.TXT"), ATTR_HIDDEN | ATTR_ARCHIVE);
    // The stamp is 2000-05-17, 13:14:00.
    EXPECT_TRUE(SetFileDateStamp("D:\\DIR\\Sub\\MOVED.TXT", (20 << 9) | (5 << 5) | 17, (13 << 11) | (14 << 5)));
    EXPECT_FALSE(WriteDos("D:\\DIR\\Sub\\ro.txt", "x", OPEN_EXISTING_FILE));
    EXPECT_EQ(FileDelete("D:\\DIR\\Sub\\ro.txt"), 0);
    // Sub still holds files at this point, and the later listing relies on its being there.
    EXPECT_EQ(FileDelete("D:\\DIR\\Sub"), 0) << "folders are not files";
    // Deleting frees the clusters again.
    ASSERT_TRUE(WriteDos("D:\\gone.bin", Pattern(40000, 'g')));
    EXPECT_EQ(FileDelete("D:\\gone.bin"), 1);
    EXPECT_EQ(FileDelete("D:\\gone.bin"), 0);

    // All handles are closed by now, so the tools see the finished image file.
    Fsck("v.img");
    EXPECT_EQ(Mtype("v.img", "::/DIR/Sub/moved.txt"), "plXYn00000");
    EXPECT_EQ(Mtype("v.img", "::/DIR/Moved folder/QEB12af7.tmp"), Pattern(50000, 't'));
    EXPECT_EQ(Mtype("v.img", "::/DIR/A rather long name.bin"), Pattern(100, 'b'));
    EXPECT_EQ(Mtype("v.img", "::/SMALL.TXT"), "");
    // Lists all levels as full paths, one to a line. The -a option is needed because MOVED.TXT was
    // made hidden above.
    const std::string listing = ShellOutput("mdir -i v.img -/ -a -b ::");
    EXPECT_NE(listing.find("QEB12af7.tmp"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Moved folder"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("gone"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("New Folder"), std::string::npos) << listing;
    EXPECT_NE(listing.find("::/DIR/Sub/ro.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("::/DIR/Sub/MOVED.TXT"), std::string::npos) << listing;
    ASSERT_EQ(DiskFreeSpace("D:\\", &perCluster, &bytes, &freeAfter, &total), 1);
    // Counts on 512-byte sectors, as mkfs.fat makes in all three volumes.
    const uint32_t clusterBytes = perCluster * 512;
    // What is still used: the new folder's cluster, 50000 bytes, 100 bytes and 10 bytes, less what mcopy's
    // big file and small file held.
    auto clusters = [&](uint32_t size) { return (size + clusterBytes - 1) / clusterBytes; };
    // With 512-byte clusters, 1 + 98 + 1 + 1 less 137 and 1 is -37: more space is free than
    // before, hence the signed types. The sum allows for no folder growing past its first cluster,
    // which holds 16 entries of 32 bytes, so more or longer names in one folder may change it.
    EXPECT_EQ(
        static_cast<int64_t>(freeBefore) - freeAfter,
        static_cast<int64_t>(1 + clusters(50000) + clusters(100) + clusters(10)) - clusters(70000) - clusters(12));
  }
}

TEST_F(FatDrive, FullVolumeRefusesTheWriteAndStaysConsistent) {
  MustShell("mkfs.fat -C v.img 360");
  MapImage("v.img");
  // The diskette has 368640 bytes in all, so 300000 fit and another 200000 cannot.
  ASSERT_TRUE(WriteDos("D:\\first.bin", Pattern(300000, 'f')));
  EXPECT_FALSE(WriteDos("D:\\second.bin", Pattern(200000, 's'))) << "more than the diskette holds";
  // The test leaves open whether part of the second file remains; what counts is that the tables
  // agree and the first file is whole.
  Fsck("v.img");
  EXPECT_EQ(Mtype("v.img", "::/first.bin"), Pattern(300000, 'f'));
}

TEST_F(FatDrive, ReadOnlyDriveRefusesEveryWrite) {
  MustShell("mkfs.fat -C v.img 1440");
  Fill("v.img");
  // The whole image is kept, so a write to any place shows, including a changed stamp or table
  // entry.
  const std::string before = ReadHostFile("v.img");
  MapImage("v.img", ",readonly");
  EXPECT_EQ(ReadDos("D:\\SMALL.TXT"), "small file\r\n");
  EXPECT_FALSE(WriteDos("D:\\SMALL.TXT", "x", OPEN_EXISTING_FILE));
  EXPECT_FALSE(WriteDos("D:\\NEW.TXT", "x"));
  EXPECT_EQ(FileDelete("D:\\SMALL.TXT"), 0);
  EXPECT_EQ(FileMove("D:\\SMALL.TXT", "D:\\OTHER.TXT"), 0);
  EXPECT_EQ(FileSetAttributes("D:\\SMALL.TXT", ATTR_READONLY), 0);
  EXPECT_FALSE(MakeFolder("D:\\NEW"));
  uint8_t sector[512] = {};
  // The sector call reaches the image without going through the file system, so it needs a refusal
  // of its own.
  EXPECT_EQ(DosWriteSector(3, 0, 1, sector), 0);
  // Compared inside EXPECT_TRUE, which keeps 1.4 MB of image bytes out of a failure message.
  EXPECT_TRUE(ReadHostFile("v.img") == before);
}

TEST_F(FatDrive, FilesMoveBetweenAHostFolderAndAnImage) {
  MustShell("mkfs.fat -C v.img 1440");
  MapImage("v.img");
  WriteHostFile("host.bin", Pattern(9000, 'h'));
  ASSERT_EQ(FileMove("C:\\host.bin", "D:\\On the image.bin"), 1);
  EXPECT_FALSE(HostExists("host.bin"));
  EXPECT_EQ(ReadDos("D:\\On the image.bin"), Pattern(9000, 'h'));
  WriteHostFile("taken.bin", "in the way");
  // The refused move must leave the source alone as well: the next move takes the same file from
  // the image.
  EXPECT_EQ(FileMove("D:\\On the image.bin", "C:\\taken.bin"), 0) << "an existing target is refused";
  EXPECT_EQ(ReadHostFile("taken.bin"), "in the way");
  ASSERT_EQ(FileMove("D:\\On the image.bin", "C:\\back.bin"), 1);
  EXPECT_EQ(ReadHostFile("back.bin"), Pattern(9000, 'h'));
  EXPECT_EQ(List("D:\\*.*"), std::vector<std::string>{});
  // The same name on two drives is not the same file, and D: no longer holds one at all.
  EXPECT_FALSE(SameFile("C:\\back.bin", "D:\\back.bin"));
  Fsck("v.img");
}

// Damage written into a FAT16 volume by hand, after mcopy filled it.
class DamagedFat : public FatDrive {
 protected:
  // Reads the volume's layout from its boot sector, so the tests can find table entries and
  // clusters by calculation.
  void SetUp() override {
    FatDrive::SetUp();
    // A skip in the base SetUp returns only from that function; without this check the commands
    // below would run without their tools.
    if (IsSkipped()) return;
    MustShell("mkfs.fat -F 16 -s 1 -C v.img 8000");
    WriteHostFile("loop.bin", Pattern(5000, 'l'));
    WriteHostFile("far.bin", Pattern(600, 'r'));
    MustShell(
        "mmd -i v.img ::/TOP ::/TOP/INNER && mcopy -i v.img loop.bin ::/LOOP.BIN && mcopy -i v.img far.bin ::/FAR.BIN"
        " && mcopy -i v.img far.bin ::/TOP/INNER/OK.BIN");
    // All later edits change this copy; the file on disk stays as it was until Save.
    image_ = ReadHostFile("v.img");
    auto w = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(image_[at]) | (static_cast<uint8_t>(image_[at + 1]) << 8));
    };
    // The words at 0x0E, 0x16 and 0x11 are the reserved sectors, the sectors per FAT and the
    // number of root entries. The parts follow in that order: reserved area, two FATs, root
    // folder, data.
    reserved_ = w(0x0E);
    fatSectors_ = w(0x16);
    rootSector_ = reserved_ + 2 * fatSectors_;
    // Root entries are 32 bytes each, rounded up to whole sectors: 512 entries take 32 sectors.
    dataSector_ = rootSector_ + (w(0x11) * 32 + 511) / 512;
  }
  // Offset of the 8.3 entry `name11` in the folder that starts at byte `folder`.
  size_t Entry(size_t folder, const char* name11) const {
    // Names are compared as stored: eight and three characters, padded with blanks and without a
    // dot. The scan covers 256 entries; in a folder of one cluster it would run on into the
    // clusters behind it, so the name should exist.
    for (size_t at = folder; at < folder + 16 * 512; at += 32)
      if (image_.compare(at, 11, name11) == 0) return at;
    ADD_FAILURE() << "no entry " << name11;
    return folder;
  }
  // Bytes 26 and 27 hold the first cluster, low byte first. FAT16 needs no more than these 16
  // bits.
  uint32_t ClusterOf(size_t entry) const {
    return static_cast<uint8_t>(image_[entry + 26]) | (static_cast<uint8_t>(image_[entry + 27]) << 8);
  }
  void SetCluster(size_t entry, uint32_t cluster) {
    image_[entry + 26] = static_cast<char>(cluster);
    image_[entry + 27] = static_cast<char>(cluster >> 8);
  }
  // Both copies get the same value, so the damage does not depend on which FAT is read. An entry
  // has two bytes: cluster 5 is at byte 10 of each copy.
  void SetFat(uint32_t cluster, uint32_t value) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
      size_t at = (reserved_ + copy * fatSectors_) * 512 + cluster * 2;
      image_[at] = static_cast<char>(value);
      image_[at + 1] = static_cast<char>(value >> 8);
    }
  }
  // Data clusters are numbered from 2, so cluster 2 is the first data sector. Leaving out a factor
  // for the cluster size is right only because the volume is made with -s 1.
  size_t ClusterByte(uint32_t cluster) const { return (dataSector_ + cluster - 2) * 512; }
  void Save() const { WriteHostFile("v.img", image_); }

  std::string image_;
  uint32_t reserved_ = 0, fatSectors_ = 0, rootSector_ = 0, dataSector_ = 0;
};

TEST_F(DamagedFat, LoopingChainAndClusterOutOfRangeFailWithoutWritingOutside) {
  const size_t root = rootSector_ * 512;
  const uint32_t loop = ClusterOf(Entry(root, "LOOP    BIN"));
  // Relies on mcopy having given the file consecutive clusters on the fresh volume, so that loop +
  // 1 is the second of its chain.
  SetFat(loop + 1, loop);                          // the chain's second cluster leads back to its first
  // 0xFFF0 is 65520, while the volume has only 16000 sectors and so fewer clusters than that.
  SetCluster(Entry(root, "FAR     BIN"), 0xFFF0);  // past the last cluster of the volume
  Save();
  // Something after the volume that no write may touch.
  MustShell("printf '" + std::string(16, 'Z') + "' >> v.img");
  // Taken after the 16 marker bytes were appended, so the size comparison at the end includes
  // them.
  const std::string before = ReadHostFile("v.img");
  MapImage("v.img");
  EXPECT_EQ(ReadDos("D:\\LOOP.BIN"), "") << "opened, but nothing can be read";
  FileHandle* h = FileCreate("D:\\LOOP.BIN", ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  std::string buffer(5000, '\0');
  uint32_t got = 0;
  // Two clusters could be reached before the chain turns back, yet the call must fail as a whole
  // for a request of 5000 bytes.
  EXPECT_EQ(FileRead(h, &buffer[0], 5000, &got, nullptr), 0) << "the loop is found, not followed";
  // The offset lies inside the 5000 bytes the entry claims, so the seek succeeds; the write behind
  // it must fail.
  EXPECT_EQ(FileSeek(h, 4000, nullptr, SEEK_FROM_BEGIN), 4000u);
  uint32_t put = 0;
  EXPECT_EQ(FileWrite(h, "abc", 3, &put, nullptr), 0);
  FileClose(h);
  h = FileCreate("D:\\FAR.BIN", ACCESS_READ | ACCESS_WRITE, 0, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  ASSERT_NE(h, INVALID_FILE_HANDLE);
  EXPECT_EQ(FileRead(h, &buffer[0], 600, &got, nullptr), 0);
  EXPECT_EQ(FileWrite(h, "abc", 3, &put, nullptr), 0);
  FileClose(h);
  EXPECT_EQ(FileDelete("D:\\FAR.BIN"), 1) << "the entry goes; the cluster past the volume is left alone";
  EXPECT_EQ(FileDelete("D:\\LOOP.BIN"), 1) << "freeing the loop ends";
  const std::string after = ReadHostFile("v.img");
  ASSERT_EQ(after.size(), before.size());
  // The marker lies directly behind the volume, where a cluster number that ran too far could have
  // led a write.
  EXPECT_EQ(after.substr(after.size() - 16), std::string(16, 'Z'));
  EXPECT_EQ(ReadDos("D:\\TOP\\INNER\\OK.BIN"), Pattern(600, 'r')) << "the rest of the volume is unharmed";
}

TEST_F(DamagedFat, FolderThatHoldsItsParentIsLeftOutOfEverySearch) {
  const size_t root = rootSector_ * 512;
  const uint32_t top = ClusterOf(Entry(root, "TOP        "));
  // A subfolder's entries are in its data cluster, so INNER is looked for at the byte where TOP's
  // cluster starts.
  const size_t inner = Entry(ClusterByte(top), "INNER      ");
  // INNER now names TOP's own cluster: TOP\INNER\INNER\... would never end.
  SetCluster(inner, top);
  Save();
  MapImage("v.img");
  // Only the dot entries remain, since INNER was the one other entry in TOP.
  EXPECT_EQ(List("D:\\TOP\\*.*"), (std::vector<std::string>{".", ".."}));
  EXPECT_FALSE(FolderExists("D:\\TOP\\INNER"));
  EXPECT_EQ(List("D:\\TOP\\INNER\\*.*"), std::vector<std::string>{});
  // The file's own clusters are untouched, but the path to it leads through INNER, which no longer
  // resolves.
  EXPECT_EQ(ReadDos("D:\\TOP\\INNER\\OK.BIN"), "<cannot open>");
}

}  // namespace
