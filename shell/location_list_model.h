// The location list without the screen: which entries it shows, the focused and top entries, the
// column layout, the list operations and the entry operations that add and remove folders. It holds
// no entries of its own and walks the settings' chain of locations on every operation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LocationEntry;
struct ScanLocation;

// Receives the list's error texts ("Object ... exists in the list"); the widget shows them in an
// error box. Without a sink they are dropped.
using LocationMessageSink = void (*)(const std::string& text);
void SetLocationMessageSink(LocationMessageSink sink);

// Keys the list handles itself; everything else passes on.
enum class ListKey { Space, Up, Down, Left, Right, Home, CtrlPgUp, CtrlPgDn, Del };

class LocationListModel {
 public:
  LocationListModel(uint32_t lowKind = 0, uint32_t highKind = 16) : low_(lowKind), high_(highKind) {}

  // The view's size in cells (the widget sets it on every resize).
  void setSize(int width, int height) { width_ = width; height_ = height; }
  void setRowsPerColumn(int rows) { rowsPerColumn_ = rows; }

  // The shown entries: every entry of every location whose kind lies in the kind range, in chain order.
  std::vector<LocationEntry*> shownEntries() const;
  LocationEntry* shownEntry(int index) const;
  // The location that holds the i-th shown entry, or null.
  ScanLocation* locationOf(int index) const;

  int count() const { return count_; }
  int focused() const { return focused_; }
  int topItem() const { return topItem_; }
  // Scroll bar range 0 .. count - 1 with the focused index as value.
  int scrollMax() const { return count_ - 1; }
  int scrollValue() const { return focused_; }
  int rowsPerColumn() const { return rowsPerColumn_ > 0 ? rowsPerColumn_ : (height_ > 0 ? height_ : 1); }

  void setRange(int count);
  void focusItem(int index);
  void focusItemNum(int index);
  // The i-th shown entry's kind goes 0 -> 1 -> 2 -> 0; the settings are modified.
  void selectItem(int index);
  // The i-th shown entry's path cut to length characters.
  std::string getText(int index, size_t length) const;
  // Counts the shown entries again, sets the range, focuses the last entry, marks the settings modified.
  void refresh();
  // Handles a key; false when it is not the list's.
  bool handleKey(ListKey key);
  // The mouse button went down in the view: the auto-repeat count starts again.
  void mousePressed() { autoRepeats_ = 0; }
  // One auto-repeat of the held button with the mouse left (-1) or right (+1) of the view, or over
  // it (0): every fourth one outside scrolls by a column (the focus moves by the rows per column).
  // Returns true when the focus moved.
  bool mouseAutoRepeat(int side);

  // Width of the column starting at shown index first (its longest path plus 4, 4 .. view width).
  int columnWidth(int first) const;
  // One drawn row: column x, row y, the mark (' ', 251 or '-') and the path ("~" shown as blanks,
  // cut at the right edge); palette index of the row.
  struct Cell {
    int x, y, index;
    char mark;
    std::string text;
    int colour;
  };
  std::vector<Cell> layout(bool selectedAndActive) const;

  // Adds a folder as a new location (settings copied from source when given) with path as its entry.
  // An already listed path is reported and nothing is added; a null (empty) path only refreshes.
  void addFolderLocation(const ScanLocation* source, const std::string& path, uint8_t kind);
  // Removes every entry of that exact path whose kind lies in the range; bare drives are ignored.
  void removeEntries(const std::string& path);
  // The location of the focused entry with its path, or null when the list is empty.
  ScanLocation* selectedLocation(std::string& path) const;

 private:
  bool inRange(uint8_t kind) const { return kind >= low_ && kind <= high_; }
  // The i-th shown entry with the location that holds it, or null.
  LocationEntry* findShown(int index, ScanLocation** location) const;

  uint32_t low_, high_;
  int count_ = 0, focused_ = 0, topItem_ = 0, rowsPerColumn_ = 0;
  int autoRepeats_ = 0;
  int width_ = 36, height_ = 11;
};

// A bare drive: at most three characters with ":" second and nothing or "\" third.
bool IsBareDrive(const std::string& path);
