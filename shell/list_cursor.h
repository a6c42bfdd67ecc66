// The focus and scroll position of a list drawn in columns of equal width, apart from the widgets:
// the file dialog's file list (two columns, scrolled a column at a time) and the folder dialog's
// tree (one column) share it.
#pragma once

// Keys a list moves its focus with.
enum class CursorKey { Up, Down, Left, Right, PageUp, PageDown, Home, End };

class ListCursor {
 public:
  // rows: entries per column; columns: columns the view shows at once.
  void setShape(int rows, int columns);
  // A new count; the focus and the top go back to the first entry.
  void reset(int count);

  int count() const { return count_; }
  int focused() const { return focused_; }
  int top() const { return top_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Entries the view shows at once.
  int page() const { return rows_ * columns_; }

  // Focuses index (clamped to the list; nothing on an empty list) and scrolls it into view.
  void focus(int index);
  // Moves the focus by a key; false when the key is not a moving key of this list.
  bool move(CursorKey key);
  // The entry drawn at column c, row r of the view, or -1.
  int at(int column, int row) const;

 private:
  int count_ = 0, focused_ = 0, top_ = 0, rows_ = 1, columns_ = 1;
};
