// printf-style formatting into a string, for the texts the front end builds before writing them.
#pragma once
#include <string>

// Returns the formatted text (empty when the format fails).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
