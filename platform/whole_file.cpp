// Whole-file reading with the checks every such file needs.
#include "platform/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/dos_paths.h"
#include "platform/host_calls.h"
#include "platform/messages.h"

namespace {

// snprintf cuts the line at 1023 characters, so a very long name can push out the reason and the
// line end.
void Refusal(const char* shownName, const char* why) {
  char line[1024];
  std::snprintf(line, sizeof line, "File %s refused: %s\r\n", shownName, why);
  PlatformMessage(line);
}

// Expects text to be empty, as both callers leave it, because the blocks read are appended. A
// failed open returns without a message.
WholeFileResult ReadHostFile(const std::string& host, const char* shownName, uint32_t limit, std::string& text) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the check below refuses it anyway.
  const int fd = HostCallTable().open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return WHOLE_FILE_NOT_FOUND;
  struct stat st {};
  WholeFileResult result = WHOLE_FILE_OK;
  // Checks the open descriptor, not the path, so the file checked is the one read.
  if (HostCallTable().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Refusal(shownName, "not a plain file");
    result = WHOLE_FILE_NOT_A_FILE;
  } else if (static_cast<uint64_t>(st.st_size) > limit) {
    Refusal(shownName, "too large");
    result = WHOLE_FILE_TOO_LARGE;
  } else {
    // Only a size already within limit is reserved; the loop still reads to the real end.
    text.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t got = HostCallTable().read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        Refusal(shownName, "read error");
        result = WHOLE_FILE_READ_ERROR;
        text.clear();
        break;
      }
      if (got == 0) break;
      // A file that grows while it is read stays within the limit.
      if (text.size() + static_cast<size_t>(got) > limit) {
        Refusal(shownName, "too large");
        result = WHOLE_FILE_TOO_LARGE;
        text.clear();
        break;
      }
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  // Failures above break out instead of returning, so the descriptor is closed on each path.
  HostCallTable().close(fd);
  return result;
}

}  // namespace

WholeFileResult ReadWholeFile(const char* dosPath, uint32_t limit, std::string& text) {
  text.clear();
  std::string host;
  // A null path or one DosToHost cannot convert counts as not found, silently.
  if (dosPath == nullptr || !DosToHost(dosPath, host)) return WHOLE_FILE_NOT_FOUND;
  return ReadHostFile(host, dosPath, limit, text);
}

WholeFileResult ReadWholeHostFile(const char* hostPath, uint32_t limit, std::string& text) {
  text.clear();
  if (hostPath == nullptr) return WHOLE_FILE_NOT_FOUND;
  return ReadHostFile(hostPath, hostPath, limit, text);
}
