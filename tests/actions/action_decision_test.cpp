// The answers for infected objects: every InfectedAction value, the prompt's keys and option line,
// apply to all, the sector warning, objects that cannot be disinfected, and the virus counting.
#include <string>
#include <vector>

#include "tests/actions/actions_fixture.h"

namespace {

// A loaded names block: an LF in front, every line ended by a zero byte.
const char kNames[] = "\nEICAR-Test\0#eicar copy\0Alpha\0#alpha variant\0#alpha other\0Beta\0";

// Returns a pointer into kNames, not the literal passed in, because the tests expect a '#' line to
// be reported under the nearest earlier line without '#', and only the block holds those
// neighbours. The text must be one of the block's lines: the loop has no end test.
const char* Name(const char* text) {
  // Skips the LF in front of the first name.
  const char* p = kNames + 1;
  while (std::strcmp(p, text) != 0) p += std::strlen(p) + 1;
  return p;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ActionDecisionTest : public ActionsTest {
 protected:
  // The base set-up has to run first, as the lines after it use the host folder it provides. The
  // Infected folder is where the tests look for copies.
  void SetUp() override {
    ActionsTest::SetUp();
    std::filesystem::create_directories(host_ / "ZOR" / "Infected");
    WriteFile("C:\\WORK\\A.COM", "infected bytes");
  }

  int Ask(ScanObject& o) { return OnAskAction(&o); }
};

struct ActionCase {
  const char* name;
  // The low nibble is the action; the high nibble matters only when a cure is impossible. So 0x22
  // is expected to answer like 0x02.
  uint8_t actionByte;
  uint8_t backup;      // BackupInfected
  uint8_t copy;        // InfectedCopy
  uint8_t skip;        // /Y
  // Keys typed in order, first for the action and then for "apply to all": "in" chooses disinfect
  // and declines the second question. An empty string means the input has ended.
  const char* keys;
  // 0 reports only, 1 disinfects, 2 deletes.
  int answer;
  bool copied;
  bool prompted;
};

// The rows show that InfectedCopy makes a copy even with report only, while BackupInfected counts
// just with disinfect and delete: action 0x00 with backup leaves no copy, 0x02 with backup does.
// An ended input at the prompt falls back to report only.
TEST_F(ActionDecisionTest, EachInfectedActionGivesItsAnswerAndCopies) {
  const ActionCase cases[] = {
      {"report only", 0x00, 0, 0, 0, "", 0, false, false},
      {"report only with InfectedCopy", 0x00, 0, 1, 0, "", 0, true, false},
      {"report only ignores BackupInfected", 0x00, 1, 0, 0, "", 0, false, false},
      {"prompt with /Y takes the last action", 0x01, 0, 0, 1, "", 0, false, true},
      {"prompt, disinfect chosen", 0x01, 0, 0, 0, "in", 1, false, true},
      {"prompt, delete chosen", 0x01, 0, 0, 0, "dn", 2, false, true},
      {"prompt, input ended", 0x01, 0, 0, 0, "", 0, false, true},
      {"prompt with InfectedCopy", 0x01, 0, 1, 0, "kn", 1, true, true},
      {"disinfect", 0x02, 0, 0, 0, "", 1, false, false},
      {"disinfect with backup", 0x02, 1, 0, 0, "", 1, true, false},
      {"disinfect with backup and InfectedCopy", 0x02, 1, 1, 0, "", 1, true, false},
      {"delete", 0x03, 0, 0, 0, "", 2, false, false},
      {"delete with backup", 0x03, 1, 0, 0, "", 2, true, false},
      {"rename reports only", 0x04, 1, 0, 0, "", 0, false, false},
      {"unknown code reports only", 0x07, 0, 0, 0, "", 0, false, false},
      {"high nibble does not change the action", 0x22, 0, 0, 0, "", 1, false, false},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset an "apply to all" from one row, such as the /Y row, would silence the
    // prompt of the next.
    ResetActionRunState();
    gStats = Statistics();
    // A copy left by an earlier row would make the Exists check below pass for the wrong reason.
    std::filesystem::remove(Host("C:\\ZOR\\Infected\\A.COM"));
    Loc().ActionByte = c.actionByte;
    Loc().BackupInfected = c.backup;
    gSettings.Infected.Copy = c.copy;
    gRun.options.SkipDialogs = c.skip;
    Keys(c.keys);
    term_.out.clear();
    ScanObject o = MakeFile("C:\\WORK\\A.COM", Name("EICAR-Test"));
    EXPECT_EQ(Ask(o), c.answer);
    EXPECT_EQ(Exists("C:\\ZOR\\Infected\\A.COM"), c.copied);
    EXPECT_EQ(Contains(term_.out, "Infected by virus:"), c.prompted);
    // Counting does not depend on the answer: a detection that is only reported still adds one
    // body and one known virus.
    EXPECT_EQ(StatTotal(SLOT_VIRUS_BODIES), 1u);
    EXPECT_EQ(StatTotal(SLOT_KNOWN_VIRUSES), 1u);
    EXPECT_EQ(StopFlag(), 0);
    // Making the copy must not leave the current folder changed.
    EXPECT_EQ(CurrentPlace(), "C:\\WORK");
  }
}

struct KeyCase {
  const char* keys;
  int result;
  int action;  // -1: the offered one
};

// Each key is tried against all three offers, which separates keys that set an action from keys
// that keep the offered one. With 2 offered, "N" must change it to 0, while Enter must leave it at
// 2.
TEST_F(ActionDecisionTest, PromptKeysMapToResultAndAction) {
  const KeyCase cases[] = {
      {"\r", PROMPT_OK, -1},     {"\n", PROMPT_OK, -1},     {"O", PROMPT_OK, -1},      {"o", PROMPT_OK, -1},
      {"\x99", PROMPT_OK, -1},   {"\xE9", PROMPT_OK, -1},   {"N", PROMPT_OK, 0},       {"n", PROMPT_OK, 0},
      {"R", PROMPT_OK, 0},       {"r", PROMPT_OK, 0},       {"\x92", PROMPT_OK, 0},    {"\xE2", PROMPT_OK, 0},
      {"I", PROMPT_OK, 1},       {"i", PROMPT_OK, 1},       {"K", PROMPT_OK, 1},       {"k", PROMPT_OK, 1},
      {"\x8B", PROMPT_OK, 1},    {"\xAB", PROMPT_OK, 1},    {"D", PROMPT_OK, 2},       {"d", PROMPT_OK, 2},
      {"E", PROMPT_OK, 2},       {"e", PROMPT_OK, 2},       {"\x93", PROMPT_OK, 2},    {"\xE3", PROMPT_OK, 2},
      {"S", PROMPT_STOP, -1},    {"s", PROMPT_STOP, -1},    {"\x9B", PROMPT_STOP, -1}, {"\xEB", PROMPT_STOP, -1},
      {"C", PROMPT_CANCEL, -1},  {"c", PROMPT_CANCEL, -1},  {"x", PROMPT_CANCEL, -1},  {"Y", PROMPT_CANCEL, -1},
      {"\x1B", PROMPT_CANCEL, -1}, {"\xA0", PROMPT_CANCEL, -1}, {"", PROMPT_CANCEL, -1},
  };
  for (const KeyCase& c : cases) {
    for (int offered = 0; offered <= 2; ++offered) {
      // The mask undoes sign extension: where char is signed, byte 0x99 would print as -103
      // instead of 153. The empty string prints as 0.
      SCOPED_TRACE(std::string("key ") + std::to_string(c.keys[0] & 0xFF) + " offered " + std::to_string(offered));
      Keys(c.keys);
      InfectedPrompt prompt;
      prompt.objectText = "File    C:\\WORK\\A.COM";
      prompt.virusName = "EICAR-Test";
      prompt.action = offered;
      EXPECT_EQ(AskInfectedAction(&prompt), c.result);
      // Stop and Cancel rows carry -1 as well, so they must leave the offered action alone.
      EXPECT_EQ(prompt.action, c.action < 0 ? offered : c.action);
      EXPECT_TRUE(term_.input.empty());  // exactly one key read
    }
  }
}

// A cursor or function key is two reads (0, then its scan code); the scan code must not be taken as
// the key of the next prompt (left arrow's 0x4B is "K", disinfect).
TEST_F(ActionDecisionTest, CursorKeyAtThePromptCancelsAndLeavesNothingBehind) {
  const struct {
    const char* name;
    const char* sequence;
  } cases[] = {
      {"left arrow", "\x1b[D"}, {"up arrow", "\x1b[A"}, {"F1", "\x1bOP"}, {"Delete", "\x1b[3~"},
  };
  term_.inputIsTerminal = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "o" belongs to the second prompt. If any part of the sequence stayed unread, the second
    // prompt would take that instead and miss PROMPT_OK or the action 2.
    Keys(std::string(c.sequence) + "o");
    InfectedPrompt first;
    first.action = 2;
    EXPECT_EQ(AskInfectedAction(&first), PROMPT_CANCEL);
    EXPECT_EQ(first.action, 2);
    InfectedPrompt second;
    second.action = 2;
    EXPECT_EQ(AskInfectedAction(&second), PROMPT_OK);
    EXPECT_EQ(second.action, 2);
  }
}

// The object line is expected in the normal output and the option line on the screen alone. The
// line names the offered action first and leaves it out of the choices in brackets.
TEST_F(ActionDecisionTest, PromptWritesObjectVirusAndOptionLineOfferedFirst) {
  // The last row offers 3, which is no known action: just the bare word "Actions" appears, and the
  // value comes back unchanged.
  const struct {
    int offered;
    const char* screen;
  } cases[] = {
      {0, "Actions - Report only (Ok/disInfect/Delete/Cancel/Stop)\r\n"},
      {1, "Actions - disInfect (Ok/Report only/Delete/Cancel/Stop)\r\n"},
      {2, "Actions - Delete (Ok/Report only/disInfect/Cancel/Stop)\r\n"},
      {3, "Actions"},
  };
  // With SkipDialogs set the prompt accepts the offer without reading a key, so no Keys call is
  // needed.
  gRun.options.SkipDialogs = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offered);
    term_.out.clear();
    term_.screen.clear();
    InfectedPrompt prompt;
    prompt.objectText = "File    C:\\WORK\\A.COM";
    prompt.virusName = "EICAR-Test";
    prompt.action = c.offered;
    EXPECT_EQ(AskInfectedAction(&prompt), PROMPT_OK);
    EXPECT_EQ(prompt.action, c.offered);
    EXPECT_EQ(term_.out, "File    C:\\WORK\\A.COM  Infected by virus: EICAR-Test\n");
    EXPECT_EQ(term_.screen, c.screen);
  }
}

