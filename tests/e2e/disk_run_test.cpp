// End-to-end runs on disk images that mkfs.fat, sfdisk and mtools make at test time, infected with the
// demo sector families by the specimen tool: master boot records and boot sectors found and cured in the
// image (the saved original put back, the standard record after the question), a read-only [Disks] line
// that refuses every write, and the files of FAT images scanned, cured and deleted on their drive letters,
// with fsck.fat finding nothing to repair after every run that writes.
#include <map>

#include "tests/e2e/faulty_mount.h"
#include "tests/e2e/package_fixture.h"

namespace {

class DiskRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    for (const char* tool : {"mkfs.fat", "fsck.fat", "sfdisk", "mcopy", "mdir", "mtype"})
      if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << tool << " missing (scripts/bootstrap)";
    const char* env = std::getenv("ZOR_SPECIMENS_TOOL");
    tool_ = env ? env : (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
    if (!fs::exists(tool_)) GTEST_SKIP() << "no specimen tool at " << tool_;
    ASSERT_EQ(std::system((tool_ + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
    fs::create_directories(folder_ / "t");
  }

  // Runs a shell command in the package folder; MTOOLS_SKIP_CHECK lets mtools take any image.
  int Shell(const std::string& command) const {
    return std::system(("cd " + folder_.string() + " && export MTOOLS_SKIP_CHECK=1 && (" + command + ") >" +
                        (folder_ / "shell.out").string() + " 2>&1")
                           .c_str());
  }
  void MustShell(const std::string& command) const {
    ASSERT_EQ(Shell(command), 0) << command << "\n" << Read("shell.out");
  }
  std::string Specimens() const { return tool_; }

  // A 32 MB disk with one FAT16 partition at sector 2048, as a DOS machine's FDISK and FORMAT leave
  // it: the parameter block names the table's geometry and its hidden sectors; 8 reserved sectors.
  void MakeHardDisk(const std::string& name) const {
    MustShell("truncate -s 32M " + name + " && printf 'label: dos\\nstart=2048, type=6, bootable\\n' | sfdisk -q " +
              name + " && mkfs.fat -F 16 -R 8 -g 255/63 -h 2048 --offset 2048 " + name + " 31744");
  }
  // fsck.fat -n on the volume at a sector of an image (it takes no offset: on a copy of the volume).
  void FsckPartition(const std::string& image, uint64_t lba) const {
    MustShell("dd if=" + image + " of=volume.chk bs=512 skip=" + std::to_string(lba) +
              " status=none && fsck.fat -n volume.chk");
  }
  std::string Sector(const std::string& image, uint64_t lba) const { return Read(image).substr(lba * 512, 512); }
  // The report lines of an object, in order.
  std::vector<std::string> LinesOf(const std::string& object) const {
    std::vector<std::string> lines;
    std::istringstream in(Read("scan.rep"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t tab = line.find('\t');
      if (tab != std::string::npos && line.substr(0, tab) == object) {
        size_t text = line.find_first_not_of('\t', tab);
        lines.push_back(text == std::string::npos ? "" : line.substr(text));
      }
    }
    return lines;
  }
  // The program INI with [Disks] and extra [Drives] lines (C: is always the package folder).
  void WriteDisksIni(const std::string& disks, const std::string& drives = "") const {
    std::ofstream ini(folder_ / "qebdos32.ini", std::ios::binary);
    ini << "[QEB32]\r\nLocFile=None\r\n[Disks]\r\n"
        << disks << "[Drives]\r\nC=" << folder_.string() << "\r\n"
        << drives;
  }
  std::string Image(const std::string& name) const { return (folder_ / name).string(); }
  // A diskette as a DOS machine leaves it, with the demo families on it: the test file and an appender in
  // the root, an EXE under a long name in a folder, a prepender deeper down, and an infected boot sector.
  // 8 reserved sectors give the boot family room for the original it keeps.
  void MakeInfectedDiskette(const std::string& name, int kilobytes) const {
    MustShell("mkfs.fat -C -R 8 " + name + " " + std::to_string(kilobytes) + " && mmd -i " + name +
              " ::/PROGS ::/PROGS/Deeper && mcopy -i " + name + " spec/eicar.com spec/app_com.com :: && mcopy -i " +
              name + " spec/app_exe.exe \"::/PROGS/Long Name Program.exe\" && mcopy -i " + name +
              " spec/prep_com.com ::/PROGS/Deeper/ && " + Specimens() + " --infect-boot " + name);
  }

  std::string tool_;
};

TEST_F(DiskRun, InfectedMasterBootRecordAndPartitionBootSectorAreCuredInTheImage) {
  MakeHardDisk("hd.img");
  const std::string cleanMbr = Sector("hd.img", 0), cleanBoot = Sector("hd.img", 2048);
  MustShell(Specimens() + " --infect-mbr hd.img && " + Specimens() + " --infect-boot hd.img 2048");
  WriteDisksIni("80=" + Image("hd.img") + ",writable\r\n");
  ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "C:\\t"}), 5) << Read("scan.rep");
  EXPECT_EQ(LinesOf("Master Boot Record of HDD1"),
            (std::vector<std::string>{"infected: Demo.Boot.MBR", "disinfected: Demo.Boot.MBR"}));
  EXPECT_EQ(LinesOf("Master Boot Record of HDD1  Entry #1"),
            (std::vector<std::string>{"infected: Demo.Boot.Sector", "disinfected: Demo.Boot.Sector"}));
  EXPECT_TRUE(Sector("hd.img", 0) == cleanMbr) << "the saved record is put back";
  EXPECT_TRUE(Sector("hd.img", 2048) == cleanBoot) << "the partition's saved boot sector is put back";
  EXPECT_NE(Output().find("Sector Objects :      3"), std::string::npos) << Output();
  FsckPartition("hd.img", 2048);
}

TEST_F(DiskRun, WipedMasterBootRecordGetsTheStandardRecordWithItsOwnTable) {
  MakeHardDisk("hd.img");
  const std::string cleanMbr = Sector("hd.img", 0);
  MustShell(Specimens() + " --wipe-mbr hd.img");
  WriteDisksIni("80=" + Image("hd.img") + ",writable\r\n");
  ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "C:\\t"}), 5) << Read("scan.rep");
  EXPECT_EQ(LinesOf("Master Boot Record of HDD1"),
            (std::vector<std::string>{"infected: Demo.Boot.Wiper", "disinfected: Demo.Boot.Wiper"}));
  const std::string mbr = Sector("hd.img", 0);
  EXPECT_EQ(mbr.substr(0x1BE), cleanMbr.substr(0x1BE)) << "partition table and signature kept";
  EXPECT_EQ(mbr.find("BOOT WIPER"), std::string::npos);
  MustShell("mdir -i hd.img@@1048576 ::");  // the partition is still found through the table
}

