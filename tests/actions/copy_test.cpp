// Copies of detected objects: the folder they go to, the top-level file of an archive entry, the
// folder-creation questions with their fallbacks, the current folders kept, and the file copy itself
// with its buffer steps and failures.
#include <cstdlib>
#include <string>
#include <vector>

#include "scanner/copy_file.h"
#include "scanner/scan_driver.h"
#include "tests/actions/actions_fixture.h"

namespace {

// Every test starts with an empty C:\ZOR\Infected and two source files whose contents differ by
// one letter, so a check of a copy's content also shows which file was copied.
class CopyTest : public ActionsTest {
 protected:
  // The shared set-up has to run first: host_ is empty until then, and WriteFile builds its paths
  // from it.
  void SetUp() override {
    ActionsTest::SetUp();
    std::filesystem::create_directories(host_ / "ZOR" / "Infected");
    WriteFile("C:\\WORK\\A.COM", "content of a");
    WriteFile("C:\\WORK\\B.COM", "content of b");
  }
  // The top-level length and the buffer allocator are globals that outlive the fixture, so both
  // are put back here; otherwise the next test would copy with this one's values.
  void TearDown() override {
    gTopLevelPathLength = 0;
    SetCopyBufferAllocator(nullptr);
    ActionsTest::TearDown();
  }

  // Counts regular files directly in the folder. Subfolders and what they hold are left out, so
  // C:\ZOR counts as 0 while only C:\ZOR\Infected has files. The folder must exist, because
  // directory_iterator throws on a missing one.
  size_t FilesIn(const std::string& dosFolder) const {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Host(dosFolder)))
      if (entry.is_regular_file()) ++n;
    return n;
  }
};

struct FolderCase {
  const char* name;
  const char* folder;      // InfectedFolder
  uint8_t withPath;        // CopyWithPath
  uint8_t changeExt;       // ChangeExt with NewExtension "VIR"
  const char* expected;    // where the copy of C:\WORK\A.COM lands
};

TEST_F(CopyTest, InfectedCopyGoesIntoTheFolderUnderItsOwnName) {
  const FolderCase cases[] = {
      {"absolute folder", "C:\\ZOR\\Infected", 0, 0, "C:\\ZOR\\Infected\\A.COM"},
      {"folder spelled in another case", "c:\\zor\\INFECTED", 0, 0, "C:\\ZOR\\Infected\\A.COM"},
      {"relative folder below the program folder", "Infected", 0, 0, "C:\\ZOR\\Infected\\A.COM"},
      {"folder with a final backslash", "C:\\ZOR\\Infected\\", 0, 0, "C:\\ZOR\\Infected\\A.COM"},
      // The scanner keeps these flags for the shell only: the copy is made the same way.
      {"CopyWithPath and ChangeExt set", "C:\\ZOR\\Infected", 1, 1, "C:\\ZOR\\Infected\\A.COM"},
  };
  // The object is only reported, yet the copy must still be made: Copy alone decides that.
  Loc().ActionByte = ACTION_REPORT;
  gSettings.Infected.Copy = 1;
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty folder. A copy left by the case before would push the next
    // one to A(1).COM and make the count 2.
    std::filesystem::remove_all(Host("C:\\ZOR\\Infected"));
    std::filesystem::create_directories(Host("C:\\ZOR\\Infected"));
    // The relative case tells the two possible bases apart: the current folder is C:\WORK, so
    // "Infected" taken from there would be C:\WORK\Infected instead of C:\ZOR\Infected.
    gSettings.Infected.Folder = c.folder;
    gSettings.Infected.CopyWithPath = c.withPath;
    gSettings.Infected.ChangeExt = c.changeExt;
    gSettings.Infected.NewExtension = c.changeExt ? "VIR" : "";
    ScanObject o = MakeFile("C:\\WORK\\A.COM");
    EXPECT_EQ(OnAskAction(&o), 0);
    EXPECT_EQ(ReadFile(c.expected), "content of a");
    // A count of 1 also rules out a second copy under another name, such as one with the extension
    // VIR.
    EXPECT_EQ(FilesIn("C:\\ZOR\\Infected"), 1u);
    EXPECT_EQ(ReadFile("C:\\WORK\\A.COM"), "content of a");
    EXPECT_EQ(GetCurrentDrive(), 'C');
    EXPECT_EQ(CurrentPlace(), "C:\\WORK");
    EXPECT_EQ(term_.out, "");  // nothing asked
  }
}

