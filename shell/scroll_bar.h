// TShellScrollBar: the scroll bar beside the dialogs' lists, drawn as the shell's other controls
// are (arrows at the ends, a shaded track, the thumb at the value). A press on an arrow steps the
// value, one on the track pages it, one on the thumb's row or column jumps there; the owner hears
// of every change and moves its list.
#pragma once
#include <functional>

#include <final/final.h>

#include "shell/shell_widgets.h"

class TShellScrollBar final : public finalcut::FWidget {
 public:
  // bounds relative to the dialog's frame, as the dialogs give them; one cell wide or one row high.
  TShellScrollBar(finalcut::FWidget* parent, const ShellRect& bounds);
  // Range min .. max, the value shown, and the steps of an arrow and of the track.
  void setParams(int value, int min, int max, int pageStep, int arrowStep);
  int value() const { return value_; }
  void setChanged(std::function<void(int)> changed) { changed_ = std::move(changed); }

 protected:
  void draw() override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;

 private:
  bool vertical() const { return getHeight() > 1; }
  int length() const { return static_cast<int>(vertical() ? getHeight() : getWidth()); }
  // Position of the thumb between the arrows, 1 .. length - 2.
  int thumb() const;

  int value_ = 0, min_ = 0, max_ = 0, pageStep_ = 1, arrowStep_ = 1;
  std::function<void(int)> changed_;
};
