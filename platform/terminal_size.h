// The size of the terminal the program's screen is on.
#pragma once

// Columns and rows of the terminal on standard output (else standard input). Returns false when
// neither is a terminal.
bool TerminalScreenSize(int* columns, int* rows);