TEST_F(ActionDecisionTest, PromptNamesTheKindOfObject) {
  gRun.options.SkipDialogs = 1;
  Loc().ActionByte = ACTION_PROMPT;
  // A variant line is passed on purpose: the output must name EICAR-Test, the line above it in the
  // block.
  ScanObject file = MakeFile("C:\\WORK\\A.COM", Name("#eicar copy"));
  OnAskAction(&file);
  EXPECT_TRUE(Contains(term_.out, "File    C:\\WORK\\A.COM  Infected by virus: EICAR-Test\n")) << term_.out;
  // The skipped prompt has set "apply to all"; without this reset the memory object would get its
  // answer silently and print nothing.
  ResetActionAnswers();
  term_.out.clear();
  ScanObject memory = MakeFile("Memory", Name("Beta"));
  // MakeFile is reused and only the type changed, so the missing "File" prefix in the expected
  // text comes from the type.
  memory.Object_Type = OBJECT_MEMORY;
  OnAskAction(&memory);
  EXPECT_TRUE(Contains(term_.out, "    Memory  Infected by virus: Beta\n")) << term_.out;
}

TEST_F(ActionDecisionTest, ApplyToAllRemembersTheChoiceForTheScan) {
  Loc().ActionByte = ACTION_PROMPT;
  ScanObject o = MakeFile("C:\\WORK\\A.COM", Name("EICAR-Test"));

  Keys("ky");  // disinfect, then Yes to "Apply to all infected objects"
  EXPECT_EQ(Ask(o), 1);
  EXPECT_TRUE(Contains(term_.out, "Apply to all infected objects"));
  EXPECT_EQ(gActions.LastAction, 1);
  EXPECT_EQ(gActions.ApplyToAll, 1);

  term_.out.clear();
  term_.screen.clear();
  // No keys are supplied here, so the answer 1 can only come from the remembered choice.
  EXPECT_EQ(Ask(o), 1);
  EXPECT_EQ(term_.out, "");
  EXPECT_EQ(term_.screen, "");

  // A new scan asks again, offering the last choice first; Ok keeps it.
  ResetActionAnswers();
  // Enter accepts the offered disinfect and "n" declines "apply to all", which is why ApplyToAll
  // ends at 0 while LastAction stays 1.
  Keys("\rn");
  EXPECT_EQ(Ask(o), 1);
  EXPECT_TRUE(Contains(term_.screen, " - disInfect (Ok/Report only/Delete/Cancel/Stop)"));
  EXPECT_EQ(gActions.ApplyToAll, 0);
  EXPECT_EQ(gActions.LastAction, 1);
  // Three calls give three bodies, the silent second one included.
  EXPECT_EQ(StatTotal(SLOT_VIRUS_BODIES), 3u);
}

