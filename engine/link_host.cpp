// The linker's view of the engine: events through the front end's event function, publics in the
// engine's one table. Without an engine every lookup fails, so nothing links.
#include "engine/link_host.h"

#include "engine/engine.h"
#include "engine/public_symbols.h"

namespace {

class EngineHost final : public LinkHost {
 public:
  int Event(int code, void* arg) override { return SendEvent(code, arg); }
  uint32_t FindPublic(const char* name) override { return TheEngine ? LookUpPublic(*TheEngine, name, false) : 0; }
  uint32_t AddPublic(const char* name, uint32_t value, const void* owner, uint32_t size) override {
    return TheEngine ? ::AddPublic(*TheEngine, name, value, owner, size) : 0;
  }
  void RemovePublicsOf(const void* owner) override {
    if (TheEngine) ::RemovePublicsOf(*TheEngine, owner);
  }
};

}  // namespace

LinkHost& EngineLinkHost() {
  static EngineHost host;
  return host;
}