TEST_F(DiskRun, ReadOnlyDiskRefusesTheCure) {
  MakeHardDisk("hd.img");
  MustShell(Specimens() + " --infect-mbr hd.img");
  const std::string before = Read("hd.img");
  WriteDisksIni("80=" + Image("hd.img") + "\r\n");
  Run({"/-", "/Y", "/WT=C:\\scan.rep", "C:\\t"});
  const std::vector<std::string> lines = LinesOf("Master Boot Record of HDD1");
  ASSERT_GE(lines.size(), 2u) << Read("scan.rep");
  EXPECT_EQ(lines[0], "infected: Demo.Boot.MBR");
  EXPECT_EQ(lines[1], "disinfection failed: Demo.Boot.MBR");
  EXPECT_TRUE(Read("hd.img") == before) << "nothing was written";
}

const std::vector<std::pair<std::string, std::string>> kDisketteFiles = {
    {"a:\\eicar.com", "EICAR-Test-File"},
    {"a:\\app_com.com", "Demo.Appender.COM"},
    {"a:\\PROGS\\Long Name Program.exe", "Demo.Appender.EXE"},
    {"a:\\PROGS\\Deeper\\prep_com.com", "Demo.Prepender.COM"},
};

TEST_F(DiskRun, FilesAndBootSectorOfEveryDisketteFormatAreFoundOnItsLetter) {
  for (int kilobytes : {360, 720, 1200, 1440, 2880}) {
    SCOPED_TRACE(kilobytes);
    fs::remove(folder_ / "a.img");
    MakeInfectedDiskette("a.img", kilobytes);
    const std::string before = Read("a.img");
    WriteDisksIni("", "A=" + Image("a.img") + "\r\n");
    ASSERT_EQ(Run({"/WT=C:\\scan.rep", "A:"}), 4) << Read("scan.rep");
    EXPECT_EQ(LinesOf("Boot sector of drive a:\\"), (std::vector<std::string>{"infected: Demo.Boot.Sector"}));
    for (const auto& [file, name] : kDisketteFiles)
      EXPECT_EQ(LinesOf(file), (std::vector<std::string>{"infected: " + name})) << file;
    EXPECT_NE(Output().find("Files :      4"), std::string::npos) << Output();
    EXPECT_TRUE(Read("a.img") == before) << "a scan writes nothing";
  }
}

