// Linking one object module in memory: sections, symbols, relocations, entries; then calling them.
#include "bases/linker.h"

#include <cassert>
#include <cstring>
#include <string>

#include "bases/coff_module.h"
#include "bases/engine_events.h"
#include "platform/code_memory.h"

static_assert(sizeof(void*) == 4, "linked code lives in the 32-bit address space it is relocated for");

namespace {

constexpr uint8_t kNoRawDataFill = 0x30;  // what a section without raw data (.bss) reads as
// The most memory one module's sections may take together; no base module comes near it.
constexpr uint64_t kMaxModuleMemory = uint64_t(1) << 30;

// The state of one link: the checked module, the resolved symbol values, the module being filled.
class Linker {
 public:
  Linker(ObjectModule& module, LinkHost& host) : module_(module), host_(host) {}

  // The plan of a link; each step reports its own failure through the host's events.
  bool Run(const uint8_t* image, size_t size) {
    return Open(image, size) && PlaceSections() && ResolveSymbols() && ApplyRelocations() && ProtectSections();
  }

 private:
  bool Open(const uint8_t* image, size_t size) {
    int status = OpenCoffModule(image, size, &coff_);
    if (status == COFF_NOT_I386) return false;  // not our object code: the module just stays unlinked
    if (status != COFF_OK) return Fault(EV_SYMBOL_ERROR, CoffStatusText(status));
    module_.image = image;
    module_.symbols = coff_.symbols;
    module_.sectionHeaders = coff_.sections;
    return true;
  }

  // Every section but directives and debug data gets pages of its own, filled with its raw data or,
  // when it has none, with 0x30 bytes. The pages of all sections come in one block, code sections
  // first, so that the module costs one mapping and one protection change however many sections it has.
  bool PlaceSections() {
    const int count = coff_.header->NumberOfSections;
    const size_t page = CodeMemoryPageSize();
    std::vector<uint64_t> offsets(count, 0);
    uint64_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {  // code sections, then the others
      for (int i = 0; i < count; ++i) {
        const coff::SectionHeader& s = coff_.sections[i];
        if (IsSkippedSection(s) || IsCode(s) != (pass == 0)) continue;
        offsets[i] = total;
        total += (uint64_t(s.SizeOfRawData ? s.SizeOfRawData : 1) + page - 1) / page * page;
      }
      if (pass == 0) codeBytes_ = static_cast<size_t>(total);
    }
    uint8_t* block = nullptr;
    if (total != 0) {
      if (total > kMaxModuleMemory) return false;
      block = static_cast<uint8_t*>(CodeMemoryAlloc(static_cast<size_t>(total)));
      if (!block) return false;
      module_.block = block;
      module_.blockSize = static_cast<size_t>(total);
    }
    for (int i = 0; i < count; ++i) {
      const coff::SectionHeader& s = coff_.sections[i];
      if (IsSkippedSection(s)) {
        module_.sections.push_back(nullptr);
        module_.sectionSizes.push_back(0);
        module_.sectionCode.push_back(0);
        continue;
      }
      host_.Event(EV_YIELD, nullptr);
      uint32_t size = s.SizeOfRawData ? s.SizeOfRawData : 1;
      uint8_t* memory = block + offsets[i];
      module_.sections.push_back(memory);
      module_.sectionSizes.push_back(size);
      module_.sectionCode.push_back(0);
      if (s.PointerToRawData)
        std::memcpy(memory, coff_.image + s.PointerToRawData, s.SizeOfRawData);
      else
        std::memset(memory, kNoRawDataFill, size);
    }
    return true;
  }

  static bool IsCode(const coff::SectionHeader& s) {
    return (s.Characteristics & (coff::kSectionCode | coff::kSectionExecute)) != 0;
  }

