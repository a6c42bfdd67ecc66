// The kernel fixture: links runtime, entry and cure modules through the engine's public table.
#include "kernel_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/base_file_ops.h"
#include "engine/link_host.h"
#include "engine/load_bases.h"
#include "engine/public_symbols.h"
#include "platform/dos_paths.h"
#include "platform/file_access.h"
#include "platform/startup.h"
#include "tools/base_definition.h"
#include "tools/base_writer.h"

// The cast is needed because a uint8_t would print as a character. The stream is set back to
// decimal, since std::hex would otherwise stay in force for later numbers.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "{0x" << std::hex << e.offset << ", sub 0x" << unsigned(e.sub) << std::dec << "}";
}

// Bits above the low 16 are dropped, and both bytes must already exist in b, as nothing here grows
// the buffer. 0x4FD is stored as FD 04.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The sequence depends on the seed alone, so a test can rebuild the same content. Zero is left out
// as well as the jump opcodes, because a zero in a page stands for a position past the end of the
// file.
Bytes Filler(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) {
    do b = static_cast<uint8_t>(gen());
    while (b == 0xE9 || b == 0xE8 || b == 0xEB || b == 0);
  }
  return out;
}

namespace {

// A file that can't be opened gives an empty result, which SetUp turns into a failure that names
// the object.
Bytes ReadObject(const char* name) {
  std::ifstream in(std::string(ZOR_KERNEL_OBJECT_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The engine must exist before the modules are linked, since their symbols are resolved through
// its host. A failed assertion leaves at once, so TearDown has to cope with a setup that stopped
// halfway.
void KernelFixture::SetUp() {
  PlatformStartup("");
  ASSERT_TRUE(scratch_.Made());
  dir_ = scratch_.path();
  ASSERT_EQ(EngineCreate(), 1);
  const char* objects[] = {"kernel_runtime.obj", "kernel_procs.obj", "kernel_cure.obj"};
  for (int i = 0; i < 3; ++i) {
    Bytes image = ReadObject(objects[i]);
    ASSERT_FALSE(image.empty()) << objects[i];
    ASSERT_EQ(LinkModule(modules_[i], image.data(), image.size(), EngineLinkHost()), 1) << objects[i];
  }
}

// This also runs after a SetUp that failed, hence the tests for null. The stream is closed and
// taken out of the work area before the modules and the engine go.
void KernelFixture::TearDown() {
  SetEngineEventFunction(nullptr);
  if (open_) CacheClose(open_);
  if (TheWorkArea) TheWorkArea->Current_File = nullptr;
  for (ObjectModule& m : modules_) FreeModule(m);
  // The release frees the loaded bases through the installed freer; only then is it taken away.
  EngineRelease();
  SetBaseFileOps(nullptr, nullptr);
}

// An unknown name, or no engine, fails the test but still returns 0, so Proc then hands out a null
// function that must not be called.
uint32_t KernelFixture::PublicValue(const char* name) {
  uint32_t v = TheEngine ? LookUpPublic(*TheEngine, name, false) : 0;
  EXPECT_NE(v, 0u) << name << " is not a public";
  return v;
}

size_t KernelFixture::LoadJumpBase(const std::string& definition) {
  zorbase::BaseDefinition def;
  std::string error;
  Bytes base;
  EXPECT_TRUE(zorbase::ParseBaseDefinition(definition, "jump.def", def, error)) << error;
  EXPECT_TRUE(zorbase::WriteBase(def, "jump.def", base, error)) << error;
  // The temporary stream is closed at the end of the statement, so the base is complete on disk
  // before LoadBases reads it. The same holds for the set file below.
  std::ofstream(Host("jump.qbc"), std::ios::binary)
      .write(reinterpret_cast<const char*>(base.data()), static_cast<std::streamsize>(base.size()));
  std::ofstream(Host("QEB.SET"), std::ios::binary) << "jump.qbc\r\n";
  // Both hooks must be in place before LoadBases, which works through them; TearDown takes them
  // away again.
  InstallBaseFileOps();
  SetEngineEventFunction([](int, void*) { return 0; });  // every file intact, nothing asked
  LoadBases(Dos("QEB.SET").c_str());
  // The kernel procedures the engine calls are the linked ones, also for the jump records.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TheEngine->procs.DoStdJump), PublicValue("_DoStdJump"));
  return TheEngine->bases.size();
}

std::string KernelFixture::Dos(const std::string& name) const {
  std::string dos;
  EXPECT_TRUE(HostToDos(Host(name).c_str(), dos));
  return dos;
}

void KernelFixture::Open(const std::string& name, const Bytes& bytes, bool forWriting) {
  std::ofstream(Host(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // This copy is what the pages are compared with. It keeps the bytes given here even when a cure
  // changes the file later.
  file_ = bytes;
  if (open_) CacheClose(open_);
  std::string dos = Dos(name);
  open_ = CacheOpen(dos.c_str(), forWriting ? ACCESS_READ | ACCESS_WRITE : ACCESS_READ, SHARE_READ,
                    OPEN_EXISTING_FILE);
  ASSERT_NE(open_, CACHE_INVALID);
  WorkArea& wa = *TheWorkArea;
  // The length is the offset of Disk, so this relies on Header being the first member and on the
  // pages lying in front of Disk.
  std::memset(wa.Header, 0xCC, offsetof(WorkArea, Disk));
  std::memcpy(wa.Header, bytes.data(), std::min<size_t>(bytes.size(), HEADER_READ_SIZE));
  wa.Disk = wa.Drive = 0;
  wa.Object_Type = OBJECT_FILE;
  wa.Sub_Type = SUB_TYPE_UNSET;
  std::snprintf(wa.Full_Name, sizeof wa.Full_Name, "%s", dos.c_str());
  // Name and Ext point into Full_Name, which therefore has to be filled first. Without a dot Ext
  // points at the closing zero, so it is an empty string and not null.
  wa.Name = std::strrchr(wa.Full_Name, '\\') ? std::strrchr(wa.Full_Name, '\\') + 1 : wa.Full_Name;
  wa.Ext = std::strrchr(wa.Name, '.') ? std::strrchr(wa.Name, '.') : wa.Name + std::strlen(wa.Name);
  wa.Current_File = open_;
  wa.File_Length = static_cast<uint32_t>(bytes.size());
  wa.RFlags = 0;
  wa.Area_Owner = TheEngine;
}

Bytes KernelFixture::CloseAndRead(const std::string& name) {
  if (open_) {
    EXPECT_EQ(CacheClose(open_), 1);
  }
  // Clearing both pointers keeps TearDown and the next Open from closing the stream a second time.
  open_ = nullptr;
  TheWorkArea->Current_File = nullptr;
  std::ifstream in(Host(name), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

namespace {

// Whether page holds exactly the file bytes from offset at on (zeros past the end of the file).
bool PageHolds(const uint8_t* page, size_t size, const Bytes& file, size_t at) {
  for (size_t i = 0; i < size; ++i) {
    uint8_t want = at + i < file.size() ? file[at + i] : 0;
    if (page[i] != want) return false;
  }
  return true;
}

}  // namespace

uint32_t KernelFixture::PagesOffset() {
  const WorkArea& wa = *TheWorkArea;
  // A file shorter than the page is held from offset 0 with zeros behind it; a longer one is held
  // by its last PAGE_SMALL_SIZE bytes.
  size_t tail = file_.size() > PAGE_SMALL_SIZE ? file_.size() - PAGE_SMALL_SIZE : 0;
  EXPECT_TRUE(PageHolds(wa.Page_E, PAGE_SMALL_SIZE, file_, tail)) << "_Page_E is not the last kilobyte";
  // The offset isn't read from the kernel but found by comparing content, and the first match from
  // 0 wins. Page_B must then continue where Page_A ends, while Page_C starts at the same offset
  // and reaches further.
  for (size_t at = 0; at < file_.size(); ++at) {
    if (!PageHolds(wa.Page_A, PAGE_SMALL_SIZE, file_, at)) continue;
    EXPECT_TRUE(PageHolds(wa.Page_B, PAGE_SMALL_SIZE, file_, at + PAGE_SMALL_SIZE)) << "_Page_B at " << at;
    EXPECT_TRUE(PageHolds(wa.Page_C, PAGE_LARGE_SIZE, file_, at)) << "_Page_C at " << at;
    return static_cast<uint32_t>(at);
  }
  ADD_FAILURE() << "_Page_A holds no offset of the file";
  // The value can't be mistaken for an offset in a test file, so the list of entries won't match
  // by chance either.
  return UINT32_MAX;
}

std::vector<Entry> KernelFixture::Entries() {
  auto first = Proc<int (*)()>("_GetFirstEntry");
  auto next = Proc<int (*)()>("_GetNextEntry");
  std::vector<Entry> out;
  if (!first()) return out;
  // _Header holds the first kilobyte of the file from the first entry on.
  EXPECT_TRUE(PageHolds(TheWorkArea->Header, PAGE_SMALL_SIZE, file_, 0)) << "_Header is not the first kilobyte";
  // The limit of 64 keeps a walk that never ends from hanging the test; the list then simply
  // differs from the expected one.
  do {
    out.push_back({PagesOffset(), TheWorkArea->Sub_Type});
  } while (out.size() < 64 && next());
  EXPECT_EQ(TheWorkArea->RFlags & RF_IO_ERROR, 0u);
  return out;
}