TEST_F(DiskRun, DisinfectionCuresFilesAndBootSectorInsideTheImage) {
  MakeInfectedDiskette("a.img", 1440);
  const std::string cleanBoot = Sector("a.img", 5);  // the original the boot family kept
  WriteDisksIni("", "A=" + Image("a.img") + "\r\n");
  ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "A:"}), 4) << Read("scan.rep");  // one deleted, the rest cured
  EXPECT_EQ(LinesOf("Boot sector of drive a:\\"),
            (std::vector<std::string>{"infected: Demo.Boot.Sector", "disinfected: Demo.Boot.Sector"}));
  EXPECT_TRUE(Sector("a.img", 0) == cleanBoot);
  MustShell("fsck.fat -n a.img");
  MustShell("mtype -i a.img ::/app_com.com > got.bin && cmp got.bin spec/clean/app_com.com");
  MustShell("mtype -i a.img \"::/PROGS/Long Name Program.exe\" > got.bin && cmp got.bin spec/clean/app_exe.exe");
  MustShell("mtype -i a.img ::/PROGS/Deeper/prep_com.com > got.bin && cmp got.bin spec/clean/prep_com.com");
  EXPECT_NE(Shell("mtype -i a.img ::/eicar.com"), 0) << "the test file cannot be cured and is deleted";
}