  // Resolves every symbol in table order: externals from the public table (common blocks get
  // storage), definitions relative to their section, entries and publics from names with "_".
  bool ResolveSymbols() {
    const uint32_t count = coff_.header->NumberOfSymbols;
    const uint16_t sectionCount = coff_.header->NumberOfSections;
    values_.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) values_[i] = coff_.symbols[i].Value;
    for (uint32_t i = 0; i < count; ++i) {
      const coff::Symbol& sym = coff_.symbols[i];
      uint32_t aux = sym.NumberOfAuxSymbols;
      if (aux >= count - i) return Fault(EV_SYMBOL_ERROR, "auxiliary records outside the symbol table");
      char name[kMaxSymbolName + 1];
      if (!SymbolName(coff_, sym, name)) return Fault(EV_SYMBOL_ERROR, "symbol name outside the string table");
      if (std::strcmp(name, ".file") == 0) ReportSourceName(i, aux);
      bool skip = (sym.StorageClass & coff::kStorageSkipBits) || uint16_t(sym.SectionNumber) > sectionCount;
      if (!skip && !ResolveOne(i, name)) return false;
      i += aux;
    }
    return true;
  }

  bool ResolveOne(uint32_t index, char* name) {
    const coff::Symbol& sym = coff_.symbols[index];
    if (sym.SectionNumber == 0) {
      bool common = !(sym.Type & coff::kTypeFunction) && sym.Value != 0;
      // A common block is storage like a section's, and as large at most: a hostile module must not
      // make the engine take gigabytes.
      if (common && sym.Value > kMaxSectionSize) return Fault(EV_SYMBOL_ERROR, name);
      uint32_t value = common ? host_.AddPublic(name, 0, &module_, sym.Value) : host_.FindPublic(name);
      values_[index] = value;
      if (value == 0) return Fault(EV_SYMBOL_ERROR, name);
      return true;
    }
    int section = sym.SectionNumber - 1;
    uint8_t* memory = module_.sections[section];
    // A symbol of a section that got no memory names nothing the linked code can reach.
    if (!memory) return true;
    if (sym.Value > module_.sectionSizes[section]) return Fault(EV_SYMBOL_ERROR, name);
    uint32_t value = sym.Value + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory));
    values_[index] = value;
    if (value == 0 || name[0] != '_') return true;
    if (std::strcmp(name, "_cure") == 0) {
      module_.cure = reinterpret_cast<ModuleEntry>(static_cast<uintptr_t>(value));
    } else if (std::strcmp(name, "_decode") == 0 || std::strcmp(name, "_jmp") == 0) {
      module_.detect = reinterpret_cast<ModuleEntry>(static_cast<uintptr_t>(value));
    } else {
      host_.AddPublic(name, value, &module_, 0);
    }
    return true;
  }

  // The auxiliary records after ".file" hold the source file name, zero-padded.
  void ReportSourceName(uint32_t index, uint32_t aux) {
    std::string source(reinterpret_cast<const char*>(&coff_.symbols[index + 1]), aux * sizeof(coff::Symbol));
    source.resize(std::strlen(source.c_str()));
    host_.Event(EV_LINK_MODULE, &source[0]);
  }

  // Applies the relocations of every placed section. Unsupported types are reported and left alone;
  // a relocation outside its section or naming no symbol would write outside the module's memory or
  // leave it half-patched, so it ends the link.
  bool ApplyRelocations() {
    const int count = coff_.header->NumberOfSections;
    for (int i = 0; i < count; ++i) {
      uint8_t* memory = module_.sections[i];
      if (!memory) continue;
      host_.Event(EV_YIELD, nullptr);
      const coff::SectionHeader& s = coff_.sections[i];
      const coff::Relocation* relocations = SectionRelocations(coff_, i);
      for (uint32_t r = 0; r < s.NumberOfRelocations; ++r)
        if (!ApplyOne(relocations[r], memory, module_.sectionSizes[i])) return false;
    }
    return true;
  }

  bool ApplyOne(const coff::Relocation& rel, uint8_t* memory, uint32_t sectionSize) {
    if (rel.SymbolTableIndex >= values_.size()) return Fault(EV_FIXUP_ERROR, "relocation symbol outside the table");
    char name[kMaxSymbolName + 1];
    if (!SymbolName(coff_, coff_.symbols[rel.SymbolTableIndex], name)) std::strcpy(name, "?");
    if (sectionSize < 4 || rel.VirtualAddress > sectionSize - 4) return Fault(EV_FIXUP_ERROR, name);
    uint8_t* target = memory + rel.VirtualAddress;
    uint32_t s = values_[rel.SymbolTableIndex], word;
    std::memcpy(&word, target, 4);
    switch (rel.Type) {
      case coff::kRelocDir32:
      case coff::kRelocDir32NB:
        word += s;
        break;
      case coff::kRelocRel32:
        word += s - 4 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target));
        break;
      default:
        host_.Event(EV_FIXUP_ERROR, name);
        return true;
    }
    std::memcpy(target, &word, 4);
    return true;
  }

  // Code becomes read+execute only now that nothing writes it any more: the code sections' pages lead
  // the module's block.
  bool ProtectSections() {
    if (codeBytes_ == 0) return true;
    if (!CodeMemoryProtect(module_.block, codeBytes_, 1)) return false;
    const int count = coff_.header->NumberOfSections;
    for (int i = 0; i < count; ++i)
      if (module_.sections[i] && IsCode(coff_.sections[i])) module_.sectionCode[i] = 1;
    return true;
  }

  bool Fault(int event, const char* what) {
    std::string text(what);
    host_.Event(event, &text[0]);
    return false;
  }

  ObjectModule& module_;
  LinkHost& host_;
  CoffModule coff_;
  std::vector<uint32_t> values_;  // resolved value of every symbol record, by table index
  size_t codeBytes_ = 0;          // the code sections' pages at the start of the module's block
};

}  // namespace

