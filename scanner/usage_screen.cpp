// The usage screen and its wait for Enter.
#include "scanner/usage_screen.h"

#include "platform/keyboard.h"
#include "scanner/console_output.h"
#include "settings/localised_text.h"

namespace {

const UsageLine kUsageLines[] = {
    {0x943F, "\nUsage: ZorDos32.exe [options] path[\\name][...]\n"},
    {0x9440, "        Path - any DOS path, * or *: - all local disks\n"},
    {0x9441, "        Name - wildcards * or ?  Default is executable files\n"},
    {0x9442, "Valid options are:\n"},
    {0x9443, "    /-  disinfect                       /D daily\n"},
    {0x9444, "    /E  delete infected files           /F=filename load alternate profile\n"},
    {0x9445, "    /XF=masks exclude files             /@=filename check files by list\n"},
    {0x9446, "    /XD=masks exclude directories        /@! delete list after scanning\n"},
    {0x9447, "    /1  check only one floppy disk      /*[-]  check all files\n"},
    {0x9448, "    /M[-]  skip memory test             /S[-]  sound off\n"},
    {0x9449, "    /P[-]  skip Master Boot Record test /R[-]  do not scan subdirectories\n"},
    {0x944A, "    /B[-]  skip DOS Boot Sector test    /W[T|A][+|-][=filename] save report\n"},
    {0x944B, "    /U[-]  disable unpack                 T truncate existing report\n"},
    {0x944C, "    /A[-]  disable extract                A appends to existing report\n"},
    {0x944D, "    /H[-]  disable heuristic analysis     - or + extended/normal report\n"},
    {0x944E, "    /V[-]  enable redundant scanning    /MD[-] check mail databases\n"},
    {0x944F, "    /K[-]  disable pack info            /MP[-] check plain mail\n"},
    {0x9450, "    /O[-]  write OK messages            /Y[-]  skip all dialogs\n"},
    {0x9451, "    /Z[-]  disable aborting             /?  help screen\n"},
    {0x9465, "    /VL[=filename] display virus list\n"},
    {0x9452, "For all options '-' inverts the default meaning.\n"},
    {0x9453, "Press Enter to finish...\n"},
};

// Reads keys until Enter. Once the input has ended a key read answers Esc for ever, so the wait
// ends there as well: a batch that runs the scanner with its input closed or redirected, or a
// terminal that has hung up, cannot keep it waiting.
void WaitForEnter() {
  for (;;) {
    const int key = ReadKey();
    if (key == kKeyEnter) return;
    if (key == kKeyEsc && DosKeyInputEnded()) return;
  }
}

}  // namespace

const UsageLine* UsageScreenLines(size_t* count) {
  if (count) *count = sizeof kUsageLines / sizeof kUsageLines[0];
  return kUsageLines;
}

void ShowUsageScreen() {
  for (const UsageLine& line : kUsageLines) ConsoleText(LocText(line.number, line.text));
  WaitForEnter();
}
