// The settings notebook: pages sharing the notebook's bounds, a strip of four visible tabs above a
// double-line frame around the current page, and the keys and clicks that switch pages.
#pragma once
#include <string>
#include <vector>

#include <final/final.h>

#include "shell/notebook_model.h"
#include "shell/shell_widgets.h"

class TSettingsNotebook;
class TCmdCluster;

// The title holder of one page; the notebook draws it in the tab strip.
class TPageTab final : public finalcut::FWidget {
 public:
  TPageTab(finalcut::FWidget* parent, const std::string& title, int index);
  const std::string& title() const { return title_; }
  bool focused() const { return focused_; }
  void setFocused(bool focused) { focused_ = focused; }

 private:
  std::string title_;  // cut to the tab's width
  bool focused_ = false;
};

// One page: a group of controls with the notebook's bounds and its tab.
class TNotebookPage : public finalcut::FWidget {
 public:
  TNotebookPage(TSettingsNotebook* notebook, const std::string& title, int index);
  int index() const { return index_; }
  TPageTab& tab() { return tab_; }
  // Registers a cluster for the post-processing of keys that the focused control left.
  void addCluster(TCmdCluster* cluster) { clusters_.push_back(cluster); }
  // A label's hot letter focuses the control it is linked to.
  void addLabelKey(const std::string& text, finalcut::FWidget* linked);
  // A button's hot letter presses it.
  void addButtonKey(const std::string& text, finalcut::FButton* button);

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;

 private:
  TSettingsNotebook* notebook_;
  int index_;
  TPageTab tab_;
  std::vector<TCmdCluster*> clusters_;
  std::vector<std::pair<char, finalcut::FWidget*>> labelKeys_;
  std::vector<std::pair<char, finalcut::FButton*>> buttonKeys_;
};

class TSettingsNotebook final : public finalcut::FWidget {
 public:
  TSettingsNotebook(finalcut::FWidget* parent, const ShellRect& bounds);

  // Records the page with its name unless 10 exist, and shows the current page in front.
  void addPage(TNotebookPage* page, const std::string& name);
  void selectPage(int i);
  int current() const { return model_.Current(); }
  int pageCount() const { return model_.Count(); }
  TNotebookPage* page(int i) { return pages_[static_cast<size_t>(i)]; }
  const NotebookModel& model() const { return model_; }
  uint16_t dataSize() const { return 2; }
  uint16_t getData() const { return static_cast<uint16_t>(model_.Current()); }
  void setData(uint16_t i) { selectPage(i); }
  bool mark(int i) const { return model_.Current() == i; }
  void press(int i) { selectPage(i); }
  void movedTo(int i) { selectPage(i); }

  // Mouse in the tab rows (notebook coordinates counted from 0).
  void tabMouseDown(int column);
  void tabMouseMove(int column, int row);
  void tabMouseUp(int column, int row);

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;

 private:
  bool containsFocus() const;
  void drawTab(int page, int left, bool current, bool frameActive);
  void putCell(int x, int y, wchar_t c, uint8_t attribute);

  NotebookModel model_;
  std::vector<TNotebookPage*> pages_;
  int pressedTab_ = -1;
};
