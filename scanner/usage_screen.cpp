// The usage screen and its wait for Enter.
#include "scanner/usage_screen.h"

#include "platform/keyboard.h"
#include "scanner/console_output.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"

namespace {

const UsageLine kUsageLines[] = {
    {kMsgUsageTitle, "\nUsage: ZorDos32.exe [options] path[\\name][...]\n"},
    {kMsgUsagePath, "        Path - any DOS path, * or *: - all local disks\n"},
    {kMsgUsageName, "        Name - wildcards * or ?  Default is executable files\n"},
    {kMsgUsageValidOptions, "Valid options are:\n"},
    {kMsgUsageOptions1, "    /-  disinfect                       /D daily\n"},
    {kMsgUsageOptions2, "    /E  delete infected files           /F=filename load alternate profile\n"},
    {kMsgUsageOptions3, "    /XF=masks exclude files             /@=filename check files by list\n"},
    {kMsgUsageOptions4, "    /XD=masks exclude directories        /@! delete list after scanning\n"},
    {kMsgUsageOptions5, "    /1  check only one floppy disk      /*[-]  check all files\n"},
    {kMsgUsageOptions6, "    /M[-]  skip memory test             /S[-]  sound off\n"},
    {kMsgUsageOptions7, "    /P[-]  skip Master Boot Record test /R[-]  do not scan subdirectories\n"},
    {kMsgUsageOptions8, "    /B[-]  skip DOS Boot Sector test    /W[T|A][+|-][=filename] save report\n"},
    {kMsgUsageOptions9, "    /U[-]  disable unpack                 T truncate existing report\n"},
    {kMsgUsageOptions10, "    /A[-]  disable extract                A appends to existing report\n"},
    {kMsgUsageOptions11, "    /H[-]  disable heuristic analysis     - or + extended/normal report\n"},
    {kMsgUsageOptions12, "    /V[-]  enable redundant scanning    /MD[-] check mail databases\n"},
    {kMsgUsageOptions13, "    /K[-]  disable pack info            /MP[-] check plain mail\n"},
    {kMsgUsageOptions14, "    /O[-]  write OK messages            /Y[-]  skip all dialogs\n"},
    {kMsgUsageOptions15, "    /Z[-]  disable aborting             /?  help screen\n"},
    {kMsgUsageVirusList, "    /VL[=filename] display virus list\n"},
    {kMsgUsageInverts, "For all options '-' inverts the default meaning.\n"},
    {kMsgUsageFinish, "Press Enter to finish...\n"},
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
  // Standard output may be a file ("ZorDos32 /? > help.txt"): the terminal is told what the wait is for.
  ShowQuestionOnTerminal(LocText(kMsgUsageFinish, "Press Enter to finish...\n"));
  WaitForEnter();
}