TEST_F(CopyTest, ArchiveEntryCopiesItsTopLevelFile) {
  WriteFile("C:\\WORK\\ARC.ZIP", "the whole archive");
  const std::string top = "C:\\WORK\\ARC.ZIP";
  // The number of leading characters of an object name that name the file on disk. Here it is 15,
  // so "C:\WORK\ARC.ZIP/DIR/INNER.COM" is cut to "C:\WORK\ARC.ZIP", and the longer name of the
  // next call is cut at the same place.
  gTopLevelPathLength = static_cast<uint32_t>(top.size());
  EXPECT_EQ(CopyObject("C:\\WORK\\ARC.ZIP/DIR/INNER.COM", "C:\\ZOR\\Infected", 1), 1);
  EXPECT_EQ(CopyObject("C:\\WORK\\ARC.ZIP/DEEPER.ZIP/X.COM", "C:\\ZOR\\Infected", 2), 1);
  EXPECT_EQ(ReadFile("C:\\ZOR\\Infected\\ARC.ZIP"), "the whole archive");
  // The second copy never replaces the first: it takes a free variant of the name.
  EXPECT_EQ(ReadFile("C:\\ZOR\\Infected\\ARC(1).ZIP"), "the whole archive");
  // Two copies of the archive and nothing else: neither INNER.COM nor X.COM was written.
  EXPECT_EQ(FilesIn("C:\\ZOR\\Infected"), 2u);
}

