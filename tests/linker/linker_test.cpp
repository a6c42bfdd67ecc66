// The object-code linker on real COFF modules compiled by the base-code compiler: placement, symbols,
// common blocks, relocations, entries, and damaged modules that must be refused without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bases/coff_module.h"
#include "bases/linker.h"
#include "bases/engine_events.h"

extern "C" {
// The value 1000 and the uneven weights of Host_Add make each mistake visible: Host_Add(1000, 5)
// is 10005, while swapped arguments would give 1050.
int Host_Value = 1000;
// Linked 32-bit code calls this straight from a module, so the calling convention is fixed as
// cdecl and the stack is realigned on entry instead of relying on the caller's alignment.
__attribute__((cdecl, force_align_arg_pointer)) int Host_Add(int a, int b) { return a * 10 + b; }
}

namespace {

// A missing object only records a failure and yields an empty image, since a function that returns
// a value cannot use ASSERT. The caller's own ASSERT on opening or linking is what stops the test.
std::vector<uint8_t> LoadObject(const std::string& name) {
  std::ifstream in(std::string(ZOR_LINKER_MODULE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A public table and event log with the engine's rules: later definitions replace earlier ones, a
// common block named again shares the storage it already has.
class FakeHost : public LinkHost {
 public:
  struct Entry {
    std::string name;
    uint32_t value;
    // Null for the host's own symbols, so removing the publics of a module leaves them in place.
    const void* owner;
  };
  struct Logged {
    int code;
    std::string text;
  };

  // Registered under the names object code uses for C symbols, with a leading underscore. Values
  // are kept in 32 bits, so the test's own addresses must fit in 32 bits.
  FakeHost() {
    Add("_Host_Value", reinterpret_cast<uintptr_t>(&Host_Value));
    Add("_Host_Add", reinterpret_cast<uintptr_t>(&Host_Add));
  }
  void Add(const std::string& name, uintptr_t value) { publics.push_back({name, static_cast<uint32_t>(value), nullptr}); }

  // Only these four codes are taken to carry a string. For other codes the argument is left unread
  // and an empty text is logged, because it may point to something else.
  int Event(int code, void* arg) override {
    bool text = code == EV_LINK_MODULE || code == EV_SYMBOL_ERROR || code == EV_FIXUP_ERROR || code == EV_DUP_PUBLIC;
    events.push_back({code, text && arg ? static_cast<const char*>(arg) : ""});
    return 0;
  }
  // Zero doubles as "not found", so a public stored with value 0 looks the same as a missing one.
  uint32_t FindPublic(const char* name) override {
    for (const Entry& e : publics)
      if (e.name == name) return e.value;
    return 0;
  }
  // With size 0 the given value is recorded. With a size the value is ignored and the address of
  // host storage is returned, so the linker has to use the result. For example, a 16-byte
  // shared_block named by two modules is allocated for the first, and the second gets the same
  // address because 16 >= 16. The entry then still belongs to the first module.
  uint32_t AddPublic(const char* name, uint32_t value, const void* owner, uint32_t size) override {
    for (size_t i = 0; i < publics.size(); ++i) {
      if (publics[i].name != name) continue;
      // Indexing storageSize with the address of an ordinary public inserts 0, which is below any
      // requested size, so such a public falls through to replacement.
      if (size && storageSize[publics[i].value] >= size) return publics[i].value;
      if (publics[i].value) Event(EV_DUP_PUBLIC, const_cast<char*>(name));
      // The loop ends right after the erase, because the erase shifts the elements that i was
      // counting.
      publics.erase(publics.begin() + i);
      break;
    }
    if (size) {
      storage.emplace_back(new uint8_t[size]);
      // Filled with a non-zero pattern, so code that expects cleared common storage reads
      // 0xCCCCCCCC in an int instead of a lucky 0.
      std::memset(storage.back().get(), 0xCC, size);
      value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(storage.back().get()));
      storageSize[value] = size;
    }
    publics.push_back({name, value, owner});
    return value;
  }
  // Walks backwards so that an erase moves only entries already visited. The storage blocks stay
  // allocated, as other modules may hold their addresses.
  void RemovePublicsOf(const void* owner) override {
    for (size_t i = publics.size(); i-- > 0;)
      if (publics[i].owner == owner) publics.erase(publics.begin() + i);
  }

  size_t OwnedBy(const void* owner) const {
    size_t n = 0;
    for (const Entry& e : publics) n += e.owner == owner;
    return n;
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& e : events) n += e.code == code;
    return n;
  }
  bool Has(int code, const std::string& text) const {
    for (const auto& e : events)
      if (e.code == code && e.text == text) return true;
    return false;
  }
  // An unknown name fails the test and returns -12345 instead of calling address 0. The public
  // must be a function without arguments that returns int.
  int CallPublic(const char* name) {
    uint32_t value = FindPublic(name);
    EXPECT_NE(value, 0u) << name;
    return value ? reinterpret_cast<int (*)()>(static_cast<uintptr_t>(value))() : -12345;
  }

  std::vector<Entry> publics;
  std::vector<Logged> events;
  std::vector<std::unique_ptr<uint8_t[]>> storage;  // kept for the whole test, as shared storage would be
  // Keyed by block address and not by name, so a size outlives the removal of its public, just as
  // the block does.
  std::map<uint32_t, uint32_t> storageSize;
};

// Frees the module when the test leaves its scope, also after a failed ASSERT. Declare it after
// the FakeHost: freeing takes the module's publics out of the host, so the host must be destroyed
// later.
struct Module {
  ObjectModule m;
  ~Module() { FreeModule(m); }
};

// Index of the section with this name, or -1.
int SectionIndex(const CoffModule& coff, const char* name) {
  // Compares at most 8 characters, because a section name that fills its field has no terminator.
  for (int i = 0; i < coff.header->NumberOfSections; ++i)
    if (std::strncmp(coff.sections[i].Name, name, 8) == 0) return i;
  return -1;
}

// File offset of the first .text relocation against the named symbol.
size_t RelocationOffset(const std::vector<uint8_t>& image, const char* symbol) {
  // Callers patch the returned record in place: its address field is at +0, the symbol index at +4
  // and the type at +8. Without a match the test fails and 0 is returned.
  CoffModule coff;
  EXPECT_EQ(OpenCoffModule(image.data(), image.size(), &coff), COFF_OK);
  const coff::SectionHeader& text = coff.sections[SectionIndex(coff, ".text")];
  for (uint32_t r = 0; r < text.NumberOfRelocations; ++r) {
    const coff::Relocation& rel = SectionRelocations(coff, SectionIndex(coff, ".text"))[r];
    char name[kMaxSymbolName + 1];
    if (SymbolName(coff, coff.symbols[rel.SymbolTableIndex], name) && std::strcmp(name, symbol) == 0)
      return text.PointerToRelocations + r * sizeof(coff::Relocation);
  }
  ADD_FAILURE() << "no relocation against " << symbol;
  return 0;
}

uint32_t SymbolIndex(const std::vector<uint8_t>& image, const char* symbol) {
  CoffModule coff;
  OpenCoffModule(image.data(), image.size(), &coff);
  // Auxiliary records occupy slots of the same table but hold no symbol, so they are stepped over
  // yet still counted. The result is therefore the index a relocation uses.
  for (uint32_t i = 0; i < coff.header->NumberOfSymbols; i += 1 + coff.symbols[i].NumberOfAuxSymbols) {
    char name[kMaxSymbolName + 1];
    if (SymbolName(coff, coff.symbols[i], name) && std::strcmp(name, symbol) == 0) return i;
  }
  ADD_FAILURE() << "no symbol " << symbol;
  return 0;
}

// Name T explicitly, since it sets how many bytes are overwritten. The copy goes through memcpy
// because fields in the image need not be aligned; the offset is not checked against the image
// size.
template <typename T>
void Poke(std::vector<uint8_t>& image, size_t offset, T value) {
  std::memcpy(image.data() + offset, &value, sizeof value);
}

// Protection of the mapping that holds an address, as /proc/self/maps shows it ("r-xp").
std::string Protection(const void* p) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  while (std::getline(maps, line)) {
    unsigned long lo, hi;
    char perms[5] = {};
    // The upper bound of a mapping is exclusive, so an address equal to hi belongs to the next
    // one. An address in no mapping gives "?".
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &lo, &hi, perms) == 3 && a >= lo && a < hi) return perms;
  }
  return "?";
}

