// The user's command interpreter run on the terminal in the middle of a full-screen program: the
// terminal handed back in its ordinary mode, the interpreter run until the user leaves it, and the
// program's mode taken back.
#pragma once

// Runs $SHELL (else /bin/sh) on the terminal in the current folder and waits for it. The caller
// redraws its screen afterwards. Returns the interpreter's exit status, -1 when it did not run.
int RunInteractiveShell();
