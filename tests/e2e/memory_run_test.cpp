// End-to-end scans of a DOS machine's memory from a memory image named in the program INI, with the
// shipped bases: the resident demo family found and cured in a writable image (vectors and memory size
// put back, hooks and switch made harmless), only reported in a read-only one; a clean image without
// alarm; no memory object without an image; a refused image says why; and machines whose handlers or
// memory control block chain are damaged never stop the run.
#include "tests/e2e/package_fixture.h"
#include "tools/specimens/memory_specimens.h"

namespace {

using zorspec::Bytes;

class MemoryRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    const char* env = std::getenv("ZOR_SPECIMENS_TOOL");
    const std::string tool = env ? env : (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
    if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
    ASSERT_EQ(std::system((tool + " --memory " + (folder_ / "mem").string() + " >/dev/null").c_str()), 0);
    fs::create_directories(folder_ / "t");
  }
  // Names the image in the INI (a path relative to the package folder).
  void UseImage(const std::string& relative, bool writable) const {
    WriteIni("[Memory]\r\nImage=" + relative + (writable ? ",writable" : "") + "\r\n");
  }
  Bytes Image(const std::string& relative) const {
    std::string text = Read(relative);
    return Bytes(text.begin(), text.end());
  }
  void WriteImage(const std::string& relative, const Bytes& image) const {
    Write(relative, std::string(image.begin(), image.end()));
  }
  // Scans memory and the empty folder C:\T with "ok." lines on. Returns: the exit code.
  int Scan() const { return Run({"/Y", "/O", "/WT=C:\\scan.rep", "C:\\t"}); }
  // The report lines of the memory object, in order.
  std::vector<std::string> MemoryLines() const {
    std::vector<std::string> lines;
    std::istringstream in(Read("scan.rep"));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("Memory\t", 0) == 0) lines.push_back(line.substr(7));
    }
    return lines;
  }
  static uint16_t Word(const Bytes& m, uint32_t at) { return static_cast<uint16_t>(m[at] | m[at + 1] << 8); }
};

// Every find with its cure: the switch in the body, the two hooks (INT 13h's first, as traced), the vectors.
const std::vector<std::string> kCured = {
    "infected: Demo.Resident",         "disinfected: Demo.Resident",      "infected: Demo.Resident.Hook",
    "disinfected: Demo.Resident.Hook", "infected: Demo.Resident.Hook",    "disinfected: Demo.Resident.Hook",
    "infected: Demo.Resident.Vectors", "disinfected: Demo.Resident.Vectors"};

TEST_F(MemoryRun, ResidentFamilyIsCuredInAWritableImage) {
  const Bytes clean = Image("mem/clean.bin");
  struct Case {
    const char* file;
    uint16_t body;
  } cases[] = {{"resident_block.bin", zorspec::kResidentBlockSegment}, {"resident_top.bin", zorspec::kResidentTopSegment}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string image = std::string("mem/") + c.file;
    const Bytes infected = Image(image);
    UseImage(image, true);
    ASSERT_EQ(Scan(), 5) << Output();
    EXPECT_EQ(MemoryLines(), kCured);
    const Bytes cured = Image(image);
    ASSERT_EQ(cured.size(), infected.size()) << "the image keeps its size";
    EXPECT_EQ(zorspec::VectorOf(cured, 0x13), zorspec::VectorOf(clean, 0x13));
    EXPECT_EQ(zorspec::VectorOf(cured, 0x21), zorspec::VectorOf(clean, 0x21));
    EXPECT_EQ(Word(cured, 0x413), zorspec::kCleanMemoryKb);
    const uint32_t body = c.body * 16u;
    EXPECT_EQ(cured[body + zorspec::kResidentSwitch], 0);
    EXPECT_EQ(Word(cured, body + zorspec::kResidentHook21), 0x13EB) << "the hook jumps on to DOS";
    EXPECT_EQ(Word(cured, body + zorspec::kResidentHook13), 0x13EB);
    // Nothing but the cure changed.
    size_t changed = 0;
    for (size_t i = 0; i < cured.size(); ++i) changed += cured[i] != infected[i];
    EXPECT_EQ(changed, c.body == zorspec::kResidentTopSegment ? 12u : 11u);
    for (const auto& entry : fs::directory_iterator(folder_ / "mem"))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << "no new image is left behind";
    // The cured machine is clean.
    ASSERT_EQ(Scan(), 0) << Output();
    EXPECT_EQ(MemoryLines(), (std::vector<std::string>{"ok."}));
  }
}

TEST_F(MemoryRun, AReadOnlyImageIsReportedAndLeftAlone) {
  const Bytes infected = Image("mem/resident_block.bin");
  UseImage("mem/resident_block.bin", false);
  ASSERT_EQ(Scan(), 4) << Output();
  EXPECT_EQ(MemoryLines(), (std::vector<std::string>{"infected: Demo.Resident", "infected: Demo.Resident.Hook",
                                                     "infected: Demo.Resident.Hook", "infected: Demo.Resident.Vectors"}));
  EXPECT_TRUE(Image("mem/resident_block.bin") == infected);
}

