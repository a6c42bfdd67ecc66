// The "Showing" dialog.
#include "shell/showing_dialog.h"

#include "settings/settings.h"
#include "shell/hot_text.h"
#include "shell/shell_commands.h"
#include "shell/shell_texts.h"

// Lets the user edit the low seven bits of gSettings.ShowMask through a column of check boxes in a
// modal dialog. The constructor fixes the layout from the desktop's size and wires the buttons;
// run() then copies the mask into the boxes before it hands over to the base dialog's loop. Only
// accept() writes the mask back, so leaving through cancel() keeps the settings as they were. Keys
// go to focus movement first, then to the boxes' hot letters, and last to the base class.
TShowingDialog::TShowingDialog(finalcut::FWidget* parent, int desktopWidth, int desktopHeight)
    : TShellDialog(parent) {
  // The desktop's extent with the edges moved in (the owner is the desktop).
  const ShellRect r{10, 4, desktopWidth - 30, desktopHeight - 2};
  // The frame title is fixed, unlike the box texts, which are looked up through ShellText.
  setText("Showing");
  placeFrame(r.ax, r.ay, r.bx, r.by);
  const int w = r.Width(), h = r.Height();
  // Inside the frame the framework counts from the first inner cell; the bounds count from the frame.
  const int inner = 1;
  // A desktop of 80 by 24 gives r = {10, 4, 50, 22}, so w = 40 and h = 18, and the boxes get {0,
  // 0, 38, 13}. The rows below them are left for the buttons.
  boxes_ = std::make_unique<TCmdCheckBoxes>(this, ShellRect{1 - inner, 1 - inner, w - 1 - inner, h - 4 - inner}, 0, 2);
  // The seven items go with the seven bits of the 0x7F mask in run(); an eighth box would need
  // that mask widened as well.
  boxes_->addItem(ShellText(shellmsg::ShowClean, "Sh~o~w clean object in the log"), 4225);
  boxes_->addItem(ShellText(shellmsg::ShowPackInfo, "S~h~ow pack info in the log"), 4226);
  boxes_->addItem(ShellText(shellmsg::ShowPassworded, "Show ~p~assworded in the log"), 4227);
  boxes_->addItem(ShellText(shellmsg::ShowSuspicion, "Show ~s~uspicion in the log"), 4228);
  boxes_->addItem(ShellText(shellmsg::ShowWarningItem, "Show ~w~arning in the log"), 4229);
  boxes_->addItem(ShellText(shellmsg::ShowCorruptedItem, "Show ~c~orrupted in the log"), 4230);
  boxes_->addItem(ShellText(shellmsg::ShowUnknownItem, "Show un~k~nown in the log"), 4231);
  // The buttons are placed by fractions of the width. With w = 40, Accept runs from 7 to 17 and
  // Cancel from 21 to 31, which makes both nine cells wide after the 1 taken off below.
  const int acceptLeft = static_cast<int>((w - 1) * 0.2), acceptRight = static_cast<int>((w - 1) * 0.4 + 2);
  const int cancelLeft = static_cast<int>((w - 1) * 0.6 - 2), cancelRight = static_cast<int>((w - 1) * 0.8);
  accept_ = std::make_unique<finalcut::FButton>(ToWidgetText("~A~ccept"), this);
  accept_->setGeometry(finalcut::FPoint{acceptLeft - inner + 1, h - 3 - inner + 1},
                       finalcut::FSize{static_cast<size_t>(acceptRight - acceptLeft - 1), 1});
  // Accept is the default button and also has the first focus.
  setDefaultButton(accept_.get(), [this]() { accept(); });
  setInitialFocus(accept_.get());
  cancel_ = std::make_unique<finalcut::FButton>(ToWidgetText("Ca~n~cel"), this);
  cancel_->setGeometry(finalcut::FPoint{cancelLeft - inner + 1, h - 3 - inner + 1},
                       finalcut::FSize{static_cast<size_t>(cancelRight - cancelLeft - 1), 1});
  cancel_->addCallback("clicked", [this]() { cancel(); });
  // The dialog's own cancel action and a click on the button end in the same method, so both leave
  // ShowMask untouched.
  setCancelAction([this]() { cancel(); });
}

void TShowingDialog::run() {
  // Loaded on each run, not in the constructor, so ticks left from a cancelled run do not come
  // back. Bits above the seventh are masked off, as no box stands for them.
  boxes_->setData(static_cast<uint16_t>(gSettings.ShowMask & 0x7F));
  TShellDialog::run();
}

void TShowingDialog::accept() {
  // The mask must be stored before done() ends the dialog, so that the caller finds the new value
  // when run() returns.
  gSettings.ShowMask = ShowMaskFromBoxes(boxes_->getData());
  done(ResultCode::Accept);
}

void TShowingDialog::cancel() { done(ResultCode::Reject); }

void TShowingDialog::onKeyPress(finalcut::FKeyEvent* ev) {
  switch (ev->key()) {
    // Left and Right move the focus here and return, so they never get as far as offerKey.
    case finalcut::FKey::Left:
      focusPrevChild();
      ev->accept();
      return;
    case finalcut::FKey::Right:
      focusNextChild();
      ev->accept();
      return;
    default: break;
  }
  // Alt plus a box's hot letter, or the plain letter (the dialog's post-processing).
  if (boxes_->offerKey(ev->key())) {
    ev->accept();
    return;
  }
  // Keys that neither case nor the boxes took get the base dialog's handling.
  TShellDialog::onKeyPress(ev);
}
