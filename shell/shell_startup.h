// The start-up sequence of the shell, from the command line to the exit status.
#pragma once

// Runs the shell. Returns the exit status: 1 after a scan request, else 0.
int ShellMain(int argc, char** argv);

// The smallest screen the shell's pages fit on.
constexpr int SHELL_MIN_COLUMNS = 80, SHELL_MIN_ROWS = 25;