// A file named relative to the scan's current folder (a list file line) is copied from there, not
// looked for in the copy folder, which holds at most an older copy of another file of that name.
TEST_F(CopyTest, RelativeFileNameIsTakenFromTheScansFolder) {
  const struct {
    const char* name;
    const char* object;
    const char* before;  // what the copy folder holds under A.COM first, null: nothing
    const char* copy;    // where the copy goes
  } cases[] = {
      {"plain name", "A.COM", nullptr, "C:\\ZOR\\Infected\\A.COM"},
      {"plain name beside an older copy", "A.COM", "older copy", "C:\\ZOR\\Infected\\A(1).COM"},
      {"name with a folder", "..\\WORK\\A.COM", nullptr, "C:\\ZOR\\Infected\\A.COM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Frees both names a case can use. Without this the A.COM of the first case would still be
    // there in the third, and that copy would get a numbered name.
    std::filesystem::remove(Host("C:\\ZOR\\Infected\\A.COM"));
    std::filesystem::remove(Host("C:\\ZOR\\Infected\\A(1).COM"));
    if (c.before != nullptr) WriteFile("C:\\ZOR\\Infected\\A.COM", c.before);
    // The object is a plain file, so the length covers the whole name: 5 for "A.COM", 13 for
    // "..\WORK\A.COM".
    gTopLevelPathLength = static_cast<uint32_t>(std::strlen(c.object));
    EXPECT_EQ(CopyObject(c.object, "C:\\ZOR\\Infected", 0), 1);
    EXPECT_EQ(ReadFile(c.copy), "content of a");
    // The older copy has to keep its own content; only the new copy takes the numbered name.
    if (c.before != nullptr) {
      EXPECT_EQ(ReadFile("C:\\ZOR\\Infected\\A.COM"), c.before);
    }
    EXPECT_EQ(CurrentPlace(), "C:\\WORK");
  }
}

// CopyObject returns 1 here although nothing is copied, as it also does when the user declines.
// The result therefore doesn't tell whether a copy exists, and the tests look at the folder
// instead.
TEST_F(CopyTest, ObjectsThatAreNoFilesAreNotCopied) {
  EXPECT_EQ(CopyObject("Boot sector of C:", "C:\\ZOR\\Infected", 0), 1);
  EXPECT_EQ(CopyObject("Memory", "C:\\ZOR\\Infected", 0), 1);
  EXPECT_EQ(CopyObject("C:\\WORK\\MISSING.COM", "C:\\ZOR\\Infected", 0), 1);
  EXPECT_EQ(FilesIn("C:\\ZOR\\Infected"), 0u);
  EXPECT_EQ(term_.out, "");
}

// One case copies A.COM and then B.COM with the same folder setting. The second copy shows which
// answers of the first are remembered and which questions come again.
struct FallbackCase {
  const char* name;
  const char* folder;
  uint8_t skip;
  // One character for each question or message in turn. An "x" dismisses a message, so "yxy"
  // agrees to create the folder, dismisses the notice that this failed, and accepts the fallback.
  const char* keys;          // for the first copy
  const char* firstAt;       // where A.COM lands, null: nowhere
  // The remembered answers after the first copy: whether creation is still asked about, whether
  // copies are made at all, and whether they go to the program folder.
  uint8_t askCreate, enabled, toProgramDir;
  const char* secondKeys;    // for the copy of B.COM that follows
  const char* secondAt;      // where B.COM lands, null: nowhere
};

TEST_F(CopyTest, MissingFolderQuestionsAndTheirFallbacks) {
  const FallbackCase cases[] = {
      {"create Yes", "C:\\ZOR\\NewInf", 0, "y", "C:\\ZOR\\NewInf\\A.COM", 1, 1, 0, "", "C:\\ZOR\\NewInf\\B.COM"},
      {"relative folder created below the program folder", "Quar", 0, "y", "C:\\ZOR\\Quar\\A.COM", 1, 1, 0, "",
       "C:\\ZOR\\Quar\\B.COM"},
      {"create No, fallback Yes", "C:\\ZOR\\NewInf", 0, "ny", "C:\\ZOR\\A.COM", 0, 1, 1, "", "C:\\ZOR\\B.COM"},
      {"create No, fallback No", "C:\\ZOR\\NewInf", 0, "nn", nullptr, 0, 0, 0, "", nullptr},
      {"creation fails, fallback Yes", "C:\\ZOR\\NOPE\\Deep", 0, "yxy", "C:\\ZOR\\A.COM", 1, 1, 1, "ny",
       "C:\\ZOR\\B.COM"},
      {"creation fails, fallback No", "C:\\ZOR\\NOPE\\Deep", 0, "yxnx", nullptr, 1, 0, 0, "", nullptr},
      {"missing drive", "Q:\\INF", 0, "xyxy", "C:\\ZOR\\A.COM", 1, 1, 1, "xny", "C:\\ZOR\\B.COM"},
      {"/Y creates the folder", "C:\\ZOR\\AutoInf", 1, "", "C:\\ZOR\\AutoInf\\A.COM", 1, 1, 0, "",
       "C:\\ZOR\\AutoInf\\B.COM"},
      {"input ended", "C:\\ZOR\\NewInf", 0, "", nullptr, 0, 0, 0, "", nullptr},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the answers of the case before. A declined fallback leaves CopyEnabled at 0, which
    // would stop the copies of the cases that follow.
    ResetActionRunState();
    // A folder created by an earlier case would suppress the question, so these are removed along
    // with the copies.
    for (const char* d : {"C:\\ZOR\\NewInf", "C:\\ZOR\\Quar", "C:\\ZOR\\AutoInf"}) std::filesystem::remove_all(Host(d));
    std::filesystem::remove(Host("C:\\ZOR\\A.COM"));
    std::filesystem::remove(Host("C:\\ZOR\\B.COM"));
    // Has to be set before Keys, which carries the value over while it installs the terminal
    // again.
    gRun.options.SkipDialogs = c.skip;
    std::string folder = c.folder;
    if (folder.size() < 2 || folder[1] != ':') folder = ProgramDir + folder;  // as the settings complete it

    Keys(c.keys);
    EXPECT_EQ(CopyObject("C:\\WORK\\A.COM", folder, 0), 1);
    // An empty input means that every key was used, so no expected question was left out.
    EXPECT_EQ(term_.input, "");
    if (c.firstAt) {
      EXPECT_EQ(ReadFile(c.firstAt), "content of a");
    }
    // Only a fallback copy lies directly in C:\ZOR; one in C:\ZOR\NewInf is not counted. The test
    // for null comes first because a std::string must not be built from a null pointer.
    EXPECT_EQ(FilesIn("C:\\ZOR"), c.firstAt && std::string(c.firstAt) == "C:\\ZOR\\A.COM" ? 1u : 0u);
    EXPECT_EQ(gActions.AskCreateFolder, c.askCreate);
    EXPECT_EQ(gActions.CopyEnabled, c.enabled);
    EXPECT_EQ(gActions.CopyToProgramDir, c.toProgramDir);
    EXPECT_EQ(GetCurrentDrive(), 'C');
    EXPECT_EQ(CurrentPlace(), "C:\\WORK");

    // Drops the output of the first copy, so the check for silence below sees the second copy
    // alone.
    term_.out.clear();
    Keys(c.secondKeys);
    // After "ny" the second copy needs no keys and goes straight to C:\ZOR. After a failed
    // creation AskCreateFolder is still 1, so the questions come again and "ny" answers them.
    EXPECT_EQ(CopyObject("C:\\WORK\\B.COM", folder, 0), 1);
    EXPECT_EQ(term_.input, "");
    if (c.secondAt) {
      EXPECT_EQ(ReadFile(c.secondAt), "content of b");
    }
    if (!c.secondAt && !c.enabled) {
      EXPECT_EQ(term_.out, "");  // copies off: no more questions
    }
    EXPECT_EQ(CurrentPlace(), "C:\\WORK");
  }
}

TEST_F(CopyTest, FallbackQuestionsUseTheirTexts) {
  // C:\ZOR\NOPE doesn't exist, so creating Deep below it fails. The four keys match the four
  // texts: y to create, x to dismiss the failure, n to the fallback, x to dismiss the last
  // message.
  Keys("yxnx");
  CopyObject("C:\\WORK\\A.COM", "C:\\ZOR\\NOPE\\Deep", 0);
  const char* texts[] = {"Folder for infected (suspicious) files doesn't exist.\nCreate folder?",
                         "Folder for infected (suspicious) files was not created.",
                         "Copy infected (suspicious) files into current directory?",
                         "Infected (suspicious) files will not copy"};
  size_t at = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Each search starts where the previous text was found, so the texts must appear in this
    // order.
    size_t found = term_.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << term_.out;
    at = found;
  }
}

