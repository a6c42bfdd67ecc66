// The names block of a base: preparing it for use, showing an entry's full dot-separated name,
// and (for the builder) writing a list of names with their shared leading components left out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zorbase {

// Longest display name, terminator included.
constexpr uint32_t kNameResultSize = 512;
// Leading dots counted on a line; more are taken as part of the name.
constexpr int kMaxNameDots = 16;
// Longest component copied from an earlier line, and the characters of a line scanned for one.
constexpr uint32_t kMaxComponent = 128;
constexpr uint32_t kMaxScannedLine = 512;

// Turns the stored names text (count lines, each ended by LF) into its loaded form in out:
// an LF in front, the text moved one byte up, every line end replaced by a zero byte.
// out receives size + 1 bytes. Returns the number of complete lines (lines that do not end in LF
// before the text ends are not counted and stay unterminated, so callers compare with the count).
uint32_t PrepareNamesBlock(const char* text, uint32_t size, char* out);

// Full name of the entry at `entry` (a line start inside a prepared block of blockSize bytes,
// the leading LF included) into result (kNameResultSize bytes). A null entry, or an entry outside
// the block, gives an empty name. "#" lines take the name of the nearest line above them.
void NamesDisplayName(const char* block, uint32_t blockSize, const char* entry, char* result);

// Writes names (each a non-empty list of non-empty dot-separated components) as names-block lines,
// each line leaving out the leading components it shares with the line before it, so that
// NamesDisplayName gives each name back. offsets receives the offset of each name's line in the
// stored text (equal names share one line). Returns false and sets error for a name that cannot
// be stored (empty, empty component, starts with "#", holds a control character, too long).
bool WriteNamesBlock(const std::vector<std::string>& names, std::string& text,
                     std::vector<uint32_t>& offsets, uint32_t& lineCount, std::string& error);

}  // namespace zorbase
