// Signals as the scanner meets them: SIGINT plays Ctrl-Break, and every way out restores the terminal.
#pragma once

// Installs the Ctrl-Break callback. SIGINT, SIGTERM and SIGHUP then call it (inside the signal handler, as a DOS
// Ctrl-Break handler runs) and the process goes on; a key read in progress continues.
// nullptr removes it: SIGINT then restores the terminal and ends the process as usual.
void SetBreakHandler(void (*handler)());

// Makes sure the terminal is put back on every way out: normal exit (atexit), the fatal signals
// and a stop (Ctrl-Z), after which a continue takes the terminal again. Safe to call often.
void InstallTerminalRestore();
