// Memory images of a small DOS machine, as an emulator would dump them (1 MB, or 1 MB and 64 KB): an
// interrupt table into a BIOS and a DOS, a BIOS data area, DOS's list of lists, and a memory control
// block chain; clean, or with the resident demo family (Demo.Resident) that hooked INT 21h and INT 13h,
// either in a memory block of its own or hidden at the top of memory with the memory size lowered.
//
// Nothing in these images runs: the BIOS and DOS handlers are stubs that return, and the resident body is
// inert bytes (its hooks jump to a halt). The records of basesrc/demo.def describe the same bytes;
// docs/entry_model.md lists both.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorspec {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMemoryImage1Mb = 0x100000;
constexpr uint32_t kMemoryImageWithHma = 0x110000;

// Where the machine keeps things.
constexpr uint16_t kDosDataSegment = 0x00A0;    // DOS data: the list of lists at 00A0:0026
constexpr uint16_t kListOfListsOffset = 0x0026;
constexpr uint16_t kFirstMcb = 0x0200;          // DOS's own block; then COMMAND.COM, its environment
constexpr uint16_t kLastCleanMcb = 0x0411;      // the free "Z" block of the clean machine
constexpr uint32_t kBiosDisk = 0xF000E3FE;      // INT 13h handler (far address)
constexpr uint32_t kBiosDiskette = 0xF000EC59;  // INT 40h
constexpr uint32_t kDosEntry = 0x00F00100;      // INT 21h handler
constexpr uint16_t kCleanMemoryKb = 640;

// The resident family's body (256 bytes at offset 0 of its segment).
enum class ResidentPlace {
  OwnBlock,     // in a memory block of its own, carved from the free memory
  TopOfMemory,  // above DOS's memory: the BIOS memory size lowered by 1 KB, DOS's chain ending below it
};
constexpr uint16_t kResidentBlockSegment = 0x0412;  // body of the OwnBlock variant (its header at 0x0411)
constexpr uint16_t kResidentTopSegment = 0x9FC0;    // body of the TopOfMemory variant
constexpr uint16_t kResidentTopMemoryKb = 639;
constexpr uint32_t kResidentBodySize = 256;
constexpr uint32_t kResidentSwitch = 0x13;      // 1 armed, 0 off
constexpr uint32_t kResidentSaved13 = 0x20;     // the vectors it replaced
constexpr uint32_t kResidentSaved21 = 0x24;
constexpr uint32_t kResidentSavedSize = 0x28;   // the memory size it found (KB), 0 when it lowered none
constexpr uint32_t kResidentHook21 = 0x40;      // EB 10, the tag, a halt, EA to the replaced handler
constexpr uint32_t kResidentHook13 = 0x60;
constexpr uint32_t kHookFarJump = 0x15;         // the far jump inside a hook

// The clean machine (size: kMemoryImage1Mb or kMemoryImageWithHma).
Bytes CleanMachineMemory(uint32_t size = kMemoryImageWithHma);
// The same machine with the resident family in place.
Bytes ResidentMachineMemory(ResidentPlace place, uint32_t size = kMemoryImageWithHma);

// Pieces for tests that damage or extend a machine.
// A memory control block header: type 'M' or 'Z', owner, size in paragraphs, name (up to 8 characters).
void PutMcb(Bytes& memory, uint16_t segment, char type, uint16_t owner, uint16_t size, const char* name);
// The far address stored in interrupt vector v, and the vector set to a far address.
uint32_t VectorOf(const Bytes& memory, int v);
void SetVector(Bytes& memory, int v, uint32_t farAddress);
// Linear address of a far address.
inline uint32_t LinearOf(uint32_t farAddress) { return (farAddress >> 16) * 16 + (farAddress & 0xFFFF); }

// One memory image the specimen tool writes.
struct MemorySpecimen {
  std::string file;  // e.g. "resident_block.bin"
  Bytes image;
  bool infected;     // the resident family is in it
  std::string name;  // what a scan reports ("" for the clean one)
};
std::vector<MemorySpecimen> AllMemorySpecimens();

}  // namespace zorspec
