// The first pass over the arguments: command-line text, option text, path text and profile name.
#include "scanner/command_line.h"

#include <cassert>
#include <cctype>
#include <cstring>

namespace {

// Adds piece to text when the result stays within limit; otherwise drops it whole.
void AppendIfFits(std::string& text, const std::string& piece, size_t limit) {
  if (text.size() + piece.size() <= limit) text += piece;
}

// One option argument: /D runs the daily check, /F=name names the profile, the rest is option text.
void CollectOption(const char* arg, CollectedArguments& out, DailyCheckFn dailyCheck) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
  if (letter == 'D') {
    if (dailyCheck) dailyCheck();
    return;
  }
  if (letter == 'F') {
    // A bare "/F" (or "/F" without a value) names nothing and changes nothing.
    if (arg[2] == '=' && arg[3] != '\0') out.profileName = std::string(arg + 3).substr(0, PROFILE_NAME_LIMIT);
    return;
  }
  AppendIfFits(out.optionText, arg, OPTION_TEXT_LIMIT);
}

}  // namespace

void AppendCommandLineText(std::string& commandLineText, const std::string& text) {
  if (commandLineText.size() >= COMMAND_LINE_TEXT_LIMIT) return;
  commandLineText += text.substr(0, COMMAND_LINE_TEXT_LIMIT - commandLineText.size());
}

void CollectArguments(int argc, const char* const* argv, CollectedArguments& out, std::string& commandLineText,
                      DailyCheckFn dailyCheck) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    assert(arg != nullptr);
    // An argument that would bring the text to 512 characters with its blank is left out.
    if (commandLineText.size() + std::strlen(arg) + 1 < COMMAND_LINE_TEXT_LIMIT + 1) {
      commandLineText += arg;
      commandLineText += ' ';
    }
    if (arg[0] == '/') {
      CollectOption(arg, out, dailyCheck);
    } else {
      AppendIfFits(out.pathText, std::string(arg) + ";", PATH_TEXT_LIMIT);
    }
  }
  if (argc <= 1) AppendCommandLineText(commandLineText, "None");
  AppendCommandLineText(commandLineText, "\r\n");
}