int LinkModule(ObjectModule& module, const uint8_t* image, size_t size, LinkHost& host) {
  FreeModule(module);
  module.publics = &host;
  Linker linker(module, host);
  if (linker.Run(image, size)) {
    module.linked = 1;
  } else {
    host.Event(EV_YIELD, nullptr);
    FreeModule(module);
    module.publics = &host;
  }
  // The image belongs to the block buffer, which the reader frees after the link.
  module.image = nullptr;
  module.symbols = nullptr;
  module.sectionHeaders = nullptr;
  host.Event(EV_LOAD_DONE, nullptr);
  return static_cast<int>(module.linked);
}

int CallModule(ObjectModule& module, int which) {
  if (module.publics) module.publics->Event(EV_YIELD, nullptr);
  if (!module.linked || module.switchedOff) return MODULE_NOT_LINKED;
  if (which == 0) return module.detect ? module.detect() : MODULE_NO_DETECT;
  if (which == 1) return module.cure ? module.cure() : MODULE_NO_CURE;
  return MODULE_NOT_LINKED;
}

void FreeModule(ObjectModule& module) {
  assert(module.sections.size() == module.sectionSizes.size());
  CodeMemoryFree(module.block, module.blockSize);
  module.block = nullptr;
  module.blockSize = 0;
  module.sections.clear();
  module.sectionSizes.clear();
  module.sectionCode.clear();
  module.switchedOff = 0;
  if (module.publics) module.publics->RemovePublicsOf(&module);
  module.publics = nullptr;
  module.detect = nullptr;
  module.cure = nullptr;
  module.linked = 0;
}

bool ModuleHoldsData(const ObjectModule& module, uint32_t address, uint32_t size) {
  for (size_t i = 0; i < module.sections.size(); ++i) {
    uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module.sections[i]));
    if (!start || (i < module.sectionCode.size() && module.sectionCode[i])) continue;
    if (address >= start && size <= module.sectionSizes[i] && address - start <= module.sectionSizes[i] - size)
      return true;
  }
  return false;
}

bool ModuleHolds(const ObjectModule& module, uint32_t address) {
  for (size_t i = 0; i < module.sections.size(); ++i) {
    uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module.sections[i]));
    if (start && address >= start && address - start < module.sectionSizes[i]) return true;
  }
  return false;
}
