// TLineListDialog: what the file dialog and the folder dialog are built of: an input line with its
// label above it and its history button beside it, a list of the dialog's model with its scroll
// bar and label, and buttons placed by their bounds. Each dialog gives its model, the controls'
// bounds and texts, and what the controls do.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <final/final.h>

#include "shell/history_line.h"
#include "shell/hot_text.h"
#include "shell/pick_list.h"
#include "shell/shell_dialog.h"

template <class Model>
class TLineListDialog : public TShellDialog {
 protected:
  // The dialog titled title, its frame at frame (relative to its owner).
  TLineListDialog(finalcut::FWidget* parent, const std::string& title, const ShellRect& frame) : TShellDialog(parent) {
    setText(ToWidgetText(title));
    placeFrame(frame.ax, frame.ay, frame.bx, frame.by);
  }
  ~TLineListDialog() override = default;

  // The input line at bounds (one row) holding at most maxLength characters, label above it; its
  // history button at historyBounds opens the history of historyId (also Down in the line).
  void makeLine(const ShellRect& bounds, std::size_t maxLength, const std::string& label,
                const ShellRect& historyBounds, unsigned historyId) {
    line_ = std::make_unique<THistoryInputLine>(this);
    line_->setGeometry(finalcut::FPoint{bounds.ax, bounds.ay}, finalcut::FSize{static_cast<std::size_t>(bounds.Width()), 1});
    line_->setMaxLength(maxLength);
    line_->setLabelText(ToWidgetText(label));
    line_->setLabelOrientation(finalcut::FLineEdit::LabelOrientation::Above);
    line_->unsetShadow();
    history_ = std::make_unique<THistoryButton>(this, historyBounds, line_.get(), historyId);
    line_->setOpenHistory([this]() { history_->open(); });
  }
  // The list of the model's entries at bounds in columns columns, its scroll bar at barBounds, and
  // its label " label" at labelBounds, wider where the text is longer (a translation).
  void makeList(const ShellRect& bounds, int columns, const ShellRect& barBounds, const std::string& label,
                const ShellRect& labelBounds) {
    bar_ = std::make_unique<TShellScrollBar>(this, barBounds);
    list_ = std::make_unique<TPickList>(this, bounds, model_.cursor(), columns);
    list_->setScrollbar(bar_.get());
    const std::string text = " " + label;
    listLabel_ = std::make_unique<finalcut::FLabel>(ToWidgetText(text), this);
    const std::size_t width =
        std::max<std::size_t>(static_cast<std::size_t>(labelBounds.Width()), PlainWideText(text, nullptr).size());
    listLabel_->setGeometry(finalcut::FPoint{labelBounds.ax, labelBounds.ay}, finalcut::FSize{width, 1});
    listLabel_->setAccelWidget(list_.get());
  }
  // A button with text at bounds: its text row and shadow take the two rows and the last column.
  finalcut::FButton* makeButton(const std::string& text, const ShellRect& bounds) {
    buttons_.push_back(std::make_unique<finalcut::FButton>(ToWidgetText(text), this));
    finalcut::FButton* button = buttons_.back().get();
    button->setGeometry(finalcut::FPoint{bounds.ax, bounds.ay},
                        finalcut::FSize{static_cast<std::size_t>(bounds.Width() - 1),
                                        static_cast<std::size_t>(bounds.Height() - 1)});
    return button;
  }

  Model& model() { return model_; }
  const Model& model() const { return model_; }
  THistoryInputLine& line() const { return *line_; }
  THistoryButton& history() const { return *history_; }
  TPickList& list() const { return *list_; }

 private:
  // The model first: the list shows it until the list is gone.
  Model model_;
  std::unique_ptr<THistoryInputLine> line_;
  std::unique_ptr<THistoryButton> history_;
  std::unique_ptr<TShellScrollBar> bar_;
  // The label before the list it names: the list, going first, tells its label it is gone.
  std::unique_ptr<finalcut::FLabel> listLabel_;
  std::unique_ptr<TPickList> list_;
  std::vector<std::unique_ptr<finalcut::FButton>> buttons_;
};
