// The memory image of a DOS machine: the [Memory] line of the program INI, the checks that tell a PC's
// memory from any other file, the atomic save, and the conventional-memory services over the held copy
// (reads and writes, the memory size, the first memory control block, the interrupt handler tables).



#include "platform/host_calls.h"
#include "platform/host_ini.h"
#include "platform/memory_image.h"
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t BDA_MEMORY_SIZE = 0x413;  // word: conventional memory in KB
constexpr uint32_t MIN_MEMORY_KB = 16;       // no DOS runs in less
constexpr uint32_t MAX_MEMORY_KB = 640;
constexpr uint32_t VECTOR_13 = 0x13 * 4, VECTOR_21 = 0x21 * 4, VECTOR_40 = 0x40 * 4;
constexpr int VECTOR_COUNT = 256;
constexpr int BIOS_VECTORS = 32;             // INT 00h..1Fh: CPU and BIOS handlers
constexpr int MIN_DISTINCT_BIOS_VECTORS = 4;  // a PC's BIOS sets up distinct handlers for these
constexpr uint32_t TRACE_FAR_LENGTH = 256;   // bytes traced behind a far target
constexpr uint32_t TRACE_SHORT_LENGTH = 5;   // behind a short or conditional jump
constexpr uint32_t TRACE_NEAR_LENGTH = 10;   // behind a near jump or call
constexpr int TRACE_MAX_DEPTH = 5;
constexpr uint32_t MCB_SEARCH_START = 0x500;  // DOS data lies above the BIOS data area
constexpr uint32_t LOL_NUL_NAME = 0x2C;      // the NUL device's name in the list of lists
constexpr uint32_t NUL_ATTRIBUTE_BEFORE_NAME = 6;
constexpr uint16_t NUL_ATTRIBUTES = 0x8004;  // character device, NUL device
constexpr uint16_t MCB_WALK_START = 0x0050;  // the walk looks above the DOS communication area
constexpr uint16_t CONVENTIONAL_END_SEGMENT = 0xA000;
constexpr int MAX_CHAIN_BLOCKS = 512;

struct HeldImage {
  int status = MEMORY_IMAGE_NONE;
  std::string path;             // host path as named
  std::string target;           // the file the path leads to (a link followed), which a save replaces
  std::string refusal;
  bool writable = false;
  uint32_t fileSize = 0;        // IMAGE_SIZE_1MB or IMAGE_SIZE_WITH_HMA
  std::vector<uint8_t> memory;  // MEMORY_IMAGE_SPAN bytes; zeros past fileSize
  std::vector<uint8_t> saved;   // what the file holds (kept only for a writable image)
  bool dirty = false;           // memory differs from saved
};

HeldImage gImage;
int gTraceDepth = 0;  // nesting of TraceHandler

uint16_t Word(const std::vector<uint8_t>& m, uint32_t at) {
  return static_cast<uint16_t>(m[at] | m[at + 1] << 8);
}
uint32_t Dword(const std::vector<uint8_t>& m, uint32_t at) {
  return static_cast<uint32_t>(m[at]) | static_cast<uint32_t>(m[at + 1]) << 8 |
         static_cast<uint32_t>(m[at + 2]) << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

std::string FarText(uint32_t far) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", far >> 16, far & 0xFFFF);
  return text;
}

// The checks that tell the memory of a PC running DOS from any other file of the right size.
// Returns: "" when the memory passes, else why not.
std::string Implausible(const std::vector<uint8_t>& m) {
  uint32_t kb = Word(m, BDA_MEMORY_SIZE);
  if (kb < MIN_MEMORY_KB || kb > MAX_MEMORY_KB)
    return "the BIOS data area gives no memory size from 16 to 640 KB (0040:0013 holds " + std::to_string(kb) + ")";
  uint32_t disk = Dword(m, VECTOR_13), dos = Dword(m, VECTOR_21);
  if (disk == 0 || disk == 0xFFFFFFFFu) return "the interrupt table has no disk vector (INT 13h is " + FarText(disk) + ")";
  if (dos == 0 || dos == 0xFFFFFFFFu) return "the interrupt table has no DOS vector (INT 21h is " + FarText(dos) + ")";
  std::set<uint32_t> distinct;
  for (int v = 0; v < BIOS_VECTORS; ++v) distinct.insert(Dword(m, v * 4));
  if (distinct.size() < static_cast<size_t>(MIN_DISTINCT_BIOS_VECTORS))
    return "its interrupt table does not look like a PC's (" + std::to_string(distinct.size()) +
           " different vectors among INT 00h to 1Fh)";
  return "";
}

