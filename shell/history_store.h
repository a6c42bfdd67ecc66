// The histories of the shell's input lines, kept for the whole run and shared by every dialog that
// names the same history id: the texts accepted there, newest first, each once.
#pragma once
#include <string>
#include <vector>

// Records text (an empty one is not kept) as the newest of history id; a text already there moves
// to the front. A history keeps its newest kHistoryDepth texts.
constexpr size_t kHistoryDepth = 20;
void HistoryAdd(unsigned id, const std::string& text);
std::vector<std::string> HistoryOf(unsigned id);
