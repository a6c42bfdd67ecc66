// The seams between object processing and the archive and packer layer: trying a stream as an archive
// at an offset, and unpacking a packed program with the packer record that claimed it.
//
// The engine's own handlers (Extract, Unpack) are installed at engine start; tests may put others in.
#pragma once
#include <cstdint>

#include "engine/record_search.h"

struct Engine;
struct ScanObject;

// Tries the current stream as an archive whose start is at offset; _Header already holds the 64 bytes
// read there. Returns: 1 when an archive was found (and its entries handled), 0 otherwise.
using ArchiveProbeFn = int (*)(Engine& engine, ScanObject* object, uint32_t offset);
// Unpacks the current stream with the packer record found and scans the image.
// Returns: 1 when an image was unpacked (and scanned), 0 otherwise.
using UnpackFn = int (*)(Engine& engine, ScanObject* object, const RecordHit& packer);

// Installs the handlers; null restores the engine's own.
void SetContainerHandlers(ArchiveProbeFn probe, UnpackFn unpack);

// The engine's handlers. Extract: the archive records at offset, every entry scanned as a nested object,
// the archive rebuilt when an entry could not be cured. Returns: 1 when an archive record claimed the
// stream. Unpack: the packer records at the current entry, the image scanned one packing level deeper and
// stored back when it was cured. Returns: 1 when an image was unpacked and scanned.
int Extract(Engine& engine, ScanObject* object, uint32_t offset);
int Unpack(Engine& engine, ScanObject* object, const RecordHit& packer);

// Returns: the installed probe's answer.
int TryArchiveAt(Engine& engine, ScanObject* object, uint32_t offset);
// Returns: the installed unpacker's answer.
int UnpackWith(Engine& engine, ScanObject* object, const RecordHit& packer);

// End of the image an MZ header describes: (pages - 1) * 512 + bytes in the last page (taken modulo
// 512), or pages * 512 when that count is 0. Returns: the offset, 0 for a header that describes none.
uint32_t MzImageEnd(const uint8_t* header);
