// A window of a tmux server of the test's own (never the user's default server): a command runs in
// it from a given folder, its exit status lands in a file, keys go in with send-keys and the screen
// comes back with capture-pane. Every wait is bounded, so a test without a terminal ends.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// text quoted for the shell's command line.
inline std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool TmuxInstalled() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

class TmuxWindow {
 public:
  // name: what the server is called after, with the process id and a count added.
  explicit TmuxWindow(const std::string& name)
      : server_(name + "-" + std::to_string(getpid()) + "-" + std::to_string(++Count())) {}
  ~TmuxWindow() { Stop(); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  // Runs commandLine in folder with TERM set to term in a window of columns x rows; the window
  // stays for keepSeconds after it ends. False when tmux cannot start it.
  bool Start(const std::filesystem::path& folder, const std::string& commandLine, const std::string& term,
             int columns, int rows, int keepSeconds) {
    status_ = folder / "window.status";
    std::error_code ignored;
    std::filesystem::remove(status_, ignored);
    const std::string line = "cd " + ShellQuoted(folder.string()) + " && export TERM=" + term + " && " + commandLine +
                             "; echo $? > " + ShellQuoted(status_.string()) + "; sleep " + std::to_string(keepSeconds);
    Tmux("-f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
         ShellQuoted(line));
    started_ = true;
    return !Tmux("list-sessions").empty();
  }
  // Ends the window and its server (also at the end of the window's life).
  void Stop() {
    if (started_) Tmux("kill-server");
    started_ = false;
  }
  // The screen as text, one line a row; with history, that many rows above it as well.
  std::string Screen(int history = 0) const {
    return Tmux(history > 0 ? "capture-pane -p -S -" + std::to_string(history) : std::string("capture-pane -p"));
  }
  // Keys in tmux's names, or with literal the characters as they are.
  void SendKeys(const std::string& keys, bool literal = false) const {
    Tmux(std::string("send-keys ") + (literal ? "-l " : "") + ShellQuoted(keys));
  }
  // Waits (at most timeoutMs) for the command to end; its exit status, or -1.
  int WaitForExit(int timeoutMs) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      std::ifstream in(status_);
      int value = -1;
      if (in >> value) return value;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }

 private:
  std::string Tmux(const std::string& arguments) const {
    std::string out;
    FILE* pipe = popen(("tmux -L " + server_ + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
  }
  static int& Count() {
    static int count = 0;
    return count;
  }

  std::string server_;
  std::filesystem::path status_;
  bool started_ = false;
};
