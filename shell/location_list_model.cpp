// The location list's operations over the settings' chain of locations.
#include "shell/location_list_model.h"

#include <algorithm>
#include <cstdio>

#include "settings/settings.h"
#include "shell/shell_state.h"

namespace {

// Treats the settings' chain of locations, each with its own chain of entries, as one flat list of
// the entries whose kind is in range. The model holds no copy: an index is a position in that
// walk, looked up afresh at each use, so changes to the chain show at once, but the count must be
// set again through setRange() or refresh(). Focus, top item and view width decide which columns
// layout() returns. Edits mark the settings as modified.
LocationMessageSink gSink = nullptr;

void Tell(const std::string& text) {
  if (gSink) gSink(text);
}

constexpr char MARK_SELECTED = static_cast<char>(251);

}  // namespace

void SetLocationMessageSink(LocationMessageSink sink) { gSink = sink; }

bool IsBareDrive(const std::string& path) {
  // "C:" and "C:\" pass, "C:\A" does not.
  return path.size() >= 2 && path.size() <= 3 && path[1] == ':' && (path.size() == 2 || path[2] == '\\');
}

// The pointers lead into the settings' own chain and dangle once removeEntries() deletes their
// entries.
std::vector<LocationEntry*> LocationListModel::shownEntries() const {
  std::vector<LocationEntry*> shown;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (inRange(e->Kind)) shown.push_back(e);
  return shown;
}

LocationEntry* LocationListModel::shownEntry(int index) const {
  ScanLocation* loc = nullptr;
  return findShown(index, &loc);
}

ScanLocation* LocationListModel::locationOf(int index) const {
  ScanLocation* loc = nullptr;
  return findShown(index, &loc) ? loc : nullptr;
}

LocationEntry* LocationListModel::findShown(int index, ScanLocation** location) const {
  if (index < 0) return nullptr;
  // Counts entries in range and skips the others, so an index means the same entry here as in
  // shownEntries().
  int i = 0;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (inRange(e->Kind) && i++ == index) {
        *location = loc;
        return e;
      }
  return nullptr;
}

void LocationListModel::setRange(int count) {
  count_ = count;
  if (focused_ > count_) focused_ = 0;
}

int LocationListModel::columnWidth(int first) const {
  const std::vector<LocationEntry*> shown = shownEntries();
  int widest = 0;
  const int rows = rowsPerColumn();
  for (int i = first; i < first + rows && i < static_cast<int>(shown.size()); ++i)
    widest = std::max(widest, static_cast<int>(shown[i]->Path.size()));
  // The longest path plus 4, but no wider than the view and no less than 4: a longest path of 12
  // gives 16, or 10 in a view of 10.
  return std::max(4, std::min(widest + 4, std::max(width_, 4)));
}

void LocationListModel::focusItem(int index) {
  focused_ = index;
  const int rows = rowsPerColumn();
  // C++ remainders can be negative, hence the added rows: with 5 rows, top 10 and focus 7, -3
  // becomes 2 and the new top is 5.
  if (focused_ < topItem_) {
    // The first index of the focused entry's column, columns counted from the top item.
    topItem_ = focused_ - ((focused_ - topItem_) % rows + rows) % rows;
    // A top that is no multiple of the rows can lead below 0: top 3 and focus 1 give -2.
    if (topItem_ < 0) topItem_ = 0;
    return;
  }
  // Move forward by whole columns until the focused entry's column ends inside the view.
  for (;;) {
    // With 5 rows, width 40 and columns of 16, focus 12 starts at x 32 and would end at 48, so the
    // top moves from 0 to 5; the column then ends at 32. The test on start ends the loop when the
    // focused column is already the first.
    int x = 0, start = topItem_;
    while (start + rows <= focused_) {
      x += columnWidth(start);
      start += rows;
    }
    if (x + columnWidth(start) <= width_ || start == topItem_) break;
    topItem_ += rows;
  }
}

void LocationListModel::focusItemNum(int index) {
  // An empty list keeps its old focus value, so callers must still check what shownEntry()
  // returns.
  if (count_ <= 0) return;
  focusItem(std::max(0, std::min(index, count_ - 1)));
}

void LocationListModel::selectItem(int index) {
  LocationEntry* e = shownEntry(index);
  if (!e) return;
  // Goes from unselected to selected to excluded and back; a kind other than these becomes
  // unselected.
  e->Kind = static_cast<uint8_t>(e->Kind == ENTRY_UNSELECTED ? ENTRY_SELECTED
                                 : e->Kind == ENTRY_SELECTED ? ENTRY_EXCLUDED
                                                             : ENTRY_UNSELECTED);
  MarkSettingsModified();
}

std::string LocationListModel::getText(int index, size_t length) const {
  const LocationEntry* e = shownEntry(index);
  return e ? e->Path.substr(0, length) : std::string();
}

