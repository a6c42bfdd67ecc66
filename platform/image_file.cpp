// Opened disk images and block devices, and byte-range transfers inside them.
#include "platform/image_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/host_calls.h"

namespace {

// A block device may fail a transfer and succeed when asked again; an image file answers the same.
constexpr int kDeviceAttempts = 5;

bool Inside(const ImageFile& image, uint64_t offset, size_t length) {
  // Subtracting avoids the overflow offset + length could have, and the first test keeps the
  // subtraction from wrapping. With size 1000, offset 900 and length 200, 200 <= 100 fails.
  return offset <= image.size && length <= image.size - offset;
}

}  // namespace

ImageFile::~ImageFile() {
  if (fd >= 0) HostCallTable().close(fd);
}

std::shared_ptr<ImageFile> OpenImageFile(const char* hostPath, bool writable) {
  if (hostPath == nullptr || hostPath[0] != '/') return nullptr;
  struct stat st {};
  // The type is checked before opening, since opening a FIFO could block.
  if (HostCallTable().stat(hostPath, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return nullptr;
  int fd = HostCallTable().open(hostPath, (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto image = std::make_shared<ImageFile>();
  // The object owns the descriptor from here on, so the early return below closes it through the
  // destructor.
  image->fd = fd;
  image->writable = writable;
  image->device = S_ISBLK(st.st_mode);
  image->hostPath = hostPath;
  // Seeking to the end also gives the size of a block device, for which st_size does not.
  off_t end = HostCallTable().lseek(fd, 0, SEEK_END);
  if (end < 512) return nullptr;
  image->size = static_cast<uint64_t>(end);
  return image;
}

bool ImageRead(const ImageFile& image, uint64_t offset, void* buffer, size_t length) {
  if (!Inside(image, offset, length)) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  int failures = 0;
  while (done < length) {
    // A read may return fewer bytes than asked, so each round continues at done.
    ssize_t got = HostCallTable().pread(image.fd, out + done, length - done, static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 counts as a failure too. The count covers the whole transfer and is not reset
    // by progress: a device's fifth failure ends it, an image file's first.
    if (!image.device || ++failures >= kDeviceAttempts) return false;
  }
  return true;
}

bool ImageWrite(const ImageFile& image, uint64_t offset, const void* buffer, size_t length) {
  // Both checks come before the first byte is written, but a failure later in the loop leaves the
  // bytes already written in place.
  if (!image.writable || !Inside(image, offset, length)) return false;
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t done = 0;
  int failures = 0;
  while (done < length) {
    ssize_t put = HostCallTable().pwrite(image.fd, in + done, length - done, static_cast<off_t>(offset + done));
    if (put > 0) {
      done += static_cast<size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (!image.device || ++failures >= kDeviceAttempts) return false;
  }
  return true;
}
