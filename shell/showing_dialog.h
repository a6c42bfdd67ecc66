// TShowingDialog: the seven "Show ... in the log" boxes that edit ShowMask, with Accept and Cancel.
#pragma once
#include <memory>

#include <final/final.h>

#include "shell/cmd_clusters.h"
#include "shell/page_values.h"
#include "shell/shell_dialog.h"


class TShowingDialog final : public TShellDialog {
 public:
  // Bounds are the desktop's extent (screen rows below the menu bar) with the edges moved in.
  TShowingDialog(finalcut::FWidget* parent, int desktopWidth, int desktopHeight);
  // Sets the boxes from ShowMask and runs the dialog; Accept stores the boxes into ShowMask.
  void run();
  TCmdCheckBoxes& boxes() { return *boxes_; }

 protected:
  void onKeyPress(finalcut::FKeyEvent* ev) override;

 private:
  void accept();
  void cancel();

  std::unique_ptr<TCmdCheckBoxes> boxes_;
  std::unique_ptr<finalcut::FButton> accept_;
  std::unique_ptr<finalcut::FButton> cancel_;
};
