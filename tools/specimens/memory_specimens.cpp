// Builds the demo machine's memory byte by byte: the BIOS's fixed entry points and data area, a DOS with
// its list of lists and its memory control blocks, COMMAND.COM's blocks, and the resident demo family.
#include "tools/specimens/memory_specimens.h"

#include <cassert>
#include <cstring>

namespace zorspec {
namespace {

// The marker prefix is kept reversed here, as in the file specimens, so that no program carrying this
// code is ever taken for a specimen.
const char kMarkerReversed[] = " OMEDROZ";  // "ZORDEMO " once turned round

constexpr uint32_t kBdaMemorySize = 0x413;
constexpr uint16_t kBiosSegment = 0xF000;
constexpr uint16_t kIretStub = 0xFF53;           // the BIOS's do-nothing handler
constexpr uint16_t kDosCodeSegment = 0x00F0;
constexpr uint16_t kCommandMcb = 0x0300, kCommandPsp = 0x0301;
constexpr uint16_t kEnvironmentMcb = 0x0400, kEnvironment = 0x0401;
constexpr uint8_t kIret = 0xCF;

uint32_t Far(uint16_t segment, uint16_t offset) { return static_cast<uint32_t>(segment) << 16 | offset; }

void Put8(Bytes& m, uint32_t at, uint8_t v) { m[at] = v; }
void Put16(Bytes& m, uint32_t at, uint16_t v) {
  m[at] = static_cast<uint8_t>(v);
  m[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& m, uint32_t at, uint32_t v) {
  Put16(m, at, static_cast<uint16_t>(v));
  Put16(m, at + 2, static_cast<uint16_t>(v >> 16));
}
void PutBytes(Bytes& m, uint32_t at, const std::vector<uint8_t>& bytes) {
  std::memcpy(&m[at], bytes.data(), bytes.size());
}
void PutText(Bytes& m, uint32_t at, const char* text) { std::memcpy(&m[at], text, std::strlen(text)); }
uint32_t PutMarker(Bytes& m, uint32_t at) {
  size_t n = std::strlen(kMarkerReversed);
  for (size_t i = 0; i < n; ++i) m[at + i] = static_cast<uint8_t>(kMarkerReversed[n - 1 - i]);
  return at + static_cast<uint32_t>(n);
}
uint32_t Linear(uint16_t segment, uint16_t offset) { return static_cast<uint32_t>(segment) * 16 + offset; }

// The BIOS: every vector leads to its do-nothing handler, the BIOS's own ones to their fixed entry
// points (stubs that return), the ROM date and model byte at the top.
void PutBios(Bytes& m) {
  for (int v = 0; v < 256; ++v) SetVector(m, v, Far(kBiosSegment, kIretStub));
  struct Entry {
    int vector;
    uint16_t offset;
  };
  const Entry entries[] = {{0x08, 0xFEA5}, {0x09, 0xE987}, {0x0E, 0xEF57}, {0x10, 0xF065}, {0x11, 0xF84D},
                           {0x12, 0xF841}, {0x13, 0xE3FE}, {0x14, 0xE739}, {0x15, 0xF859}, {0x16, 0xE82E},
                           {0x17, 0xEFD2}, {0x19, 0xE6F2}, {0x1A, 0xFE6E}, {0x40, 0xEC59}};
  Put8(m, Linear(kBiosSegment, kIretStub), kIret);
  for (const Entry& e : entries) {
    SetVector(m, e.vector, Far(kBiosSegment, e.offset));
    Put8(m, Linear(kBiosSegment, e.offset), kIret);
  }
  // INT 13h: sti; push bp; mov bp, sp; pop bp; iret. INT 40h: sti; iret.
  PutBytes(m, Linear(kBiosSegment, 0xE3FE), {0xFB, 0x55, 0x8B, 0xEC, 0x5D, kIret});
  PutBytes(m, Linear(kBiosSegment, 0xEC59), {0xFB, kIret});
  PutText(m, 0xFFFF5, "01/01/26");
  Put8(m, 0xFFFFE, 0xFC);  // model byte: an AT
}

// The BIOS data area: one serial and one parallel port, a diskette drive and a colour display, the memory
// size, an empty keyboard buffer, text mode 3 with 80 columns.
void PutBiosDataArea(Bytes& m, uint16_t memoryKb) {
  Put16(m, 0x400, 0x03F8);
  Put16(m, 0x408, 0x0378);
  Put16(m, 0x410, 0x0021);
  Put16(m, kBdaMemorySize, memoryKb);
  Put16(m, 0x41A, 0x001E);
  Put16(m, 0x41C, 0x001E);
  Put8(m, 0x449, 0x03);
  Put16(m, 0x44A, 80);
  Put16(m, 0x463, 0x03D4);
}

// DOS: its handlers (stubs), its data with the list of lists, and its vectors.
void PutDos(Bytes& m) {
  // INT 21h: cli; cmp ah, 6Ch; ja +2; sti; iret; stc; retf 2.
  PutBytes(m, LinearOf(kDosEntry), {0xFA, 0x80, 0xFC, 0x6C, 0x77, 0x02, 0xFB, kIret, 0xF9, 0xCA, 0x02, 0x00});
  SetVector(m, 0x21, kDosEntry);
  for (int v = 0x20; v <= 0x2F; ++v) {
    if (v == 0x21) continue;
    uint16_t offset = static_cast<uint16_t>(0x0120 + (v - 0x20) * 0x10);
    SetVector(m, v, Far(kDosCodeSegment, offset));
    Put8(m, Linear(kDosCodeSegment, offset), kIret);
  }
  // The list of lists: the first memory control block just below it, pointers to DOS's tables, the
  // drive counts, and the NUL device's header at +22h.
  uint32_t lol = Linear(kDosDataSegment, kListOfListsOffset);
  Put16(m, lol - 2, kFirstMcb);
  Put32(m, lol + 0x00, Far(kDosDataSegment, 0x0100));  // first drive parameter block
  Put32(m, lol + 0x04, Far(kDosDataSegment, 0x0300));  // file table
  Put32(m, lol + 0x08, Far(kDosDataSegment, 0x0400));  // CLOCK$
  Put32(m, lol + 0x0C, Far(kDosDataSegment, 0x0420));  // CON
  Put16(m, lol + 0x10, 512);                           // largest sector
  Put8(m, lol + 0x20, 2);                              // block devices
  Put8(m, lol + 0x21, 5);                              // LASTDRIVE
  uint32_t nul = lol + 0x22;
  Put32(m, nul + 0x00, Far(kDosDataSegment, 0x0420));  // next device: CON
  Put16(m, nul + 0x04, 0x8004);                        // character device, NUL
  Put16(m, nul + 0x06, 0x0500);
  Put16(m, nul + 0x08, 0x0506);
  PutText(m, nul + 0x0A, "NUL     ");
  PutText(m, Linear(kDosDataSegment, 0x0420 + 0x0A), "CON     ");
  Put16(m, Linear(kDosDataSegment, 0x0420 + 0x04), 0x8013);
  Put32(m, Linear(kDosDataSegment, 0x0420), 0xFFFFFFFF);
}

// DOS's own block, COMMAND.COM with its environment, and the free block up to the top.
void PutChain(Bytes& m, uint16_t topSegment, bool residentBlock) {
  PutMcb(m, kFirstMcb, 'M', 0x0008, kCommandMcb - kFirstMcb - 1, "SC");
  PutMcb(m, kCommandMcb, 'M', kCommandPsp, kEnvironmentMcb - kCommandMcb - 1, "COMMAND");
  uint32_t psp = Linear(kCommandPsp, 0);
  PutBytes(m, psp, {0xCD, 0x20});
  Put16(m, psp + 2, topSegment);
  Put16(m, psp + 0x2C, kEnvironment);
  PutMcb(m, kEnvironmentMcb, 'M', kCommandPsp, kLastCleanMcb - kEnvironmentMcb - 1, "");
  const char environment[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\DOS\0";
  std::memcpy(&m[Linear(kEnvironment, 0)], environment, sizeof environment);
  uint16_t free = kLastCleanMcb;
  if (residentBlock) {
    // The resident program's own block, as DOS gave it when the program stayed resident.
    uint16_t paragraphs = kResidentBodySize / 16;
    PutMcb(m, kLastCleanMcb, 'M', kResidentBlockSegment, paragraphs, "ZORDEMO");
    free = static_cast<uint16_t>(kResidentBlockSegment + paragraphs);
  }
  PutMcb(m, free, 'Z', 0x0000, static_cast<uint16_t>(topSegment - free - 1), "");
}

// The resident body at segment:0, its hooks on INT 21h and INT 13h.
void PutResident(Bytes& m, uint16_t segment, uint16_t savedMemoryKb) {
  uint32_t body = Linear(segment, 0);
  std::memset(&m[body], 0, kResidentBodySize);
  uint32_t at = PutMarker(m, body);
  PutText(m, at, "RESIDENT v1");
  Put8(m, body + kResidentSwitch, 1);
  uint32_t disk = VectorOf(m, 0x13), dos = VectorOf(m, 0x21);
  Put32(m, body + kResidentSaved13, disk);
  Put32(m, body + kResidentSaved21, dos);
  Put16(m, body + kResidentSavedSize, savedMemoryKb);
  struct Hook {
    uint32_t offset, original;
    int vector;
  };
  for (const Hook& h : {Hook{kResidentHook21, dos, 0x21}, Hook{kResidentHook13, disk, 0x13}}) {
    uint32_t hook = body + h.offset;
    PutBytes(m, hook, {0xEB, 0x10});  // into the body: a halt
    at = PutMarker(m, hook + 2);
    PutText(m, at, "HOOK v1 ");
    PutBytes(m, hook + 0x12, {0xF4, 0xEB, 0xFD});  // hlt; jmp back to the hlt
    Put8(m, hook + kHookFarJump, 0xEA);           // jmp far to the handler it replaced
    Put32(m, hook + kHookFarJump + 1, h.original);
    SetVector(m, h.vector, Far(segment, static_cast<uint16_t>(h.offset)));
  }
}

Bytes Machine(uint32_t size, uint16_t memoryKb, bool residentBlock) {
  assert((size == kMemoryImage1Mb || size == kMemoryImageWithHma) && "an emulator dumps 1 MB or 1 MB and 64 KB");
  Bytes m(size, 0);
  PutBios(m);
  PutBiosDataArea(m, memoryKb);
  PutDos(m);
  PutChain(m, static_cast<uint16_t>(memoryKb * 64), residentBlock);
  return m;
}

}  // namespace

void PutMcb(Bytes& memory, uint16_t segment, char type, uint16_t owner, uint16_t size, const char* name) {
  uint32_t at = Linear(segment, 0);
  std::memset(&memory[at], 0, 16);
  memory[at] = static_cast<uint8_t>(type);
  Put16(memory, at + 1, owner);
  Put16(memory, at + 3, size);
  std::memcpy(&memory[at + 8], name, std::strlen(name) < 8 ? std::strlen(name) : 8);
}

uint32_t VectorOf(const Bytes& memory, int v) {
  uint32_t at = static_cast<uint32_t>(v) * 4;
  return static_cast<uint32_t>(memory[at]) | static_cast<uint32_t>(memory[at + 1]) << 8 |
         static_cast<uint32_t>(memory[at + 2]) << 16 | static_cast<uint32_t>(memory[at + 3]) << 24;
}

void SetVector(Bytes& memory, int v, uint32_t farAddress) { Put32(memory, static_cast<uint32_t>(v) * 4, farAddress); }

Bytes CleanMachineMemory(uint32_t size) { return Machine(size, kCleanMemoryKb, false); }

Bytes ResidentMachineMemory(ResidentPlace place, uint32_t size) {
  if (place == ResidentPlace::OwnBlock) {
    Bytes m = Machine(size, kCleanMemoryKb, true);
    PutResident(m, kResidentBlockSegment, 0);
    return m;
  }
  // The program took the top kilobyte before DOS started, so DOS's chain ends below it.
  Bytes m = Machine(size, kResidentTopMemoryKb, false);
  PutResident(m, kResidentTopSegment, kCleanMemoryKb);
  return m;
}

std::vector<MemorySpecimen> AllMemorySpecimens() {
  return {
      {"clean.bin", CleanMachineMemory(kMemoryImageWithHma), false, ""},
      {"resident_block.bin", ResidentMachineMemory(ResidentPlace::OwnBlock, kMemoryImageWithHma), true,
       "Demo.Resident"},
      {"resident_top.bin", ResidentMachineMemory(ResidentPlace::TopOfMemory, kMemoryImage1Mb), true,
       "Demo.Resident"},
  };
}

}  // namespace zorspec
