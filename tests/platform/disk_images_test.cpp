// BIOS units and image drives on images that mkfs.fat and sfdisk write at test time: the geometry of the
// standard diskettes, of a partitioned disk (from its table) and of a bare disk (standard translation),
// BIOS and DOS sector places checked against the image's bytes, the refusals (a count above 1, places
// outside the disk or the partition, writes to a read-only unit or drive), and the geometry fallback.
#include "platform/disk_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/drives.h"
#include "tests/platform/scratch_drive.h"

namespace {

// Image files built by command-line tools in the scratch folder are mapped as BIOS units or DOS
// drives, and the sector calls are then compared with bytes that Bytes reads straight from the
// file through an ifstream. The two routes share nothing but the file, so a wrong sector place
// cannot cancel itself out. Units come either from DisksMap or from an INI text that LoadIni feeds
// to both loaders. An image must exist before it is mapped, and the unit map outlives a test
// unless TearDown clears it.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

class DiskImages : public ScratchDrive {
 protected:
  // A skip raised here keeps the test body from running, but TearDown still runs, so it must cope
  // with a test that mapped nothing.
  void SetUp() override {
    ScratchDrive::SetUp();
    if (!HaveTool("mkfs.fat") || !HaveTool("sfdisk")) GTEST_SKIP() << "dosfstools or fdisk missing (scripts/bootstrap)";
  }
  void TearDown() override {
    DisksClear();
    ScratchDrive::TearDown();
  }
  // The parentheses make the redirection cover the whole command chain. A failed ASSERT leaves
  // only this helper, so the calling test goes on after it.
  void Shell(const std::string& command) const {
    ASSERT_EQ(std::system(("cd " + root_ + " && (" + command + ") >/dev/null 2>&1").c_str()), 0) << command;
  }
  // The result has the requested length even after a short read; the bytes that could not be read
  // stay zero.
  std::string Bytes(const std::string& image, uint64_t offset, size_t length) const {
    std::ifstream in(Host(image), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(length, '\0');
    in.read(&out[0], static_cast<std::streamsize>(length));
    return out;
  }
  // A 32 MB disk with one FAT16 partition from sector 2048, laid out by sfdisk (255 heads, 63 sectors).
  void MakeHardDisk(const std::string& name) const {
    // The sizes belong together: 32 MB is 65536 sectors, less the 2048 before the partition leaves
    // 63488, which mkfs.fat takes as 31744 blocks of 1024 bytes. Change one and the past-the-end
    // checks on sector 63488 change too.
    Shell("truncate -s 32M " + name + " && printf 'label: dos\\nstart=2048, type=6, bootable\\n' | sfdisk -q " + name +
          " && mkfs.fat -F 16 -g 255/63 -h 2048 --offset 2048 " + name + " 31744");
  }
  // One file is read twice, for the drive letters and for the BIOS units, so a test can describe
  // both views of an image in one text.
  void LoadIni(const std::string& text) const {
    WriteHostFile("test.ini", text);
    ASSERT_TRUE(DrivesLoadFromIni(Host("test.ini").c_str()));
    ASSERT_TRUE(DisksLoadFromIni(Host("test.ini").c_str()));
  }
  static uint16_t CylSector(uint32_t cylinder, uint32_t sector) {
    // Packs CX as INT 13h wants it: the low eight cylinder bits in the high byte, cylinder bits 8
    // and 9 in bits 6 and 7, the sector below. Cylinder 300, sector 1 gives 0x2C41.
    return static_cast<uint16_t>(((cylinder & 0xFF) << 8) | ((cylinder >> 2) & 0xC0) | sector);
  }
};

TEST_F(DiskImages, DisketteGeometryFromTheImageSizeAndSectorsAtTheirPlaces) {
  // Each row multiplies out to its image size: 80 cylinders, 2 heads and 18 sectors of 512 bytes
  // are 1440 KB.
  struct Case {
    int kilobytes;
    uint32_t cylinders, heads, sectors;
  } cases[] = {{360, 40, 2, 9}, {720, 80, 2, 9}, {1200, 80, 2, 15}, {1440, 80, 2, 18}, {2880, 80, 2, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kilobytes);
    const std::string name = "f" + std::to_string(c.kilobytes) + ".img";
    Shell("mkfs.fat -C " + name + " " + std::to_string(c.kilobytes));
    // Something to find in the last sector of the disk.
    Shell("printf LASTSECTOR | dd of=" + name + " bs=1 seek=" + std::to_string(c.kilobytes * 1024 - 512) +
          " conv=notrunc");
    ASSERT_TRUE(DisksMap(0x00, Host(name).c_str(), false));
    uint16_t cx = 0;
    uint8_t dh = 0;
    ASSERT_EQ(DriveGeometry(0x00, 0, &cx, &dh), 1);
    // The call reports the highest numbers, not counts. For 1440 KB that is cylinder 79 and sector
    // 18, so CX is 0x4F12, and DH is 1.
    EXPECT_EQ(cx, CylSector(c.cylinders - 1, c.sectors));
    EXPECT_EQ(dh, c.heads - 1);
    uint8_t sector[512];
    ASSERT_EQ(
        BiosReadSectors(0x00, CylSector(c.cylinders - 1, c.sectors), static_cast<uint8_t>(c.heads - 1), 1, sector), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 10), "LASTSECTOR");
    EXPECT_EQ(BiosReadSectors(0x00, CylSector(c.cylinders, 1), 0, 1, sector), 0) << "a cylinder past the disk";
    EXPECT_EQ(BiosReadSectors(0x00, CylSector(0, c.sectors + 1), 0, 1, sector), 0) << "a sector past the track";
    EXPECT_EQ(BiosReadSectors(0x00, CylSector(0, 0), 0, 1, sector), 0) << "sector numbers start at 1";
  }
}

TEST_F(DiskImages, PartitionedDiskGeometryFromItsTableAndThePartitionAsADrive) {
  MakeHardDisk("hd.img");
  LoadIni("[Disks]\r\n80=" + Host("hd.img") + "\r\n[Drives]\r\nC=" + root_ + "\r\nD=" + Host("hd.img") +
          ",partition=1\r\n");
  uint16_t cx = 0;
  uint8_t dh = 0;
  ASSERT_EQ(DriveGeometry(0x80, 3, &cx, &dh), 1);
  EXPECT_EQ(dh, 254);
  EXPECT_EQ(cx & 0x3F, 63);
  // Undoes the packing of CylSector and adds 1 for the count: 65536 sectors over 16065 per
  // cylinder give 4, the incomplete last cylinder being dropped.
  EXPECT_EQ(((cx >> 8) | ((cx & 0xC0) << 2)) + 1u, 32u * 1024 * 1024 / 512 / (255 * 63)) << "cylinders";
  // The partition's boot sector: sector 2048 of the disk is cylinder 0, head 32, sector 33.
  const std::string boot = Bytes("hd.img", 2048 * 512, 512);
  uint8_t sector[512 * 2];
  // Head 32 times 63 sectors is 2016, plus 33 less 1 makes 2048.
  ASSERT_EQ(BiosReadSectors(0x80, CylSector(0, 33), 32, 1, sector), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), boot);
  // DOS drive 3 is D:, and its sector 0 is counted from the start of the partition, so both calls
  // must return the same boot sector.
  ASSERT_EQ(DosReadSector(3, 0, 1, sector), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 512), boot);
  ASSERT_EQ(BiosReadSectors(0x80, CylSector(0, 33), 32, 2, sector), 1) << "two sectors in one call";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), 1024), Bytes("hd.img", 2048 * 512, 1024));
  EXPECT_EQ(DosReadSector(3, 1, 2, sector), 0) << "DOS moves one sector at a time";
  // The partition has sectors 0 to 63487, so this is the first one outside it.
  EXPECT_EQ(DosReadSector(3, 63488, 1, sector), 0) << "past the end of the partition";
  EXPECT_EQ(DosReadSector(2, 0, 1, sector), 0) << "C: is a host folder: no sectors";
  EXPECT_TRUE(DosDriveHasSectors(3));
  EXPECT_FALSE(DosDriveHasSectors(2));
  EXPECT_EQ(BiosReadSectors(0x81, CylSector(0, 1), 0, 1, sector), 0) << "no second disk";
}

