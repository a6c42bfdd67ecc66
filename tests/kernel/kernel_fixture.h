// A fixture that links the kernel base's modules into a fresh engine, as base loading does, and hands
// the kernel procedures files the way the engine presents them at the start of an object.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bases/linker.h"
#include "engine/engine.h"
#include "engine/page_cache.h"
#include "tests/common/scratch_folder.h"

using Bytes = std::vector<uint8_t>;

// One entry as the procedures presented it: the file offset its pages were read from, and _Sub_Type.
struct Entry {
  uint32_t offset;
  uint8_t sub;
  bool operator==(const Entry& o) const { return offset == o.offset && sub == o.sub; }
};
std::ostream& operator<<(std::ostream& out, const Entry& e);

class KernelFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the file, opens it as the current stream and sets the work area as the engine does before
  // it calls _IsProgram and _GetFirstEntry (the first 64 bytes in _Header); for writing as a cure has it. The pages are filled with
  // 0xCC first, standing for whatever an earlier object left there.
  void Open(const std::string& name, const Bytes& bytes, bool forWriting = false);
  // Closes the current stream (writing back what a procedure wrote). Returns: the file's bytes now.
  Bytes CloseAndRead(const std::string& name);
  // Runs _GetFirstEntry and _GetNextEntry to the end; after each one checks that every page holds
  // exactly the file bytes it should for some offset, and records that offset.
  std::vector<Entry> Entries();
  // The offset whose bytes _Page_A holds (checked against all pages); fails the test when none fits.
  uint32_t PagesOffset();
  // Address of a public of the linked modules, as a function of type Fn.
  template <typename Fn>
  Fn Proc(const char* name) {
    return reinterpret_cast<Fn>(static_cast<uintptr_t>(PublicValue(name)));
  }
  uint32_t PublicValue(const char* name);
  // Builds a base from definition text, writes it and a set file naming it into the folder and loads
  // that set. Returns: the number of bases loaded.
  size_t LoadJumpBase(const std::string& definition);
  std::string Dos(const std::string& name) const;
  std::string Host(const std::string& name) const { return (dir_ / name).string(); }

  ScratchFolder scratch_{"zor-kernel"};  // removed with the fixture

  std::filesystem::path dir_;
  ObjectModule modules_[3];
  Bytes file_;
  CachedFile* open_ = nullptr;
};

// Little-endian writers for building files.
void Put16(Bytes& b, size_t at, uint32_t v);
void Put32(Bytes& b, size_t at, uint32_t v);
// n bytes that never repeat a 4-byte window in practice, so a page's offset is unambiguous; no byte
// is a jump opcode, so only the jumps a test writes are followed.
Bytes Filler(size_t n, uint32_t seed);
