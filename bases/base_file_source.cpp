// ReadBase over a file opened through the platform's file access layer.
#include <cassert>

#include "bases/base_reader.h"
#include "bases/engine_events.h"
#include "platform/file_access.h"

namespace {

// A base file open for reading; reads go to the position asked for.
class PlatformFileSource : public zorbase::ByteSource {
 public:
  explicit PlatformFileSource(FileHandle* h) : h_(h) {
    uint32_t high = 0;
    size_ = FileSize(h_, &high);
    if (high) size_ = 0xFFFFFFFFu;  // beyond 4 GB: every offset check treats it as the end
  }
  uint32_t Size() const override { return size_; }
  bool ReadAt(uint32_t offset, void* buffer, uint32_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    if (FileSeek(h_, static_cast<int32_t>(offset), nullptr, SEEK_FROM_BEGIN) != offset) return false;
    uint32_t got = 0;
    return FileRead(h_, buffer, n, &got, nullptr) && got == n;
  }

 private:
  FileHandle* h_;
  uint32_t size_ = 0;
};

}  // namespace

uint32_t ReadBase(const char* path, BaseReaderHost& host, Base* base) {
  assert(path && base);
  FileHandle* h = FileCreate(path, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (h == INVALID_FILE_HANDLE || !h) {
    host.Event(EV_CANT_OPEN, const_cast<char*>(path));
    return 0;
  }
  PlatformFileSource source(h);
  uint32_t blocks = ReadBaseFrom(source, path, host, base);
  FileClose(h);
  return blocks;
}