TEST_F(MemoryRun, ACleanImageGivesNoAlarm) {
  UseImage("mem/clean.bin", true);
  const Bytes clean = Image("mem/clean.bin");
  ASSERT_EQ(Scan(), 0) << Output();
  EXPECT_EQ(MemoryLines(), (std::vector<std::string>{"ok."}));
  EXPECT_TRUE(Image("mem/clean.bin") == clean);
}

// No image, or /M: no memory object, so nothing claims memory was scanned.
TEST_F(MemoryRun, NoMemoryObjectWithoutAnImage) {
  struct Case {
    const char* what;
    std::string ini;
    std::vector<std::string> arguments;
  } cases[] = {
      {"no [Memory] section", "", {}},
      {"memory switched off", "[Memory]\r\nImage=mem/clean.bin\r\n", {"/M"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.ini);
    std::vector<std::string> arguments = c.arguments;
    for (const char* a : {"/Y", "/O", "/WT=C:\\scan.rep", "C:\\t"}) arguments.push_back(a);
    ASSERT_EQ(Run(arguments), 0) << Output();
    EXPECT_TRUE(MemoryLines().empty()) << Read("scan.rep");
    EXPECT_EQ(Output().find(" Memory "), std::string::npos) << Output();
  }
}

// An image that is no PC's memory is refused: memory was asked for and not scanned, which the run says
// (console and report) and counts as an I/O error; the rest is scanned.
TEST_F(MemoryRun, ARefusedImageSaysWhyAndCounts) {
  Write("t/a.com", std::string("\xB4\x4C\xCD\x21", 4));
  struct Case {
    const char* what;
    std::string image;
    std::string reason;
  } cases[] = {
      {"a file of the wrong size", "qebdos32.ini", "it holds "},
      {"no such file", "mem/missing.bin", "it cannot be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni("[Memory]\r\nImage=" + c.image + "\r\n");
    ASSERT_EQ(Scan(), 8) << Output();
    const std::string message = "Memory image " + (folder_ / c.image).string() + " refused: " + c.reason;
    const std::vector<std::string> lines = MemoryLines();
    ASSERT_EQ(lines.size(), 1u) << Read("scan.rep");
    EXPECT_EQ(lines[0].rfind(message, 0), 0u) << lines[0];
    EXPECT_NE(Output().find("Memory  Memory image "), std::string::npos) << Output();  // the console wraps it
    EXPECT_NE(Read("scan.rep").find("C:\\t\\a.com\tok."), std::string::npos) << Read("scan.rep");
  }
}

// Machines that are odd in the places the memory scan follows: the run always ends, with what can be found.
TEST_F(MemoryRun, DamagedMachinesNeverStopTheRun) {
  Bytes selfJump = zorspec::CleanMachineMemory();
  selfJump[zorspec::LinearOf(zorspec::kDosEntry)] = 0xEB;  // jmp $ at DOS's entry
  selfJump[zorspec::LinearOf(zorspec::kDosEntry) + 1] = 0xFE;
  Bytes noDiskette = zorspec::CleanMachineMemory();
  zorspec::SetVector(noDiskette, 0x40, 0);
  const uint16_t freeBlock = zorspec::kResidentBlockSegment + zorspec::kResidentBodySize / 16;
  Bytes wrapping = zorspec::ResidentMachineMemory(zorspec::ResidentPlace::OwnBlock);
  zorspec::PutMcb(wrapping, freeBlock, 'M', 0, static_cast<uint16_t>(0x10200 - freeBlock - 1), "");  // back to 0200
  Bytes past640 = zorspec::ResidentMachineMemory(zorspec::ResidentPlace::OwnBlock);
  zorspec::PutMcb(past640, freeBlock, 'M', 0, 0xC000, "");
  // The list of lists leads to no block, and no whole chain is left to find.
  Bytes unlinked = zorspec::ResidentMachineMemory(zorspec::ResidentPlace::OwnBlock);
  unlinked[zorspec::kFirstMcb * 16] = 'X';
  unlinked[freeBlock * 16] = 'X';
  struct Case {
    const char* what;
    const Bytes& image;
    int exitCode;
    std::vector<std::string> lines;
  } cases[] = {
      {"DOS's handler jumps to itself", selfJump, 0, {"ok."}},
      {"INT 40h has no vector", noDiskette, 0, {"ok."}},
      {"a block whose size wraps round to the first block", wrapping, 5, kCured},
      {"a block past 640 KB", past640, 5, kCured},
      // Without a chain the body is found at no block, but its hooks and vectors still are.
      {"no chain at all", unlinked, 5,
       {"infected: Demo.Resident.Hook", "disinfected: Demo.Resident.Hook", "infected: Demo.Resident.Hook",
        "disinfected: Demo.Resident.Hook", "infected: Demo.Resident.Vectors", "disinfected: Demo.Resident.Vectors"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteImage("odd.bin", c.image);
    UseImage("odd.bin", true);
    ASSERT_EQ(Scan(), c.exitCode) << Output();
    EXPECT_EQ(MemoryLines(), c.lines);
  }
}

}  // namespace
