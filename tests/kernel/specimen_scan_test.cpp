// The shipped set (kernel, test-file and demo bases, as built and signed) scanning the specimens through
// ProcessObject: each specimen gives its finding under its record name, the clean originals give none,
// and the test file is found only where it starts the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "engine/base_file_ops.h"
#include "engine/engine.h"
#include "engine/load_bases.h"
#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "tests/common/scratch_folder.h"
#include "tools/specimens/demo_specimens.h"

namespace {

using zorspec::Bytes;
using zorspec::Finding;

constexpr uint32_t kFindings = RF_INFECTED | RF_WARNING | RF_SUSPICION;

// The event function is a plain function pointer and can't carry state, so the codes are collected
// here. SetUp empties the list, because it outlives a single test.
std::vector<int> loadErrors;
int AnswerEvent(int code, void*) {
  if (code >= EV_CANT_OPEN && code <= EV_FIXUP_ERROR) loadErrors.push_back(code);
  return 0;  // files intact, report only, scan every object
}

class SpecimenScan : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string set = std::string(ZOR_SIGNED_BASES_DIR) + "/QEB.SET";
    // Checked first, so that a build without the bases fails with this reason and not with a load
    // error further on.
    ASSERT_TRUE(std::filesystem::exists(std::string(ZOR_SIGNED_BASES_DIR) + "/demo.qbc"))
      << "the bases were not built (no native base builder in ZOR_HOST_TOOLS_DIR)";
    PlatformStartup("");
    ASSERT_TRUE(scratch_.Made());
    dir_ = scratch_.path();
    ASSERT_EQ(EngineCreate(), 1);
    InstallBaseFileOps();
    // The event function has to be installed before LoadBases, or the load errors would not be
    // recorded.
    SetEngineEventFunction(AnswerEvent);
    loadErrors.clear();
    std::string dosSet;
    ASSERT_TRUE(HostToDos(set.c_str(), dosSet));
    ASSERT_EQ(LoadBases(dosSet.c_str()), 1);
    ASSERT_EQ(TheEngine->bases.size(), 4u);
    // The message is only evaluated when the assertion fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(loadErrors.empty()) << "first load error event 0x" << std::hex << loadErrors.front();
  }
  // The engine goes first, because releasing it frees the loaded bases through the file operations
  // that are removed next.
  void TearDown() override {
    EngineRelease();
    SetBaseFileOps(nullptr, nullptr);
    SetEngineEventFunction(nullptr);
  }

  // Scans bytes as a file of that name. Returns: the object as ProcessObject left it.
  ScanObject Scan(const std::string& name, const Bytes& bytes, uint32_t extraMode) {
    std::string host = (dir_ / name).string();
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Starting from zeros leaves the name pointers null unless the scan sets them, and NameOf
    // relies on that.
    ScanObject object{};
    std::string dos;
    EXPECT_TRUE(HostToDos(host.c_str(), dos));
    std::snprintf(object.Object_Name, sizeof object.Object_Name, "%s", dos.c_str());
    object.Object_Type = OBJECT_FILE;
    // The mode asks for a report only, so the file isn't to be changed; extraMode adds the
    // redundant scan when a test wants it.
    object.Mode = FILE_SELECT_SMART | MODE_ACTION_REPORT | MODE_CODE_ANALYSER | extraMode;
    ProcessObject(&object);
    return object;
  }

  // A missing name becomes "(none)", so a failed comparison prints something readable and no null
  // pointer reaches GetRecordName.
  static std::string NameOf(const char* entry) {
    char out[512];
    return entry ? GetRecordName(out, entry) : "(none)";
  }

  ScratchFolder scratch_{"zor-specimens"};  // removed with the fixture
  std::filesystem::path dir_;
};

