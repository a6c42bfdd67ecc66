// TCmdCheckBoxes and TCmdRadioButtons: clusters whose items each carry a command, drawn cell by
// cell as " [ ] text" / " ( ) text" rows with a row step of their own.
#pragma once
#include <final/final.h>

#include "shell/cluster_model.h"
#include "shell/shell_widgets.h"

class TCmdCluster : public finalcut::FWidget {
 public:
  TCmdCluster(finalcut::FWidget* parent, ClusterKind kind, const ShellRect& bounds, int rowStep,
              uint16_t helpContextBase);

  ClusterModel& model() { return model_; }
  const ClusterModel& model() const { return model_; }
  uint16_t dataSize() const { return 2; }
  uint16_t getData() const { return model_.Value(); }
  void setData(uint16_t value);
  // Offers a key the focused control left: the plain hot letter in the owner's post-processing,
  // Alt plus a hot letter always. Returns true when the cluster took it.
  bool offerKey(finalcut::FKey key);

 protected:
  void draw() override;
  void onKeyPress(finalcut::FKeyEvent* ev) override;
  void onMouseDown(finalcut::FMouseEvent* ev) override;
  void onMouseUp(finalcut::FMouseEvent* ev) override;
  void onMouseMove(finalcut::FMouseEvent* ev) override;
  void onFocusIn(finalcut::FFocusEvent* ev) override;
  void onFocusOut(finalcut::FFocusEvent* ev) override;

 private:
  bool handleShellKey(const ShellKey& key, bool postProcess);
  void setColorOf(uint8_t index);

  ClusterModel model_;
  int pressedItem_ = -1;  // the item a held mouse button started on
  bool pressInside_ = false;
};

class TCmdCheckBoxes final : public TCmdCluster {
 public:
  TCmdCheckBoxes(finalcut::FWidget* parent, const ShellRect& bounds, uint16_t helpContextBase, int rowStep)
      : TCmdCluster(parent, ClusterKind::CheckBoxes, bounds, rowStep, helpContextBase) {}
  void addItem(const std::string& text, uint16_t command, int16_t extraGap = 0) {
    model().AddItem(text, command, extraGap);
  }
};

class TCmdRadioButtons final : public TCmdCluster {
 public:
  TCmdRadioButtons(finalcut::FWidget* parent, const ShellRect& bounds, int rowStep)
      : TCmdCluster(parent, ClusterKind::RadioButtons, bounds, rowStep, 0) {}
  void addItem(const std::string& text, uint16_t command) { model().AddItem(text, command, 0); }
};