TEST_F(DiskRun, DeleteRemovesTheFilesFromTheImageAndCopiesGoIntoIt) {
  MakeInfectedDiskette("a.img", 1440);
  MustShell("mmd -i a.img ::/INF");
  Write("copy.prf", "[Object]\r\nNames=\r\n[ActionWithInfected]\r\nInfectedCopy=Yes\r\nInfectedFolder=A:\\INF\r\n");
  WriteDisksIni("", "A=" + Image("a.img") + "\r\n");
  ASSERT_EQ(Run({"/F=copy.prf", "/E", "/Y", "/WT=C:\\scan.rep", "A:\\PROGS"}), 6) << Read("scan.rep");
  // Objects are named as the path was typed.
  EXPECT_EQ(LinesOf("A:\\PROGS\\Long Name Program.exe"),
            (std::vector<std::string>{"infected: Demo.Appender.EXE", "deleted: Demo.Appender.EXE"}));
  MustShell("fsck.fat -n a.img");
  MustShell("mdir -i a.img -/ -b :: > listing.txt");
  const std::string listing = Read("listing.txt");
  EXPECT_EQ(listing.find("::/PROGS/Long Name Program.exe"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("::/PROGS/Deeper/prep_com.com"), std::string::npos) << listing;
  EXPECT_NE(listing.find("::/app_com.com"), std::string::npos) << "outside the scanned folder";
  // The copies into A:\INF are the infected files, written before the deletion.
  MustShell("mtype -i a.img ::/INF/prep_com.com > got.bin && cmp got.bin spec/prep_com.com");
}

TEST_F(DiskRun, PartitionOfAHardDiskImageIsADriveWithItsBootSector) {
  struct Case {
    const char* what;
    std::string make;
  } cases[] = {
      {"FAT16", ""},
      // FAT32 keeps its information sector at 1 and the backup boot sector at 6: sector 5 is free.
      {"FAT32", "truncate -s 64M hd.img && printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q hd.img && "
                "mkfs.fat -F 32 -s 1 -g 255/63 -h 2048 --offset 2048 hd.img 64512"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(folder_ / "hd.img");
    if (c.make.empty()) MakeHardDisk("hd.img");
    else MustShell(c.make);
    MustShell("mcopy -i hd.img@@1048576 spec/app_com.com ::/ && " + Specimens() + " --infect-boot hd.img 2048");
    WriteDisksIni("80=" + Image("hd.img") + "\r\n", "D=" + Image("hd.img") + ",partition=1\r\n");
    ASSERT_EQ(Run({"/-", "/Y", "/WT=C:\\scan.rep", "D:"}), 5) << Read("scan.rep");
    // The drive's own line is writable: its boot sector is cured through it, though [Disks] keeps the
    // disk's BIOS sectors read-only.
    EXPECT_EQ(LinesOf("Boot sector of drive d:\\"),
              (std::vector<std::string>{"infected: Demo.Boot.Sector", "disinfected: Demo.Boot.Sector"}));
    EXPECT_EQ(LinesOf("d:\\app_com.com"),
              (std::vector<std::string>{"infected: Demo.Appender.COM", "disinfected: Demo.Appender.COM"}));
    MustShell("mtype -i hd.img@@1048576 ::/app_com.com > got.bin && cmp got.bin spec/clean/app_com.com");
    FsckPartition("hd.img", 2048);
  }
}

TEST_F(DiskRun, ReadOnlyImageDriveKeepsEveryByte) {
  MakeInfectedDiskette("a.img", 1440);
  const std::string before = Read("a.img");
  WriteDisksIni("", "A=" + Image("a.img") + ",readonly\r\n");
  Run({"/-", "/Y", "/WT=C:\\scan.rep", "A:"});
  EXPECT_EQ(LinesOf("a:\\app_com.com")[0], "infected: Demo.Appender.COM") << Read("scan.rep");
  EXPECT_TRUE(Read("a.img") == before);
}

// A FAT16 diskette-style image whose damage is written by hand after mcopy filled it: a file whose
// chain loops, and a folder whose subfolder names the folder itself. The run ends, the looping file is
// an I/O error, the rest is scanned, and the image is not changed.
TEST_F(DiskRun, DamagedVolumeEndsWithAnErrorForTheDamagedObjectOnly) {
  MustShell(
      "mkfs.fat -F 16 -s 1 -C a.img 8000 && mmd -i a.img ::/TOP ::/TOP/INNER"
      " && (cat spec/app_com.com; head -c 6000 /dev/zero) > loop.com && mcopy -i a.img loop.com ::/LOOP.COM"
      " && mcopy -i a.img spec/app_com.com ::/TOP/APP.COM");
  std::string image = Read("a.img");
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(image[at]) | (static_cast<uint8_t>(image[at + 1]) << 8));
  };
  auto put = [&](size_t at, uint32_t value) {
    image[at] = static_cast<char>(value);
    image[at + 1] = static_cast<char>(value >> 8);
  };
  const uint32_t reserved = word(0x0E), fatSectors = word(0x16), root = (reserved + 2 * fatSectors) * 512;
  const uint32_t data = root + word(0x11) * 32;
  auto entry = [&](size_t folder, const char* name11) {
    for (size_t at = folder; at < folder + 8192; at += 32)
      if (image.compare(at, 11, name11) == 0) return at;
    ADD_FAILURE() << name11;
    return folder;
  };
  const uint32_t loop = word(entry(root, "LOOP    COM") + 26);
  for (uint32_t copy = 0; copy < 2; ++copy) put((reserved + copy * fatSectors) * 512 + (loop + 2) * 2, loop);
  const uint32_t top = word(entry(root, "TOP        ") + 26);
  put(entry(data + (top - 2) * 512, "INNER      ") + 26, top);
  std::ofstream(folder_ / "a.img", std::ios::binary) << image;
  const std::string before = Read("a.img");
  WriteDisksIni("", "A=" + Image("a.img") + "\r\n");
  ASSERT_EQ(Run({"/1", "/Y", "/WT=C:\\scan.rep", "A:"}), 4) << Read("scan.rep");  // the find outweighs the error
  EXPECT_EQ(LinesOf("a:\\LOOP.COM"), (std::vector<std::string>{"I/O error (can't open file)."})) << Read("scan.rep");
  EXPECT_NE(Output().find("I/O Errors :      1"), std::string::npos) << Output();
  EXPECT_EQ(LinesOf("a:\\TOP\\APP.COM"), (std::vector<std::string>{"infected: Demo.Appender.COM"}));
  EXPECT_TRUE(Read("a.img") == before);
}

