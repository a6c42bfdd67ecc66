// The usage screen: the invocation, the path forms and every option, shown for /? and when there
// is nothing to scan, followed by a wait for Enter.
#pragma once
#include <cstddef>

// One line of the usage screen: its message number and built-in text.
struct UsageLine {
  unsigned number;
  const char* text;
};

// The lines in the order they are shown.
const UsageLine* UsageScreenLines(size_t* count);

// Writes every line (localised) to the console, then reads keys until Enter. A run without input
// does not wait: once the input has ended the wait ends too.
void ShowUsageScreen();
