// A file whose reads fail or wait, served by tests/e2e/faulty_fs.py on a FUSE mount of its own: bad
// sectors of a disk image, or a device-like file that never has data ready. Mounting needs /dev/fuse,
// the right to mount (root) and Debian's python3-fusepy; without them Start says why, for a skip.
#pragma once
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class FaultyMount {
 public:
  // Serves image at mountpoint/<image's name> (mode: "wait", or "fail-after" with a byte place).
  // Returns "" when mounted, else why not.
  std::string Start(const std::filesystem::path& image, const std::filesystem::path& mountpoint,
                    const std::vector<std::string>& mode) {
    namespace fs = std::filesystem;
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
    if (std::system("/usr/bin/python3 -c 'import fusepy' 2>/dev/null") != 0)
      return "no python3-fusepy (scripts/bootstrap)";
    fs::create_directories(mountpoint);
    mountpoint_ = mountpoint;
    const fs::path log = mountpoint.parent_path() / (mountpoint.filename().string() + ".log");
    std::vector<std::string> args = {"/usr/bin/python3", fs::path(ZOR_SOURCE_DIR) / "tests/e2e/faulty_fs.py",
                                     image.string(), mountpoint.string()};
    args.insert(args.end(), mode.begin(), mode.end());
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid_ < 0) return "fork failed";
    // Mounted when the file shows on another device than the folder it is mounted on.
    struct stat parent {};
    stat(mountpoint.parent_path().c_str(), &parent);
    const fs::path served = mountpoint / image.filename();
    for (int tries = 0; tries < 200; ++tries) {
      struct stat st {};
      if (stat(served.c_str(), &st) == 0 && st.st_dev != parent.st_dev) return "";
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        return "the FUSE mount failed: " + text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "the FUSE mount did not appear";
  }
  // Ends the server (which aborts the connection: a read still waiting on it fails) and detaches the
  // mount.
  ~FaultyMount() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!mountpoint_.empty()) umount2(mountpoint_.c_str(), MNT_DETACH);
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path mountpoint_;
};
