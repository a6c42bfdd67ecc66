// Sector disinfection through ProcessObject with the shipped set, on a disk the test plays through the
// engine's sector calls: the saved original put back, the standard images with the disk's own partition
// table or parameter block, the question before a replacement the record asks for, the three-cure limit,
// and nothing written when the action says report only or the disk refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/base_file_ops.h"
#include "engine/engine.h"
#include "engine/load_bases.h"
#include "engine/sector_calls.h"
#include "engine/sector_images.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "tools/specimens/demo_specimens.h"

namespace {

namespace fs = std::filesystem;
using zorspec::Bytes;

constexpr uint8_t kDisk = 0x80;
constexpr uint8_t kDrive = 2;  // C:

// The disk: BIOS sectors by (cylinder/sector word, head), logical sectors of drive C:, and every write.
struct FakeDisk {
  std::map<std::pair<uint16_t, uint8_t>, Bytes> bios;
  std::map<uint32_t, Bytes> logical;
  int writes = 0;
  bool refuseWrites = false;
} gDisk;

int Geometry(uint8_t disk, uint8_t, uint16_t* cx, uint8_t* dh) {
  if (disk != kDisk) return 0;
  *cx = 0xFFFF;
  *dh = 15;
  return 1;
}
int Read13(uint8_t disk, uint16_t cx, uint8_t dh, uint16_t count, void* buffer) {
  auto it = gDisk.bios.find({cx, dh});
  if (disk != kDisk || count != 1 || it == gDisk.bios.end()) return 0;
  std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(buffer));
  return 1;
}
int Write13(uint8_t disk, uint16_t cx, uint8_t dh, uint16_t count, const void* buffer) {
  if (disk != kDisk || count != 1 || gDisk.refuseWrites) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  gDisk.bios[{cx, dh}] = Bytes(b, b + zorspec::kSectorSize);
  ++gDisk.writes;
  return 1;
}
int Read25(uint8_t drive, uint32_t first, uint16_t count, void* buffer) {
  auto it = gDisk.logical.find(first);
  if (drive != kDrive || count != 1 || it == gDisk.logical.end()) return 0;
  std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(buffer));
  return 1;
}
int Write26(uint8_t drive, uint32_t first, uint16_t count, const void* buffer) {
  if (drive != kDrive || count != 1 || gDisk.refuseWrites) return 0;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  gDisk.logical[first] = Bytes(b, b + zorspec::kSectorSize);
  ++gDisk.writes;
  return 1;
}

struct Answers {
  int action = ANSWER_DISINFECT;
  std::vector<int> actions;  // when not empty: the answers to EV_ASK_ACTION in turn, then `action`
  int cureImpossible = ANSWER_REPORT_ONLY;
  std::vector<int> codes;
} gAnswers;

int AnswerEvent(int code, void*) {
  gAnswers.codes.push_back(code);
  if (code == EV_ASK_ACTION) {
    if (gAnswers.actions.empty()) return gAnswers.action;
    int answer = gAnswers.actions.front();
    gAnswers.actions.erase(gAnswers.actions.begin());
    return answer;
  }
  if (code == EV_CURE_IMPOSSIBLE) return gAnswers.cureImpossible;
  return 0;
}

int Count(int code) { return static_cast<int>(std::count(gAnswers.codes.begin(), gAnswers.codes.end(), code)); }

