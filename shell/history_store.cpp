// The input-line histories.
#include "shell/history_store.h"

#include <algorithm>
#include <map>

namespace {
// Keeps the histories in one map, built at first use and lost when the program ends; adding
// creates an id's list, while reading hands out a copy.
std::map<unsigned, std::vector<std::string>>& Histories() {
  static std::map<unsigned, std::vector<std::string>> histories;
  return histories;
}
}  // namespace

void HistoryAdd(unsigned id, const std::string& text) {
  if (text.empty()) return;
  std::vector<std::string>& texts = Histories()[id];
  // Taking out an equal text first keeps the list free of duplicates and moves it forward.
  texts.erase(std::remove(texts.begin(), texts.end(), text), texts.end());
  texts.insert(texts.begin(), text);
  if (texts.size() > kHistoryDepth) texts.resize(kHistoryDepth);
}

std::vector<std::string> HistoryOf(unsigned id) {
  const auto found = Histories().find(id);
  return found == Histories().end() ? std::vector<std::string>() : found->second;
}
