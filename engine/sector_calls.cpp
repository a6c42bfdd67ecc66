// The default sector calls: no disk answers, so sector objects are reported as not readable.
#include "engine/sector_calls.h"

namespace {

int NoGeometry(uint8_t, uint8_t, uint16_t*, uint8_t*) { return 0; }
int NoRead13(uint8_t, uint16_t, uint8_t, uint16_t, void*) { return 0; }
int NoWrite13(uint8_t, uint16_t, uint8_t, uint16_t, const void*) { return 0; }
int NoRead25(uint8_t, uint32_t, uint16_t, void*) { return 0; }
int NoWrite26(uint8_t, uint32_t, uint16_t, const void*) { return 0; }

constexpr SectorCalls kNoDisks = {NoGeometry, NoRead13, NoWrite13, NoRead25, NoWrite26};
SectorCalls gCalls = kNoDisks;

}  // namespace

SectorCalls& EngineSectorCalls() { return gCalls; }
void RestoreSectorCalls() { gCalls = kNoDisks; }
