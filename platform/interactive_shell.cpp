// Handing the terminal to the command interpreter and taking it back.
#include "platform/interactive_shell.h"

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

void WriteAll(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

int RunInteractiveShell() {
  termios program{};
  const bool terminal = tcgetattr(STDIN_FILENO, &program) == 0;
  if (terminal) {
    // The ordinary line mode: echo, line editing, signals, CR LF output.
    termios cooked = program;
    cooked.c_iflag |= ICRNL | IXON;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    cooked.c_cc[VMIN] = 1;
    cooked.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &cooked);
  }
  // Mouse reports off, the normal screen, the cursor shown, the screen cleared.
  WriteAll("\033[?1000l\033[?1002l\033[?1003l\033[?1006l\033[?1049l\033[?25h\033[0m\033[H\033[2J");
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  int status = -1;
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGTSTP, SIG_DFL);
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    // The program ignores the terminal's signals while the interpreter has them.
    struct sigaction ignore{}, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // The program's screen and mode back; its mouse modes return with its next redraw.
  WriteAll("\033[?1049h\033[?25l");
  if (terminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &program);
  return status;
}
