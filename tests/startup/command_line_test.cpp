// Argument collection: what goes into the option text, the path text, the profile name and the
// command-line text, the limits of each, and where the daily check runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "platform/startup.h"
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
  PlatformStartup(nullptr);  // the default drive map: C: is the host root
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
      {{"/"}, "", "C:\\;", "", 0},                // the host root is a path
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

TEST(CommandLine, LinuxPathsAreNeverOptions) {
  char folder[] = "/tmp/zorargsXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string host = folder;
  const std::string dos = "C:\\tmp\\" + host.substr(5);
  const SortCase cases[] = {
      {{host}, "", dos + ";", "", 0},                                       // an existing host folder
      {{host + "/typo"}, "", dos + "\\typo;", "", 0},                       // below a folder of the root
      {{"/tmp"}, "", "C:\\tmp;", "", 0},
      {{"/E"}, "/E", "", "", 0},                                            // no such folder: an option
      {{"/M/P/B"}, "/M/P/B", "", "", 0},
      {{"--", "/E", "-h"}, "", "C:\\E;-h;", "", 0},                         // after "--" only paths
      {{"/W=" + host + "/zor.rep"}, "/W=" + dos + "\\zor.rep", "", "", 0},  // a host value to the end
      {{"/WA+=/tmp/a/b"}, "/WA+=C:\\tmp\\a\\b", "", "", 0},
      {{"/@=/tmp/list.txt"}, "/@=C:\\tmp\\list.txt", "", "", 0},
      {{"/F=/tmp/my.prf"}, "", "", "C:\\tmp\\my.prf", 0},
      {{"/W=C:\\A.REP/M"}, "/W=C:\\A.REP/M", "", "", 0},                  // a DOS value still ends at "/"
      {{"--help"}, "/?", "", "", 0},
      {{"-h", "/M"}, "/?/M", "", "", 0},
  };
  for (const SortCase& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE("arguments: " + joined);
    Collected got = Collect(c.arguments);
    EXPECT_EQ(got.args.refusal, "");
    EXPECT_EQ(got.args.optionText, c.optionText);
    EXPECT_EQ(got.args.pathText, c.pathText);
    EXPECT_EQ(got.args.profileName, c.profileName);
  }
  rmdir(folder);
}

TEST(CommandLine, WhatDoesNotFitRefusesTheRunNamingTheArgument) {
  const std::string longPath(PATH_ARGUMENT_LIMIT + 1, 'a');
  const std::string longOption = "/W=" + std::string(PATH_ARGUMENT_LIMIT + 10, 'r');
  const std::string longProfile = "/F=" + std::string(PROFILE_NAME_LIMIT + 1, 'p');
  std::vector<std::string> manyOptions;
  for (size_t size = 0; size <= OPTION_TEXT_LIMIT; size += 500) manyOptions.push_back("/W=" + std::string(496, 'w'));
  const std::vector<std::vector<std::string>> cases = {
      {"C:\\WORK", longPath, "/E"}, {longOption}, {longProfile}, manyOptions,
  };
  for (const auto& arguments : cases) {
    Collected got = Collect(arguments);
    EXPECT_EQ(got.args.refusal.rfind("Argument too long: ", 0), 0u) << got.args.refusal;
  }
  // The refusal names the argument as it was written.
  EXPECT_EQ(Collect({"C:\\WORK", longPath}).args.refusal, "Argument too long: " + longPath);
  // The longest path that fits is kept whole.
  const std::string fits(PATH_ARGUMENT_LIMIT, 'b');
  EXPECT_EQ(Collect({fits}).args.pathText, fits + ";");
  EXPECT_EQ(Collect({"/F=" + std::string(PROFILE_NAME_LIMIT, 'p')}).args.profileName, std::string(PROFILE_NAME_LIMIT, 'p'));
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
  // A skipped argument is still interpreted.
  EXPECT_EQ(got.args.pathText, first + ";abc;ab;");
}

TEST(CommandLine, LaterAppendsNeverPassTheLimit) {
  std::string text = COMMAND_LINE_TEXT_START;
  AppendCommandLineText(text, std::string(600, 'z'));
  EXPECT_EQ(text.size(), COMMAND_LINE_TEXT_LIMIT);
  AppendCommandLineText(text, "more");
  EXPECT_EQ(text.size(), COMMAND_LINE_TEXT_LIMIT);
}

}  // namespace
