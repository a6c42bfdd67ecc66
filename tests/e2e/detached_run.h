// Starting the scanner for an end-to-end run: in a session of its own (no terminal), input from
// /dev/null, standard output and error into one file, ended by an alarm if it waits for ever.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

// Starts argv[0] with argv in folder, output into outPath, input from inPath. Returns the pid (-1 when
// fork failed).
inline pid_t StartDetached(const std::vector<std::string>& args, const std::filesystem::path& folder,
                           const std::filesystem::path& outPath, const std::filesystem::path& inPath = "/dev/null") {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    alarm(120);  // a program that waits for ever is ended rather than hanging the test run
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Waits for a started program. Returns its exit code, -1 when it did not end normally.
inline int WaitForExit(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
