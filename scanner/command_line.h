// The first pass over the arguments: the command-line text the report header reproduces, the option
// text, the path text and the profile name, each held to its own length limit.
#pragma once
#include <string>

// Longest texts the collection keeps; whatever would make one longer is dropped without notice.
constexpr size_t OPTION_TEXT_LIMIT = 79;
constexpr size_t PATH_TEXT_LIMIT = 255;
constexpr size_t COMMAND_LINE_TEXT_LIMIT = 511;
constexpr size_t PROFILE_NAME_LIMIT = 79;

// What the first pass gathers before anything is interpreted.
struct CollectedArguments {
  std::string optionText;   // every option argument except /D and /F=, as written
  std::string pathText;     // every path argument followed by ";"
  std::string profileName;  // the value of the last /F=, cut to PROFILE_NAME_LIMIT; empty when none
};

// Called for every /D argument, at the place it stands on the command line.
using DailyCheckFn = void (*)();

// Walks argv[1] .. argv[argc - 1] once: appends each argument and a blank to commandLineText
// (which must already hold its opening text), sorts the arguments into options, paths and the
// profile name, and calls dailyCheck (when not null) for each /D. Ends commandLineText with "None"
// when there were no arguments, then "\r\n".
void CollectArguments(int argc, const char* const* argv, CollectedArguments& out, std::string& commandLineText,
                      DailyCheckFn dailyCheck);

// The opening text of the command-line text.
constexpr const char* COMMAND_LINE_TEXT_START = "\r\n\r\nCommand line: ";

// Appends text to the command-line text, cut so the whole never exceeds COMMAND_LINE_TEXT_LIMIT.
void AppendCommandLineText(std::string& commandLineText, const std::string& text);