TEST_F(SpecimenScan, EachSpecimenGivesItsFindingAndItsOriginalNone) {
  for (const zorspec::Specimen& s : zorspec::AllSpecimens()) {
    SCOPED_TRACE(s.file);
    // Both passes must agree except for the Redundant kind, which is found only when the redundant
    // scan is on.
    for (uint32_t redundant : {0u, MODE_REDUNDANT}) {
      SCOPED_TRACE(redundant ? "with the redundant scan" : "entries only");
      ScanObject o = Scan(s.file, s.infected, redundant);
      // The mask keeps all three finding bits, so the comparisons below also fail when a second
      // kind of finding is reported beside the expected one.
      uint32_t found = o.RFlags & kFindings;
      switch (s.finding) {
        case Finding::Infected:
          EXPECT_EQ(found, RF_INFECTED);
          EXPECT_EQ(NameOf(o.Virus_Name), s.name);
          break;
        case Finding::Warning:
          EXPECT_EQ(found, RF_WARNING);
          EXPECT_EQ(NameOf(o.Warning_Name), s.name);
          break;
        case Finding::Suspicion:
          EXPECT_EQ(found, RF_SUSPICION);
          EXPECT_EQ(NameOf(o.Suspicion_Name), s.name);
          break;
        case Finding::Clean:
          EXPECT_EQ(found, 0u);
          break;
        case Finding::Redundant:
          EXPECT_EQ(found, redundant ? RF_INFECTED : 0u);
          if (redundant) {
            EXPECT_EQ(NameOf(o.Virus_Name), s.name);
          }
          break;
      }
      // Without this check a file that was never scanned would pass as having no finding.
      EXPECT_EQ(o.RFlags & (RF_NOT_SCANNED | RF_IO_ERROR | RF_CANT_OPEN | RF_PROC_ERROR), 0u);
      // Specimens that carry no original have an empty one, and there is nothing to scan for them.
      if (!s.clean.empty()) {
        ScanObject c = Scan("clean_" + s.file, s.clean, redundant);
        EXPECT_EQ(c.RFlags & kFindings, 0u) << "the clean original";
      }
    }
  }
}

TEST_F(SpecimenScan, TheTestFileIsFoundOnlyWhereItStartsTheFile) {
  const Bytes eicar = zorspec::EicarTestFile();
  // The first buffer is taken by value and grown into the result, so the test file starts at the
  // offset given by its length: 5000 in the case far inside the file.
  auto with = [&](Bytes before, Bytes after) {
    before.insert(before.end(), eicar.begin(), eicar.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  Bytes jumpToIt = with({0xE9, 0xFD, 0x00}, {});  // jumps to offset 0x100
  // The jump is three bytes long and its operand 0xFD counts from there, which gives 0x100.
  // Inserting 0xFD bytes of 0x90 behind it moves the test file from 3 to exactly that offset, so
  // it sits at a real entry point and must still not be found.
  jumpToIt.insert(jumpToIt.begin() + 3, 0xFD, 0x90);
  Bytes cut = eicar;
  // The test file is 68 bytes long, so this drops just the last one.
  cut.resize(67);
  struct Case {
    const char* what;
    const char* name;
    Bytes bytes;
    uint32_t found;
  } cases[] = {
      {"exactly the test file", "eicar.com", eicar, RF_INFECTED},
      {"named as a text file", "eicar.txt", eicar, RF_INFECTED},
      {"followed by more bytes", "eicar.com", with({}, {'\r', '\n', 'x'}), RF_INFECTED},
      {"one byte in front", "moved.com", with({' '}, {}), 0},
      {"far inside the file", "inside.dat", with(Bytes(5000, '.'), Bytes(100, '.')), 0},
      {"at the target of the program's first jump", "jumped.com", jumpToIt, 0},
      {"its last byte missing", "cut.com", cut, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The redundant scan reads every position of the file; the string still counts only at the start.
    for (uint32_t redundant : {0u, MODE_REDUNDANT}) {
      ScanObject o = Scan(c.name, c.bytes, redundant);
      EXPECT_EQ(o.RFlags & kFindings, c.found) << (redundant ? "with the redundant scan" : "");
      // The name is compared only where a finding is expected, as the other cases should leave
      // none.
      if (c.found == RF_INFECTED) {
        EXPECT_EQ(NameOf(o.Virus_Name), "EICAR-Test-File");
      }
    }
  }
}

}  // namespace
