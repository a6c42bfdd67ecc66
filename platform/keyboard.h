// The DOS keyboard services of the host: key status and key input without echo.
// Keys come from standard input: a terminal is read raw (no echo, no Enter needed), a pipe or a
// file byte by byte. When the input has ended every key read answers Esc, so that no wait for a
// key can last forever.
#pragma once

constexpr int kKeyEsc = 0x1B;
constexpr int kKeyEnter = 0x0D;

// DOS key status: nonzero when a key can be read without waiting. Once the input has ended it
// answers 0 (nothing was pressed); the reads answer Esc.
int DosKeyWaiting();
// DOS key input without echo: the next key, waiting for it. A line feed (the Enter of a pipe) is
// answered as 0x0D; at the end of the input the answer is 0x1B.
int DosReadKey();
// Nonzero once the input has ended and every byte read from it has been handed out as a key:
// from then on every key read answers Esc, and a loop waiting for one particular key must stop.
int DosKeyInputEnded();
// Nonzero when the keys come from a terminal (a person at the keyboard), 0 for a pipe or a file, whose
// bytes are answers to the program's questions.
int DosKeysFromTerminal();
// Forgets a key looked at by DosKeyWaiting and the end of the input (tests, after new sinks).
void KeyboardReset();
