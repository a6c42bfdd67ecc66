// The drive map: letters, their host folders and drive types, and the [Drives] section reader.



#include "platform/disk_images.h"
#include "platform/drive_state.h"
#include "platform/drives.h"
#include "platform/host_calls.h"
#include "platform/host_ini.h"
#include "platform/listed_folders.h"
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

DriveEntry gDrives[26];
char gCurrentDrive = 'C';

// "/a//b/./c/" -> "/a/b/c"; ".." climbs (not above "/"). Only for absolute host paths.
std::string NormalizeHostFolder(const char* path) {
  std::vector<std::string> parts;
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p != '\0' && *p != '/') ++p;
    std::string part(start, p);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// A [Drives] line whose target is a disk image or block device ("A=/img", "D=/img,partition=1").
struct ImageLine {
  char letter;
  std::string image, options;
};

// Takes the line when its target (up to the first comma) is an image rather than a folder.
bool TakeImageLine(char letter, const std::string& value, std::vector<ImageLine>& images) {
  size_t comma = value.find(',');
  std::string target = TrimBlanks(value.substr(0, comma));
  if (target.empty() || target[0] != '/' || !IsImageDriveTarget(target.c_str())) return false;
  images.push_back(ImageLine{letter, target, comma == std::string::npos ? "" : value.substr(comma + 1)});
  return true;
}

// Letters whose image could not be used, with the reason.
std::map<char, PathProblem> gUnusableImages;

// Maps a drive to an image; an image that cannot be opened leaves the letter unmapped, and remembered.
void MapImageLine(const ImageLine& line) {
  std::string suffix;
  std::shared_ptr<ImageDrive> image = OpenImageDrive(line.image.c_str(), line.options, &suffix);
  if (!image) {
    const int fd = HostCallTable().open(line.image.c_str(), O_RDONLY | O_CLOEXEC, 0);
    PathProblem problem = PathProblem::Other;  // it opens, but holds no volume region the line asks for
    if (fd < 0)
      problem = ProblemFromHostError(errno);
    else
      HostCallTable().close(fd);
    gUnusableImages[NormalizeDriveLetter(line.letter)] = problem == PathProblem::None ? PathProblem::Other : problem;
    return;
  }
  ListedFoldersForget();
  DriveEntry* entry = DriveEntryOf(line.letter);
  char upper = NormalizeDriveLetter(line.letter);
  *entry = DriveEntry{};
  entry->mapped = true;
  entry->type = strcasecmp(suffix.c_str(), "removable") == 0 ? DRIVE_TYPE_REMOVABLE
                : strcasecmp(suffix.c_str(), "remote") == 0  ? DRIVE_TYPE_REMOTE
                : (upper == 'A' || upper == 'B')             ? DRIVE_TYPE_FLOPPY
                                                             : DRIVE_TYPE_LOCAL;
  entry->image = image;
}

}  // namespace

DriveEntry* DriveEntryOf(char letter) {
  char upper = NormalizeDriveLetter(letter);
  return upper != 0 ? &gDrives[upper - 'A'] : nullptr;
}

char& CurrentDriveLetter() { return gCurrentDrive; }

char NormalizeDriveLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  if (letter >= 'A' && letter <= 'Z') return letter;
  return 0;
}

void DrivesClear() {
  ListedFoldersForget();  // a listing names host folders through the map it was made with
  for (DriveEntry& entry : gDrives) entry = DriveEntry{};
  gUnusableImages.clear();
  gCurrentDrive = 'C';
}

void DrivesReset() {
  DrivesClear();
  DrivesMap('C', "/", nullptr);
}

PathProblem DriveImageProblem(char letter) {
  auto it = gUnusableImages.find(NormalizeDriveLetter(letter));
  return it == gUnusableImages.end() ? PathProblem::None : it->second;
}

bool DrivesMap(char letter, const char* hostFolder, const char* suffix) {
  ListedFoldersForget();
  DriveEntry* entry = DriveEntryOf(letter);
  if (entry == nullptr || hostFolder == nullptr || hostFolder[0] != '/') return false;
  char upper = NormalizeDriveLetter(letter);
  int type = (upper == 'A' || upper == 'B') ? DRIVE_TYPE_FLOPPY : DRIVE_TYPE_LOCAL;
  if (suffix != nullptr && *suffix != '\0') {
    if (strcasecmp(suffix, "removable") == 0) type = DRIVE_TYPE_REMOVABLE;
    else if (strcasecmp(suffix, "remote") == 0) type = DRIVE_TYPE_REMOTE;
    else return false;
  }
  entry->mapped = true;
  entry->host = NormalizeHostFolder(hostFolder);
  entry->type = type;
  entry->folder.clear();
  return true;
}

bool DrivesLoadFromIni(const char* hostIniPath) {
  std::vector<HostIniLine> section;
  if (!ReadHostIniSection(hostIniPath, "Drives", section)) return false;
  struct Line { char letter; std::string folder, suffix; };
  std::vector<Line> lines;
  std::vector<ImageLine> images;
  for (const HostIniLine& iniLine : section) {
    const std::string& key = iniLine.key;
    const std::string& value = iniLine.value;
    if (key.size() != 1 || NormalizeDriveLetter(key[0]) == 0 || value.empty()) continue;
    Line entry{NormalizeDriveLetter(key[0]), value, ""};
    if (TakeImageLine(entry.letter, value, images)) continue;
    size_t comma = value.rfind(',');
    if (comma != std::string::npos) {
      entry.folder = TrimBlanks(value.substr(0, comma));
      entry.suffix = TrimBlanks(value.substr(comma + 1));
    }
    if (entry.folder.empty() || entry.folder[0] != '/') continue;
    // A line the map would refuse is skipped like any other bad line; taken, it would leave the
    // cleared map without that drive, and a section of only such lines without any drive at all.
    if (!entry.suffix.empty() && strcasecmp(entry.suffix.c_str(), "removable") != 0 &&
        strcasecmp(entry.suffix.c_str(), "remote") != 0)
      continue;
    lines.push_back(entry);
  }
  if (lines.empty() && images.empty()) return true;
  DrivesClear();
  for (const Line& line : lines) DrivesMap(line.letter, line.folder.c_str(), line.suffix.c_str());
  for (const ImageLine& line : images) MapImageLine(line);
  if (!DriveExists(gCurrentDrive)) {
    std::string letters = MappedDrives();
    if (!letters.empty()) gCurrentDrive = letters[0];
  }
  return true;
}

bool DriveExists(char letter) {
  DriveEntry* entry = DriveEntryOf(letter);
  return entry != nullptr && entry->mapped;
}

int DriveTypeCode(char letter) {
  DriveEntry* entry = DriveEntryOf(letter);
  return entry != nullptr && entry->mapped ? entry->type : DRIVE_TYPE_NONE;
}

bool DriveHostFolder(char letter, std::string& hostFolder) {
  DriveEntry* entry = DriveEntryOf(letter);
  if (entry == nullptr || !entry->mapped || entry->image) return false;
  hostFolder = entry->host;
  return true;
}

std::string MappedDrives() {
  std::string letters;
  for (int i = 0; i < 26; ++i)
    if (gDrives[i].mapped) letters += static_cast<char>('A' + i);
  return letters;
}

namespace {
// The default map holds before anyone calls DrivesReset.
struct DefaultMap {
  DefaultMap() { DrivesReset(); }
} gDefaultMap;
}  // namespace