TEST_F(CopyTest, CurrentFoldersOfEveryDriveAreKept) {
  std::filesystem::create_directories(host_ / "D" / "SUB");
  std::filesystem::create_directories(host_ / "D" / "INF");
  // D: is a folder inside C:, so the same file can be reached as D:\INF\A.COM and as
  // C:\D\INF\A.COM.
  ASSERT_TRUE(DrivesMap('D', (host_ / "D").string().c_str(), nullptr));
  ASSERT_TRUE(ChangeFolder("D:\\SUB"));
  ASSERT_TRUE(ChangeFolder("C:\\WORK"));
  EXPECT_EQ(CopyObject("C:\\WORK\\A.COM", "D:\\INF", 0), 1);
  // Read through C: because Host drops the first three characters of a path and always looks below
  // the root of C:.
  EXPECT_EQ(ReadFile("C:\\D\\INF\\A.COM"), "content of a");
  std::string d;
  // Asks for the folder of D: without making D: the current drive, which would hide a wrong drive
  // in the next check.
  ASSERT_TRUE(GetCurrentFolder('D', d));
  EXPECT_EQ(d, "D:\\SUB");
  EXPECT_EQ(GetCurrentDrive(), 'C');
  EXPECT_EQ(CurrentPlace(), "C:\\WORK");
}

