// The page bookkeeping of the settings notebook: names, the current page and the visible part of
// the tab strip, without drawing.
#pragma once
#include <string>
#include <vector>

#include "shell/cluster_model.h"

class NotebookModel {
 public:
  static constexpr int MAX_PAGES = 10;
  static constexpr int TAB_WIDTH = 18;
  static constexpr int TAB_HEIGHT = 2;
  static constexpr int VISIBLE_TABS = 4;

  // Records a page name (cut to 20 characters) unless 10 pages exist. Returns its index or -1.
  int AddPage(const std::string& name);
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& Name(int i) const { return names_[static_cast<size_t>(i)]; }
  int Current() const { return current_; }
  int FirstVisible() const { return firstVisible_; }

  // current := i, and the tab strip scrolls so that tab i is among the four visible ones.
  void SelectPage(int i);
  // The page after / before the current one, wrapping around.
  int NextPage() const { return Count() ? (current_ + 1) % Count() : 0; }
  int PrevPage() const { return Count() ? (current_ + Count() - 1) % Count() : 0; }
  // The page whose tab lies under column (in the top two rows), or -1.
  int TabAtColumn(int column) const;
  // Keys: arrows while focused; Alt plus the hot letter of a page's name, or the plain letter while
  // focused or in post-processing; Space re-shows the current page. Returns the page to show or -1.
  int PageForKey(const ShellKey& key, bool focused, bool postProcess) const;
  bool IsTabVisible(int i) const { return i >= firstVisible_ && i < firstVisible_ + VISIBLE_TABS; }

 private:
  std::vector<std::string> names_;
  int current_ = 0;
  int firstVisible_ = 0;
};
