// The scanner's output channels, keyboard reads, cursor switching and prompts.
#include "scanner/console_output.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "scanner/text_format.h"
#include "scanner/run_state.h"
#include "scanner/text_format.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Standard-output texts are formatted into a block of the size of the DOS transfer buffer;
// one byte is kept for the terminator.
constexpr size_t kTransferBufferSize = 65536;
constexpr uint16_t kCursorHiddenBit = 0x2000;
// ColorText starts a new line before a character would land in the screen's last column.
int LastColourColumn() { return ConsoleColumns() - 2; }

// Console state of the scanner itself, above the platform's screen and keyboard.
struct ConsoleOutputState {
  int pushedKey = 0;                 // returned by the next ReadKey; 0 = none
  bool cursorShapeSaved = false;     // the shape below was read from the BIOS
  uint16_t savedCursorShape = 0;     // the shape found the first time the cursor was switched
  uint8_t normalAttribute = kNormalAttribute;
};

ConsoleOutputState console;

char transferBuffer[kTransferBufferSize];

// Writes a carriage return and line feed through the fast console output.
void NewLine() {
  FastConsoleChar('\n');
  FastConsoleChar('\r');
}

// The answers of the letters of kMsgAnswerKeys, in the order of its letters.
constexpr int kLetterAnswers[] = {ANSWER_YES, ANSWER_NO, ANSWER_CANCEL, ANSWER_OK};

int AnswerForKey(int key) {
  // A translation's letters come first (J for Ja); the built-in ones answer whatever it leaves.
  const char* letters = LocText(kMsgAnswerKeys, "YNCO");
  for (size_t i = 0; i < sizeof kLetterAnswers / sizeof kLetterAnswers[0] && letters[i] != '\0'; ++i) {
    if (key > 0 && key < 0x80 && std::toupper(key) == std::toupper(static_cast<unsigned char>(letters[i])))
      return kLetterAnswers[i];
  }
  switch (key) {
    case 'Y':
    case 'y':
      return ANSWER_YES;
    case 'N':
    case 'n':
      return ANSWER_NO;
    case 'C':
    case 'c':
      return ANSWER_CANCEL;
    case 'O':
    case 'o':
    case 0x0D:
      return ANSWER_OK;
    default:
      return ANSWER_OTHER;
  }
}

}  // namespace

void PrintOut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(transferBuffer, sizeof transferBuffer, format, args);
  va_end(args);
  DosDisplayString(transferBuffer);
}

void PrintStream(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  DosWriteStdout(text.data(), static_cast<uint32_t>(text.size()));
}

void ConsoleText(const char* text) {
  if (!text || !*text) return;
  for (const char* p = text; *p; ++p) {
    if (*p == '\t') {
      int blanks = 8 - BiosCursorColumn() % 8;
      while (blanks-- > 0) FastConsoleChar(' ');
    } else if (*p == '\n') {
      FastConsoleChar('\r');
      FastConsoleChar('\n');
    } else {
      FastConsoleChar(*p);
    }
  }
  ConsoleFlush();
}

void ConsoleChar(int c) {
  DosDirectOutput(static_cast<char>(c));
  ConsoleFlush();
}

void ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  for (char c : text) DosDirectOutput(c);
  ConsoleFlush();
}

void ColorText(const char* text, uint8_t attribute) {
  if (!text) return;
  const uint8_t normal = console.normalAttribute;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') {
      FastConsoleChar('\r');
      BiosPutCell(' ', normal);
    } else if (*p == '\n') {
      // The blank before the line end is left out when it would fall into the last column.
      if (BiosCursorColumn() <= LastColourColumn()) BiosPutCell(' ', normal);
      NewLine();
      BiosPutCell(' ', normal);
    } else {
      // The continuation bytes of a UTF-8 character stay with the character they belong to.
      bool continuation = (static_cast<unsigned char>(*p) & 0xC0) == 0x80;
      // Plain lines are never wrapped: a line of a file or a pipe holds its whole text.
      if (!continuation && !ConsolePlainLines() && BiosCursorColumn() > LastColourColumn()) NewLine();
      BiosPutCell(*p, attribute);
    }
  }
  ConsoleFlush();
}

void RecordNormalAttribute() { console.normalAttribute = BiosReadAttribute(); }

uint8_t NormalAttribute() { return console.normalAttribute; }

int KeyWaiting() { return console.pushedKey != 0 || DosKeyWaiting() ? 1 : 0; }

int ReadKey() {
  if (console.pushedKey != 0) {
    int key = console.pushedKey;
    console.pushedKey = 0;
    return key;
  }
  return DosReadKey();
}

void PushBackKey(int key) { console.pushedKey = key; }

void ShowCursor(int on) {
  if (!console.cursorShapeSaved) {
    console.savedCursorShape = BiosGetCursorShape();
    console.cursorShapeSaved = true;
  }
  BiosSetCursorShape(on ? console.savedCursorShape : console.savedCursorShape | kCursorHiddenBit);
}

int Ask(const char* text, int style, int skip) {
  ShowCursor(1);
  PrintOut("\n%s", text ? text : "");
  const char* choices = "";
  switch (style) {
    case ASK_NOTICE:
      ConsoleText("\n\n");
      choices = LocText(kMsgPressAnyKey, "Press any key");
      break;
    case ASK_OK_CANCEL:
      choices = LocText(kMsgAskOkCancel, " [Ok/Cancel]");
      break;
    case ASK_YES_NO:
      choices = LocText(kMsgAskYesNo, " [Yes/No]");
      break;
    default:
      break;
  }
  ConsoleText(choices);
  int answer;
  if (skip == 1) {
    answer = style == ASK_YES_NO ? ANSWER_YES : ANSWER_OK;
  } else {
    // Standard output may be a file: the person at the terminal still sees the whole question.
    ShowQuestionOnTerminal(std::string(text ? text : "") + (style == ASK_NOTICE ? "\r\n" : "") + choices);
    answer = AnswerForKey(ReadKey());
    // Nobody answered (no terminal, no piped answer): the answer taken is written beside the question.
    if (style != ASK_NOTICE)
      NoteUnanswered(style == ASK_YES_NO ? LocText(kMsgNoAnswerNo, "No") : LocText(kMsgNoAnswerCancel, "Cancel"));
  }
  ShowCursor(0);
  ConsoleChar('\r');
  ConsoleChar('\n');
  return answer;
}

void ShowQuestionOnTerminal(const std::string& text) {
  std::string question = "\r\n";
  for (char c : text) {
    if (c == '\n' && question.back() != '\r') question += '\r';
    question += c;
  }
  question += ' ';
  TerminalPrompt(question.data(), static_cast<uint32_t>(question.size()));
}

void EchoOnTerminal(const std::string& text) { TerminalPrompt(text.data(), static_cast<uint32_t>(text.size())); }

int NoteUnanswered(const char* taken) {
  if (!DosKeyInputEnded()) return 0;
  PrintOut(" %s", Format(LocText(kMsgNoAnswerTaken, "(no answer: %s)"), taken ? taken : "").c_str());
  return 1;
}

int IsYesKey(int key) { return AnswerForKey(key) == ANSWER_YES ? 1 : 0; }

void Notify(const char* text, int wait) {
  PrintOut("\n%s\n", text ? text : "");
  if (wait && !gRun.options.SkipDialogs) {
    PrintOut("%s\n", LocText(kMsgPressAnyKey, "Press any key"));
    ReadKey();
  }
}

void ConsoleOutputReset() {
  console = ConsoleOutputState();
  ConsoleReset();
  KeyboardReset();
}