// The first object still goes through the prompt and takes the offered action, 0 at the start of a
// run. That also sets ApplyToAll, so the second object gets its answer without output.
TEST_F(ActionDecisionTest, SkipDialogsReportsEveryObjectWithoutFurtherPrompts) {
  Loc().ActionByte = ACTION_PROMPT;
  gRun.options.SkipDialogs = 1;
  ScanObject o = MakeFile("C:\\WORK\\A.COM", Name("EICAR-Test"));
  EXPECT_EQ(Ask(o), 0);
  EXPECT_EQ(gActions.ApplyToAll, 1);
  term_.out.clear();
  EXPECT_EQ(Ask(o), 0);
  EXPECT_EQ(term_.out, "");
}

TEST_F(ActionDecisionTest, CancelAndStopReportOnly) {
  Loc().ActionByte = ACTION_PROMPT;
  ScanObject o = MakeFile("C:\\WORK\\A.COM", Name("EICAR-Test"));

  // Cancel applies to this one object: no second question follows and the scan goes on.
  Keys("c");
  EXPECT_EQ(Ask(o), 0);
  EXPECT_FALSE(Contains(term_.out, "Apply to all"));
  EXPECT_EQ(gActions.LastAction, 0);
  EXPECT_EQ(gRun.ScanActive, 1);

  // Set to 2 so that a Stop that used or overwrote the last action would show: the answer must be
  // 0 and the value must still be 2.
  gActions.LastAction = 2;
  Keys("s");
  EXPECT_EQ(Ask(o), 0);
  EXPECT_EQ(StopFlag(), 1);
  EXPECT_EQ(gRun.ExitCode, 1);
  EXPECT_EQ(gRun.ScanActive, 0);
  EXPECT_EQ(gActions.LastAction, 2);
  // Still counted, so the verdict sees a virus left in place.
  EXPECT_EQ(StatTotal(SLOT_VIRUS_BODIES), 2u);
}

