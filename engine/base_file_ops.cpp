// The reader's host over the engine. Modules are created and linked here, so the reader itself
// needs nothing of the linker but an opaque pointer.
#include "engine/base_file_ops.h"

#include <new>

#include "bases/base_object.h"
#include "bases/base_reader.h"
#include "bases/linker.h"
#include "engine/engine.h"
#include "engine/link_host.h"
#include "engine/load_bases.h"

namespace {

class EngineReaderHost final : public BaseReaderHost {
 public:
  explicit EngineReaderHost(Engine& engine) : engine_(engine) {}
  int Event(int code, void* arg) override { return SendEvent(code, arg); }
  BaseLoadStats& Stats() override { return engine_.loadStats; }
  bool ListNames() const override { return engine_.listNames != 0; }
  bool StopRequested() const override { return StopFlag() != 0; }
  ObjectModule* LoadModule(int, const uint8_t* image, uint32_t size, bool* linked) override {
    ObjectModule* module = new (std::nothrow) ObjectModule;
    if (!module) return nullptr;
    module->publics = &EngineLinkHost();
    *linked = LinkModule(*module, image, size, EngineLinkHost()) == 1;
    return module;
  }
  void FreeModule(ObjectModule* module) override {
    ::FreeModule(*module);
    delete module;
  }
  void AddRedundantRecord(uint32_t bucket, const zorbase::FileRecord* record, Base*) override {
    AddToBucket(engine_, bucket, record);
  }

 private:
  Engine& engine_;
};

}  // namespace

Base* ReadEngineBase(Engine& engine, const char* path) {
  EngineReaderHost host(engine);
  Base* base = CreateBase(&engine);
  if (!base) {
    SendEvent(EV_BAD_BASE, const_cast<char*>(path));
    return nullptr;
  }
  if (ReadBase(path, host, base) == 0) {
    // The statistics point at the base's own copy of its path; it goes with the base.
    engine.loadStats.CurrentPath = "";
    FreeBase(base, host);
    return nullptr;
  }
  return base;
}

void FreeEngineBase(Engine& engine, Base* base) {
  EngineReaderHost host(engine);
  FreeBase(base, host);
}

void InstallBaseFileOps() { SetBaseFileOps(&ReadEngineBase, &FreeEngineBase); }
