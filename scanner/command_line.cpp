// The first pass over the arguments: command-line text, option text, path text and profile name.
#include "scanner/command_line.h"

#include <cassert>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos_paths.h"
#include "platform/startup.h"
#include "settings/localised_text.h"
#include "settings/message_catalogue.h"

namespace {

// The refusal: message number's text (built-in: format) filled with the arguments.
__attribute__((format(printf, 3, 4))) void Refuse(CollectedArguments& out, unsigned number, const char* format, ...) {
  if (!out.refusal.empty()) return;  // the first refused argument is the one named
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, LocText(number, format), args);
  va_end(args);
  out.refusal = line;
}

void RefuseTooLong(CollectedArguments& out, const std::string& argument) {
  Refuse(out, kMsgArgumentTooLong, "Argument too long: %s", argument.c_str());
}

// Adds piece to text when the result stays within limit; otherwise the run is refused.
void AppendOrRefuse(std::string& text, const std::string& piece, size_t limit, CollectedArguments& out,
                    const std::string& argument) {
  if (text.size() + piece.size() <= limit) text += piece;
  else RefuseTooLong(out, argument);
}

// A host path in DOS form on the drive that holds it; the run is refused when no drive does.
bool HostPathToDos(const std::string& host, const std::string& argument, CollectedArguments& out,
                   std::string& dos) {
  if (HostToDos(host.c_str(), dos)) return true;
  Refuse(out, kMsgPathOnNoDrive, "Path is on no drive: %s", argument.c_str());
  return false;
}

// A path that is not a full DOS path ("X:\...") or "*" depends on the current folder.
bool NeedsCurrentFolder(const std::string& path) {
  if (path.empty() || path[0] == '*') return false;
  return !(path.size() >= 2 && path[1] == ':');
}

void CollectPath(const std::string& path, CollectedArguments& out, const std::string& argument) {
  if (path.size() > PATH_ARGUMENT_LIMIT) return RefuseTooLong(out, argument);
  // Off every drive "." would name another folder than the one the user stands in.
  if (NeedsCurrentFolder(path) && !HostFolderOnDrive())
    return Refuse(out, kMsgStartFolderOnNoDrive, "The current folder is on no drive: %s", HostStartFolder().c_str());
  AppendOrRefuse(out.pathText, path + ";", PATH_TEXT_LIMIT, out, argument);
}

void CollectHostPath(const char* arg, CollectedArguments& out) {
  std::string dos;
  if (HostPathToDos(arg, arg, out, dos)) CollectPath(dos, out, arg);
}

// An option value written as a host path ("/W=/var/log/zor.rep") runs to the end of the argument and
// enters the option text in DOS form, which holds no "/" to end the value early.
std::string WithHostValue(const char* arg, CollectedArguments& out) {
  const char* value = std::strstr(arg + 1, "=/");
  if (value == nullptr) return arg;
  std::string dos;
  if (!HostPathToDos(value + 1, arg, out, dos)) return std::string();
  return std::string(arg, static_cast<size_t>(value + 1 - arg)) + dos;
}

// One option argument: /D runs the daily check, /F=name names the profile, the rest is option text.
void CollectOption(const char* written, CollectedArguments& out, DailyCheckFn dailyCheck) {
  const std::string option = WithHostValue(written, out);
  if (option.empty()) return;
  const char* arg = option.c_str();
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
  if (letter == 'D') {
    if (dailyCheck) dailyCheck();
    return;
  }
  if (letter == 'F') {
    // A bare "/F" (or "/F" without a value) names nothing and changes nothing.
    if (arg[2] != '=' || arg[3] == '\0') return;
    if (option.size() - 3 > PROFILE_NAME_LIMIT) return RefuseTooLong(out, written);
    out.profileName = arg + 3;
    return;
  }
  // No option carries a value longer than a path (an "=" and a few letters before it).
  if (option.size() > PATH_ARGUMENT_LIMIT + 8) return RefuseTooLong(out, written);
  AppendOrRefuse(out.optionText, option, OPTION_TEXT_LIMIT, out, written);
}

// --json=FILE: a host path ("/...") or a DOS path; an empty value asks for no file.
void CollectJsonFile(const char* arg, CollectedArguments& out) {
  const char* value = arg + 7;
  if (std::strlen(value) > PATH_ARGUMENT_LIMIT) return RefuseTooLong(out, arg);
  std::string dos = value;
  if (value[0] == '/' && !HostPathToDos(value, arg, out, dos)) return;
  out.jsonFile = dos;
  out.jsonGiven = true;
}

}  // namespace

void AppendCommandLineText(std::string& commandLineText, const std::string& text) {
  if (commandLineText.size() >= COMMAND_LINE_TEXT_LIMIT) return;
  commandLineText += text.substr(0, COMMAND_LINE_TEXT_LIMIT - commandLineText.size());
}

void CollectArguments(int argc, const char* const* argv, CollectedArguments& out, std::string& commandLineText,
                      DailyCheckFn dailyCheck) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    assert(arg != nullptr);
    // An argument that would bring the text to 512 characters with its blank is left out.
    if (commandLineText.size() + std::strlen(arg) + 1 < COMMAND_LINE_TEXT_LIMIT + 1) {
      commandLineText += arg;
      commandLineText += ' ';
    }
    if (!optionsEnded && std::strcmp(arg, "--") == 0) {
      optionsEnded = true;
    } else if (!optionsEnded && std::strncmp(arg, "--json=", 7) == 0) {
      CollectJsonFile(arg, out);
    } else if (!optionsEnded && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      AppendOrRefuse(out.optionText, "/?", OPTION_TEXT_LIMIT, out, arg);
    } else if (arg[0] == '/' && (optionsEnded || IsHostPathArgument(arg))) {
      CollectHostPath(arg, out);
    } else if (arg[0] == '/') {
      CollectOption(arg, out, dailyCheck);
    } else {
      CollectPath(arg, out, arg);
    }
  }
  if (argc <= 1) AppendCommandLineText(commandLineText, "None");
  AppendCommandLineText(commandLineText, "\r\n");
}