class SectorCure : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string set = std::string(ZOR_SIGNED_BASES_DIR) + "/QEB.SET";
    ASSERT_TRUE(fs::exists(std::string(ZOR_SIGNED_BASES_DIR) + "/demo.qbc"))
      << "the bases were not built (no native base builder in ZOR_HOST_TOOLS_DIR)";
    PlatformStartup("");
    ASSERT_EQ(EngineCreate(), 1);
    InstallBaseFileOps();
    SetEngineEventFunction(AnswerEvent);
    std::string dosSet;
    ASSERT_TRUE(HostToDos(set.c_str(), dosSet));
    ASSERT_EQ(LoadBases(dosSet.c_str()), 1);
    EngineSectorCalls() = SectorCalls{Geometry, Read13, Write13, Read25, Write26};
  }
  void TearDown() override {
    RestoreSectorCalls();
    EngineRelease();
    SetBaseFileOps(nullptr, nullptr);
    SetEngineEventFunction(nullptr);
  }

  // A disk whose master boot record is `mbr`, with its partition's boot sector and the saved copies.
  static void MakeDisk(const Bytes& mbr, const Bytes& savedMbr, const Bytes& boot, const Bytes& savedBoot) {
    gDisk = FakeDisk{};
    gDisk.bios[{0x0001, 0}] = mbr;
    gDisk.bios[{zorspec::kSavedMbrCylSector, 0}] = savedMbr;
    gDisk.bios[{0x0001, 1}] = boot;
    gDisk.logical[0] = boot;
    gDisk.logical[zorspec::kSavedBootSector] = savedBoot;
    // Reached through the partition table the boot sector is a BIOS sector: its copy too, at the place
    // of logical sector 5 of the partition (63 hidden sectors, 63 per track, 16 heads: disk sector 68
    // is cylinder 0, head 1, sector 6); the first track's sector 5 holds something else.
    gDisk.bios[{0x0006, 1}] = savedBoot;
    gDisk.bios[{static_cast<uint16_t>(zorspec::kSavedBootSector), 0}] = OtherSignedSector();
  }
  // A sector that ends with 55 AA but is no copy of anything on the disk.
  static Bytes OtherSignedSector() {
    Bytes other(zorspec::kSectorSize, 0x5A);
    other[510] = 0x55;
    other[511] = 0xAA;
    return other;
  }
  static ScanObject Scan(uint16_t type, uint32_t action) {
    ScanObject o{};
    const char* name = type == OBJECT_MBR ? "MBR of disk 80h" : "Boot sector of C:";
    std::snprintf(o.Object_Name, sizeof o.Object_Name, "%s", name);
    o.Object_Type = type;
    o.Disk = kDisk;
    o.Drive = kDrive;
    o.Mode = action;
    gAnswers.codes.clear();
    ProcessObject(&o);
    return o;
  }
  static const Bytes& Mbr() { return gDisk.bios[{0x0001, 0}]; }
  static const Bytes& Boot() { return gDisk.logical[0]; }
  // The standard image of the kind with the disk's own bytes in [from, to).
  static Bytes StandardWith(uint8_t kind, const Bytes& own, size_t from, size_t to) {
    const uint8_t* image = StandardSectorImage(kind);
    Bytes out(image, image + SECTOR_IMAGE_SIZE);
    std::copy(own.begin() + static_cast<long>(from), own.begin() + static_cast<long>(to),
              out.begin() + static_cast<long>(from));
    return out;
  }
};

const Bytes kCleanMbr = zorspec::CleanMbr();
const Bytes kCleanBoot = zorspec::CleanBootSector();

TEST_F(SectorCure, SavedOriginalIsPutBackAndTheSectorScannedAgain) {
  struct Case {
    const char* what;
    uint16_t type;
    Bytes mbr, boot;
  } cases[] = {
      {"master boot record", OBJECT_MBR, zorspec::InfectMbr(kCleanMbr), kCleanBoot},
      {"boot sector", OBJECT_BOOT, kCleanMbr, zorspec::InfectBootSector(kCleanBoot)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDisk(c.mbr, kCleanMbr, c.boot, kCleanBoot);
    ScanObject o = Scan(c.type, MODE_ACTION_DISINFECT);
    EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_DISINFECTED | RF_CURE_FAILED | RF_DELETED | RF_IO_ERROR),
              RF_INFECTED | RF_DISINFECTED);
    EXPECT_TRUE(Mbr() == kCleanMbr);
    EXPECT_TRUE(Boot() == kCleanBoot);
    EXPECT_EQ(gDisk.writes, 1);
    EXPECT_EQ(Count(EV_INFECTED), 1) << "the second pass finds the sector clean";
    EXPECT_EQ(Count(EV_DISINFECTED), 1);
  }
}

// With EACH_ENTRY a master boot record presents its partition's boot sector as well; a cure there writes
// the BIOS sector the entry was read from, and each entry is reported as an object of its own.
TEST_F(SectorCure, PartitionBootSectorIsCuredWhereItWasRead) {
  MakeDisk(kCleanMbr, kCleanMbr, zorspec::InfectBootSector(kCleanBoot), kCleanBoot);
  ScanObject o = Scan(OBJECT_MBR, MODE_ACTION_DISINFECT | MODE_EACH_ENTRY);
  EXPECT_TRUE(o.RFlags & RF_DISINFECTED);
  EXPECT_EQ(o.RFlags & RF_CURE_FAILED, 0u);
  EXPECT_TRUE((gDisk.bios[{0x0001, 1}]) == kCleanBoot);
  EXPECT_TRUE(Mbr() == kCleanMbr) << "the master boot record is not touched";
  EXPECT_EQ(gDisk.writes, 1);
  EXPECT_GE(Count(EV_OBJECT_DONE), 2) << "every entry is reported";
}