struct SectorCase {
  const char* name;
  uint16_t type;
  uint8_t actionByte;
  const char* keys;
  int answer;
  // True when the warning about sectors must appear, not just when the object is a sector.
  bool warned;
  bool stopped;
};

// The warning comes only once a cure or deletion has been decided, so report only and Cancel never
// reach it. In "iny" the keys choose disinfect, decline "apply to all" and then confirm the
// warning. Refusing the warning, or running out of input there, stops the whole scan.
TEST_F(ActionDecisionTest, SectorWarningGuardsSectorCures) {
  const SectorCase cases[] = {
      {"boot sector disinfect, Yes", OBJECT_BOOT, ACTION_DISINFECT, "y", 1, true, false},
      {"boot sector disinfect, No", OBJECT_BOOT, ACTION_DISINFECT, "n", 0, true, true},
      {"master boot record delete, input ended", OBJECT_MBR, ACTION_DELETE, "", 0, true, true},
      {"boot sector report only", OBJECT_BOOT, ACTION_REPORT, "", 0, false, false},
      {"boot sector prompt, Cancel", OBJECT_BOOT, ACTION_PROMPT, "c", 0, false, false},
      {"boot sector prompt, disinfect, Yes", OBJECT_BOOT, ACTION_PROMPT, "iny", 1, true, false},
      {"file disinfect", OBJECT_FILE, ACTION_DISINFECT, "", 1, false, false},
  };
  for (const SectorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetActionRunState();
    // A row that refuses the warning leaves the scan inactive and the stop flag set. ScanActive
    // has to be 1 beforehand, or the check that it drops to 0 would prove nothing.
    gRun = RunState();
    gRun.ScanActive = 1;
    SetStopFlag(0);
    Loc().ActionByte = c.actionByte;
    Keys(c.keys);
    term_.out.clear();
    ScanObject o = MakeSector("Boot sector of C:", Name("Beta"));
    // The type replaces the one from MakeSector. The "file disinfect" row keeps the boot sector's
    // text and still expects no warning, so the type must decide, not the name.
    o.Object_Type = c.type;
    EXPECT_EQ(Ask(o), c.answer);
    EXPECT_EQ(Contains(term_.out, "Disinfection of sectors is dangerous procedure."), c.warned);
    EXPECT_EQ(gRun.ScanActive, c.stopped ? 0 : 1);
    EXPECT_EQ(StopFlag(), c.stopped ? 1 : 0);
    // Expected in every row: a found virus gives exit code 1 even when the cure was confirmed.
    EXPECT_EQ(gRun.ExitCode, 1);
  }
}

