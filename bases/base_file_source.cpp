// ReadBase over a file opened through the platform's file access layer.
#include <cassert>
#include <cstring>
#include <vector>

#include "bases/base_reader.h"
#include "bases/engine_events.h"
#include "platform/file_access.h"

namespace {

// A base file open for reading; reads go to the position asked for. They are served from a window of
// the file read ahead in one piece: the reader asks for a header, the block table at the end and then
// the blocks, which for most bases all lie in the first window (one host read instead of a seek and a
// read for each).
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
    if (offset >= windowStart_ && n <= windowHave_ && offset - windowStart_ <= windowHave_ - n) {
      if (n != 0) std::memcpy(buffer, window_.data() + (offset - windowStart_), n);
      return true;
    }
    if (n >= kWindow) return ReadHost(offset, buffer, n);
    // The window moves to the read; what the file holds there (it may have shrunk) is what it has.
    window_.resize(kWindow);
    const uint32_t want = size_ - offset < kWindow ? size_ - offset : kWindow;
    windowStart_ = offset;
    windowHave_ = 0;
    uint32_t got = 0;
    if (FileSeek(h_, static_cast<int32_t>(offset), nullptr, SEEK_FROM_BEGIN) != offset) return false;
    if (!FileRead(h_, window_.data(), want, &got, nullptr)) return false;
    windowHave_ = got;
    if (got < n) return false;
    if (n != 0) std::memcpy(buffer, window_.data(), n);
    return true;
  }

 private:
  static constexpr uint32_t kWindow = 64 * 1024;

  bool ReadHost(uint32_t offset, void* buffer, uint32_t n) {
    if (FileSeek(h_, static_cast<int32_t>(offset), nullptr, SEEK_FROM_BEGIN) != offset) return false;
    uint32_t got = 0;
    return FileRead(h_, buffer, n, &got, nullptr) && got == n;
  }

  FileHandle* h_;
  uint32_t size_ = 0;
  std::vector<uint8_t> window_;
  uint32_t windowStart_ = 0, windowHave_ = 0;  // window_[0 .. windowHave_) holds the file from windowStart_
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
