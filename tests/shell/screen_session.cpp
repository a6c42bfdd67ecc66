// The tmux screen of the shell's screen tests.
#include "tests/shell/screen_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n endings as given. An existing file is replaced whole, which
// UseTranslation relies on to rewrite the ini.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

ScreenSession::ScreenSession(const std::string& profileText) {
  // mkdtemp writes the unique name over the X's, so the pattern must be a writable array, not a
  // string literal.
  char pattern[] = "/tmp/zorshell-screen-XXXXXX";
  folder_ = mkdtemp(pattern);
  const fs::path program = fs::path(ZOR_BUILD_DIR) / "shell" / "ZorShell";
  fs::copy_file(program, fs::path(folder_) / "ZorShell");
  fs::permissions(fs::path(folder_) / "ZorShell", fs::perms::owner_all);
  // Drive C is the session folder itself, so the program sees folder/objs as C:\objs.
  Write(fs::path(folder_) / "qebdos32.ini",
        "[QEB32]\r\nDefaultProfile=defdos32.prf\r\nLocFile=None\r\n\r\n[Drives]\r\nC=" + folder_ + "\r\n");
  Write(fs::path(folder_) / "defdos32.prf", profileText);
}

ScreenSession::~ScreenSession() {
  // The window stops before its working folder is removed. The error code form of remove_all keeps
  // a failed removal from throwing out of the destructor.
  window_.Stop();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string ScreenSession::PackageFolder() { return (fs::path(ZOR_BUILD_DIR).parent_path() / "dist").string(); }

// Returns false before copying anything when either program is absent, so a test can skip.
bool ScreenSession::AddPackage() {
  const fs::path dist = PackageFolder();
  if (!fs::exists(dist / "ZorDos32") || !fs::exists(dist / "zorshell-scan")) return false;
  for (const auto& entry : fs::directory_iterator(dist)) {
    const std::string name = entry.path().filename().string();
    // The session keeps its own ini, profile and shell build; subfolders of the package are not
    // copied.
    if (name == "qebdos32.ini" || name == "defdos32.prf" || name == "ZorShell" || !entry.is_regular_file()) continue;
    fs::copy_file(entry.path(), fs::path(folder_) / name, fs::copy_options::overwrite_existing);
  }
  return true;
}

// A failed assertion returns from this function only, so the calling test runs on unless it checks
// for a fatal failure.
void ScreenSession::UseTranslation(const std::string& file) {
  const fs::path dist = PackageFolder();
  ASSERT_TRUE(fs::exists(dist / file)) << "the package lacks " << file;
  fs::copy_file(dist / file, fs::path(folder_) / file, fs::copy_options::overwrite_existing);
  Write(fs::path(folder_) / "qebdos32.ini",
        "[QEB32]\r\nDefaultProfile=defdos32.prf\r\nLocFile=" + file + "\r\n\r\n[Drives]\r\nC=" + folder_ + "\r\n");
}

bool ScreenSession::Start(const std::string& arguments, int columns, int rows) {
  return StartCommand("./ZorShell " + arguments, columns, rows);
}

bool ScreenSession::StartCommand(const std::string& commandLine, int columns, int rows) {
  // The window stays after the program ends, for the test to read.
  return window_.Start(folder_, commandLine, "xterm-256color", columns, rows, 30);
}

// Each string is one send, either a key name such as M-x or a run of text such as missing. The
// pauses add up: twelve BSpace strings take at least 1.8 seconds.
void ScreenSession::Keys(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    window_.SendKeys(key);
    // Alt keys arrive as Esc plus a letter: a pause keeps the next key from joining them.
    // A lone Esc is taken as Esc only after the framework's key timeout.
    std::this_thread::sleep_for(std::chrono::milliseconds(key == "Escape" ? 500 : 150));
  }
}

