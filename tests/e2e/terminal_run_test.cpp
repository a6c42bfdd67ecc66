// End-to-end runs on a terminal: the console lays its lines out for the terminal's real width, and
// every question (the ordinary prompts, the self-check, the base path and the missing-base diskette)
// is shown and answered on the terminal also when standard output is redirected, taken from piped
// input, or, with neither, answered by its default with one line that says so.
#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/common/tmux_window.h"
#include "tests/console/pty_session.h"
#include "tests/e2e/package_fixture.h"

namespace {

// The rows of the window's screen and its history, as the terminal shows them (a wrapped line is
// two rows).
std::vector<std::string> RowsOf(const TmuxWindow& window) {
  std::vector<std::string> rows;
  std::stringstream screen(window.Screen(200));
  for (std::string row; std::getline(screen, row);) rows.push_back(row);
  return rows;
}

class TerminalRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    Write("defdos32.prf", "[Object]\r\nNames=\r\n[Report]\r\nReport=No\r\n");
  }
  std::string Command(const std::string& arguments) const { return ShellQuoted(program_.string()) + " " + arguments; }
};

// The row of the screen that holds text; empty when none does.
std::string RowWith(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return row;
  return std::string();
}

// Columns of a row of UTF-8 text (the banner's box characters take one each).
size_t Columns(const std::string& row) {
  size_t columns = 0;
  for (unsigned char c : row) columns += (c & 0xC0) != 0x80;
  return columns;
}