TEST_F(ActionDecisionTest, SectorWarningIsAskedOncePerScan) {
  Loc().ActionByte = ACTION_DISINFECT;
  ScanObject o = MakeSector("Boot sector of C:", Name("Beta"));
  Keys("y");
  EXPECT_EQ(Ask(o), 1);
  term_.out.clear();
  // No key is left, so an answer of 1 shows that the earlier Yes is still in force. An unasked
  // question would otherwise be told from an ended input only by the output check below.
  EXPECT_EQ(Ask(o), 1);
  EXPECT_FALSE(Contains(term_.out, "dangerous"));
  // Forgets the Yes, as the start of another scan would, and the question has to come back.
  ResetActionAnswers();
  Keys("y");
  EXPECT_EQ(Ask(o), 1);
  EXPECT_TRUE(Contains(term_.out, "dangerous"));
}

struct CureCase {
  const char* name;
  uint8_t actionByte;
  uint8_t skip;
  const char* keys;
  // 2 deletes and 1 keeps the object. The 1 does not mean disinfect here, as it does for
  // OnAskAction.
  int answer;
  // 0 means that nothing was remembered and the next object is asked about again.
  int remembered;  // NonCurableAnswer afterwards
  int questions;   // Yes/No questions asked
};

// Automatic answers need the low nibble 2: 0x22 deletes and 0x12 keeps without a question, but
// 0x21 and 0x13 ask in spite of their high nibble, and so does 0x42. The first key decides this
// object, the second whether the answer holds for all. Only "y" counts as Yes, so Enter or an
// ended input keeps the object.
TEST_F(ActionDecisionTest, CureImpossibleFollowsHighNibbleOrAsks) {
  const CureCase cases[] = {
      {"disinfect, delete automatically", 0x22, 0, "", 2, 2, 0},
      {"disinfect, report automatically", 0x12, 0, "", 1, 1, 0},
      {"disinfect, rename asks", 0x42, 0, "yn", 2, 0, 2},
      {"disinfect, ask: delete, all", 0x02, 0, "yy", 2, 2, 2},
      {"disinfect, ask: delete, only this", 0x02, 0, "yn", 2, 0, 2},
      {"disinfect, ask: keep, all", 0x02, 0, "ny", 1, 1, 2},
      {"disinfect, ask: keep, only this", 0x02, 0, "nn", 1, 0, 2},
      {"Enter is not Yes", 0x02, 0, "\r\r", 1, 0, 2},
      {"input ended", 0x02, 0, "", 1, 0, 2},
      {"/Y deletes all", 0x02, 1, "", 2, 2, 2},
      {"prompt action ignores the delete bit", 0x21, 0, "nn", 1, 0, 2},
      {"delete action ignores the report bit", 0x13, 0, "yn", 2, 0, 2},
  };
  for (const CureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for each row, since a remembered answer from the one before would suppress the
    // questions.
    ResetActionAnswers();
    Loc().ActionByte = c.actionByte;
    gRun.options.SkipDialogs = c.skip;
    Keys(c.keys);
    term_.out.clear();
    term_.screen.clear();
    ScanObject o = MakeFile("C:\\WORK\\A.COM", Name("#alpha variant"));
    EXPECT_EQ(OnCureImpossible(&o), c.answer);
    EXPECT_EQ(gActions.NonCurableAnswer, c.remembered);
    EXPECT_TRUE(Contains(term_.screen, "Disinfection of C:\\WORK\\A.COM infected by virus Alpha is impossible."))
        << term_.screen;
    size_t asked = 0;
    // Counts the questions by their "[Yes/No]" marks on the screen; each search starts one
    // character past the last hit.
    for (size_t at = term_.screen.find("[Yes/No]"); at != std::string::npos; at = term_.screen.find("[Yes/No]", at + 1))
      ++asked;
    EXPECT_EQ(asked, static_cast<size_t>(c.questions));
    if (c.questions == 2) {
      EXPECT_TRUE(Contains(term_.out, " Delete this object permanently?"));
      // The second question is worded after the first answer: after a Yes it offers to delete all,
      // after a No to keep all.
      EXPECT_TRUE(Contains(term_.out, c.answer == 2 ? "Delete all nondisinfectable objects?"
                                                    : "Do not delete all  nondisinfectable objects?"));
    }
    // A remembered answer is given at once for the next object, without a word.
    if (c.remembered != 0) {
      term_.out.clear();
      term_.screen.clear();
      EXPECT_EQ(OnCureImpossible(&o), c.remembered);
      EXPECT_EQ(term_.out + term_.screen, "");
    }
  }
}

