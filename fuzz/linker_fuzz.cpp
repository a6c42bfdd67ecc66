// Fuzz target of the object-code linker: any module image either links or is refused with its memory
// and its publics given back; a linked module is freed again. Its code is never called.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bases/linker.h"

namespace {

// A public table with a few engine-like names, so that externals resolve and relocations are applied.
class FuzzLinkHost final : public LinkHost {
 public:
  FuzzLinkHost() {
    for (const char* name : {"_Page_A", "__Read", "_RFlags", "_memcpy", "_New"})
      table_[name] = {reinterpret_cast<uint32_t>(reinterpret_cast<uintptr_t>(cell_)), nullptr};
  }
  int Event(int, void*) override { return 0; }
  uint32_t FindPublic(const char* name) override {
    auto it = table_.find(name);
    return it == table_.end() ? 0 : it->second.value;
  }
  uint32_t AddPublic(const char* name, uint32_t value, const void* owner, uint32_t size) override {
    if (size > 0) {
      if (size > (64u << 20)) return 0;  // as the engine's table: storage it cannot get fails the link
      storage_.emplace_back(size);
      value = reinterpret_cast<uint32_t>(reinterpret_cast<uintptr_t>(storage_.back().data()));
    }
    table_[name] = {value, owner};
    return value;
  }
  void RemovePublicsOf(const void* owner) override {
    for (auto it = table_.begin(); it != table_.end();) it = it->second.owner == owner ? table_.erase(it) : ++it;
  }
  bool HoldsPublicsOf(const void* owner) const {
    for (const auto& entry : table_)
      if (entry.second.owner == owner) return true;
    return false;
  }

 private:
  struct Entry {
    uint32_t value;
    const void* owner;
  };
  std::map<std::string, Entry> table_;
  std::vector<std::vector<uint8_t>> storage_;
  uint8_t cell_[64] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static_assert(sizeof(void*) == 4, "base code is linked in a 32-bit address space");
  std::vector<uint8_t> image(data, data + size);
  FuzzLinkHost host;
  ObjectModule module;
  module.publics = &host;
  const int linked = LinkModule(module, image.data(), image.size(), host);
  if (linked != 0 && linked != 1) __builtin_trap();
  if (!linked) {
    for (const uint8_t* section : module.sections)
      if (section != nullptr) __builtin_trap();
    if (host.HoldsPublicsOf(&module)) __builtin_trap();
  }
  FreeModule(module);
  if (host.HoldsPublicsOf(&module)) __builtin_trap();
  return 0;
}
