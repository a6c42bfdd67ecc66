// The one lookup point of every user-visible text: a message number and the built-in text, and the
// loading of the localisation file (a ".dlk" message file or a resource-only library) both
// programs do once at start.
//
// Loaded texts are handed out in UTF-8: the package's code page (850) is converted when the file is
// loaded, so the console and the report show the translation's letters on a Linux terminal.
#pragma once
#include "settings/settings.h"

// Loads path as a message file, or, when that fails, as a resource library; whatever was loaded
// before is dropped first. The program decides what a library's "&" becomes (the scanner drops it,
// the shell shows the letter after it as its hot letter "~X~") and whether menus are read (the
// shell needs them). Returns 1 when one of the two loaded, 0 when neither could (the
// built-in texts stay in force; the caller shows its error line).
int LoadMessages(const char* path, ProgramKind program);
// Returns 0 loaded; -1 wrong signature; -2 cannot open; -3 damaged (too short, no record count);
// -4 the file does not fit in memory; -5 the table does not; -6 first version character "0" but
// the second not; -7 first version character not "0".
int LoadMessageFile(const char* path);
// Returns nonzero when the library loaded: string tables, a raw-data resource whose character
// table loads, and for the shell the menu resources. The file stays in memory for the run.
int LoadResourceLibrary(const char* path, ProgramKind program);
// Drops every loaded text; the lookups answer the built-in texts afterwards.
void FreeMessages();

// Returns the text of message number (only its low 16 bits count): from the message file, else
// from the library's string tables, else defaultText. A loaded text whose printf conversions are
// not those of defaultText (same kinds in the same order) is not used: defaultText is. Never null
// when defaultText is not null; the result stays valid until localisation is loaded anew.
const char* LocText(unsigned number, const char* defaultText) __attribute__((format_arg(2)));
// The shell's menu texts: from the message file, else from the library's menu resources (the item
// with that command number), else defaultText; the same conversion rule as LocText.
const char* MenuText(unsigned command, const char* defaultText) __attribute__((format_arg(2)));

// True when both texts hold the same printf conversions in the same order ("%%" is none). A text
// with a conversion that printf would misread ("%n", positional "%1$s", a lone "%") never matches.
bool SameConversions(const char* text, const char* reference);
