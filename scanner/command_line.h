// The first pass over the arguments: the command-line text the report header reproduces, the option
// text, the path text and the profile name, each held to its own length limit.
#pragma once
#include <string>

// Longest texts the collection keeps. An argument that would make the option text or the path text
// longer, or a path (or option value) longer than the engine's paths hold, is never dropped: the run
// is refused, so that a scan cannot widen to the profile's locations because something was left out.
constexpr size_t OPTION_TEXT_LIMIT = 2047;
constexpr size_t PATH_TEXT_LIMIT = 65535;
constexpr size_t PATH_ARGUMENT_LIMIT = 511;  // one path, or one option's value, as the engine names objects
constexpr size_t COMMAND_LINE_TEXT_LIMIT = 511;
constexpr size_t PROFILE_NAME_LIMIT = PATH_ARGUMENT_LIMIT;

// What the first pass gathers before anything is interpreted.
struct CollectedArguments {
  std::string optionText;   // every option argument except /D and /F=, as written
  std::string pathText;     // every path argument followed by ";"
  std::string profileName;  // the value of the last /F=; empty when none
  std::string jsonFile;     // the value of the last --json= (a DOS path); set is whether one was given
  bool jsonGiven = false;
  // Not empty when the run must not take place: the message that says which argument and why.
  std::string refusal;
};

// Called for every /D argument, at the place it stands on the command line.
using DailyCheckFn = void (*)();

// Walks argv[1] .. argv[argc - 1] once: appends each argument and a blank to commandLineText
// (which must already hold its opening text), sorts the arguments into options, paths and the
// profile name, and calls dailyCheck (when not null) for each /D. Ends commandLineText with "None"
// when there were no arguments, then "\r\n".
// Host paths: an argument that begins with "/" and is a host path (IsHostPathArgument) is a path, not
// options; after "--" every argument is a path; an option value that begins with "/" right after "="
// is a host path to the end of the argument. Host paths enter the texts in DOS form. "--help" and
// "-h" ask for the usage screen, as "/?" does. "--json=FILE" names the JSON-lines file (a long option
// of our own: no letter option of the scanner starts with "-").
void CollectArguments(int argc, const char* const* argv, CollectedArguments& out, std::string& commandLineText,
                      DailyCheckFn dailyCheck);

// The opening text of the command-line text.
constexpr const char* COMMAND_LINE_TEXT_START = "\r\n\r\nCommand line: ";

// Appends text to the command-line text, cut so the whole never exceeds COMMAND_LINE_TEXT_LIMIT.
void AppendCommandLineText(std::string& commandLineText, const std::string& text);
