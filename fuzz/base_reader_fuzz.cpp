// libFuzzer target: any bytes read as a base file must give a loaded base or EV_BAD_BASE, never a
// read outside the input; every name of a loaded base must display inside its names block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bases/base_reader.h"
#include "bases/names_block.h"

namespace {

// A host that accepts every module (keeping nothing) and ignores events.
class FuzzHost : public BaseReaderHost {
 public:
  int Event(int, void*) override { return 0; }
  void FreeModule(ObjectModule* module) override { delete[] reinterpret_cast<uint8_t*>(module); }
  BaseLoadStats& Stats() override { return stats_; }
  bool ListNames() const override { return true; }
  ObjectModule* LoadModule(int, const uint8_t* image, uint32_t size, bool* linked) override {
    // Touch the whole image, so a span outside the block shows up under the address sanitizer.
    uint8_t* copy = new uint8_t[size + 1];
    for (uint32_t i = 0; i < size; ++i) copy[i] = image[i];
    *linked = size & 1;
    return reinterpret_cast<ObjectModule*>(copy);
  }

 private:
  BaseLoadStats stats_{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  FuzzHost host;
  zorbase::MemorySource source(data, static_cast<uint32_t>(size));
  Base* base = CreateBase(nullptr);
  if (!base) return 0;
  if (ReadBaseFrom(source, "FUZZ.QBC", host, base)) {
    char name[zorbase::kNameResultSize];
    for (int type = zorbase::kTypeMemory; type < zorbase::kRecordTypeCount; ++type) {
      for (uint32_t i = 0; i < base->recordCounts[type]; ++i) {
        const uint8_t* record = base->records[type].data.get() + i * zorbase::kRecordSize[type];
        uint32_t field = zorbase::LoadU32(record + zorbase::kNameFieldOffset[type]);
        zorbase::NamesDisplayName(reinterpret_cast<const char*>(base->names.data.get()), base->names.size,
                                  base->RecordName(field), name);
      }
    }
  }
  FreeBase(base, host);
  return 0;
}