// Each infected entry is asked about on its own: the answer given for the master boot record does not
// decide what happens to the partition's boot sector.
TEST_F(SectorCure, EveryInfectedEntryIsAskedItsOwnAction) {
  const Bytes infectedMbr = zorspec::InfectMbr(kCleanMbr);
  const Bytes infectedBoot = zorspec::InfectBootSector(kCleanBoot);
  struct Case {
    const char* what;
    std::vector<int> answers;
    bool mbrCured, bootCured;
  } cases[] = {
      {"both kept", {ANSWER_REPORT_ONLY, ANSWER_REPORT_ONLY}, false, false},
      {"record kept, boot sector cured", {ANSWER_REPORT_ONLY, ANSWER_DISINFECT}, false, true},
      {"record cured, boot sector kept", {ANSWER_DISINFECT, ANSWER_REPORT_ONLY}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDisk(infectedMbr, kCleanMbr, infectedBoot, kCleanBoot);
    gAnswers.actions = c.answers;
    gAnswers.action = ANSWER_REPORT_ONLY;
    Scan(OBJECT_MBR, MODE_EACH_ENTRY);
    // A cure starts a new pass over the record, which finds again what was kept and asks again.
    EXPECT_GE(Count(EV_ASK_ACTION), 2);
    EXPECT_EQ(Count(EV_DISINFECTED), int(c.mbrCured) + int(c.bootCured));
    EXPECT_TRUE(Mbr() == (c.mbrCured ? kCleanMbr : infectedMbr));
    EXPECT_TRUE((gDisk.bios[{0x0001, 1}]) == (c.bootCured ? kCleanBoot : infectedBoot));
  }
  gAnswers = Answers{};
}

TEST_F(SectorCure, ReplacementKeepsTheDisksPartitionTableOrParameterBlock) {
  struct Case {
    const char* what;
    uint16_t type;
    uint32_t mode;
    int answer;  // to EV_CURE_IMPOSSIBLE
    Bytes mbr, savedMbr, boot;
    bool replaced;
    int questions;
    uint32_t outcome;  // DELETED for a replacement the action chose, DISINFECTED for the record's own method
  } cases[] = {
      {"delete chosen: master boot record", OBJECT_MBR, MODE_ACTION_DELETE, 0, zorspec::InfectMbr(kCleanMbr),
       kCleanMbr, kCleanBoot, true, 0, RF_DELETED},
      {"delete chosen: boot sector", OBJECT_BOOT, MODE_ACTION_DELETE, 0, kCleanMbr, kCleanMbr,
       zorspec::InfectBootSector(kCleanBoot), true, 0, RF_DELETED},
      {"saved copy without its signature: the cure fails", OBJECT_MBR, MODE_ACTION_DISINFECT, 0,
       zorspec::InfectMbr(kCleanMbr), Bytes(512, 0), kCleanBoot, true, 0, RF_DELETED},
      {"record asks for the image, user agrees", OBJECT_MBR, MODE_ACTION_DISINFECT, ANSWER_DELETE,
       zorspec::WipeMbr(kCleanMbr), kCleanMbr, kCleanBoot, true, 1, RF_DISINFECTED},
      {"record asks for the image, user refuses", OBJECT_MBR, MODE_ACTION_DISINFECT, ANSWER_REPORT_ONLY,
       zorspec::WipeMbr(kCleanMbr), kCleanMbr, kCleanBoot, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDisk(c.mbr, c.savedMbr, c.boot, kCleanBoot);
    gAnswers.cureImpossible = c.answer;
    ScanObject o = Scan(c.type, c.mode);
    EXPECT_EQ(Count(EV_CURE_IMPOSSIBLE), c.questions);
    if (!c.replaced) {
      EXPECT_EQ(o.RFlags & (RF_CURE_FAILED | RF_DELETED | RF_DISINFECTED), RF_CURE_FAILED);
      EXPECT_EQ(gDisk.writes, 0) << "a refused replacement writes nothing";
      EXPECT_TRUE(Mbr() == c.mbr);
      continue;
    }
    EXPECT_EQ(o.RFlags & (RF_CURE_FAILED | RF_DELETED | RF_DISINFECTED), c.outcome);
    EXPECT_EQ(Count(c.outcome == RF_DELETED ? EV_DELETED : EV_DISINFECTED), 1);
    EXPECT_EQ(gDisk.writes, 1);
    if (c.type == OBJECT_MBR) {
      EXPECT_TRUE(Mbr() == StandardWith(SECTOR_IMAGE_MBR, c.mbr, 0x1BE, 0x1FE)) << "standard loader, own table";
    } else {
      EXPECT_TRUE(Boot() == StandardWith(0, c.boot, 0x03, 0x3E)) << "standard loader, own parameter block";
    }
  }
}

// A FAT32 parameter block (no sectors per FAT in the classic field) runs past where the standard loader
// starts: the boot sector is never replaced by the image, while the saved copy still cures it.
TEST_F(SectorCure, Fat32BootSectorIsNotReplacedByTheImage) {
  Bytes clean = kCleanBoot;
  clean[0x16] = clean[0x17] = 0;
  const Bytes infected = zorspec::InfectBootSector(clean);
  struct Case {
    const char* what;
    uint32_t mode;
    bool cured;
  } cases[] = {
      {"replacement chosen", MODE_ACTION_DELETE, false},
      {"saved copy", MODE_ACTION_DISINFECT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDisk(kCleanMbr, kCleanMbr, infected, clean);
    ScanObject o = Scan(OBJECT_BOOT, c.mode);
    if (c.cured) {
      EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_DELETED), RF_DISINFECTED);
      EXPECT_TRUE(Boot() == clean);
      continue;
    }
    EXPECT_EQ(o.RFlags & (RF_DISINFECTED | RF_CURE_FAILED | RF_DELETED), RF_CURE_FAILED);
    EXPECT_EQ(gDisk.writes, 0);
    EXPECT_TRUE(Boot() == infected);
  }
}

// A saved copy that is itself infected: every cure "succeeds" and the record still matches. The sector
// is cured three times and then replaced.
TEST_F(SectorCure, CureThatDoesNotRemoveTheFindingEndsInReplacement) {
  const Bytes infected = zorspec::InfectMbr(kCleanMbr);
  MakeDisk(infected, infected, kCleanBoot, kCleanBoot);
  ScanObject o = Scan(OBJECT_MBR, MODE_ACTION_DISINFECT);
  EXPECT_EQ(Count(EV_DISINFECTED), 3);
  EXPECT_EQ(Count(EV_DELETED), 1);
  EXPECT_EQ(gDisk.writes, 4);
  EXPECT_TRUE(Mbr() == StandardWith(SECTOR_IMAGE_MBR, infected, 0x1BE, 0x1FE));
  EXPECT_EQ(o.RFlags & (RF_DELETED | RF_CURE_FAILED), RF_DELETED);
}

TEST_F(SectorCure, NothingIsWrittenWhenTheActionOrTheDiskSaysNo) {
  const Bytes infected = zorspec::InfectMbr(kCleanMbr);
  // Report only: no question, no write.
  MakeDisk(infected, kCleanMbr, kCleanBoot, kCleanBoot);
  ScanObject o = Scan(OBJECT_MBR, MODE_ACTION_REPORT);
  EXPECT_EQ(o.RFlags & (RF_INFECTED | RF_DISINFECTED | RF_DELETED), RF_INFECTED);
  EXPECT_EQ(gDisk.writes, 0);
  EXPECT_EQ(Count(EV_ASK_ACTION) + Count(EV_CURE_IMPOSSIBLE), 0);
  // The action asked for: answered report only.
  gAnswers.action = ANSWER_REPORT_ONLY;
  o = Scan(OBJECT_MBR, 0);
  EXPECT_EQ(Count(EV_ASK_ACTION), 1);
  EXPECT_EQ(gDisk.writes, 0);
  // A disk that refuses writes: the cure and the replacement fail, the sector stays.
  gDisk.refuseWrites = true;
  o = Scan(OBJECT_MBR, MODE_ACTION_DISINFECT);
  EXPECT_EQ(o.RFlags & (RF_CURE_FAILED | RF_DISINFECTED | RF_DELETED), RF_CURE_FAILED);
  EXPECT_TRUE(Count(EV_CURE_FAILED) == 1);
  EXPECT_TRUE(Mbr() == infected);
  // No disk at all.
  RestoreSectorCalls();
  o = Scan(OBJECT_MBR, MODE_ACTION_DISINFECT);
  EXPECT_EQ(o.RFlags & (RF_NOT_SCANNED | RF_CANT_OPEN | RF_INFECTED), RF_NOT_SCANNED | RF_CANT_OPEN);
}

TEST(StandardSectorImages, AreSignedAndKeepTheirFieldsClear) {
  const uint8_t* mbr = StandardSectorImage(SECTOR_IMAGE_MBR);
  const uint8_t* boot = StandardSectorImage(0);
  for (const uint8_t* image : {mbr, boot}) {
    EXPECT_EQ(image[510], 0x55);
    EXPECT_EQ(image[511], 0xAA);
  }
  // The partition table of the loader is empty until a cure puts the disk's own in.
  EXPECT_TRUE(std::all_of(mbr + 0x1BE, mbr + 0x1FE, [](uint8_t b) { return b == 0; }));
  // The boot sector jumps over its parameter block to its code.
  EXPECT_EQ(boot[0], 0xEB);
  EXPECT_EQ(boot[1], 0x3C);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(boot) + 0x36, 8), "FAT12   ");
  EXPECT_EQ(boot[0x3E], 0xFA);
  EXPECT_EQ(StandardSectorImage(1), boot) << "every kind but 16 is a boot sector";
}

}  // namespace
