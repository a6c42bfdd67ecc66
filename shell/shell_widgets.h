// Small helpers shared by the shell's widgets: placing a widget by the bounds the pages give
// ((ax,ay)-(bx,by), right and bottom edges exclusive, relative to the owner) and keys as the
// shell's controls read them.
#pragma once
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <final/final.h>

#include "shell/cluster_model.h"

struct ShellRect {
  int ax, ay, bx, by;
  int Width() const { return bx - ax; }
  int Height() const { return by - ay; }
};

// Gives the widget the bounds (the framework counts from 1).
void PlaceWidget(finalcut::FWidget& widget, const ShellRect& r);

// The controls a page set or window makes and keeps for as long as it lives.
using OwnedWidgets = std::vector<std::unique_ptr<finalcut::FWidget>>;
// Makes a widget kept in the list. Returns: the widget.
template <class W, class... Args>
W* MakeOwned(OwnedWidgets& owned, Args&&... args) {
  auto widget = std::make_unique<W>(std::forward<Args>(args)...);
  W* w = widget.get();
  owned.push_back(std::move(widget));
  return w;
}
// An input line of the pages at the bounds, without the framework's shadow, holding at most
// maxLength characters, kept in the list. Returns: the line.
finalcut::FLineEdit* MakeInputLine(OwnedWidgets& owned, finalcut::FWidget* parent, const ShellRect& r,
                                   std::size_t maxLength);
// The key as the clusters and the notebook read it.
ShellKey ReadShellKey(finalcut::FKey key);
// Alt plus a letter or digit as the framework's key code.
finalcut::FKey AltKeyOf(char letter);
// True when the widget and every widget holding it are shown (a control of a hidden page is not).
bool IsOnScreen(const finalcut::FWidget* widget);
// True when the key is a shortcut of the menu bar or of a menu item: such keys reach the menus
// before any control (the menu bar sees every key first).
bool IsMenuShortcut(finalcut::FKey key);
void SetMenuShortcutFilter(bool (*filter)(finalcut::FKey));

// While one lives a modal dialog runs: the menus see no keys then.
struct ModalScope {
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};
