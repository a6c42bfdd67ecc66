// Runs a program on a pseudo-terminal of its own (or with no terminal at all) and talks to it.
// Every wait is bounded, so a program that misbehaves fails the test instead of hanging it.
#pragma once
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

class PtySession {
 public:
  PtySession() = default;
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Starts argv on a new pseudo-terminal that becomes its controlling terminal and its standard
  // input, output and error. The terminal starts in the usual cooked mode. Returns false on failure.
  bool Start(const std::vector<std::string>& argv);
  // Sends bytes as typed keys.
  bool Send(const std::string& keys);
  // Reads the terminal until its output holds text; false when it did not come in time.
  bool WaitFor(const std::string& text);
  // Everything the program wrote so far.
  const std::string& Output() const { return output_; }
  // The current mode of the terminal.
  bool Modes(struct termios* modes) const;
  // The mode the terminal had before the program started.
  const struct termios& InitialModes() const { return initial_; }
  // Sends a signal to the program.
  bool Signal(int sig) const;
  // Waits for the program to end; kills it when it does not. Returns the wait status, -1 on failure.
  int Finish();

 private:
  void ReadAvailable(int timeoutMs);
  int master_ = -1;
  int slave_ = -1;  // kept open so that the modes can be read after the program ended
  pid_t pid_ = -1;
  std::string output_;
  struct termios initial_ {};
};

// Result of a program run without any terminal.
struct DetachedRun {
  int status = -1;     // wait status
  std::string output;  // standard output and standard error together
};

// Runs argv in a new session without a controlling terminal, input from a pipe holding input,
// output into a pipe. Bounded like the session above.
DetachedRun RunWithoutTerminal(const std::vector<std::string>& argv, const std::string& input);
