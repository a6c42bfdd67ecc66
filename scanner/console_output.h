// The scanner's console: its output channels, the keyboard reads, the cursor, and the one prompt
// function (Ask) and notice function (Notify) every question of the scanner goes through.
//
// Channels: PrintOut and PrintStream write standard output (they follow redirection);
// ConsoleText, ConsoleChar, ConsolePrintf and ColorText write the screen (the terminal, or standard
// output when the process has none). Output order between the channels is kept. None fails visibly.
#pragma once
#include <cstdint>
#include <string>

// Ask styles.
constexpr int ASK_NOTICE = 0;     // "Press any key"
constexpr int ASK_OK_CANCEL = 1;  // " [Ok/Cancel]"
constexpr int ASK_YES_NO = 4;     // " [Yes/No]"

// Ask answers. A Yes/No question counts as Yes only for ANSWER_YES, an Ok/Cancel one as Ok only
// for ANSWER_OK.
constexpr int ANSWER_OK = 1;
constexpr int ANSWER_CANCEL = 2;
constexpr int ANSWER_YES = 0x102;
constexpr int ANSWER_NO = 0x103;
constexpr int ANSWER_OTHER = -1;

// Formatted text to standard output; whatever follows an embedded "$" is not shown. Texts are cut
// at 65,535 characters.
void PrintOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formatted text to standard output, all of it.
void PrintStream(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Short text to the screen: a tab becomes blanks up to the next multiple of 8 of the cursor
// column, a line feed becomes carriage return and line feed; an empty or null text writes nothing.
void ConsoleText(const char* text);
// One character to the screen.
void ConsoleChar(int c);
// Formatted text to the screen, character by character as ConsoleChar writes them.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text in a colour attribute (BIOS form, 0x4F bright white on red). Carriage return and line feed
// start over with one blank in the normal attribute; the screen's last column (the 80th on an
// 80-column screen) is never written: the text goes on on a new line in the same attribute.
void ColorText(const char* text, uint8_t attribute);

// The normal attribute: what uncoloured pieces of coloured output and the blanks are written in.
// RecordNormalAttribute reads it from the screen at the cursor; until then it is 0x07.
void RecordNormalAttribute();
uint8_t NormalAttribute();

// Nonzero when a key is waiting (the pushed-back key counts).
int KeyWaiting();
// The pushed-back key, or the next key read without echo (0x0D Enter; 0x1B when the input ended).
int ReadKey();
// Makes key the next answer of ReadKey (0 = none); one key is kept.
void PushBackKey(int key);
// 1 shows the cursor, 0 hides it.
void ShowCursor(int on);

// Asks text in a style (ASK_...). With skip 1 the question answers itself without a key: ANSWER_YES
// for ASK_YES_NO, ANSWER_OK for the others. Otherwise one key decides: Y/y ANSWER_YES, N/n
// ANSWER_NO, C/c ANSWER_CANCEL, O/o/Enter ANSWER_OK, any other key ANSWER_OTHER, in every style.
int Ask(const char* text, int style, int skip);
// 1 when key answers Yes as Ask maps keys (Y, or the translation's letter for Yes).
int IsYesKey(int key);
// Shows a question also on the terminal when standard output is redirected away from it, so that the
// person there sees what to answer; nothing when standard output is the terminal or there is none.
void ShowQuestionOnTerminal(const std::string& text);
// Echoes a typed key (or "\b \b") on that terminal, as the console echoes it on standard output.
void EchoOnTerminal(const std::string& text);
// After a question was read: when nobody could answer it (the input had ended), writes
// " (no answer: taken)" to standard output beside the question. Returns 1 when nobody answered.
int NoteUnanswered(const char* taken);

// Shows text as a notice; when wait is nonzero and dialogs are not skipped (/Y), waits for a key.
void Notify(const char* text, int wait);

// Forgets the pushed-back key, the saved cursor shape, the cursor column, unwritten screen text
// and what the keyboard had read ahead (tests, after installing new terminal sinks).
void ConsoleOutputReset();