struct CountCase {
  const char* name;
  std::vector<const char*> viruses;  // names-block lines of the detections, in order
  // Distinct viruses, where a '#' line counts as the line it belongs to.
  uint32_t known;
  uint32_t bodies;
};

// In the row "three distinct", "#alpha other" must count as Alpha, which means going back past
// "#alpha variant" as well. "variant first" shows that the order does not matter: the variant
// already registers EICAR-Test, so the main line adds a body but no new virus.
TEST_F(ActionDecisionTest, VirusesCountedByTheirIdentifyingLine) {
  const CountCase cases[] = {
      {"variants below one line", {"Alpha", "#alpha variant", "#alpha other"}, 1, 3},
      {"two viruses and a variant", {"Alpha", "Beta", "#alpha variant"}, 2, 3},
      {"variant first", {"#eicar copy", "EICAR-Test"}, 1, 2},
      {"same virus again", {"Beta", "Beta"}, 1, 2},
      {"three distinct", {"EICAR-Test", "#alpha other", "Beta"}, 3, 3},
  };
  Loc().ActionByte = ACTION_REPORT;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both counters have to start from zero, or a name seen in an earlier row would spoil the
    // totals.
    gStats = Statistics();
    for (const char* v : c.viruses) {
      ScanObject o = MakeFile("C:\\WORK\\A.COM", Name(v));
      EXPECT_EQ(Ask(o), 0);
    }
    EXPECT_EQ(StatTotal(SLOT_KNOWN_VIRUSES), c.known);
    // The drive's figures match the totals because every object of a row is counted without a
    // change of drive in between.
    EXPECT_EQ(StatDrive(SLOT_KNOWN_VIRUSES), c.known);
    EXPECT_EQ(StatTotal(SLOT_VIRUS_BODIES), c.bodies);
    EXPECT_EQ(StatDrive(SLOT_VIRUS_BODIES), c.bodies);
  }
}

}  // namespace
