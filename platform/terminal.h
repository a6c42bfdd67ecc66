// The host's terminal devices as the console sees them: standard output, the screen and the key input.
// This is the one replaceable table behind all console and keyboard code: tests install their own
// sinks to capture what reaches standard output and the screen and to feed keys, without touching
// the real terminal.
#pragma once
#include <cstdint>

// Where console bytes go and where key bytes come from. Every member is required.
struct TerminalSinks {
  // Writes bytes to standard output (redirectable). Returns 1 when every byte was written, 0 otherwise.
  int (*writeOut)(const char* data, uint32_t size);
  // Writes bytes to the screen. Returns 1 when every byte was written, 0 otherwise.
  int (*writeScreen)(const char* data, uint32_t size);
  // Waits for the next input byte. Returns 1 with *byte set, 0 when the input has ended.
  int (*readByte)(uint8_t* byte);
  // Returns nonzero when readByte would answer at once (a byte is there, or the input has ended).
  int (*byteReady)();
  uint8_t screenIsTerminal;  // 1: the screen understands ANSI colours and cursor codes
  uint8_t stdoutOnScreen;    // 1: standard output shows on the screen too (and moves its cursor)
  uint8_t inputIsTerminal;   // 1: keys come from a terminal (cursor and function keys send sequences)
  // 1: standard output is no terminal (a file, a pipe): the console writes plain lines, without
  // progress lines, spinner, backspaces, clearing blanks, colour, shortened or wrapped names.
  uint8_t plainLines;
  // Optional: writes a prompt to the person at the terminal when standard output does not reach it
  // (redirected). Null when there is no such terminal or standard output is the terminal.
  int (*writePrompt)(const char* data, uint32_t size);
  // Optional: the columns of the terminal standard output is on, as they are now (a window may be
  // resized during a run). Null when standard output is no terminal: the console lays out 80 columns.
  int (*screenColumns)();
};

// The sinks in use; the host's terminal until a test installs others.
const TerminalSinks& TerminalCurrent();
// Installs sinks (copied); nullptr puts the host's terminal back.
void TerminalSetSinks(const TerminalSinks* sinks);

// Writes a question the user must answer where the user sees it: to the terminal when standard output
// is redirected away from it, nowhere otherwise (standard output carries the question anyway).
void TerminalPrompt(const char* data, uint32_t size);

// Shows or hides the cursor with ANSI codes when the screen is a terminal; nothing otherwise.
void TerminalSetCursorVisible(int visible);

// Puts the host terminal back as the process found it: leaves raw key mode, shows the cursor.
// Safe inside a signal handler; safe to call more than once.
void TerminalRestore();
// Takes the terminal again after the process was stopped and continued (raw mode, cursor state).
// Safe inside a signal handler.
void TerminalReapply();