TEST(Linker, PlacesResolvesAndRunsAModule) {
  FakeHost host;
  std::vector<uint8_t> image = LoadObject("basic.obj");
  Module mod;
  ASSERT_EQ(LinkModule(mod.m, image.data(), image.size(), host), 1);
  EXPECT_TRUE(host.Has(EV_LINK_MODULE, "basic.c"));
  EXPECT_EQ(host.Count(EV_SYMBOL_ERROR) + host.Count(EV_FIXUP_ERROR), 0);
  EXPECT_EQ(host.events.back().code, EV_LOAD_DONE);

  // Entry 0 is the detect entry, here decode, and entry 1 is cure.
  EXPECT_EQ(CallModule(mod.m, 0), 11);
  EXPECT_EQ(CallModule(mod.m, 1), 3);
  // ReadScratch joins the first and the last byte of scratch, so 0x30 | 0x30 << 8 gives 0x3030
  // only if both ends of .bss were filled.
  EXPECT_EQ(host.CallPublic("_ReadScratch"), 0x3030) << ".bss must read as 0x30 bytes";
  EXPECT_EQ(host.CallPublic("_CallHost"), 1000 * 10 + 5) << "host data (type 6) and host call (type 20)";
  // Twice(21) is 2 * 21 + counter - 5, which is 42 only while counter reads as 5 from the placed
  // .data.
  EXPECT_EQ(host.CallPublic("_CallTwice"), 42);
  EXPECT_EQ(host.CallPublic("_WriteShared"), 77);
  auto* block = reinterpret_cast<int32_t*>(static_cast<uintptr_t>(host.FindPublic("_shared_block")));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[2], 77) << "the common block is the storage the table handed out";

  // Entries are not publics; symbols of sections without memory are not either.
  EXPECT_EQ(host.FindPublic("_decode"), 0u);
  EXPECT_EQ(host.FindPublic("_cure"), 0u);
  EXPECT_EQ(host.FindPublic("_debug_blob"), 0u);
  CoffModule coff;
  ASSERT_EQ(OpenCoffModule(image.data(), image.size(), &coff), COFF_OK);
  // The section list keeps the numbering of the object file, with null for sections that get no
  // memory, so an index found in the file can be used directly here.
  ASSERT_EQ(mod.m.sections.size(), coff.header->NumberOfSections);
  EXPECT_EQ(mod.m.sections[SectionIndex(coff, ".debug$S")], nullptr);
  EXPECT_EQ(mod.m.sections[SectionIndex(coff, ".drectve")], nullptr);
  // A 32-bit address stored in .data points at its own section.
  uint8_t* data = mod.m.sections[SectionIndex(coff, ".data")];
  uint32_t counterAddress;
  // The test expects the pointer in the first four bytes of .data and counter right behind it, the
  // reverse of their order in basic.c. A compiler that lays them out differently would break this
  // check.
  std::memcpy(&counterAddress, data, 4);
  EXPECT_EQ(counterAddress, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data + 4)));

  // Code ends up read+execute and data read+write, never both writable and executable.
  EXPECT_EQ(Protection(mod.m.sections[SectionIndex(coff, ".text")]), "r-xp");
  EXPECT_EQ(Protection(data), "rw-p");

  // The destructor of mod frees the module a second time, so FreeModule must accept one that is
  // already freed.
  FreeModule(mod.m);
  EXPECT_EQ(host.OwnedBy(&mod.m), 0u);
  EXPECT_EQ(CallModule(mod.m, 0), MODULE_NOT_LINKED);
}

