// Walk benchmark: generates (or reuses) a tree of many small files, maps it as drive C: and lists it
// with the DOS directory search alone, then walks it with the scanner's folder walk and the real engine
// (no bases), printing files per second.
// Usage: walk_bench <host folder> [files] [parts]   (default 100000 files in folders of 100; parts is
// any of "list", "smart" and "all", comma-separated, default every part, so that strace or perf can
// look at one part alone). The figures go to standard error; the progress lines of the run go to
// standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/engine.h"
#include "platform/drives.h"
#include "platform/dir_search.h"
#include "platform/dos_paths.h"
#include "platform/file_options.h"
#include "scanner/engine_event.h"
#include "scanner/folder_walk.h"
#include "scanner/run_state.h"
#include "scanner/scan_driver.h"
#include "scanner/statistics.h"
#include "settings/settings.h"

static void MakeTree(const std::string& root, int files) {
  mkdir(root.c_str(), 0755);
  const int perFolder = 100;
  for (int i = 0; i < files; ++i) {
    std::string folder = root + "/d" + std::to_string(i / (perFolder * perFolder)) + "/e" +
                         std::to_string((i / perFolder) % perFolder);
    if (i % perFolder == 0) {
      mkdir((root + "/d" + std::to_string(i / (perFolder * perFolder))).c_str(), 0755);
      mkdir(folder.c_str(), 0755);
    }
    std::string path = folder + "/f" + std::to_string(i % perFolder) + (i % 3 == 0 ? ".com" : ".txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) { std::perror(path.c_str()); std::exit(1); }
    std::fprintf(f, "file %d\n", i);
    std::fclose(f);
  }
}

// The listing alone: every folder searched as the walk searches it, nothing opened. Returns the files.
uint32_t ListTree(const std::string& folder) {
  uint32_t files = 0;
  FindData found;
  for (bool more = FindFirst((folder + "\\*.*").c_str(), ATTR_LIST_ALL, found, FindDetail::Later); more;
       more = FindNext(found)) {
    if (!(found.attributes & ATTR_DIRECTORY)) ++files;
    else if (std::strcmp(found.name, ".") != 0 && std::strcmp(found.name, "..") != 0)
      files += ListTree(folder + "\\" + found.name);
  }
  FindClose(found);
  return files;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <host folder> [files]\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const int files = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string parts = argc > 3 ? argv[3] : "list,smart,all";
  auto wanted = [&parts](const char* part) { return ("," + parts + ",").find("," + std::string(part) + ",") != std::string::npos; };
  struct stat st;
  if (stat((root + "/d0").c_str(), &st) != 0) MakeTree(root, files);

  DrivesClear();
  DrivesMap('C', root.c_str(), nullptr);
  SetCurrentDrive('C');
  SetDefaults();
  // A temporary folder that exists, as a real profile or TEMP gives one.
  PlatformFileOptions options = GetPlatformFileOptions();
  options.tempPath = "C:\\";
  SetPlatformFileOptions(options);
  gSettings.Report = 0;
  gSettings.CurrentLocation = gSettings.Locations;
  EngineCreate();
  SetEngineEventFunction(EngineEvent);  // the front end counts the files, as in a real run
  gRun.ScanActive = 1;
  ResetTotals();

  if (wanted("list")) {
    const auto start = std::chrono::steady_clock::now();
    const uint32_t listed = ListTree("C:");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "walk listing only: %u files, %.3f s, %.0f files/s\n", listed, seconds, listed / seconds);
  }
  for (int fileMask : {0, 2}) {  // smart mode (the default) and all files
    if (!wanted(fileMask == 0 ? "smart" : "all")) continue;
    gSettings.Locations->FileMask = static_cast<uint8_t>(fileMask);
    ResetTotals();
    const auto start = std::chrono::steady_clock::now();
    WalkFolder("C:\\", BuildMode());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "walk FileMask=%d: %u files handed over, %u folders, %.3f s, %.0f files/s\n", fileMask,
                StatTotal(SLOT_FILES), StatTotal(SLOT_FOLDERS), seconds, files / seconds);
  }
  EngineRelease();
  return 0;
}
