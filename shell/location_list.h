// TLocationList: the Location page's list of every entry of every location, drawn in columns with
// the mark of each entry; Space marks, Del removes a folder, the arrows move the focus.
#pragma once
#include <final/final.h>

#include "shell/location_list_model.h"
#include "shell/shell_widgets.h"

class TLocationList final : public finalcut::FWidget {
 public:
  TLocationList(finalcut::FWidget* parent, const ShellRect& bounds);
  LocationListModel& model() { return model_; }
  // Counts the entries again and focuses the last one (after a load or an added folder).
  void refresh();
  // Counts the entries again and focuses the first one, the settings left unmodified (start-up).
  void recount();
  // The horizontal scroll bar below the list: its range is 0 .. count - 1 and its value the
  // focused index; a click on it selects the list, a new value focuses that entry.
  void setScrollBar(finalcut::FScrollbar* bar);

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseDoubleClick(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onTimer(finalcut::FTimerEvent* ev) override;
  void onFocusIn(finalcut::FFocusEvent* ev) override;
  void onFocusOut(finalcut::FFocusEvent* ev) override;

 private:
  int entryAt(int x, int y) const;
  void scrollBarChanged();
  void showOnScrollBar();
  LocationListModel model_;
  finalcut::FScrollbar* bar_ = nullptr;
  int repeatTimer_ = 0;  // while the left button is held after a press in the list
  int mouseX_ = 0;       // the held mouse's column, counted from 1 as the framework gives it
};
