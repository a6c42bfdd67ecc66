// The archive and packer seams of object processing; the engine's own handlers are Extract and Unpack.
#include "engine/container_step.h"

#include <cstring>

namespace {

// Archive probing and unpacking go through two process-wide pointers, so a swapped handler serves
// every later call until it is replaced.
constexpr uint32_t MZ_PAGE_SIZE = 512;

ArchiveProbeFn archiveProbe = Extract;
UnpackFn unpacker = Unpack;

// Copied with memcpy because p may be unaligned; the bytes are taken in host order, little-endian
// on i386.
uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

void SetContainerHandlers(ArchiveProbeFn probe, UnpackFn unpack) {
  archiveProbe = probe ? probe : Extract;
  unpacker = unpack ? unpack : Unpack;
}

int TryArchiveAt(Engine& engine, ScanObject* object, uint32_t offset) {
  return archiveProbe(engine, object, offset);
}

int UnpackWith(Engine& engine, ScanObject* object, const RecordHit& packer) {
  return unpacker(engine, object, packer);
}

uint32_t MzImageEnd(const uint8_t* header) {
  uint32_t pages = Word(header + 4);
  uint32_t last = Word(header + 2) % MZ_PAGE_SIZE;
  if (last == 0) return pages * MZ_PAGE_SIZE;
  // 3 pages with 80 bytes in the last give 2 * 512 + 80 = 1104; with zero pages, pages - 1 would
  // wrap.
  return pages == 0 ? 0 : (pages - 1) * MZ_PAGE_SIZE + last;
}