// ---- CopyFile ----

struct TestAllocator {
  // The allocator is a pair of plain function pointers with no context argument, so the recorded
  // sizes and the limit have to be static.
  static std::vector<uint32_t>& Requests() {
    static std::vector<uint32_t> r;
    return r;
  }
  static uint32_t& Limit() {
    static uint32_t limit = 0;
    return limit;
  }
  // Records the size before deciding, so refused requests appear in the list too. With a limit of
  // 20000, requests for 50000, 40000 and 30000 get null and 20000 gets memory.
  static void* Allocate(uint32_t size) {
    Requests().push_back(size);
    return size <= Limit() ? std::malloc(size) : nullptr;
  }
  static void Release(void* block) { std::free(block); }
  // Clears the sizes recorded by earlier use, so a test sees only its own requests.
  static void Install(uint32_t limit) {
    Requests().clear();
    Limit() = limit;
    // Static, so the address handed over stays valid after Install returns.
    static const CopyBufferAllocator a = {Allocate, Release};
    SetCopyBufferAllocator(&a);
  }
};

// The i / 251 part shifts the sequence every 251 bytes, as i * 7 alone would repeat every 256.
// Byte 0 is 0 and byte 256 is 1, so a buffer that is lost, repeated or swapped changes the
// content.
std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

// Sizes round up to a multiple of 10000, from 10000 for an empty file up to 60000: 35000 gives
// 40000, and 60001 stays at 60000. The largest 32-bit size guards the rounding, since adding 9999
// to it would wrap around to 9998.
TEST_F(CopyTest, BufferIsTheSmallestStepHoldingTheFile) {
  const struct {
    uint32_t size, buffer;
  } cases[] = {{0, 10000},     {1, 10000},     {10000, 10000}, {10001, 20000},   {35000, 40000},
               {59999, 60000}, {60000, 60000}, {60001, 60000}, {4000000, 60000}, {0xFFFFFFFFu, 60000}};
  for (const auto& c : cases) EXPECT_EQ(CopyBufferSizeFor(c.size), c.buffer) << c.size;
}

// With a buffer of 60000 the file takes pieces of 60000, 60000 and 30001 bytes, all through one
// allocation.
TEST_F(CopyTest, FileLargerThanTheBufferIsCopiedWhole) {
  const std::string content = Pattern(150001);
  WriteFile("C:\\WORK\\BIG.EXE", content);
  TestAllocator::Install(1u << 20);
  EXPECT_EQ(CopyFile("C:\\WORK\\BIG.EXE", "C:\\ZOR\\BIG.EXE"), COPY_DONE);
  EXPECT_EQ(ReadFile("C:\\ZOR\\BIG.EXE"), content);
  EXPECT_EQ(TestAllocator::Requests(), std::vector<uint32_t>({60000}));
}

// 45000 bytes ask for 50000 first, then for 10000 less after each refusal. The 20000 granted here
// still copies the whole file in three pieces.
TEST_F(CopyTest, BufferStepsBackWhileMemoryIsShort) {
  const std::string content = Pattern(45000);
  WriteFile("C:\\WORK\\MID.EXE", content);
  TestAllocator::Install(20000);
  EXPECT_EQ(CopyFile("C:\\WORK\\MID.EXE", "C:\\ZOR\\MID.EXE"), COPY_DONE);
  EXPECT_EQ(ReadFile("C:\\ZOR\\MID.EXE"), content);
  EXPECT_EQ(TestAllocator::Requests(), std::vector<uint32_t>({50000, 40000, 30000, 20000}));
}

// The steps end at 10000, and when that is refused too the destination must not be left behind.
TEST_F(CopyTest, NoBufferLeavesNoCutOffCopy) {
  WriteFile("C:\\WORK\\MID.EXE", Pattern(45000));
  TestAllocator::Install(0);
  EXPECT_EQ(CopyFile("C:\\WORK\\MID.EXE", "C:\\ZOR\\MID.EXE"), COPY_INCOMPLETE);
  EXPECT_FALSE(Exists("C:\\ZOR\\MID.EXE"));
  EXPECT_EQ(TestAllocator::Requests(), std::vector<uint32_t>({50000, 40000, 30000, 20000, 10000}));
}

