// Terminal size through the window-size request of the terminal driver.
#include "platform/terminal_size.h"

#include <initializer_list>

#include <sys/ioctl.h>
#include <unistd.h>

bool TerminalScreenSize(int* columns, int* rows) {
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (!isatty(fd)) continue;
    struct winsize size {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) continue;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
  }
  return false;
}
