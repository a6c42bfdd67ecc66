// The services the engine exports to base code: called from linked code, which keeps 4-byte stack alignment.
//
// Every service that takes the engine takes it first (_Area_Owner); a call with any other pointer is refused
// (answers 0, changes nothing). Failures of stream, sector and copy services set IO_ERROR in _RFlags and
// answer 0 (1 for __Copy_P_File, whose success is 0).
//
// Writing services (__Write, __V_Write) first spend the mail-bomb budget (0 unlimited; a budget that runs
// out, or is already spent, sets the stop flag and nothing is written) and then apply the free-space rule
// (after every megabyte written, less than 2 MB free on the temporary drive sets DISK_FULL and the
// disk-full flag, and nothing is written).
#pragma once
#include <cstdint>

#include "engine/engine.h"

extern "C" {
// Formats into a 512-byte buffer (cut to 511 characters) and sends EV_PRINTF. Returns: characters formatted.
int ZOR_BASE_CALL SvcPrintf(const char* format, ...);
// The engine checksum. Returns: the 32-bit sum of n bytes.
uint32_t ZOR_BASE_CALL SvcCheckSum(const void* data, uint32_t n);
// Returns: 0 (no jump followed), or the jump procedure's nonzero answer.
int ZOR_BASE_CALL SvcDoJump(Engine* engine, const uint8_t* code);
// Current-file stream services. Return: bytes moved / new position; 0 on failure or a refused write.
// __Read with a spent budget sets the stop flag and still reads.
uint32_t ZOR_BASE_CALL SvcRead(Engine* engine, void* buffer, uint32_t count);
uint32_t ZOR_BASE_CALL SvcWrite(Engine* engine, const void* buffer, uint32_t count);
uint32_t ZOR_BASE_CALL SvcSeek(Engine* engine, uint32_t offset);
int ZOR_BASE_CALL SvcChSize(Engine* engine, uint32_t length);
uint32_t ZOR_BASE_CALL SvcLSeek(Engine* engine, int32_t offset, int origin);
// Sector services, through the engine's sector calls. Return: 1; 0 with IO_ERROR on failure.
int ZOR_BASE_CALL SvcRead13(Engine* engine, uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count,
                            void* buffer);
int ZOR_BASE_CALL SvcWrite13(Engine* engine, uint8_t disk, uint16_t cylSector, uint8_t head, uint16_t count,
                             void* buffer);
int ZOR_BASE_CALL SvcRead25(Engine* engine, uint8_t drive, uint32_t first, uint16_t count, void* buffer);
int ZOR_BASE_CALL SvcWrite26(Engine* engine, uint8_t drive, uint32_t first, uint16_t count, void* buffer);
// Copies the whole P file over the current file in 4 KB pieces, __Rotate(1) after each, __Rotate(0) at
// the end. Returns: 0 success, 1 failure (also when a stop request cut the copy short).
int ZOR_BASE_CALL SvcCopyPFile(Engine* engine);
// P file and V file streams. Return: bytes moved / new position; 0 on failure. The reads answer 0 and set
// the stop flag when the budget is spent; a V read gives the bytes read back to a positive budget.
uint32_t ZOR_BASE_CALL SvcPRead(Engine* engine, void* buffer, uint16_t count);
uint32_t ZOR_BASE_CALL SvcPSeek(Engine* engine, int32_t offset, int origin);
uint32_t ZOR_BASE_CALL SvcVRead(Engine* engine, void* buffer, uint16_t count);
uint32_t ZOR_BASE_CALL SvcVWrite(Engine* engine, const void* buffer, uint16_t count);
uint32_t ZOR_BASE_CALL SvcVSeek(Engine* engine, int32_t offset, int origin);
// Save stack. Return: count saved (0 out of memory) / bytes restored (0 when empty).
uint32_t ZOR_BASE_CALL SvcSSave(Engine* engine, const void* buffer, uint32_t count);
uint32_t ZOR_BASE_CALL SvcSLoad(Engine* engine, void* buffer);
// Returns: 1 extract the archive entry named in _Zip_Name, 0 skip it.
int ZOR_BASE_CALL SvcCheckExt(Engine* engine);
// Sends EV_YIELD (busy) or EV_LOAD_DONE with the current ScanObject. Returns: 1 when scanning must stop.
int ZOR_BASE_CALL SvcRotate(Engine* engine, int busy);
// At Archive_Level 0 opens _Full_Name as the new P file (the old one closed), sets _File_Length and the
// object's name. Returns: 1 when the next volume was opened, 0 otherwise.
int ZOR_BASE_CALL SvcNextVolume(Engine* engine);
// Blocks that live until the end of the current top-level object. Returns: the block or null.
void* ZOR_BASE_CALL SvcNew(uint32_t size);
void ZOR_BASE_CALL SvcDelete(void* block);
// Returns: the front end's 512-byte standard sector image of the kind, else the engine's own (never null).
const uint8_t* ZOR_BASE_CALL SvcGetSectorImage(uint8_t kind);
// Real-mode memory: _Peek reads the memory scan's copy while it is held (0 otherwise; the host has no
// real-mode memory of its own). Returns: the 32-bit value at segment:offset. _Poke writes 1 to 4 bytes
// (other counts are ignored) into the copy where it covers them and into the machine's memory image.
uint32_t ZOR_BASE_CALL SvcPeek(uint16_t segment, uint16_t offset);
void ZOR_BASE_CALL SvcPoke(uint16_t segment, uint16_t offset, uint32_t value, int count);
// Debug aid: sends EV_DUMP_SCAN with a counting-down entry index.
void ZOR_BASE_CALL SvcSavePages(Engine* engine);
}

// The engine checksum, for engine code (the same sum as SvcCheckSum).
uint32_t CheckSum(const void* data, uint32_t n);
