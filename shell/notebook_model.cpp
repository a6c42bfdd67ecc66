// Current page, tab strip scrolling and page keys of the settings notebook.
#include "shell/notebook_model.h"

#include <cctype>

#include "shell/hot_text.h"

// Keeps the notebook's page names, current page and the first visible tab as plain indexes. Pages
// are added first; SelectPage then moves the current page and scrolls the strip, while the column
// and key lookups only return an index for the caller to select.
int NotebookModel::AddPage(const std::string& name) {
  if (Count() >= MAX_PAGES) return -1;
  names_.push_back(name.size() > 20 ? name.substr(0, 20) : name);
  return Count() - 1;
}

void NotebookModel::SelectPage(int i) {
  if (i < 0 || i >= Count()) return;
  current_ = i;
  if (i < firstVisible_) firstVisible_ = i;
  // Puts the page in the last visible place: page 5 with firstVisible_ 0 gives 2, showing 2 to 5.
  if (i >= firstVisible_ + VISIBLE_TABS) firstVisible_ = i - (VISIBLE_TABS - 1);
}

int NotebookModel::TabAtColumn(int column) const {
  if (column < 0) return -1;
  // With firstVisible_ 2, column 40 is in the third tab, page 4.
  const int page = firstVisible_ + column / TAB_WIDTH;
  return page < Count() && IsTabVisible(page) ? page : -1;
}

int NotebookModel::PageForKey(const ShellKey& key, bool focused, bool postProcess) const {
  if (Count() == 0) return -1;
  switch (key.kind) {
    case ShellKey::Up:
    case ShellKey::Left: return focused ? PrevPage() : -1;
    case ShellKey::Down:
    case ShellKey::Right: return focused ? NextPage() : -1;
    case ShellKey::Space: return focused ? current_ : -1;
    case ShellKey::Letter: {
      if (!key.alt && !focused && !postProcess) return -1;
      const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key.letter)));
      // The first match wins; a zero letter must not match names without a hot letter.
      for (int i = 0; i < Count(); ++i)
        if (wanted && HotLetter(Name(i)) == wanted) return i;
      return -1;
    }
    case ShellKey::None: break;
  }
  return -1;
}