// /P leaves the master boot records out unless the profile asks for every sector; /B leaves the boot
// sectors of drives out; files are scanned either way.
TEST_F(DiskRun, SkipOptionsChooseTheSectorObjects) {
  MakeHardDisk("hd.img");
  MustShell(Specimens() + " --infect-mbr hd.img");
  MakeInfectedDiskette("a.img", 1440);
  Write("all.prf", "[Options]\r\nScanAllSectors=Yes\r\n");
  WriteDisksIni("80=" + Image("hd.img") + "\r\n", "A=" + Image("a.img") + "\r\n");
  struct Case {
    std::vector<std::string> options;
    bool mbr, boot;
  } cases[] = {
      {{}, true, true},
      {{"/P"}, false, true},
      {{"/P", "/F=all.prf"}, true, true},
      {{"/B"}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    for (const char* a : {"/1", "/Y", "/WT=C:\\scan.rep", "A:"}) args.push_back(a);
    SCOPED_TRACE(args[0]);
    Run(args);
    EXPECT_EQ(LinesOf("Master Boot Record of HDD1").size(), c.mbr ? 1u : 0u) << Read("scan.rep");
    EXPECT_EQ(LinesOf("Boot sector of drive a:\\").size(), c.boot ? 1u : 0u) << Read("scan.rep");
    EXPECT_EQ(LinesOf("a:\\app_com.com"), (std::vector<std::string>{"infected: Demo.Appender.COM"}));
  }
}

// Sectors that exist and cannot be read never pass in silence: each unreadable master boot record and
// the files of an image whose volume cannot be read get a line with the reason, count as I/O errors and
// end with 8. Drives of host folders have no sectors and stay silent.
TEST_F(DiskRun, SectorsThatCannotBeReadAreNamedWithTheReason) {
  MustShell("mkfs.fat -C -R 8 floppy.img 1440 && cp floppy.img cut.img && truncate -s 1000 cut.img && "
            "head -c 100 floppy.img > short.img && mkdir -p folder.img");
  struct Case {
    std::string disks, drives;
    std::vector<std::string> arguments;
    std::map<std::string, std::vector<std::string>> lines;  // the report lines of these objects
  };
  const Case cases[] = {
      {"80=" + Image("missing.img") + "\r\n81=" + Image("floppy.img") + "\r\n", "", {"C:\\t"},
       {{"Master Boot Record of HDD1", {"not found."}}, {"Master Boot Record of HDD2", {"ok."}}}},
      {"80=" + Image("short.img") + "\r\n", "", {"C:\\t"}, {{"Master Boot Record of HDD1", {"I/O error (can't open file)."}}}},
      {"80=" + Image("folder.img") + "\r\n", "", {"C:\\t"}, {{"Master Boot Record of HDD1", {"not a file."}}}},
      {"80=" + Image("floppy.img") + ",fast\r\n", "", {"C:\\t"}, {{"Master Boot Record of HDD1", {"I/O error (can't open file)."}}}},
      // An image drive whose image holds no sector does not exist, and says why.
      {"", "A=" + Image("short.img") + "\r\n", {"/1", "A:"}, {{"A:\\", {"I/O error (can't open file)."}}}},
      // The boot sector of a cut image is read; its files cannot be: said once, not asked as a diskette.
      {"", "A=" + Image("cut.img") + "\r\n", {"/1", "A:"},
       {{"Boot sector of drive a:\\", {"ok."}}, {"a:\\", {"file system cannot be read."}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disks + c.drives);
    WriteDisksIni(c.disks, c.drives);
    std::vector<std::string> args{"/O", "/WT=C:\\scan.rep"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(Run(args), 8) << Output();
    for (const auto& [object, lines] : c.lines) EXPECT_EQ(LinesOf(object), lines) << object << "\n" << Read("scan.rep");
    EXPECT_EQ(Output().find("Insert next floppy disk"), std::string::npos) << Output();
  }
  // Host folders only: no sector objects, no lines, nothing counted.
  WriteIni();
  EXPECT_EQ(Run({"/O", "/WT=C:\\scan.rep", "C:\\t"}), 0) << Output();
  EXPECT_EQ(Read("scan.rep").find("Boot sector"), std::string::npos) << Read("scan.rep");
  EXPECT_NE(Output().find("Sector Objects :      0"), std::string::npos) << Output();
}

// An image drive opens on a disk whose partition table reads fine and whose sectors beyond it fail (a
// disk with bad sectors, served by a FUSE file system): the volume's boot sector cannot be read after
// the drive opened. It gets an I/O error line, its files the line that they cannot be read; both count.
TEST_F(DiskRun, ABootSectorThatFailsToReadAfterTheDriveOpenedIsAnIoError) {
  fs::create_directories(folder_ / "bad");
  MakeHardDisk("bad/hd.img");
  FaultyMount mount;
  const std::string problem = mount.Start(folder_ / "bad/hd.img", folder_ / "failing", {"fail-after", "512"});
  if (!problem.empty()) GTEST_SKIP() << problem;
  WriteDisksIni("", "D=" + Image("failing/hd.img") + ",partition=1\r\n");
  EXPECT_EQ(Run({"/O", "/WT=C:\\scan.rep", "D:"}), 8) << Output();
  EXPECT_EQ(LinesOf("Boot sector of drive d:\\"), (std::vector<std::string>{"I/O error."})) << Read("scan.rep");
  EXPECT_EQ(LinesOf("d:\\"), (std::vector<std::string>{"file system cannot be read."})) << Read("scan.rep");
  EXPECT_NE(Output().find("I/O Errors :      2"), std::string::npos) << Output();
}

}  // namespace