int Refuse(const std::string& reason) {
  gImage.status = MEMORY_IMAGE_REFUSED;
  gImage.refusal = "Memory image " + gImage.path + " refused: " + reason + ".";
  gImage.memory.clear();
  gImage.saved.clear();
  gImage.dirty = false;
  return gImage.status;
}

// The file a save must replace: symbolic links are followed (at most 40, as the host does), so a link
// stays a link and the file it leads to gets the cure.
std::string SaveTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (HostCallTable().lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    ssize_t n = HostCallTable().readlink(at.c_str(), target, sizeof target - 1);
    if (n <= 0) return at;
    std::string next(target, static_cast<size_t>(n));
    if (next[0] != '/') {
      size_t slash = at.rfind('/');
      next = (slash == std::string::npos ? std::string(".") : at.substr(0, slash)) + "/" + next;
    }
    at = next;
  }
  return at;
}

bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t put = HostCallTable().write(fd, data, length);
    if (put <= 0) {
      if (put < 0 && errno == EINTR) continue;
      return false;
    }
    data += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

// Writes the held memory into a new file beside the target and renames it over the target.
bool ReplaceFile() {
  const std::string& target = gImage.target;
  struct stat st {};
  mode_t mode = HostCallTable().stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  std::string temp;
  int fd = -1;
  for (int n = 0; n < 100 && fd < 0; ++n) {
    temp = target + ".new" + std::to_string(n);
    fd = HostCallTable().open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = WriteAll(fd, gImage.memory.data(), gImage.fileSize) && HostCallTable().fsync(fd) == 0;
  if (HostCallTable().close(fd) != 0) ok = false;
  if (ok && HostCallTable().rename(temp.c_str(), target.c_str()) == 0) return true;
  HostCallTable().unlink(temp.c_str());
  return false;
}

bool McbHeader(uint16_t segment, uint8_t* type, uint16_t* size) {
  uint32_t at = static_cast<uint32_t>(segment) * 16;
  if (at + 16 > gImage.memory.size()) return false;
  *type = gImage.memory[at];
  *size = Word(gImage.memory, at + 3);
  return *type == 'M' || *type == 'Z';
}

// A chain that starts at segment and is whole: contiguous blocks marked "M" that end with a "Z" block,
// more than one block, and reaching the top of conventional memory.
bool ChainIsWhole(uint16_t segment) {
  uint32_t top = ConventionalMemorySize() / 16;
  uint32_t at = segment, reach = 0;
  for (int blocks = 0; blocks < MAX_CHAIN_BLOCKS; ++blocks) {
    uint8_t type = 0;
    uint16_t size = 0;
    if (at > 0xFFFF || !McbHeader(static_cast<uint16_t>(at), &type, &size)) return false;
    uint32_t end = at + 1 + size;
    if (end > reach) reach = end;
    if (type == 'Z') return blocks >= 1 && reach >= top;
    at = end;
  }
  return false;
}

// DOS's list of lists holds the NUL device's header at +22h (its name at +2Ch); the word just below the
// list is the first memory control block.
uint16_t FirstMcbFromListOfLists() {
  const std::vector<uint8_t>& m = gImage.memory;
  static const char kNul[8] = {'N', 'U', 'L', ' ', ' ', ' ', ' ', ' '};
  for (uint32_t at = MCB_SEARCH_START + LOL_NUL_NAME; at + sizeof kNul <= CONVENTIONAL_MEMORY_LIMIT; ++at) {
    const void* hit = std::memchr(&m[at], 'N', CONVENTIONAL_MEMORY_LIMIT - sizeof kNul - at + 1);
    if (hit == nullptr) break;
    at = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - m.data());
    if (std::memcmp(&m[at], kNul, sizeof kNul) != 0) continue;
    if ((Word(m, at - NUL_ATTRIBUTE_BEFORE_NAME) & NUL_ATTRIBUTES) != NUL_ATTRIBUTES) continue;
    uint16_t first = Word(m, at - LOL_NUL_NAME - 2);
    uint8_t type = 0;
    uint16_t size = 0;
    if (first != 0 && McbHeader(first, &type, &size)) return first;
  }
  return 0;
}

uint16_t FirstMcbFromWalk() {
  for (uint32_t segment = MCB_WALK_START; segment < CONVENTIONAL_END_SEGMENT; ++segment) {
    if (gImage.memory[segment * 16] == 'M' && ChainIsWhole(static_cast<uint16_t>(segment)))
      return static_cast<uint16_t>(segment);
  }
  return 0;
}

uint32_t LinearOf(uint32_t farAddress) { return (farAddress >> 16) * 16 + (farAddress & 0xFFFF); }

}  // namespace

