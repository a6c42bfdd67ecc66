// ZorShell on a screen of its own: a tmux window of the test's own server (never the default one),
// 80 x 25 unless a test asks for another size, keys sent with send-keys and the screen read with
// capture-pane. Every wait is bounded, so a test without a terminal or stdin ends instead of hanging.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/tmux_window.h"

// The fixture of the screen tests: they skip themselves where tmux is not installed.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  }
};

// One step of a screen test: keys to send (tmux key names), then lines that must show.
struct ScreenStep {
  std::vector<std::string> keys = {};
  std::vector<std::string> expect = {};  // texts each found somewhere on the screen
  std::vector<std::string> absent = {};  // texts that must not show
};

class ScreenSession {
 public:
  // A package folder with ZorShell, a program INI mapping C: to the folder and the profile given.
  explicit ScreenSession(const std::string& profileText);
  ~ScreenSession();

  // The package folder the build made (build/dist).
  static std::string PackageFolder();
  // The scanner, its bases, the launcher and the translations of the package beside the shell
  // (its INI, default profile and shell stay the session's own); false when there is no package.
  bool AddPackage();
  // The package's translation file beside the shell, named as LocFile in the program INI.
  void UseTranslation(const std::string& file);

  // Starts ZorShell with the arguments in the window; false when tmux cannot start it.
  bool Start(const std::string& arguments = "", int columns = 80, int rows = 25);
  // Starts a shell command line in the folder instead (the launcher, an environment for the shell).
  bool StartCommand(const std::string& commandLine, int columns = 80, int rows = 25);
  void Keys(const std::vector<std::string>& keys);
  // A click (press and release) at the screen cell (column, row), counted from 1, as a terminal
  // reports it to a program that asked for the mouse (SGR form).
  void Click(int column, int row, bool rightButton = false);
  // The left button pressed at (column, row), the mouse moved to toColumn on that row with the
  // button held, kept there holdMs, then released.
  void HoldAndMove(int column, int row, int toColumn, int holdMs);
  std::string Screen();
  // The count characters of the screen from (column, row), both counted from 1.
  std::string Cells(int column, int row, int count);
  // The cell (counted from 1) where text first shows; false when it does not show.
  bool Find(const std::string& text, int& column, int& row);
  // Double-clicks the left button on the first cell of text where it first shows (the terminal's
  // mouse reports, as a terminal sends them); false when it does not show.
  bool DoubleClickOn(const std::string& text);
  // Waits (at most timeoutMs) until text shows; returns whether it did.
  bool WaitFor(const std::string& text, int timeoutMs = 5000);
  // Runs the steps; each failure is reported with the screen as it was.
  void Run(const std::vector<ScreenStep>& steps);
  // Waits (bounded) for the program to end; returns its exit status, or -1.
  int WaitForExit(int timeoutMs = 5000);

  const std::string& folder() const { return folder_; }
  std::string ReadFile(const std::string& name) const;

 private:
  std::string folder_;
  TmuxWindow window_{"zorshell-test"};
};