void LocationListModel::refresh() {
  // The count comes first, because focusItemNum() clamps against it.
  setRange(static_cast<int>(shownEntries().size()));
  focusItemNum(count_ - 1);
  MarkSettingsModified();
}

bool LocationListModel::handleKey(ListKey key) {
  const int rows = rowsPerColumn();
  switch (key) {
    case ListKey::Space: selectItem(focused_); return true;
    case ListKey::Up: focusItemNum(focused_ - 1); return true;
    case ListKey::Down: focusItemNum(focused_ + 1); return true;
    case ListKey::Left: focusItemNum(focused_ - rows); return true;
    case ListKey::Right: focusItemNum(focused_ + rows); return true;
    // Goes to the first entry in view, not the first of the list, which is Ctrl+PgUp.
    case ListKey::Home: focusItemNum(topItem_); return true;
    case ListKey::CtrlPgUp: focusItemNum(0); return true;
    case ListKey::CtrlPgDn: focusItemNum(count_ - 1); return true;
    case ListKey::Del: {
      const LocationEntry* e = shownEntry(focused_);
      // Passes a copy of the path: removeEntries() goes on comparing with it after deleting this
      // very entry.
      if (e) removeEntries(std::string(e->Path));
      return true;
    }
  }
  return false;
}

bool LocationListModel::mouseAutoRepeat(int side) {
  if (side == 0) return false;
  // Moves one column on every fourth tick spent outside the list; ticks inside are not counted.
  if (++autoRepeats_ % 4 != 0) return false;
  const int before = focused_;
  focusItemNum(focused_ + side * rowsPerColumn());
  return focused_ != before;
}

std::vector<LocationListModel::Cell> LocationListModel::layout(bool selectedAndActive) const {
  std::vector<Cell> cells;
  const std::vector<LocationEntry*> shown = shownEntries();
  const int rows = rowsPerColumn();
  int x = 0;
  // Includes a last column that starts inside the view but ends beyond it.
  for (int first = topItem_; first < static_cast<int>(shown.size()) && x < width_; first += rows) {
    const int w = columnWidth(first);
    for (int i = first; i < first + rows && i < static_cast<int>(shown.size()); ++i) {
      const LocationEntry* e = shown[i];
      Cell c{x, i - first, i, ' ', std::string(), 0};
      c.mark = e->Kind == ENTRY_SELECTED ? MARK_SELECTED : e->Kind == ENTRY_EXCLUDED ? '-' : ' ';
      // Two columns are kept for the mark and the space after it.
      const int room = width_ - x - 2;
      c.text = room > 0 ? e->Path.substr(0, static_cast<size_t>(room)) : std::string();
      // Changes the cell's copy of the text; the entry's path keeps its "~".
      std::replace(c.text.begin(), c.text.end(), '~', ' ');
      const bool focus = selectedAndActive && i == focused_;
      // The focus colour wins over the mark colour, so a focused entry shows its mark by character
      // alone.
      if (focus) c.colour = 3;
      else if (e->Kind == ENTRY_SELECTED || e->Kind == ENTRY_EXCLUDED) c.colour = 4;
      else c.colour = selectedAndActive ? 1 : 2;
      cells.push_back(c);
    }
    x += w;
  }
  return cells;
}

void LocationListModel::addFolderLocation(const ScanLocation* source, const std::string& path, uint8_t kind) {
  if (!path.empty()) {
    // A path already listed gives a message instead of a second entry. Whatever happens here, the
    // refresh at the end focuses the last entry and marks the settings modified.
    if (FindEntry(path, ClassifyDrive(path))) {
      char text[400];
      std::snprintf(text, sizeof text, "Object %s exists in the list\n", path.c_str());
      Tell(text);
    } else if (ScanLocation* loc = ResetLocation(nullptr)) {
      // The source's settings are copied before the new location joins the chain and gets its
      // entry.
      if (source) CopyLocation(loc, source);
      AppendLocation(loc);
      AddEntry(loc, path, kind);
    }
  }
  refresh();
}

void LocationListModel::removeEntries(const std::string& path) {
  // Bare drives stay in the list whatever the caller asks.
  if (path.empty() || IsBareDrive(path)) return;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) {
    // Points at the pointer that leads to the current entry, so the head is unlinked the same way
    // as a later entry.
    LocationEntry** link = &loc->EntryHead;
    // Rebuilt during the walk as the last entry kept, and left null when none remains.
    loc->EntryTail = nullptr;
    while (*link) {
      LocationEntry* e = *link;
      if (e->Path == path && inRange(e->Kind)) {
        *link = e->Next;
        delete e;
      } else {
        loc->EntryTail = e;
        link = &e->Next;
      }
    }
  }
  refresh();
}

ScanLocation* LocationListModel::selectedLocation(std::string& path) const {
  // Cleared first, so the path is empty whenever null is returned.
  path.clear();
  if (count_ <= 0) return nullptr;
  const LocationEntry* e = shownEntry(focused_);
  if (!e) return nullptr;
  path = e->Path;
  return locationOf(focused_);
}
