// Internal to the platform: one opened disk image or block device, and reads and writes of byte ranges
// inside it, shared by the BIOS units, the image drives and the FAT layer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct ImageFile {
  int fd = -1;
  uint64_t size = 0;      // bytes
  bool writable = false;  // opened for writing and allowed to write
  bool device = false;    // a block device: transfers are tried again after an error
  std::string hostPath;
  ~ImageFile();
};

// Opens a regular file or block device (read-only unless writable). Null when it cannot be opened,
// is something else, or is smaller than one sector.
std::shared_ptr<ImageFile> OpenImageFile(const char* hostPath, bool writable);

// Exactly length bytes at offset; false when any part lies outside the image or the host refuses
// (a device is asked up to five times). A write on a read-only image is refused.
bool ImageRead(const ImageFile& image, uint64_t offset, void* buffer, size_t length);
bool ImageWrite(const ImageFile& image, uint64_t offset, const void* buffer, size_t length);
