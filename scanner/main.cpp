// Entry point of ZorDos32: one process, one run, one exit code.
#include "scanner/startup.h"

int main(int argc, char** argv) { return ScannerMain(argc, argv); }
