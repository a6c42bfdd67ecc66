// The two standard sector images, assembled from our own real-mode code (the listing is beside the bytes).
//
// The master boot record loader runs at 0:7C00, moves itself to 0:0600, looks for the partition marked
// active (0x80) in its table, reads that partition's first sector to 0:7C00 with up to five tries (disk
// reset between them), checks the 55 AA signature and jumps to it with DS:SI at the partition entry, as
// boot sectors expect. When there is no active partition, the read fails or the sector is not valid, it
// says so and restarts the machine after a key.
//
// The boot sector carries a FAT parameter block (a 1.44 MB diskette until a cure puts the disk's own
// there) and a loader that loads no system of its own: it says the disk is not a system disk and
// restarts the machine after a key, so a replaced boot sector never runs anything unknown.
#include "engine/sector_images.h"

#include <array>
#include <cassert>
#include <cstring>

namespace {

constexpr uint32_t MBR_LOAD = 0x0600;       // where the loader runs after moving itself
constexpr uint32_t PARTITION_TABLE = 0x1BE;  // left empty here; a cure puts the disk's table in
constexpr uint32_t BOOT_CODE = 0x3E;         // the boot sector's code, behind its parameter block

const uint8_t kMbrCode[] = {
    0xFA,                                // 0600  cli
    0x31, 0xC0,                          // 0601  xor %ax,%ax
    0x8E, 0xD0,                          // 0603  mov %ax,%ss
    0xBC, 0x00, 0x7C,                    // 0605  mov $0x7c00,%sp
    0x8E, 0xD8,                          // 0608  mov %ax,%ds
    0x8E, 0xC0,                          // 060A  mov %ax,%es
    0xFB,                                // 060C  sti
    0xFC,                                // 060D  cld
    0xBE, 0x00, 0x7C,                    // 060E  mov $0x7c00,%si
    0xBF, 0x00, 0x06,                    // 0611  mov $0x600,%di
    0xB9, 0x00, 0x01,                    // 0614  mov $0x100,%cx
    0xF3, 0xA5,                          // 0617  rep movsw
    0xEA, 0x1E, 0x06, 0x00, 0x00,        // 0619  ljmp $0x0,$0x61e
    0xBE, 0xBE, 0x07,                    // 061E  mov $0x7be,%si
    0xB9, 0x04, 0x00,                    // 0621  mov $0x4,%cx
    0x80, 0x3C, 0x80,                    // 0624  cmpb $0x80,(%si)
    0x74, 0x0A,                          // 0627  je 0x633
    0x83, 0xC6, 0x10,                    // 0629  add $0x10,%si
    0xE2, 0xF6,                          // 062C  loop 0x624
    0xBE, 0x7A, 0x06,                    // 062E  mov $0x67a,%si
    0xEB, 0x33,                          // 0631  jmp 0x666
    0x89, 0xF5,                          // 0633  mov %si,%bp
    0xBF, 0x05, 0x00,                    // 0635  mov $0x5,%di
    0xBB, 0x00, 0x7C,                    // 0638  mov $0x7c00,%bx
    0xB8, 0x01, 0x02,                    // 063B  mov $0x201,%ax
    0x8A, 0x76, 0x01,                    // 063E  mov 0x1(%bp),%dh
    0x8B, 0x4E, 0x02,                    // 0641  mov 0x2(%bp),%cx
    0xCD, 0x13,                          // 0644  int $0x13
    0x73, 0x0C,                          // 0646  jae 0x654
    0x31, 0xC0,                          // 0648  xor %ax,%ax
    0xCD, 0x13,                          // 064A  int $0x13
    0x4F,                                // 064C  dec %di
    0x75, 0xE9,                          // 064D  jne 0x638
    0xBE, 0xAA, 0x06,                    // 064F  mov $0x6aa,%si
    0xEB, 0x12,                          // 0652  jmp 0x666
    0x81, 0x3E, 0xFE, 0x7D, 0x55, 0xAA,  // 0654  cmpw $0xaa55,0x7dfe
    0x75, 0x07,                          // 065A  jne 0x663
    0x89, 0xEE,                          // 065C  mov %bp,%si
    0xEA, 0x00, 0x7C, 0x00, 0x00,        // 065E  ljmp $0x0,$0x7c00
    0xBE, 0xE2, 0x06,                    // 0663  mov $0x6e2,%si
    0xAC,                                // 0666  lods %al
    0x84, 0xC0,                          // 0667  test %al,%al
    0x74, 0x09,                          // 0669  je 0x674
    0xB4, 0x0E,                          // 066B  mov $0xe,%ah
    0xBB, 0x07, 0x00,                    // 066D  mov $0x7,%bx
    0xCD, 0x10,                          // 0670  int $0x10
    0xEB, 0xF2,                          // 0672  jmp 0x666
    0x31, 0xC0,                          // 0674  xor %ax,%ax
    0xCD, 0x16,                          // 0676  int $0x16
    0xCD, 0x19,                          // 0678  int $0x19
};
// The three texts the loader shows, at the addresses its code names (0x67A, 0x6AA, 0x6E2).
const char kMbrTexts[] =
    "No active partition.\r\nPress a key to restart.\r\n\0"
    "Cannot read the boot sector.\r\nPress a key to restart.\r\n\0"
    "The boot sector is not valid.\r\nPress a key to restart.\r\n";
constexpr uint32_t MBR_TEXT_AT = 0x67A - MBR_LOAD;
constexpr uint32_t MBR_SECOND_TEXT_AT = 0x6AA - MBR_LOAD;
constexpr uint32_t MBR_THIRD_TEXT_AT = 0x6E2 - MBR_LOAD;

const uint8_t kBootStart[] = {
    0xEB, 0x3C, 0x90,                               // jmp 0x7C3E; nop
    'Z', 'O', 'R', 'D', 'O', 'S', ' ', ' ',         // OEM name
    0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00,  // 512 bytes a sector, 1 a cluster, 1 reserved, 2 FATs,
                                                     // 224 root entries
    0x40, 0x0B, 0xF0, 0x09, 0x00, 0x12, 0x00,        // 2880 sectors, media F0, 9 sectors a FAT, 18 a track
    0x02, 0x00,                                      // 2 heads
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no hidden sectors, no 32-bit count
    0x00, 0x00, 0x29, 0x00, 0x00, 0x00, 0x00,        // drive 0, reserved, extended signature 29, serial 0
    'N', 'O', ' ', 'N', 'A', 'M', 'E', ' ', ' ', ' ', ' ',
    'F', 'A', 'T', '1', '2', ' ', ' ', ' ',
};
const uint8_t kBootCode[] = {
    0xFA,                                // 7C3E  cli
    0x31, 0xC0,                          // 7C3F  xor %ax,%ax
    0x8E, 0xD0,                          // 7C41  mov %ax,%ss
    0xBC, 0x00, 0x7C,                    // 7C43  mov $0x7c00,%sp
    0x8E, 0xD8,                          // 7C46  mov %ax,%ds
    0xFB,                                // 7C48  sti
    0xFC,                                // 7C49  cld
    0xBE, 0x61, 0x7C,                    // 7C4A  mov $0x7c61,%si
    0xAC,                                // 7C4D  lods %al
    0x84, 0xC0,                          // 7C4E  test %al,%al
    0x74, 0x09,                          // 7C50  je 0x7c5b
    0xB4, 0x0E,                          // 7C52  mov $0xe,%ah
    0xBB, 0x07, 0x00,                    // 7C54  mov $0x7,%bx
    0xCD, 0x10,                          // 7C57  int $0x10
    0xEB, 0xF2,                          // 7C59  jmp 0x7c4d
    0x31, 0xC0,                          // 7C5B  xor %ax,%ax
    0xCD, 0x16,                          // 7C5D  int $0x16
    0xCD, 0x19,                          // 7C5F  int $0x19
};
const char kBootText[] =
    "\r\nNon-system disk: no operating system is loaded from here.\r\nReplace the disk and press a key.\r\n";
constexpr uint32_t BOOT_TEXT_AT = 0x7C61 - 0x7C00;

using Image = std::array<uint8_t, SECTOR_IMAGE_SIZE>;

void Sign(Image& image) {
  image[SECTOR_IMAGE_SIZE - 2] = 0x55;
  image[SECTOR_IMAGE_SIZE - 1] = 0xAA;
}

Image BuildMbr() {
  static_assert(sizeof kMbrCode == MBR_TEXT_AT, "the texts follow the code where it expects them");
  static_assert(MBR_TEXT_AT + sizeof kMbrTexts <= PARTITION_TABLE, "the loader stays clear of the partition table");
  Image image{};
  std::memcpy(image.data(), kMbrCode, sizeof kMbrCode);
  std::memcpy(image.data() + MBR_TEXT_AT, kMbrTexts, sizeof kMbrTexts);
  // A text that moved would make the loader show the wrong message or run into the partition table.
  const char* text = reinterpret_cast<const char*>(image.data());
  assert(std::strncmp(text + MBR_SECOND_TEXT_AT, "Cannot read", 11) == 0);
  assert(std::strncmp(text + MBR_THIRD_TEXT_AT, "The boot sector", 15) == 0);
  (void)text;
  Sign(image);
  return image;
}

Image BuildBoot() {
  static_assert(sizeof kBootStart == BOOT_CODE, "the code starts where the first jump goes");
  static_assert(BOOT_CODE + sizeof kBootCode == BOOT_TEXT_AT, "the text follows the code where it expects it");
  static_assert(BOOT_TEXT_AT + sizeof kBootText <= SECTOR_IMAGE_SIZE - 2, "the text fits before the signature");
  Image image{};
  std::memcpy(image.data(), kBootStart, sizeof kBootStart);
  std::memcpy(image.data() + BOOT_CODE, kBootCode, sizeof kBootCode);
  std::memcpy(image.data() + BOOT_TEXT_AT, kBootText, sizeof kBootText);
  Sign(image);
  return image;
}

}  // namespace

const uint8_t* StandardSectorImage(uint8_t kind) {
  static const Image mbr = BuildMbr();
  static const Image boot = BuildBoot();
  return kind == SECTOR_IMAGE_MBR ? mbr.data() : boot.data();
}
