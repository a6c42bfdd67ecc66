// The console on the host: raw key reading on a pseudo-terminal, the terminal restored on every way
// out, Ctrl-Break, and the fall-back to standard output when the process has no terminal.
#include "tests/console/pty_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <termios.h>

namespace {

const std::string kProbe = CONSOLE_PROBE_PATH;

// The parts of the terminal mode the console changes.
void ExpectSameModes(const struct termios& before, const struct termios& after, const std::string& what) {
  EXPECT_EQ(before.c_lflag, after.c_lflag) << what;
  EXPECT_EQ(before.c_iflag, after.c_iflag) << what;
  EXPECT_EQ(before.c_cc[VMIN], after.c_cc[VMIN]) << what;
}

TEST(ConsoleHost, KeysArriveOneByOneWithoutEchoOrEnter) {
  PtySession pty;
  ASSERT_TRUE(pty.Start({kProbe, "keys"}));
  ASSERT_TRUE(pty.WaitFor("READY")) << pty.Output();
  struct termios raw;
  ASSERT_TRUE(pty.Modes(&raw));
  EXPECT_FALSE(raw.c_lflag & ICANON);
  EXPECT_FALSE(raw.c_lflag & ECHO);
  EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C must still raise Ctrl-Break";
  EXPECT_FALSE(raw.c_iflag & ICRNL) << "Enter must arrive as 0x0D";

  ASSERT_TRUE(pty.Send("a"));
  ASSERT_TRUE(pty.WaitFor("KEY 61")) << "a key arrives without Enter: " << pty.Output();
  ASSERT_TRUE(pty.Send("\r"));
  ASSERT_TRUE(pty.WaitFor("KEY 0D")) << pty.Output();
  ASSERT_TRUE(pty.Send("\x1b[B"));
  ASSERT_TRUE(pty.WaitFor("KEY 00\r\r\nKEY 50")) << "the cursor-down key is not Esc: " << pty.Output();
  ASSERT_TRUE(pty.Send("q"));
  int status = pty.Finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(pty.Output().find('a'), std::string::npos) << "typed keys are not echoed: " << pty.Output();
}

// Every way out of the program leaves the terminal as it was found, and shows a hidden cursor.
TEST(ConsoleHost, TerminalIsRestoredOnEveryWayOut) {
  const struct {
    const char* name;
    const char* mode;
    const char* keys;  // sent after READY (nullptr: signal instead)
    int signal;        // sent after READY (0: none)
    int exitSignal;    // the signal that ends the program (0: it exits with 0)
  } cases[] = {
      {"q ends", "keys", "q", 0, 0},
      {"Esc ends", "hidden", "\x1b", 0, 0},
      {"SIGTERM", "hidden", nullptr, SIGTERM, SIGTERM},
      {"SIGHUP", "hidden", nullptr, SIGHUP, SIGHUP},
      {"Ctrl-C without a break handler", "hidden", "\x03", 0, SIGINT},
  };
  for (const auto& c : cases) {
    PtySession pty;
    ASSERT_TRUE(pty.Start({kProbe, c.mode})) << c.name;
    struct termios during, after;
    ASSERT_TRUE(pty.WaitFor("READY")) << c.name << ": " << pty.Output();
    ASSERT_TRUE(pty.Modes(&during));
    EXPECT_FALSE(during.c_lflag & ICANON) << c.name;
    if (c.keys) {
      ASSERT_TRUE(pty.Send(c.keys)) << c.name;
    }
    if (c.signal) {
      ASSERT_TRUE(pty.Signal(c.signal)) << c.name;
    }
    int status = pty.Finish();
    if (c.exitSignal) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
      EXPECT_EQ(WTERMSIG(status), c.exitSignal) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name << " status " << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    }
    ASSERT_TRUE(pty.Modes(&after));
    ExpectSameModes(pty.InitialModes(), after, c.name);
    if (std::string(c.mode) == "hidden") {
      size_t hidden = pty.Output().find("\x1b[?25l");
      ASSERT_NE(hidden, std::string::npos) << c.name;
      EXPECT_NE(pty.Output().find("\x1b[?25h", hidden), std::string::npos) << c.name << ": cursor shown again";
    }
  }
}

TEST(ConsoleHost, CtrlCCallsTheBreakHandlerAndTheProgramGoesOn) {
  PtySession pty;
  ASSERT_TRUE(pty.Start({kProbe, "break"}));
  ASSERT_TRUE(pty.WaitFor("READY")) << pty.Output();
  ASSERT_TRUE(pty.Send("\x03"));
  ASSERT_TRUE(pty.WaitFor("Abort")) << pty.Output();
  ASSERT_TRUE(pty.Send("x"));
  ASSERT_TRUE(pty.WaitFor("KEY 78")) << "the key read goes on after Ctrl-Break: " << pty.Output();
  ASSERT_TRUE(pty.Send("q"));
  int status = pty.Finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleHost, ChannelsOnATerminalShowColours) {
  PtySession pty;
  ASSERT_TRUE(pty.Start({kProbe, "channels"}));
  int status = pty.Finish();
  ASSERT_TRUE(WIFEXITED(status));
  const std::string& out = pty.Output();
  size_t out1 = out.find("out1"), screen = out.find("screen"), red = out.find("\x1b[0;97;41mred\x1b[0m"),
         out2 = out.find("out2"), stream = out.find("|stream$");
  ASSERT_NE(out1, std::string::npos) << out;
  ASSERT_NE(screen, std::string::npos) << out;
  ASSERT_NE(red, std::string::npos) << out;
  ASSERT_NE(out2, std::string::npos) << out;
  ASSERT_NE(stream, std::string::npos) << out;
  EXPECT_TRUE(out1 < screen && screen < red && red < out2 && out2 < stream) << out;
  EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
}

// Without a terminal the screen is standard output: same order, no escape codes; keys come from
// the pipe, and its end answers Esc.
TEST(ConsoleHost, WithoutTerminalEverythingGoesToStdoutInOrder) {
  const struct {
    const char* mode;
    const char* input;
    const char* output;
  } cases[] = {
      {"ask", "y", "\nReally? [Yes/No]\r\nANSWER 102\n"},
      {"ask", "\n", "\nReally? [Yes/No]\r\nANSWER 1\n"},
      {"ask", "", "\nReally? [Yes/No] (no answer: No)\r\nANSWER FFFFFFFF\n"},  // the answer taken is logged
      {"channels", "", "out1\nscreen\r\nredout2|stream$\n"},
      {"keys", "ab", "READY\r\nKEY 61\r\nKEY 62\r\nKEY 1B\r\n"},
      {"hidden", "", "READY\r\nKEY 1B\r\n"},
  };
  for (const auto& c : cases) {
    DetachedRun run = RunWithoutTerminal({kProbe, c.mode}, c.input);
    ASSERT_TRUE(WIFEXITED(run.status)) << c.mode << " status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.mode;
    EXPECT_EQ(run.output, c.output) << c.mode << " with input \"" << c.input << "\"";
  }
}

}  // namespace