int MemoryImageLoadFromIni(const char* hostIniPath) {
  std::vector<HostIniLine> section;
  if (!ReadHostIniSection(hostIniPath, "Memory", section)) {
    MemoryImageClose();
    return gImage.status;
  }
  std::string value;
  for (const HostIniLine& line : section)
    if (strcasecmp(line.key.c_str(), "Image") == 0) value = line.value;
  if (value.empty()) {
    MemoryImageClose();
    return gImage.status;
  }
  bool writable = false;
  size_t comma = value.rfind(',');
  if (comma != std::string::npos && strcasecmp(TrimBlanks(value.substr(comma + 1)).c_str(), "writable") == 0) {
    writable = true;
    value = TrimBlanks(value.substr(0, comma));
  }
  if (!value.empty() && value[0] != '/') {
    std::string ini = hostIniPath;
    size_t slash = ini.rfind('/');
    value = (slash == std::string::npos ? std::string(".") : ini.substr(0, slash == 0 ? 1 : slash)) + "/" + value;
  }
  return MemoryImageOpen(value.c_str(), writable);
}

int MemoryImageOpen(const char* hostPath, bool writable) {
  MemoryImageClose();
  gImage.path = hostPath != nullptr ? hostPath : "";
  int fd = HostCallTable().open(gImage.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return Refuse(std::string("it cannot be opened (") + std::strerror(errno) + ")");
  struct stat st {};
  if (HostCallTable().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    HostCallTable().close(fd);
    return Refuse("it is not a regular file");
  }
  if (st.st_size != IMAGE_SIZE_1MB && st.st_size != IMAGE_SIZE_WITH_HMA) {
    HostCallTable().close(fd);
    return Refuse("it holds " + std::to_string(static_cast<long long>(st.st_size)) +
                  " bytes, not 1048576 or 1114112 (1 MB, or 1 MB and 64 KB)");
  }
  gImage.fileSize = static_cast<uint32_t>(st.st_size);
  gImage.memory.assign(MEMORY_IMAGE_SPAN, 0);
  uint32_t got = 0;
  while (got < gImage.fileSize) {
    ssize_t n = HostCallTable().read(fd, gImage.memory.data() + got, gImage.fileSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<uint32_t>(n);
  }
  HostCallTable().close(fd);
  if (got != gImage.fileSize) return Refuse("it cannot be read whole");
  std::string why = Implausible(gImage.memory);
  if (!why.empty()) return Refuse(why);
  gImage.status = MEMORY_IMAGE_LOADED;
  gImage.writable = writable;
  gImage.target = SaveTarget(gImage.path);
  if (writable) gImage.saved = gImage.memory;
  return gImage.status;
}

void MemoryImageClose() {
  gImage = HeldImage();
  gTraceDepth = 0;
}

int MemoryImageStatus() { return gImage.status; }
const std::string& MemoryImageRefusal() { return gImage.refusal; }
const std::string& MemoryImagePath() { return gImage.path; }
bool MemoryImageWritable() { return gImage.status == MEMORY_IMAGE_LOADED && gImage.writable; }

int MemoryImageSave() {
  if (gImage.status != MEMORY_IMAGE_LOADED || !gImage.dirty) return 1;
  if (ReplaceFile()) {
    gImage.saved = gImage.memory;
    gImage.dirty = false;
    return 1;
  }
  // What is held must stay what the file holds: the writes that could not be saved are undone.
  gImage.memory = gImage.saved;
  gImage.dirty = false;
  return 0;
}

void MemoryImageDiscard() {
  if (gImage.status != MEMORY_IMAGE_LOADED || !gImage.dirty) return;
  gImage.memory = gImage.saved;
  gImage.dirty = false;
}

uint32_t ReadLowMemory(uint32_t linear, uint32_t count, void* destination) {
  if (gImage.status != MEMORY_IMAGE_LOADED || linear > LOW_MEMORY_LIMIT || destination == nullptr) return 0;
  uint32_t n = count < MEMORY_IMAGE_SPAN - linear ? count : MEMORY_IMAGE_SPAN - linear;
  std::memcpy(destination, gImage.memory.data() + linear, n);
  return n;
}

int WriteLowMemory(uint32_t linear, uint32_t count, const void* source) {
  if (gImage.status != MEMORY_IMAGE_LOADED || !gImage.writable || linear > LOW_MEMORY_LIMIT || source == nullptr)
    return 0;
  // Bytes past the end of the file could not be saved.
  if (count > gImage.fileSize - linear || linear >= gImage.fileSize) return 0;
  if (std::memcmp(gImage.memory.data() + linear, source, count) != 0) {
    std::memcpy(gImage.memory.data() + linear, source, count);
    gImage.dirty = true;
  }
  return 1;
}

uint32_t ReadFarMemory(uint32_t farAddress, uint32_t count, void* destination) {
  return ReadLowMemory(LinearOf(farAddress), count, destination);
}

uint32_t ReadFarPointer(uint32_t farAddress) {
  uint8_t bytes[4] = {};
  if (ReadFarMemory(farAddress, sizeof bytes, bytes) != sizeof bytes) return 0;
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t ConventionalMemorySize() {
  if (gImage.status != MEMORY_IMAGE_LOADED) return 0;
  uint32_t size = static_cast<uint32_t>(Word(gImage.memory, BDA_MEMORY_SIZE)) * 1024;
  return size < CONVENTIONAL_MEMORY_LIMIT ? size : CONVENTIONAL_MEMORY_LIMIT;
}

uint16_t FirstMcbSegment(int* source) {
  int found = MCB_NOT_FOUND;
  uint16_t segment = 0;
  if (gImage.status == MEMORY_IMAGE_LOADED) {
    segment = FirstMcbFromListOfLists();
    if (segment != 0) {
      found = MCB_FROM_LIST_OF_LISTS;
    } else {
      segment = FirstMcbFromWalk();
      if (segment != 0) found = MCB_FROM_WALK;
    }
  }
  if (source != nullptr) *source = found;
  return segment;
}

void AddAddress(AddressList& list, uint32_t value) {
  if (value == 0 || list.count >= list.max || list.budget == 0) return;
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.entries[i] == value) return;
  list.entries[list.count++] = value;
  --list.budget;
}

void TraceHandler(AddressList& list, uint32_t farAddress, uint32_t length) {
  if (farAddress == 0 || gTraceDepth >= TRACE_MAX_DEPTH) return;
  ++gTraceDepth;
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t at = farAddress + i;  // the far address is added to as a whole
    uint8_t b[5] = {};
    if (ReadFarMemory(at, sizeof b, b) == 0) continue;
    if (b[0] == 0xEB || (b[0] >= 0x70 && b[0] <= 0x77)) {
      TraceHandler(list, at + 2 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b[1]))),
                   TRACE_SHORT_LENGTH);
    } else if (b[0] == 0xE9 || b[0] == 0xE8) {
      int16_t displacement = static_cast<int16_t>(b[1] | b[2] << 8);
      TraceHandler(list, at + 3 + static_cast<uint32_t>(static_cast<int32_t>(displacement)), TRACE_NEAR_LENGTH);
    } else if (b[0] == 0x2E && b[1] == 0xFF && (b[2] == 0x1E || b[2] == 0x2E)) {
      // A far call or jump through a word pair: the pointer is read in the same segment.
      uint32_t pointer = ReadFarPointer((at & 0xFFFF0000u) | static_cast<uint32_t>(b[3] | b[4] << 8));
      AddAddress(list, pointer);
      TraceHandler(list, pointer, TRACE_FAR_LENGTH);
    } else if (b[0] == 0xEA || b[0] == 0x9A) {
      uint32_t pointer = static_cast<uint32_t>(b[1]) | static_cast<uint32_t>(b[2]) << 8 |
                         static_cast<uint32_t>(b[3]) << 16 | static_cast<uint32_t>(b[4]) << 24;
      AddAddress(list, pointer);
      TraceHandler(list, pointer, TRACE_FAR_LENGTH);
    }
  }
  --gTraceDepth;
}