TEST_F(TerminalRun, ResultLinesUseTheTerminalsRealWidth) {
  // A name of 93 characters: whole on 120 columns (a result name gets the 54 columns of an 80-column
  // screen and the 40 more), shortened to 14 + " ... " + 15 on 60 columns, to 24 + " ... " + 25 on 80.
  const std::string stem = std::string(40, 'H') + std::string(44, 'T');
  Write("t/" + stem + ".com", TestVirusBytes());
  const std::string name = "C:\\t\\" + stem + ".com";
  ASSERT_EQ(name.size(), 93u);
  struct Case {
    int columns;
    std::string shown;  // the name as its result line shows it
  };
  const Case cases[] = {
      {120, name},
      {60, name.substr(0, 14) + " ... " + name.substr(name.size() - 15)},
      {80, name.substr(0, 24) + " ... " + name.substr(name.size() - 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    TmuxWindow window("zor-e2e-terminal");
    ASSERT_TRUE(window.Start(folder_, Command("/I0 /P /B 'C:\\t'"), "xterm", c.columns, 40, 60));
    EXPECT_EQ(window.WaitForExit(30000), 4);
    const std::vector<std::string> rows = RowsOf(window);
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    const std::string row = RowWith(rows, "infected: ");
    EXPECT_EQ(row.rfind(c.shown, 0), 0u) << all;
    for (const std::string& r : rows) EXPECT_LE(Columns(r), static_cast<size_t>(c.columns)) << all;
    // The last loading line is cleared before the count of records is written over it.
    const std::string loaded = RowWith(rows, "Antiviral databases were loaded.");
    EXPECT_EQ(loaded.rfind("Antiviral databases were loaded.", 0), 0u) << all;
    EXPECT_EQ(RowWith(rows, "Scan process completed.").rfind("Scan process completed.", 0), 0u) << all;
  }
}

// Where the answers come from.
enum class Answerer { Terminal, Pipe, Nobody };

struct PromptStep {
  std::string question;  // what the terminal shows before the keys are typed
  std::string keys;
};

struct PromptCase {
  const char* name;
  Answerer answerer;
  std::vector<PromptStep> steps;  // the questions in order; the pipe gets all their keys at once
  int exitCode;
  std::vector<std::string> output;  // texts standard output must hold
};

class PromptRun : public TerminalRun {
 protected:
  void SetUp() override {
    TerminalRun::SetUp();
    if (HasFatalFailure()) return;
    Write("t/x.com", TestVirusBytes());
  }
  // Runs the case: on a terminal with standard output into a file, with piped keys, or with neither.
  // Returns the exit code; the output is in log.txt.
  int RunCase(const PromptCase& c, const std::string& arguments) {
    Write("t/x.com", TestVirusBytes());  // a case may have deleted it
    const std::string command = "cd " + ShellQuoted(folder_.string()) + " && exec " + ShellQuoted(program_.string()) + " " +
                                arguments + " > log.txt 2>&1";
    if (c.answerer != Answerer::Terminal) {
      std::string keys;
      for (const PromptStep& step : c.steps) keys += step.keys;
      std::ofstream(folder_ / "keys.in", std::ios::binary) << (c.answerer == Answerer::Pipe ? keys : "");
      return Wait(StartDetached({"/bin/sh", "-c", command}, folder_, folder_ / "sh.out", folder_ / "keys.in"));
    }
    PtySession session;
    if (!session.Start({"/bin/sh", "-c", command})) return -2;
    for (const PromptStep& step : c.steps) {
      EXPECT_TRUE(session.WaitFor(step.question)) << step.question << "\n" << session.Output();
      session.Send(step.keys);
    }
    const int status = session.Finish();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Check(const std::vector<PromptCase>& cases, const std::string& arguments) {
    for (const PromptCase& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(RunCase(c, arguments), c.exitCode) << Read("log.txt");
      for (const std::string& text : c.output) EXPECT_NE(Read("log.txt").find(text), std::string::npos) << text << "\n" << Read("log.txt");
    }
  }
};

TEST_F(PromptRun, TheInfectedObjectQuestionIsAskedWhereSomebodyCanAnswerIt) {
  const std::string question = "Actions - Report only (Ok/disInfect/Delete/Cancel/Stop)";
  const std::string applyToAll = "Apply to all infected objects [Yes/No]";
  Check({
            {"terminal: delete", Answerer::Terminal, {{question, "d"}, {applyToAll, "n"}}, 6,
             {"Infected by virus: EICAR-Test-File", question, "deleted: EICAR-Test-File"}},
            {"pipe: delete", Answerer::Pipe, {{question, "d"}, {applyToAll, "n"}}, 6, {"deleted: EICAR-Test-File"}},
            {"nobody: reported only", Answerer::Nobody, {}, 4, {question + " (no answer: Cancel)\r\n"}},
        },
        "/I1 'C:\\t'");
}

TEST_F(PromptRun, TheUsageScreenSaysOnTheTerminalWhatItWaitsFor) {
  const std::string wait = "Press Enter to finish...";
  Check({
            {"terminal", Answerer::Terminal, {{wait, "\r"}}, 1, {"Usage: ZorDos32.exe [options] path", wait}},
            {"nobody", Answerer::Nobody, {}, 1, {"Usage: ZorDos32.exe [options] path", wait}},
        },
        "/?");
}

TEST_F(PromptRun, TheSelfCheckQuestionIsAskedWhereSomebodyCanAnswerIt) {
  UseUnsignedProgram();
  const std::string damaged = "ZorDos32.exe has been damaged or infected by unknown virus!";
  const std::string question = "Cancel scan process? (Yes/No)";
  Check({
            {"terminal: No, the scan goes on", Answerer::Terminal, {{question, "n"}}, 4, {damaged, question, "infected: EICAR-Test-File"}},
            {"pipe: Yes, the run ends", Answerer::Pipe, {{question, "y"}}, 1, {damaged, question}},
            {"pipe: No, the scan goes on", Answerer::Pipe, {{question, "n"}}, 4, {"infected: EICAR-Test-File"}},
            {"nobody: the run ends with 7", Answerer::Nobody, {}, 7, {question + " (no answer: Yes)\r\n"}},
        },
        "/I0 'C:\\t'");
}

TEST_F(PromptRun, TheBasePathIsAskedWhereSomebodyCanAnswerIt) {
  fs::create_directories(folder_ / "bases");
  for (const auto& file : fs::directory_iterator(folder_)) {
    const std::string extension = file.path().extension().string();
    if (extension == ".qbc" || extension == ".SET" || extension == ".VND") fs::rename(file.path(), folder_ / "bases" / file.path().filename());
  }
  WriteIni("[Configuration]\r\nBasePath=C:\\nowhere\r\n");
  const std::string question = "Please enter the path to antiviral bases and press ENTER.";
  Check({
            {"terminal", Answerer::Terminal, {{"[A:\\]:", "C:\\bases\r"}}, 4, {question, "Loading C:\\bases\\eicar.qbc", "infected: EICAR-Test-File"}},
            {"pipe", Answerer::Pipe, {{question, "C:\\bases\n"}}, 4, {"Loading C:\\bases\\eicar.qbc", "infected: EICAR-Test-File"}},
            {"nobody", Answerer::Nobody, {}, 1, {"[A:\\]: (no answer: Cancel)\r\n", "Antiviral bases not found."}},
        },
        "/I0 'C:\\t'");
}

TEST_F(PromptRun, TheMissingBaseDisketteIsAskedWhereSomebodyCanAnswerIt) {
  fs::create_directories(folder_ / "disk");
  fs::rename(folder_ / "eicar.qbc", folder_ / "disk/eicar.qbc");
  const std::string question = "Can't open C:\\eicar.qbc. Do you want to insert diskette with this file? [Ok/Cancel]";
  const std::vector<PromptStep> dialogue = {
      {question, "o"},
      {"Do you want to insert diskette in drive A:\\? [Yes/No]", "n"},
      {"[A:\\]:", "C:\\disk\r"},
      {"Please insert diskette with antiviral bases and press ENTER", "\r"},
  };
  std::vector<PromptStep> piped = dialogue;
  piped[2].keys = "C:\\disk\n";
  piped[3].keys = "\n";
  Check({
            {"terminal", Answerer::Terminal, dialogue, 4, {question, "Loading C:\\disk\\eicar.qbc", "infected: EICAR-Test-File"}},
            {"pipe", Answerer::Pipe, piped, 4, {"Loading C:\\disk\\eicar.qbc", "infected: EICAR-Test-File"}},
            {"nobody", Answerer::Nobody, {}, 0, {question + " (no answer: Cancel)\r\n", "Can't open file: C:\\eicar.qbc"}},
        },
        "/I0 'C:\\t'");
}

}  // namespace
