// printf-style formatting into a string, for the texts the front end builds before writing them.
#pragma once
#include <cstdarg>
#include <string>

// Returns the formatted text (empty when the format fails).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same over an argument list the caller started (and ends).
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A name as the console and the report show it: line feed, carriage return and tab as \n, \r and \t,
// every other control character as \xNN, so that no name can add or split a line.
std::string EscapeControls(const std::string& name);
