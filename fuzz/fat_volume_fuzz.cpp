// Fuzz target of the FAT layer: the input is a disk image, served as drive D: (the whole image) and E:
// (its first partition). Every folder is searched and every file read, then files are created, grown,
// cut, renamed and deleted and a folder made; whatever the image holds, every call must end, and no
// write may reach past the image (its size never changes).
#include <sys/stat.h>

#include <string>

#include "fuzz/fuzz_drive.h"
#include "platform/dir_search.h"
#include "platform/file_access.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxEntries = 64;  // per folder

void ReadAll(const std::string& path) {
  FileHandle* h = FileCreate(path.c_str(), ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (h == INVALID_FILE_HANDLE) return;
  char buffer[4096];
  uint32_t got = 0;
  for (int i = 0; i < 64 && FileRead(h, buffer, sizeof buffer, &got, nullptr) && got > 0; ++i) {
  }
  FileSize(h, nullptr);
  FileClose(h);
}

void Walk(const std::string& folder, int depth) {
  FindData data;
  int entries = 0;
  for (bool more = FindFirst((folder + "\\*.*").c_str(), 0x37, data); more && entries < kMaxEntries;
       more = FindNext(data), ++entries) {
    const std::string name = data.name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "\\" + name;
    if (data.attributes & ATTR_DIRECTORY) {
      if (depth < kMaxDepth) Walk(path, depth + 1);
    } else {
      ReadAll(path);
      FileGetAttributes(path.c_str());
    }
  }
  FindClose(data);
}

void Change(const std::string& drive) {
  const std::string file = drive + "\\New file name.txt";
  FileHandle* h = FileCreate(file.c_str(), ACCESS_READ | ACCESS_WRITE, 0, nullptr, CREATE_ALWAYS_FILE, 0, nullptr);
  if (h != INVALID_FILE_HANDLE) {
    const char text[] = "some text for the new file";
    uint32_t put = 0;
    FileWrite(h, text, sizeof text, &put, nullptr);
    FileSeek(h, 5000, nullptr, SEEK_FROM_BEGIN);
    FileSeek(h, 100, nullptr, SEEK_FROM_BEGIN);
    FileSetEnd(h);
    FileClose(h);
  }
  MakeFolder((drive + "\\FOLDER").c_str());
  FileMove(file.c_str(), (drive + "\\FOLDER\\moved.txt").c_str());
  FileDelete((drive + "\\FOLDER\\moved.txt").c_str());
  // The first entry of the root, whatever it is, is renamed and deleted.
  FindData data;
  if (FindFirst((drive + "\\*.*").c_str(), 0x37, data)) {
    const std::string first = drive + "\\" + data.name;
    FindClose(data);
    FileMove(first.c_str(), (drive + "\\RENAMED.BIN").c_str());
    FileDelete((drive + "\\RENAMED.BIN").c_str());
  }
  uint32_t a, b, c, d;
  DiskFreeSpace(drive.c_str(), &a, &b, &c, &d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string image = FuzzDriveFolder() + "/input.img";
  FuzzDrivePut("input.img", data, size);
  const std::string ini =
      "[Drives]\r\nC=" + FuzzDriveFolder() + "\r\nD=" + image + "\r\nE=" + image + ",partition=1\r\n";
  FuzzDrivePut("fuzz.ini", reinterpret_cast<const uint8_t*>(ini.data()), ini.size());
  DrivesLoadFromIni((FuzzDriveFolder() + "/fuzz.ini").c_str());
  for (const char* drive : {"D:", "E:"}) {
    if (!DriveExists(drive[0])) continue;
    Walk(drive, 0);
    Change(drive);
    Walk(drive, 0);
  }
  // Unmounts the images.
  DrivesClear();
  if (!DrivesMap('C', FuzzDriveFolder().c_str(), nullptr)) __builtin_trap();
  SetCurrentDrive('C');
  struct stat st {};
  if (stat(image.c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != size) __builtin_trap();
  return 0;
}
