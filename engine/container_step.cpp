// The archive and packer seams of object processing, with the built-in handlers that find nothing.
#include "engine/container_step.h"

#include <cstring>

namespace {

constexpr uint32_t MZ_PAGE_SIZE = 512;

int NoArchive(Engine&, ScanObject*, uint32_t) { return 0; }
int NoUnpack(Engine&, ScanObject*, const RecordHit&) { return 0; }

ArchiveProbeFn archiveProbe = NoArchive;
UnpackFn unpacker = NoUnpack;

uint16_t Word(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

void SetContainerHandlers(ArchiveProbeFn probe, UnpackFn unpack) {
  archiveProbe = probe ? probe : NoArchive;
  unpacker = unpack ? unpack : NoUnpack;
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
  return pages == 0 ? 0 : (pages - 1) * MZ_PAGE_SIZE + last;
}
