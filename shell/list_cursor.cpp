// Focus and scrolling of a list in columns.
#include "shell/list_cursor.h"

#include <algorithm>

// Keeps the focused entry inside the list and the view. Key moves and shape changes end in
// focus(), which clamps the index and then shifts the top; reset() starts over at the first entry
// and keeps the shape.
void ListCursor::setShape(int rows, int columns) {
  rows_ = std::max(1, rows);
  columns_ = std::max(1, columns);
  focus(focused_);
}

void ListCursor::reset(int count) {
  count_ = std::max(0, count);
  focused_ = 0;
  top_ = 0;
}

void ListCursor::focus(int index) {
  if (count_ <= 0) {
    focused_ = top_ = 0;
    return;
  }
  focused_ = std::max(0, std::min(index, count_ - 1));
  // A list of one column scrolls by rows; a list of several by whole columns.
  const int step = columns_ > 1 ? rows_ : 1;
  // With 5 rows in 2 columns, top 10 and focus 7 give top 5; from top 0, focus 12 also gives top
  // 5, showing 5 to 14.
  if (focused_ < top_) top_ = focused_ - focused_ % step;
  while (focused_ >= top_ + page()) top_ += step;
}

bool ListCursor::move(CursorKey key) {
  switch (key) {
    case CursorKey::Up: focus(focused_ - 1); return true;
    case CursorKey::Down: focus(focused_ + 1); return true;
    case CursorKey::Left:
      // False leaves the key to the caller, as one column has no sideways move.
      if (columns_ == 1) return false;
      focus(focused_ - rows_);
      return true;
    case CursorKey::Right:
      if (columns_ == 1) return false;
      focus(focused_ + rows_);
      return true;
    case CursorKey::PageUp: focus(focused_ - page()); return true;
    case CursorKey::PageDown: focus(focused_ + page()); return true;
    case CursorKey::Home: focus(0); return true;
    case CursorKey::End: focus(count_ - 1); return true;
  }
  return false;
}

int ListCursor::at(int column, int row) const {
  if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return -1;
  const int index = top_ + column * rows_ + row;
  return index < count_ ? index : -1;
}