TEST(Linker, EmptySectionsGetOneByteAndTheLaterDetectEntryWins) {
  FakeHost host;
  std::vector<uint8_t> image = LoadObject("both_entries.obj");
  Module mod;
  ASSERT_EQ(LinkModule(mod.m, image.data(), image.size(), host), 1);
  CoffModule coff;
  ASSERT_EQ(OpenCoffModule(image.data(), image.size(), &coff), COFF_OK);
  int bss = SectionIndex(coff, ".bss");
  ASSERT_GE(bss, 0);
  ASSERT_EQ(coff.sections[bss].SizeOfRawData, 0u);
  EXPECT_EQ(mod.m.sectionSizes[bss], 1u);
  ASSERT_NE(mod.m.sections[bss], nullptr);
  EXPECT_EQ(mod.m.sections[bss][0], 0x30);
  // Both names fill the same detect entry, and their order in the symbol table is up to the
  // compiler. The expected value is therefore worked out from the object itself: 22 if jmp comes
  // later, otherwise 21.
  int expected = SymbolIndex(image, "_jmp") > SymbolIndex(image, "_decode") ? 22 : 21;
  EXPECT_EQ(CallModule(mod.m, 0), expected);
  EXPECT_EQ(CallModule(mod.m, 1), MODULE_NO_CURE);
}

