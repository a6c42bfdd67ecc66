// The DOS and BIOS console services of the host: standard-output text, fast console output,
// direct console output, coloured cells at the cursor, the cursor column and the cursor shape.
// Screen text is collected and written in one piece by ConsoleFlush; standard-output text always
// flushes the screen first, so the order of the two is kept when they share one stream.
#pragma once
#include <cstdint>

// The attribute the screen shows text in when nobody coloured it (white on black).
constexpr uint8_t kNormalAttribute = 0x07;
// The screen width the console lays text out for off a terminal (a file, a pipe, a test's sinks).
constexpr int kDefaultScreenColumns = 80;
// The narrowest and widest terminal the console lays text out for; a terminal outside is taken as the
// nearest of the two.
constexpr int kMinScreenColumns = 40;
constexpr int kMaxScreenColumns = 512;

// The columns the console lays text out for: the terminal's real width when standard output is a
// terminal (asked again after the window changed), else kDefaultScreenColumns.
int ConsoleColumns();

// 1 when standard output is no terminal: the scanner writes plain lines (no progress line, spinner,
// clearing blanks; whole names, no wrapping).
int ConsolePlainLines();

// DOS display string: writes text to standard output up to (not including) the first "$" or the end.
void DosDisplayString(const char* text);
// Writes size bytes to standard output as they are (the C standard output stream).
void DosWriteStdout(const char* data, uint32_t size);
// DOS direct console output: one character to the screen.
void DosDirectOutput(char c);
// Fast console output: one character to the screen, as the teletype writes it.
void FastConsoleChar(char c);
// BIOS: writes one character at the cursor in the given attribute and moves the cursor one column right.
void BiosPutCell(char c, uint8_t attribute);
// BIOS: the column of the cursor, 0 for the first.
int BiosCursorColumn();
// BIOS: the attribute at the cursor. The host screen has no cells to read: the normal attribute.
uint8_t BiosReadAttribute();
// BIOS cursor shape: start and end scan line; bit 13 (0x2000) set hides the cursor.
uint16_t BiosGetCursorShape();
void BiosSetCursorShape(uint16_t shape);

// Writes the collected screen text. Called by every caller that finishes a piece of output.
void ConsoleFlush();
// Forgets the cursor column and any unwritten screen text (tests, after installing new sinks).
void ConsoleReset();

// The ANSI select-graphic-rendition sequence that shows a BIOS text attribute, into out
// (at least 24 bytes). Returns its length.
int AnsiForAttribute(uint8_t attribute, char* out);
