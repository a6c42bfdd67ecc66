// Matching object names against the user and exclusion mask lists.
#pragma once
#include <string>
#include <vector>

// Returns: true when the pattern (upper case) matches the whole text (upper case): "*" any run,
// "?" one character, "[...]" one character of a set with ranges and a leading "!" for negation.
bool WildcardMatch(const char* pattern, const char* text);

// Returns: true when a mask of the list is the start of objectName (a folder prefix) or matches name as a
// wildcard pattern; both texts are compared upper-cased.
bool NameFilterMatch(const char* objectName, const char* name, const std::vector<std::string>& masks);

// Returns: the text in upper case (ASCII letters).
std::string UpperCase(const char* text);
