// THelpWindow: the window that cmHelp opens. The shell ships no help file, so the window lists the
// keys that work throughout the shell; it runs modally and closes with Esc, Enter or its button.
#pragma once
#include <memory>
#include <vector>

#include <final/final.h>

#include "shell/shell_dialog.h"

class THelpWindow final : public TShellDialog {
 public:
  // Centred on the desktop (its width and the height below the menu bar).
  THelpWindow(finalcut::FWidget* parent, int desktopWidth, int desktopHeight);

 private:
  std::vector<std::unique_ptr<finalcut::FLabel>> lines_;
  std::unique_ptr<finalcut::FButton> ok_;
};