TEST(Linker, LaterModulesUseEarlierPublicsAndShareCommonBlocks) {
  FakeHost host;
  std::vector<uint8_t> first = LoadObject("basic.obj"), second = LoadObject("second.obj");
  Module a, b;
  ASSERT_EQ(LinkModule(a.m, first.data(), first.size(), host), 1);
  // Stores 77 in the common block before the second module is linked, so the later sum 42 + 77 =
  // 119 also proves that linking did not reset or replace the block.
  ASSERT_EQ(host.CallPublic("_WriteShared"), 77);
  ASSERT_EQ(LinkModule(b.m, second.data(), second.size(), host), 1);
  EXPECT_EQ(CallModule(b.m, 0), 42 + 77);
  EXPECT_EQ(CallModule(b.m, 1), MODULE_NO_CURE);
  EXPECT_EQ(host.Count(EV_DUP_PUBLIC), 0);
}

TEST(Linker, AnUnresolvedSymbolUnlinksTheModuleAndTakesBackItsPublics) {
  FakeHost host;
  std::vector<uint8_t> image = LoadObject("undefined.obj");
  Module mod;
  EXPECT_EQ(LinkModule(mod.m, image.data(), image.size(), host), 0);
  EXPECT_TRUE(host.Has(EV_SYMBOL_ERROR, "_Missing_Function"));
  // Provided_Before is a valid public of this module, but it must go too, or later modules could
  // bind to code that was released.
  EXPECT_EQ(host.OwnedBy(&mod.m), 0u);
  EXPECT_TRUE(mod.m.sections.empty());
  EXPECT_EQ(host.events.back().code, EV_LOAD_DONE);
  EXPECT_EQ(CallModule(mod.m, 0), MODULE_NOT_LINKED);
  EXPECT_EQ(CallModule(mod.m, 1), MODULE_NOT_LINKED);
}

TEST(Linker, DamagedModulesAreRefusedWithTheirEvent) {
  const std::vector<uint8_t> good = LoadObject("basic.obj");
  CoffModule coff;
  ASSERT_EQ(OpenCoffModule(good.data(), good.size(), &coff), COFF_OK);
  const uint32_t symbolTable = coff.header->PointerToSymbolTable;
  // A symbol record takes 18 bytes, and the string table starts directly after the last one.
  const uint32_t stringTable = symbolTable + coff.header->NumberOfSymbols * 18;
  // Section headers of 40 bytes each follow the 20-byte file header and the optional header.
  const size_t textHeader = 20 + coff.header->SizeOfOptionalHeader + 40 * SectionIndex(coff, ".text");
  // Lets a case place a 4-byte patch at textSize - 2, where its last two bytes would fall outside
  // the section.
  const uint32_t textSize = coff.sections[SectionIndex(coff, ".text")].SizeOfRawData;
  // Found once in the undamaged image and valid for each copy, because the cases overwrite bytes
  // without moving them.
  const size_t hostAdd = RelocationOffset(good, "_Host_Add");
  const size_t hostValue = RelocationOffset(good, "_Host_Value");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    int linked;
    int event;  // expected error event, 0 for none
    // Zero means _CallHost is not called. Aiming the call at _Twice gives 2 * 1000 + 5 - 5 = 2000,
    // as the extra argument is ignored.
    int callHost;  // expected _CallHost result when linked
  } cases[] = {
      {"another machine", [](auto& m) { Poke<uint16_t>(m, 0, 0x8664); }, 0, 0, 0},
      {"symbol table past the end", [&](auto& m) { Poke<uint32_t>(m, 8, uint32_t(m.size())); }, 0, EV_SYMBOL_ERROR, 0},
      {"symbol count past the end", [](auto& m) { Poke<uint32_t>(m, 12, 0x10000000u); }, 0, EV_SYMBOL_ERROR, 0},
      {"string table size past the end", [&](auto& m) { Poke<uint32_t>(m, stringTable, 0x7FFFFFFFu); }, 0,
       EV_SYMBOL_ERROR, 0},
      {"section data past the end", [&](auto& m) { Poke<uint32_t>(m, textHeader + 20, uint32_t(m.size() - 4)); }, 0,
       EV_SYMBOL_ERROR, 0},
      {"huge section", [&](auto& m) { Poke<uint32_t>(m, textHeader + 16, 0xFFFFFFF0u); }, 0, EV_SYMBOL_ERROR, 0},
      {"relocations past the end", [&](auto& m) { Poke<uint16_t>(m, textHeader + 32, 0xFFFF); }, 0, EV_SYMBOL_ERROR, 0},
      {"relocation outside its section", [&](auto& m) { Poke<uint32_t>(m, hostAdd, textSize - 2); }, 0,
       EV_FIXUP_ERROR, 0},
      {"relocation symbol outside the table", [&](auto& m) { Poke<uint32_t>(m, hostAdd + 4, 0xFFFFu); }, 0,
       EV_FIXUP_ERROR, 0},
      {"long name outside the string table",
       [&](auto& m) { Poke<uint32_t>(m, symbolTable + 18 * SymbolIndex(m, "_ReadScratch") + 4, 0x7FFFFFFFu); }, 0,
       EV_SYMBOL_ERROR, 0},
      {"unsupported relocation type", [&](auto& m) { Poke<uint16_t>(m, hostValue + 8, 99); }, 1, EV_FIXUP_ERROR,
       /* the host value's address is left unpatched: do not call */ 0},
      {"type 7 is a 32-bit address too", [&](auto& m) { Poke<uint16_t>(m, hostValue + 8, 7); }, 1, 0, 10005},
      {"type 20 against the same section", [&](auto& m) { Poke<uint32_t>(m, hostAdd + 4, SymbolIndex(m, "_Twice")); },
       1, 0, 2 * 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so no damage carries over to the next.
    std::vector<uint8_t> image = good;
    c.damage(image);
    FakeHost host;
    Module mod;
    EXPECT_EQ(LinkModule(mod.m, image.data(), image.size(), host), c.linked);
    if (c.event) {
      // At least one, since a single damaged field may be reported more than once.
      EXPECT_GE(host.Count(c.event), 1);
    } else {
      EXPECT_EQ(host.Count(EV_SYMBOL_ERROR) + host.Count(EV_FIXUP_ERROR), 0);
    }
    EXPECT_EQ(host.events.back().code, EV_LOAD_DONE);
    if (!c.linked) {
      EXPECT_EQ(host.OwnedBy(&mod.m), 0u);
      EXPECT_EQ(CallModule(mod.m, 0), MODULE_NOT_LINKED);
    } else if (c.callHost) {
      EXPECT_EQ(host.CallPublic("_CallHost"), c.callHost);
    }
  }
}

