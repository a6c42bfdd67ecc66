// Items, value, selection and key rules of the command clusters.
#include "shell/cluster_model.h"

#include <cctype>

#include "shell/command_queue.h"
#include "shell/hot_text.h"
#include "shell/shell_state.h"

// Holds the state of a group of check boxes or radio buttons and applies keys to it. For radio
// buttons value_ is the index of the chosen item; for check boxes it is a bit mask with one bit
// per item. HandleKey moves selected_ and passes the change to MovedTo, which makes a radio choice
// follow the selection, and to Press, which toggles a check box.
ClusterModel::ClusterModel(ClusterKind kind, int width, int rowStep, uint16_t helpContextBase)
    : kind_(kind), width_(width), rowStep_(rowStep), helpBase_(helpContextBase) {}

void ClusterModel::AddItem(const std::string& text, uint16_t command, int16_t extraGap) {
  if (Count() >= MAX_ITEMS) return;
  Item item;
  item.text = text;
  // A width of 30 keeps at most 25 characters; widths of 5 or less do not shorten the text.
  if (width_ > 5 && static_cast<int>(item.text.size()) > width_ - 5) item.text.resize(static_cast<size_t>(width_ - 5));
  item.command = command;
  item.extraGap = kind_ == ClusterKind::CheckBoxes ? extraGap : 0;
  items_.push_back(item);
}

bool ClusterModel::Mark(int i) const {
  if (kind_ == ClusterKind::RadioButtons) return value_ == i;
  return i >= 0 && i < 16 && ((value_ >> i) & 1) != 0;
}

void ClusterModel::Press(int i) {
  if (i < 0 || i >= Count()) return;
  // Pressing a radio button that is already chosen still marks the settings as modified.
  MarkSettingsModified();
  if (kind_ == ClusterKind::RadioButtons) {
    value_ = static_cast<uint16_t>(i);
    return;
  }
  // With value_ 5 (binary 101), pressing item 1 gives 7, and pressing it again gives 5. Only check
  // boxes reach this point and post their command.
  value_ ^= static_cast<uint16_t>(1u << i);
  PostCommand(ItemAt(i).command, this);
}

void ClusterModel::MovedTo(int i) {
  if (kind_ == ClusterKind::RadioButtons && i >= 0 && i < Count()) value_ = static_cast<uint16_t>(i);
}

uint16_t ClusterModel::HelpContext() const {
  return helpBase_ ? static_cast<uint16_t>(helpBase_ + selected_) : 0;
}

// With rowStep_ 1 and extra gaps 0, 1, 0 the items lie on rows 0, 1 and 3, so ItemAtRow(2) returns
// -1.
int ClusterModel::ItemRow(int i) const {
  int row = 0;
  for (int k = 0; k < i; ++k) row += rowStep_ + ItemAt(k).extraGap;
  return row;
}

int ClusterModel::ItemAtRow(int row) const {
  for (int i = 0; i < Count(); ++i)
    if (ItemRow(i) == row) return i;
  return -1;
}

bool ClusterModel::HandleKey(const ShellKey& key, bool focused, bool postProcess, bool* focus) {
  if (focus) *focus = false;
  if (Count() == 0) return false;
  switch (key.kind) {
    case ShellKey::Up:
    case ShellKey::Left:
      if (!focused) return false;
      selected_ = selected_ > 0 ? selected_ - 1 : Count() - 1;
      MovedTo(selected_);
      return true;
    case ShellKey::Down:
    case ShellKey::Right:
      if (!focused) return false;
      selected_ = selected_ + 1 < Count() ? selected_ + 1 : 0;
      MovedTo(selected_);
      return true;
    case ShellKey::Space:
      if (!focused) return false;
      Press(selected_);
      return true;
    case ShellKey::Letter: {
      // A plain letter needs the focus or the postProcess pass; with Alt it works without either.
      if (!key.alt && !focused && !postProcess) return false;
      const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key.letter)));
      for (int i = 0; i < Count(); ++i) {
        // The first item with the letter wins, and a zero letter matches nothing.
        if (HotLetter(ItemAt(i).text) != wanted || wanted == 0) continue;
        if (focus) *focus = true;
        selected_ = i;
        MovedTo(i);
        Press(i);
        return true;
      }
      return false;
    }
    case ShellKey::None:
      break;
  }
  return false;
}
