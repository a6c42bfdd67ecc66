// The temporary folder and unique temporary file names, counted from the BIOS tick count.
#include "platform/temp_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/dos_paths.h"
#include "platform/environment.h"
#include "platform/file_options.h"
#include "platform/host_calls.h"
#include "platform/memory_files.h"

namespace {

uint32_t gSequence = 0;  // 0 = not yet seeded

// Gives up on a name after this many candidates, so a frozen tick count cannot hang a scan.
constexpr int kMaxCandidates = 1000;

uint32_t TickSeed() {
  uint32_t ticks = BiosTickCount();
  uint32_t cx = ticks >> 16, dx = ticks & 0xFFFF;
  return (cx + 1) * 16 + dx;
}

// One step of the bit mixer that spreads a tick value over the decimal names.
uint32_t MixStep(uint32_t value) {
  uint32_t feedback = ((value >> 21) ^ (value >> 9)) & 1;
  return (value << 1) + feedback;
}

void ApplyPrefix(char* name, const char* prefix) {
  if (prefix == nullptr) return;
  size_t n = std::strlen(prefix);
  if (n > 8) n = 8;
  std::memcpy(name, prefix, n);
}

// A temp folder candidate from an environment variable: host paths are turned into DOS form.
bool FromEnvironment(const char* variable, std::string& dos) {
  const char* value = GetEnvironment(variable);
  if (value == nullptr || *value == '\0') return false;
  if (value[0] == '/') return HostToDos(value, dos);
  dos = value;
  return true;
}

bool ChooseTempFolder(std::string& dos) {
  const std::string& option = GetPlatformFileOptions().tempPath;
  if (!option.empty() && FolderExists(option.c_str())) {
    dos = option;
    return true;
  }
  if (FromEnvironment("TEMP", dos) || FromEnvironment("TMP", dos)) return true;
  for (const char* fallback : {"c:\\tmp", "c:\\temp"}) {
    if (FolderExists(fallback)) {
      dos = fallback;
      return true;
    }
  }
  return false;
}

bool NameTaken(const std::string& dosPath) {
  if (FindMemoryFile(dosPath.c_str()) != nullptr) return true;
  // A temporary folder on an image drive has no host path: its names are asked of the FAT layer.
  if (FileExists(dosPath.c_str()) || FolderExists(dosPath.c_str())) return true;
  std::string host;
  struct stat st {};
  return DosToHost(dosPath.c_str(), host) && HostCallTable().lstat(host.c_str(), &st) == 0;
}

// Upper-cased full DOS paths of the names handed out and not yet deleted.
std::unordered_set<std::string>& HandedOut() {
  static std::unordered_set<std::string> names;
  return names;
}

std::string NameKey(const char* dosPath) {
  std::string full;
  if (dosPath == nullptr || !DosFullPath(dosPath, full)) return std::string();
  for (char& c : full) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return full;
}

}  // namespace

bool IsOwnTempFile(const char* dosPath) {
  if (HandedOut().empty()) return false;
  return HandedOut().count(NameKey(dosPath)) != 0;
}

void ForgetTempFileName(const char* dosPath) {
  if (!HandedOut().empty()) HandedOut().erase(NameKey(dosPath));
}

uint32_t TempFolder(uint32_t length, char* buffer) {
  if (buffer == nullptr || length == 0) return 0;
  buffer[0] = '\0';
  std::string chosen, full;
  if (!ChooseTempFolder(chosen) || !DosFullPath(chosen.c_str(), full)) return 0;
  if (!full.empty() && full.back() == '\\') full.pop_back();
  if (full.size() > length - 1) return 0;
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  return static_cast<uint32_t>(full.size());
}

uint32_t TempFileName(const char* folder, const char* prefix, uint32_t /*unique*/, char* outPath) {
  if (outPath == nullptr) return 0;
  outPath[0] = '\0';
  if (folder == nullptr) return 0;
  gSequence = gSequence == 0 ? TickSeed() : gSequence + 1;
  std::string base = folder;
  if (base.empty() || (base.back() != '\\' && base.back() != '/')) base += '\\';
  char name[32];
  std::snprintf(name, sizeof name, "%08x.tmp", gSequence);
  ApplyPrefix(name, prefix);
  std::string path = base + name;
  for (int tries = 0; NameTaken(path); ++tries) {
    if (tries == kMaxCandidates) return 0;
    uint32_t value = TickSeed();
    unsigned sum = 0;
    for (const char* c = name; *c != '\0'; ++c) sum += static_cast<unsigned char>(*c);
    for (unsigned i = 0; i < sum % 256; ++i) value = MixStep(value);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u", value);
    std::snprintf(name, sizeof name, "%.8s.tmp", digits);
    ApplyPrefix(name, prefix);
    path = base + name;
  }
  if (path.size() >= TEMP_PATH_BUFFER_SIZE) return 0;
  if (GetPlatformFileOptions().useMemoryFiles) {
    MemoryFile* file = AddMemoryFile(path.c_str());
    if (file == nullptr) return 0;
    file->created = 1;
  }
  std::memcpy(outPath, path.c_str(), path.size() + 1);
  HandedOut().insert(NameKey(outPath));
  return 1;
}

void TempNamesReset() { gSequence = 0; }