TEST(Linker, EveryTruncationIsRefusedWithoutACrash) {
  const std::vector<uint8_t> good = LoadObject("basic.obj");
  for (size_t len = 0; len < good.size(); ++len) {
    std::vector<uint8_t> image(good.begin(), good.begin() + len);  // exact size: overruns hit the guard
    FakeHost host;
    Module mod;
    // ASSERT stops at the first bad length, as one mistake could otherwise fail at thousands of
    // them.
    ASSERT_EQ(LinkModule(mod.m, image.data(), image.size(), host), 0) << "length " << len;
    ASSERT_EQ(host.OwnedBy(&mod.m), 0u) << "length " << len;
  }
}

TEST(CoffModule, SymbolNamesStayInsideTheStringTable) {
  const std::vector<uint8_t> good = LoadObject("basic.obj");
  CoffModule coff;
  ASSERT_EQ(OpenCoffModule(good.data(), good.size(), &coff), COFF_OK);
  coff::Symbol sym{};
  char name[kMaxSymbolName + 1];
  // The string table begins with its own 4-byte size, so offsets below 4 point into that field and
  // are refused. The last byte is still a valid start; one further is not.
  struct Case {
    uint32_t offset;
    bool ok;
  } cases[] = {{0, false}, {3, false}, {4, true}, {coff.stringsSize - 1, true}, {coff.stringsSize, false}};
  for (const Case& c : cases) {
    // Four zero bytes at the front of the name field mark a long name held in the string table.
    sym.Name.Long.Zeroes = 0;
    sym.Name.Long.Offset = c.offset;
    EXPECT_EQ(SymbolName(coff, sym, name), c.ok) << c.offset;
  }
  // Overwriting all 8 bytes also replaces the zero marker, which turns the symbol back into one
  // with a short name.
  std::memcpy(sym.Name.ShortName, "_eight__", 8);  // a short name of all 8 characters has no terminator
  ASSERT_TRUE(SymbolName(coff, sym, name));
  EXPECT_STREQ(name, "_eight__");
}

}  // namespace