uint32_t CollectHandlerTargets(uint32_t* entries, uint32_t max) {
  if (entries == nullptr) return 0;
  AddressList list;
  list.entries = entries;
  list.max = max;
  gTraceDepth = 0;
  list.budget = max / 2;
  uint32_t disk = ReadFarPointer(VECTOR_13);
  AddAddress(list, disk);
  TraceHandler(list, disk, TRACE_FAR_LENGTH);
  list.budget = max / 2 > 0 ? max / 2 - 1 : 0;
  uint32_t dos = ReadFarPointer(VECTOR_21);
  AddAddress(list, dos);
  TraceHandler(list, dos, TRACE_FAR_LENGTH);
  list.budget = 1;
  AddAddress(list, ReadFarPointer(VECTOR_40));
  return list.count;
}

uint32_t CollectResidentHandlers(uint32_t* entries, uint32_t max) {
  if (entries == nullptr) return 0;
  uint32_t low = static_cast<uint32_t>(FirstMcbSegment()) * 16;
  const uint32_t high = CONVENTIONAL_MEMORY_LIMIT;
  if (low == 0) return 0;
  AddressList list;
  list.entries = entries;
  list.max = max;
  list.budget = max;
  for (int v = 0; v < VECTOR_COUNT; ++v) {
    uint32_t linear = LinearOf(ReadFarPointer(static_cast<uint32_t>(v) * 4));
    if (linear >= low && linear < high) AddAddress(list, linear);
  }
  return list.count;
}
