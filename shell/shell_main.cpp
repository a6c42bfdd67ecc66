// Entry point of ZorShell: one process, one run; the exit status tells a caller to scan.
#include "shell/shell_startup.h"

int main(int argc, char** argv) { return ShellMain(argc, argv); }
