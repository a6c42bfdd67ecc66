// The behaviour of the shell's command clusters (check boxes and radio buttons whose items carry
// a command), kept apart from drawing so that it is tested without a screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class ClusterKind : uint8_t { CheckBoxes, RadioButtons };

// A key as the clusters and the notebook see it.
struct ShellKey {
  enum Kind : uint8_t { None, Up, Down, Left, Right, Space, Letter } kind = None;
  char letter = 0;   // for Letter: the character typed
  bool alt = false;  // for Letter: Alt held
};

class ClusterModel {
 public:
  static constexpr int MAX_ITEMS = 20;
  struct Item {
    std::string text;     // owned copy, "~X~" marks the hot letter
    uint16_t command = 0;
    int16_t extraGap = 0; // rows added after the item
  };

  ClusterModel(ClusterKind kind, int width, int rowStep, uint16_t helpContextBase = 0);

  // Appends an item unless 20 exist; the text is cut to the width minus 5 when the view is wider
  // than 5 columns.
  void AddItem(const std::string& text, uint16_t command, int16_t extraGap = 0);
  int Count() const { return static_cast<int>(items_.size()); }
  const Item& ItemAt(int i) const { return items_[static_cast<size_t>(i)]; }
  ClusterKind Kind() const { return kind_; }

  uint16_t Value() const { return value_; }
  void SetValue(uint16_t value) { value_ = value; }
  int Selected() const { return selected_; }
  void SetSelected(int i) { selected_ = i; }

  // Check boxes: bit i set. Radio buttons: the chosen item is i.
  bool Mark(int i) const;
  // Marks the settings modified; check boxes invert bit i and post item i's command, radio
  // buttons choose item i.
  void Press(int i);
  // Check boxes: nothing. Radio buttons: choose item i (the settings are not marked modified).
  void MovedTo(int i);
  uint16_t HelpContext() const;

  // Row of item i inside the view (item 0 on row 0).
  int ItemRow(int i) const;
  // The item whose first row is row; -1 for a gap row.
  int ItemAtRow(int row) const;

  // Keys: the arrows and Space while focused; Alt plus a hot letter always; the plain hot letter
  // while focused or in the owner's post-processing. Returns true when handled; *focus is set when
  // the cluster should take the focus.
  bool HandleKey(const ShellKey& key, bool focused, bool postProcess, bool* focus);

 private:
  ClusterKind kind_;
  int width_;
  int rowStep_;
  uint16_t helpBase_;
  std::vector<Item> items_;
  uint16_t value_ = 0;
  int selected_ = 0;
};
