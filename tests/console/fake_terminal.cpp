// The string terminal of the console tests.
#include "tests/console/fake_terminal.h"

#include "scanner/console_output.h"
#include "scanner/run_state.h"

namespace {

// The sink functions get no context argument and find their terminal here, so one fake can be
// active at a time and it must outlive its installation.
FakeTerminal* active = nullptr;

int WriteOut(const char* data, uint32_t size) {
  active->out.append(data, size);
  return 1;
}

int WriteScreen(const char* data, uint32_t size) {
  (active->screenIsStdout ? active->out : active->screen).append(data, size);
  return 1;
}

int ReadByte(uint8_t* byte) {
  if (active->input.empty()) return 0;
  *byte = static_cast<uint8_t>(active->input[0]);
  active->input.erase(0, 1);
  ++active->reads;
  return 1;
}

// Like /dev/null or a pipe with a closed end: an ended input is always "ready".
int ByteReady() { return 1; }

}  // namespace

void FakeTerminal::Install() {
  active = this;
  TerminalSinks sinks{};
  sinks.writeOut = WriteOut;
  sinks.writeScreen = WriteScreen;
  sinks.readByte = ReadByte;
  sinks.byteReady = ByteReady;
  // screenIsStdout overrides the two flags below: the screen is then no terminal, and standard
  // output counts as being on it.
  sinks.screenIsTerminal = screenIsStdout ? 0 : screenIsTerminal;
  sinks.stdoutOnScreen = screenIsStdout ? 1 : stdoutOnScreen;
  sinks.inputIsTerminal = inputIsTerminal;
  TerminalSetSinks(&sinks);
  ConsoleOutputReset();
  gRun.options.SkipDialogs = 0;
}

void FakeTerminal::Uninstall() {
  ConsoleOutputReset();
  TerminalSetSinks(nullptr);
  // Cleared last, since the sinks use this pointer without a check for as long as they are
  // installed.
  active = nullptr;
}
