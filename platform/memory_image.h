// The conventional memory of a DOS machine, read from a memory image that an emulator wrote (a Linux host
// has no real-mode memory of its own). The program INI names the image:
//   [Memory]
//   Image=/path/mem.bin            read only
//   Image=/path/mem.bin,writable   a memory cure is saved into the image
// The image is checked before it is used (size, BIOS data area, interrupt table); an image that fails is
// refused with a message that says why, and the machine then has no memory to scan.
//
// Writes go to a copy of the image held in memory. MemoryImageSave() puts them into the file: a new file
// is written beside it and renamed over it, so the image is never left half old, half new.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t LOW_MEMORY_LIMIT = 0x100000;      // linear addresses above 1 MB are refused
constexpr uint32_t MEMORY_IMAGE_SPAN = 0x110000;     // 1 MB and the 64 KB above it that real mode reaches
constexpr uint32_t IMAGE_SIZE_1MB = 0x100000;        // the two image sizes accepted
constexpr uint32_t IMAGE_SIZE_WITH_HMA = 0x110000;
constexpr uint32_t CONVENTIONAL_MEMORY_LIMIT = 0xA0000;  // 640 KB

// What the platform holds.
enum MemoryImageState {
  MEMORY_IMAGE_NONE = 0,     // no [Memory] image named: there is no memory to scan
  MEMORY_IMAGE_LOADED = 1,   // an image passed the checks and is held
  MEMORY_IMAGE_REFUSED = 2,  // an image was named but refused (MemoryImageRefusal says why)
};

// Reads the [Memory] section of a program INI at a host path and opens the image it names (a relative
// path counts from the INI's folder). Without such a line any held image is closed.
// Returns: the new MemoryImageState.
int MemoryImageLoadFromIni(const char* hostIniPath);
// Opens an image at a host path, replacing any held one. Returns: MEMORY_IMAGE_LOADED or
// MEMORY_IMAGE_REFUSED.
int MemoryImageOpen(const char* hostPath, bool writable);
// Forgets the held image and any refusal (unsaved writes are dropped).
void MemoryImageClose();

int MemoryImageStatus();
// Why the named image was refused: "Memory image PATH refused: REASON." ("" unless refused).
const std::string& MemoryImageRefusal();
// Host path of the held (or refused) image; "" without one.
const std::string& MemoryImagePath();
// True when a held image may be written (",writable").
bool MemoryImageWritable();

// Drops the writes made since the image was opened or last saved.
void MemoryImageDiscard();
// Saves the writes made since the image was opened or last saved: a new file in the image's folder,
// written whole and renamed over the image. When that fails the writes are undone in the held copy too,
// so what is held stays what the file holds.
// Returns: 1 saved (also when nothing was written); 0 failed (or the image is not writable).
int MemoryImageSave();

// The services of the conventional-memory layer. Linear addresses are real-mode addresses
// (segment × 16 + offset); a far address holds the segment in its high 16 bits and the offset in its low
// 16 bits. Without a held image nothing can be read or written.

// Copies count bytes from a linear address (bytes past the image's span are not copied).
// Returns: the number of bytes copied; 0 when the address lies above 1 MB or there is no image.
uint32_t ReadLowMemory(uint32_t linear, uint32_t count, void* destination);
// Writes count bytes at a linear address into the held copy.
// Returns: nonzero on success; 0 above 1 MB, past the image's span, without an image or when the image is
// not writable (then nothing is changed).
int WriteLowMemory(uint32_t linear, uint32_t count, const void* source);
// As ReadLowMemory, at the linear address of a far address.
uint32_t ReadFarMemory(uint32_t farAddress, uint32_t count, void* destination);
// Returns: the 32-bit value stored at a far address (0 where nothing can be read).
uint32_t ReadFarPointer(uint32_t farAddress);
// Returns: the BIOS data-area memory size (the word at 0040:0013, in KB) × 1024, at most 640 KB.
uint32_t ConventionalMemorySize();

// How FirstMcbSegment found the chain.
enum McbSource {
  MCB_NOT_FOUND = 0,
  MCB_FROM_LIST_OF_LISTS = 1,  // DOS's list of lists, recognised by the NUL device inside it
  MCB_FROM_WALK = 2,           // the lowest "M" block that starts a whole, valid chain
};
// Returns: the segment of the first DOS memory control block, 0 when none is found. With source set,
// it learns which way the chain was found.
uint16_t FirstMcbSegment(int* source = nullptr);

// A list of far addresses that handler tracing fills: at most max entries, no value twice, and a budget
// of entries still allowed for the handler being traced.
struct AddressList {
  uint32_t* entries = nullptr;
  uint32_t count = 0;
  uint32_t max = 0;
  uint32_t budget = 0;
};
// Adds a value unless it is 0, the list is full, the budget is spent or the value is listed already.
void AddAddress(AddressList& list, uint32_t value);
// Follows the code of a handler at a far address over length bytes: short, conditional, near and far
// jumps and calls, and far calls and jumps through a word pair of the same segment. Far targets are
// added to the list and traced over 256 bytes; near ones are traced over 5 or 10 bytes. Calls nest at
// most 5 deep.
void TraceHandler(AddressList& list, uint32_t farAddress, uint32_t length);
// The addresses the disk and DOS interrupt handlers lead to: INT 13h traced (budget max / 2), INT 21h
// traced (budget max / 2 - 1), then the vector of INT 40h untraced.
// Returns: the number of entries filled.
uint32_t CollectHandlerTargets(uint32_t* list, uint32_t max);
// The linear addresses of the interrupt handlers that lie in RAM above DOS (at or above the first memory
// control block and below 640 KB: in program memory, or above the memory size DOS was given), in vector
// order, untraced: where resident programs have hooked the machine. Returns: the number of entries filled.
uint32_t CollectResidentHandlers(uint32_t* list, uint32_t max);
