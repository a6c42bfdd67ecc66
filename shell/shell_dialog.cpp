// Modal run, initial focus, default button and Esc of the shell's dialogs.
#include "shell/shell_dialog.h"

#include "shell/shell_widgets.h"

void TShellDialog::setDefaultButton(finalcut::FButton* button, std::function<void()> action) {
  defaultButton_ = button;
  default_ = action;
  button->addCallback("clicked", [action]() { action(); });
}

void TShellDialog::placeFrame(int ax, int ay, int bx, int by) {
  setGeometry(finalcut::FPoint{ax + 1, ay}, finalcut::FSize{static_cast<std::size_t>(bx - ax), static_cast<std::size_t>(by - ay + 1)});
}

void TShellDialog::run() {
  ModalScope modal;
  // exec shows a modal dialog itself; showing it first leaves the focus outside it.
  setModal();
  exec();
}

void TShellDialog::onShow(finalcut::FShowEvent* ev) {
  finalcut::FDialog::onShow(ev);
  if (initialFocus_) initialFocus_->setFocus();
}

void TShellDialog::onKeyPress(finalcut::FKeyEvent* ev) {
  switch (ev->key()) {
    case finalcut::FKey::Return:
    case finalcut::FKey::Enter:
      if (default_) {
        ev->accept();
        default_();
        return;
      }
      break;
    case finalcut::FKey::Escape:
    case finalcut::FKey::Escape_mintty:
      ev->accept();
      if (cancel_)
        cancel_();
      else
        done(ResultCode::Reject);
      return;
    default: break;
  }
  finalcut::FDialog::onKeyPress(ev);
}
