// The diskette dialogue for a missing base or set file: its questions, the typed bases path with
// echo and backspace, the wait for Enter, and the folder it leaves current.
#include <string>

#include "tests/actions/actions_fixture.h"

namespace {

// Drive A: is the folder C:\FLOPPY, so a test puts a file on the diskette by writing below C:. The
// set file in C:\BASES is what the typed paths lead to.
class DiskPromptTest : public ActionsTest {
 protected:
  // The shared set-up clears all drive mappings, so A: can only be mapped after it.
  void SetUp() override {
    ActionsTest::SetUp();
    std::filesystem::create_directories(host_ / "FLOPPY");
    ASSERT_TRUE(DrivesMap('A', (host_ / "FLOPPY").string().c_str(), nullptr));
    WriteFile("C:\\BASES\\QEB.SET", "set");
  }
};

// Where the answer is 1, the folder left current holds QEB.SET; where it is 0, the current folder
// is C:\WORK as before.
struct DiskCase {
  const char* name;
  bool onFloppy;          // A:\QEB.SET exists
  uint8_t skip;
  // In "oy\r" o accepts the first question, y chooses drive A: and Enter ends the wait. After "on"
  // a path is typed, so "onC:\BASES\r\r" has one Enter for the path and one for the wait.
  const char* keys;
  int answer;
  const char* place;      // current folder of the current drive afterwards
};

TEST_F(DiskPromptTest, AnswersAndTheFolderLeftCurrent) {
  const DiskCase cases[] = {
      {"cancel the first question", true, 0, "c", 0, "C:\\WORK"},
      {"input ended at once", true, 0, "", 0, "C:\\WORK"},
      {"diskette in A:", true, 0, "oy\r", 1, "A:\\"},
      {"diskette in A: without the file", false, 0, "oy\r", 0, "C:\\WORK"},
      {"other keys before Enter are ignored", true, 0, "oyxq \r", 1, "A:\\"},
      {"typed bases path", false, 0, "onC:\\BASES\r\r", 1, "C:\\BASES"},
      {"blanks around the typed path", false, 0, "on  C:\\BASES \r\r", 1, "C:\\BASES"},
      {"typed path with a final backslash", false, 0, "onC:\\BASES\\\r\r", 1, "C:\\BASES"},
      {"typed path corrected with backspace", false, 0, "onC:\\BASEX\bS\r\r", 1, "C:\\BASES"},
      {"typed path corrected with delete", false, 0, "onC:\\BASEX\x7FS\r\r", 1, "C:\\BASES"},
      {"typed path lower case", false, 0, "onc:\\bases\r\r", 1, "C:\\BASES"},
      {"typed path without the file", false, 0, "onC:\\ZOR\r\r", 0, "C:\\WORK"},
      {"empty line keeps A:", true, 0, "on\r\r", 1, "A:\\"},
      {"input ends inside the path", false, 0, "onC:\\BASES", 1, "C:\\BASES"},
      {"/Y goes to A: and the ended input ends the wait", true, 1, "", 1, "A:\\"},
      {"/Y without the file", false, 1, "", 0, "C:\\WORK"},
  };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetCurrentDrive('C'));
    ASSERT_TRUE(ChangeFolder("C:\\WORK"));
    ASSERT_TRUE(ChangeFolder("A:\\"));
    // The diskette is emptied first, so a set file from an earlier case can't satisfy one that
    // expects none.
    std::filesystem::remove(host_ / "FLOPPY" / "QEB.SET");
    if (c.onFloppy) WriteFile("C:\\FLOPPY\\QEB.SET", "set");
    gRun.options.SkipDialogs = c.skip;
    Keys(c.keys);
    EXPECT_EQ(AskForDisk("C:\\ZOR\\QEB.SET"), c.answer);
    EXPECT_EQ(term_.input, "");
    EXPECT_EQ(CurrentPlace(), c.place);
    std::string c_folder;
    GetCurrentFolder('C', c_folder);
    if (c.answer == 0) {
      EXPECT_EQ(c_folder, "C:\\WORK");
    }
  }
}

// A terminal that hangs up answers every read with Esc; the waits must end instead of spinning.
TEST_F(DiskPromptTest, TerminalThatHangsUpEndsTheWaits) {
  const struct {
    const char* name;
    const char* keys;
    int answer;
    const char* place;
  } cases[] = {
      {"hang-up during the wait for Enter", "oy", 1, "A:\\"},
      {"hang-up inside the typed path", "onC:\\BASES", 1, "C:\\BASES"},
      {"hang-up before the path", "on", 1, "A:\\"},
  };
  term_.inputIsTerminal = true;
  // What was typed before the hang-up still counts: "onC:\BASES" leads to C:\BASES, while "on"
  // leaves the path empty and keeps A:.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetCurrentDrive('C'));
    ASSERT_TRUE(ChangeFolder("C:\\WORK"));
    WriteFile("C:\\FLOPPY\\QEB.SET", "set");
    Keys(c.keys);
    EXPECT_EQ(AskForDisk("C:\\ZOR\\QEB.SET"), c.answer);
    EXPECT_EQ(CurrentPlace(), c.place);
  }
}

// A folder typed relative to the current one is looked in once, not again below itself.
TEST_F(DiskPromptTest, TypedRelativeFolderIsLookedInItself) {
  ASSERT_TRUE(SetCurrentDrive('C'));
  ASSERT_TRUE(ChangeFolder("C:\\"));
  Keys("onBASES\r\r");
  EXPECT_EQ(AskForDisk("C:\\ZOR\\QEB.SET"), 1);
  EXPECT_EQ(CurrentPlace(), "C:\\BASES");
}

TEST_F(DiskPromptTest, QuestionsAndThePathPromptWithEcho) {
  Keys("onC:\\BASEX\bS\r\r");
  EXPECT_EQ(AskForDisk("C:\\ZOR\\QEB.SET"), 1);
  const char* outTexts[] = {"Can't open C:\\ZOR\\QEB.SET. Do you want to insert diskette with this file?",
                            "Do you want to insert diskette in drive A:\\?",
                            "Please enter the path to antiviral bases and press ENTER.\n[A:\\]:",
                            "Please insert diskette with antiviral bases and press ENTER\n"};
  size_t at = 0;
  for (const char* text : outTexts) {
    SCOPED_TRACE(text);
    // Searching on from the previous match checks the order of the texts as well as their
    // presence.
    size_t found = term_.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << term_.out;
    at = found;
  }
  // The choices and the echo are looked for in the screen text, the messages above in the captured
  // output. Backspace echoes as back, blank, back, which wipes the X before the S is typed.
  EXPECT_NE(term_.screen.find(" [Ok/Cancel]"), std::string::npos);
  EXPECT_NE(term_.screen.find("C:\\BASEX\b \bS\r\n"), std::string::npos) << term_.screen;
}

TEST_F(DiskPromptTest, LongTypedPathIsCutAt255Characters) {
  // 45 characters more than the path can hold. They are read and dropped, so the two Enters after
  // them still end the path and the wait.
  std::string keys = "on" + std::string(300, 'z') + "\r\r";
  Keys(keys);
  EXPECT_EQ(AskForDisk("C:\\ZOR\\QEB.SET"), 0);
  EXPECT_EQ(term_.input, "");
  EXPECT_NE(term_.screen.find(std::string(255, 'z') + "\r\n"), std::string::npos);
  // Dropped characters must not be echoed either, so no run of 256 appears on the screen.
  EXPECT_EQ(term_.screen.find(std::string(256, 'z')), std::string::npos);
}

}  // namespace