TEST_F(DiskImages, BareDiskGetsTheStandardTranslation) {
  Shell("truncate -s 600M bare.img");  // above 504 MB: 16 heads would need more than 1024 cylinders
  ASSERT_TRUE(DisksMap(0x80, Host("bare.img").c_str(), false));
  DiskGeometry g;
  ASSERT_TRUE(DiskGeometryOf(0x80, g));
  EXPECT_EQ(g.sectors, 63u);
  EXPECT_EQ(g.heads, 32u);
  // 1228800 sectors over 2016 per cylinder round down to 609; 16 heads would have given 1219.
  EXPECT_EQ(g.cylinders, 600u * 1024 * 1024 / 512 / (32 * 63));
}

TEST_F(DiskImages, ReadOnlyLinesRefuseEveryWriteAndWritableLinesWrite) {
  MakeHardDisk("hd.img");
  const std::string before = Bytes("hd.img", 0, 512);
  // The defaults are opposite: a [Disks] line refuses writes unless it says writable, while a
  // [Drives] line accepts them unless it says readonly.
  LoadIni("[Disks]\r\n80=" + Host("hd.img") + "\r\n[Drives]\r\nC=" + root_ + "\r\nD=" + Host("hd.img") +
          ",partition=1,readonly\r\n");
  uint8_t sector[512];
  std::memset(sector, 0xAB, sizeof sector);
  EXPECT_EQ(BiosWriteSectors(0x80, CylSector(0, 1), 0, 1, sector), 0);
  EXPECT_EQ(DosWriteSector(3, 0, 1, sector), 0);
  EXPECT_EQ(Bytes("hd.img", 0, 512), before);
  LoadIni("[Disks]\r\n80=" + Host("hd.img") + ",writable\r\n[Drives]\r\nC=" + root_ + "\r\nD=" + Host("hd.img") +
          ",partition=1\r\n");
  // Sector 7 of the first track is disk sector 6, in the gap between the partition table and the
  // partition, so the write harms neither.
  EXPECT_EQ(BiosWriteSectors(0x80, CylSector(0, 7), 0, 1, sector), 1);
  EXPECT_EQ(Bytes("hd.img", 6 * 512, 512), std::string(512, '\xAB'));
  EXPECT_EQ(DosWriteSector(3, 5, 1, sector), 1);
  EXPECT_EQ(Bytes("hd.img", (2048 + 5) * 512, 512), std::string(512, '\xAB'));
  EXPECT_EQ(DosWriteSector(3, 63488, 1, sector), 0) << "nothing is written past the partition";
}

TEST_F(DiskImages, GeometryFallsBackToTheDriveOrFails) {
  Shell("mkfs.fat -C fl.img 1440");
  // With no [Disks] section there is no BIOS unit, which leaves DriveGeometry only the DOS drive
  // number in its second argument to go by.
  LoadIni("[Drives]\r\nC=" + root_ + "\r\nA=" + Host("fl.img") + "\r\n");
  uint16_t cx = 7;
  uint8_t dh = 7;
  EXPECT_EQ(DriveGeometry(0x00, 0, &cx, &dh), 1) << "no BIOS unit, but A:'s sector 0 can be read";
  EXPECT_EQ(DriveGeometry(0x80, 2, &cx, &dh), 0) << "no BIOS unit and C: has no sectors";
  EXPECT_EQ(DriveTypeCode('A'), DRIVE_TYPE_FLOPPY);
  std::string folder;
  EXPECT_FALSE(DriveHostFolder('A', folder)) << "an image drive has no host folder";
}

}  // namespace
