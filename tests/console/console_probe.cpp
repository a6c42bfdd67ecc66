// Drives the scanner's console on the real terminal for the host tests; what to do is argv[1]:
//   keys      read keys and report each one until "q" or Esc
//   break     the same, with a Ctrl-Break handler that writes "\nAbort\n"
//   hidden    hide the cursor, then read keys until "q" or Esc (or a signal ends the process)
//   ask       one Yes/No question, then the answer in hex
//   channels  a line on each output channel
#include "platform/signals.h"
#include "scanner/console_output.h"

#include <cstring>

namespace {

void OnBreak() { ConsoleText("\nAbort\n"); }

int ReportKeys() {
  KeyWaiting();  // the first keyboard use takes the terminal into raw mode
  ConsoleText("READY\n");
  for (;;) {
    int key = ReadKey();
    ConsolePrintf("KEY %02X\r\n", key);
    if (key == 'q' || key == 0x1B) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "keys") == 0) return ReportKeys();
  if (strcmp(mode, "break") == 0) {
    SetBreakHandler(OnBreak);
    return ReportKeys();
  }
  if (strcmp(mode, "hidden") == 0) {
    ShowCursor(0);
    return ReportKeys();
  }
  if (strcmp(mode, "ask") == 0) {
    int answer = Ask("Really?", ASK_YES_NO, 0);
    PrintOut("ANSWER %X\n", static_cast<unsigned>(answer));
    return 0;
  }
  if (strcmp(mode, "channels") == 0) {
    PrintOut("out1\n");
    ConsoleText("screen\n");
    ColorText("red", 0x4F);
    PrintOut("out2$hidden\n");
    PrintStream("|stream$\n");
    return 0;
  }
  return 2;
}