// Sends an SGR mouse report, with cells counted from 1: M ends a press and m a release. A right
// click at column 10, row 5 sends ESC[<2;10;5M, then ESC[<2;10;5m.
void ScreenSession::Click(int column, int row, bool rightButton) {
  const std::string cell =
      std::to_string(rightButton ? 2 : 0) + ";" + std::to_string(column) + ";" + std::to_string(row);
  for (const char* end : {"M", "m"}) {
    window_.SendKeys("\x1b[<" + cell + end, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

void ScreenSession::HoldAndMove(int column, int row, int toColumn, int holdMs) {
  const std::string y = ";" + std::to_string(row);
  window_.SendKeys("\x1b[<0;" + std::to_string(column) + y + "M", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // 32 is the motion flag added to button 0, so this reports a drag with the left button still
  // down.
  window_.SendKeys("\x1b[<32;" + std::to_string(toColumn) + y + "M", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
  window_.SendKeys("\x1b[<0;" + std::to_string(toColumn) + y + "m", true);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

std::string ScreenSession::Screen() { return window_.Screen(); }

namespace {

// The UTF-8 characters of a screen row.
std::vector<std::string> CharactersOf(const std::string& row) {
  std::vector<std::string> characters;
  for (char c : row) {
    // Bytes of the form 10xxxxxx continue a character: C3 A9 becomes one element. One at the very
    // start gets its own element, since back() needs a non-empty vector.
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !characters.empty()) characters.back() += c;
    else characters.emplace_back(1, c);
  }
  return characters;
}

}  // namespace

// Column and row count from 1. Positions outside the line read as spaces: column 3, count 4 on
// "abcd" gives "cd" and two spaces.
std::string ScreenSession::Cells(int column, int row, int count) {
  std::stringstream screen(Screen());
  std::string line;
  for (int i = 0; i < row && std::getline(screen, line); ++i) {}
  const std::vector<std::string> characters = CharactersOf(line);
  std::string cells;
  for (int i = column - 1; i < column - 1 + count; ++i)
    cells += i >= 0 && i < static_cast<int>(characters.size()) ? characters[static_cast<size_t>(i)] : " ";
  return cells;
}

// Gives the first match from the top, counted from 1 as the mouse reports need. Text that spans
// two rows is not found. On failure row has still been changed, so check the result first.
bool ScreenSession::Find(const std::string& text, int& column, int& row) {
  std::stringstream screen(Screen());
  row = 0;
  for (std::string line; std::getline(screen, line);) {
    ++row;
    const size_t at = line.find(text);
    if (at == std::string::npos) continue;
    // The column counts characters, not the bytes of their UTF-8 forms.
    column = static_cast<int>(CharactersOf(line.substr(0, at)).size()) + 1;
    return true;
  }
  return false;
}

bool ScreenSession::DoubleClickOn(const std::string& text) {
  int column = 0, row = 0;
  if (!Find(text, column, row)) return false;
  const std::string cell = std::to_string(column) + ";" + std::to_string(row);
  // Both clicks go out without a pause, to arrive close enough together to count as a double
  // click. Find looks just once, so the text must already be on the screen.
  for (int click = 0; click < 2; ++click) {
    window_.SendKeys("\x1b[<0;" + cell + "M", true);
    window_.SendKeys("\x1b[<0;" + cell + "m", true);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  return true;
}

// Text left over from an earlier step matches at once, so wait for something that only the new
// state shows.
bool ScreenSession::WaitFor(const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void ScreenSession::Run(const std::vector<ScreenStep>& steps) {
  int index = 0;
  for (const ScreenStep& step : steps) {
    Keys(step.keys);
    for (const std::string& text : step.expect)
      EXPECT_TRUE(WaitFor(text)) << "step " << index << ": \"" << text << "\" not shown:\n" << Screen();
    // Absence can't be polled for, as old text may still await a redraw. The check therefore
    // follows the expected texts and a short pause, and judges all absent texts on one capture.
    if (!step.absent.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const std::string screen = Screen();
      for (const std::string& text : step.absent)
        EXPECT_EQ(screen.find(text), std::string::npos) << "step " << index << ": \"" << text << "\" shown:\n" << screen;
    }
    ++index;
  }
}

int ScreenSession::WaitForExit(int timeoutMs) { return window_.WaitForExit(timeoutMs); }

// A file that can't be opened reads as an empty string, which tests use to show that no report was
// written.
std::string ScreenSession::ReadFile(const std::string& name) const {
  std::ifstream in(fs::path(folder_) / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
