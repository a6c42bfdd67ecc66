// Argument collection: what goes into the option text, the path text, the profile name and the
// command-line text, the limits of each, and where the daily check runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/command_line.h"

namespace {

int gDailyCalls = 0;
void CountDaily() { ++gDailyCalls; }

struct Collected {
  CollectedArguments args;
  std::string commandLine;
  int dailyCalls;
};

Collected Collect(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "C:\\ZOR\\ZorDos32");
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  Collected out;
  out.commandLine = COMMAND_LINE_TEXT_START;
  gDailyCalls = 0;
  CollectArguments(static_cast<int>(argv.size()), argv.data(), out.args, out.commandLine, CountDaily);
  out.dailyCalls = gDailyCalls;
  return out;
}

struct SortCase {
  std::vector<std::string> arguments;
  std::string optionText;
  std::string pathText;
  std::string profileName;
  int dailyCalls;
};

TEST(CommandLine, SortsArgumentsIntoOptionsPathsAndProfile) {
  const SortCase cases[] = {
      {{}, "", "", "", 0},
      {{"/M/P/B", "C:\\WORK", "*"}, "/M/P/B", "C:\\WORK;*;", "", 0},
      {{"/D"}, "", "", "", 1},
      {{"/d", "/Dxyz"}, "", "", "", 2},             // any argument with second letter D, either case
      {{"/M/D"}, "/M/D", "", "", 0},                // D inside another argument reaches the option text
      {{"/F=work.prf"}, "", "", "work.prf", 0},
      {{"/f=a.prf", "/F=b.prf"}, "", "", "b.prf", 0},  // the last one counts
      {{"/F"}, "", "", "", 0},                      // bare /F names nothing
      {{"/F="}, "", "", "", 0},                     // nor an empty value
      {{"/Fx"}, "", "", "", 0},                     // nor /F without "="
      {{"/"}, "/", "", "", 0},
      {{"-M", "."}, "", "-M;.;", "", 0},            // "-" does not start an option
  };
  for (const SortCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE("arguments: " + joined);
    Collected got = Collect(c.arguments);
    EXPECT_EQ(got.args.optionText, c.optionText);
    EXPECT_EQ(got.args.pathText, c.pathText);
    EXPECT_EQ(got.args.profileName, c.profileName);
    EXPECT_EQ(got.dailyCalls, c.dailyCalls);
  }
}

TEST(CommandLine, CommandLineTextRecordsArgumentsOrNone) {
  EXPECT_EQ(Collect({}).commandLine, "\r\n\r\nCommand line: None\r\n");
  EXPECT_EQ(Collect({"/D", "/F=x", "C:\\"}).commandLine, "\r\n\r\nCommand line: /D /F=x C:\\ \r\n");
}

TEST(CommandLine, ProfileNameIsCutTo79Characters) {
  const std::string name(100, 'p');
  EXPECT_EQ(Collect({"/F=" + name}).args.profileName, std::string(79, 'p'));
}

TEST(CommandLine, OptionTextDropsAnOptionThatWouldPassItsLimit) {
  const std::string first = "/" + std::string(70, 'W');  // 71 characters
  const std::string tooLong = "/" + std::string(8, 'M');  // 71 + 9 = 80: dropped
  const std::string fits = "/" + std::string(7, 'P');     // 71 + 8 = 79: kept
  Collected got = Collect({first, tooLong, fits});
  EXPECT_EQ(got.args.optionText, first + fits);
  EXPECT_LE(got.args.optionText.size(), OPTION_TEXT_LIMIT);
}

TEST(CommandLine, PathTextDropsAPathThatWouldPassItsLimit) {
  const std::string first(200, 'a');               // 201 with ";"
  const std::string tooLong(55, 'b');              // 201 + 56 = 257: dropped
  const std::string fits(53, 'c');                 // 201 + 54 = 255: kept
  Collected got = Collect({first, tooLong, fits});
  EXPECT_EQ(got.args.pathText, first + ";" + fits + ";");
}

TEST(CommandLine, CommandLineTextSkipsAnArgumentThatWouldReach512) {
  const std::string start = COMMAND_LINE_TEXT_START;  // 18 characters
  // 18 + 489 + 1 = 508 characters after the first argument.
  const std::string first(489, 'x');
  // 508 + 3 + 1 = 512 would be reached: skipped. 508 + 2 + 1 = 511: kept.
  Collected got = Collect({first, "abc", "ab"});
  const std::string expectedArgs = start + first + " " + "ab ";
  EXPECT_EQ(got.commandLine.substr(0, expectedArgs.size()), expectedArgs);
  EXPECT_LE(got.commandLine.size(), COMMAND_LINE_TEXT_LIMIT);
  // A skipped argument is still interpreted (the long one is too long for the path text).
  EXPECT_EQ(got.args.pathText, "abc;ab;");
}

TEST(CommandLine, LaterAppendsNeverPassTheLimit) {
  std::string text = COMMAND_LINE_TEXT_START;
  AppendCommandLineText(text, std::string(600, 'z'));
  EXPECT_EQ(text.size(), COMMAND_LINE_TEXT_LIMIT);
  AppendCommandLineText(text, "more");
  EXPECT_EQ(text.size(), COMMAND_LINE_TEXT_LIMIT);
}

}  // namespace