TEST_F(CopyTest, CopyFileResults) {
  // Longer than the 12 bytes of A.COM, so even an overwrite of just the beginning would show. It
  // must outlive the table, which keeps a pointer to its characters.
  const std::string kOldContent(5000, 'o');
  WriteFile("C:\\ZOR\\OLD.COM", kOldContent);
  // A link in the copy folder to the source itself, and a hard link: copying onto either would empty it.
  std::filesystem::create_symlink(Host("C:\\WORK\\A.COM"), Host("C:\\ZOR\\LINK.COM"));
  // Two equal names for one file: comparing paths can't reveal that source and destination are the
  // same.
  std::filesystem::create_hard_link(Host("C:\\WORK\\A.COM"), Host("C:\\ZOR\\HARD.COM"));
  WriteFile("C:\\WORK\\EMPTY.COM", "");
  const struct {
    const char* name;
    const char* source;
    const char* destination;
    int result;
    // For copies onto the source this is the source itself, which must keep its content. Where no
    // file may appear, the expected text is the "<missing>" that ReadFile returns.
    const char* check;      // file to read afterwards
    const char* expected;
  } cases[] = {
      {"copy", "C:\\WORK\\A.COM", "C:\\ZOR\\A.COM", COPY_DONE, "C:\\ZOR\\A.COM", "content of a"},
      {"relative destination", "C:\\WORK\\B.COM", "B2.COM", COPY_DONE, "C:\\WORK\\B2.COM", "content of b"},
      // A copy never replaces a file of the user's (CopyObject picks a free name first).
      {"never replaces a file", "C:\\WORK\\A.COM", "C:\\ZOR\\OLD.COM", COPY_NO_DESTINATION, "C:\\ZOR\\OLD.COM",
       kOldContent.c_str()},
      {"empty file", "C:\\WORK\\EMPTY.COM", "C:\\ZOR\\EMPTY.COM", COPY_DONE, "C:\\ZOR\\EMPTY.COM", ""},
      {"missing source", "C:\\WORK\\NONE.COM", "C:\\ZOR\\NONE.COM", COPY_NO_SOURCE, "C:\\ZOR\\NONE.COM", "<missing>"},
      {"missing drive of the source", "Q:\\A.COM", "C:\\ZOR\\Q.COM", COPY_NO_SOURCE, "C:\\ZOR\\Q.COM", "<missing>"},
      {"destination folder missing", "C:\\WORK\\A.COM", "C:\\NOPE\\A.COM", COPY_NO_DESTINATION, "C:\\WORK\\A.COM",
       "content of a"},
      {"onto itself", "C:\\WORK\\A.COM", "C:\\WORK\\A.COM", COPY_NO_DESTINATION, "C:\\WORK\\A.COM", "content of a"},
      {"onto itself, other spelling", "C:\\WORK\\A.COM", "c:\\work\\a.com", COPY_NO_DESTINATION, "C:\\WORK\\A.COM",
       "content of a"},
      {"onto itself, relative", "C:\\WORK\\A.COM", "A.COM", COPY_NO_DESTINATION, "C:\\WORK\\A.COM", "content of a"},
      {"onto a link to itself", "C:\\WORK\\A.COM", "C:\\ZOR\\LINK.COM", COPY_NO_DESTINATION, "C:\\WORK\\A.COM",
       "content of a"},
      {"onto a hard link of itself", "C:\\WORK\\A.COM", "C:\\ZOR\\HARD.COM", COPY_NO_DESTINATION,
       "C:\\WORK\\A.COM", "content of a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CopyFile(c.source, c.destination), c.result);
    EXPECT_EQ(ReadFile(c.check), c.expected);
  }
}

}  // namespace
