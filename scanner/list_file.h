// The lines of a list file (/@=): each names one object to scan.
#pragma once
#include <string>
#include <vector>

// The non-empty lines of text in order: every CR and LF ends a line, runs of them count as one.
// A line is taken exactly as written (its spelling is resolved by the platform like any path).
std::vector<std::string> ListFileLines(const std::string& text);
