// Placement and key helpers of the shell's widgets.
#include "shell/shell_widgets.h"

#include <cctype>

namespace {
// Null until SetMenuShortcutFilter is called; until then IsMenuShortcut answers false for every
// key. One filter is held at a time, and setting another replaces it.
bool (*gMenuShortcut)(finalcut::FKey) = nullptr;
// A count, not a flag, because dialogs can nest: opening a second dialog makes it 2, closing that
// one leaves 1, and the menus stay without keys until the outer dialog ends too.
int gModalDepth = 0;
}

ModalScope::ModalScope() { ++gModalDepth; }
ModalScope::~ModalScope() { --gModalDepth; }

void PlaceWidget(finalcut::FWidget& widget, const ShellRect& r) {
  // Bounds {10, 4, 50, 22} give the point (11, 5) and a size of 40 by 18. The right and bottom
  // edges must not lie before the left and top ones, since a negative extent would become a huge
  // unsigned size.
  widget.setGeometry(finalcut::FPoint{r.ax + 1, r.ay + 1},
                     finalcut::FSize{static_cast<std::size_t>(r.Width()), static_cast<std::size_t>(r.Height())});
}

finalcut::FLineEdit* MakeInputLine(OwnedWidgets& owned, finalcut::FWidget* parent, const ShellRect& r,
                                   std::size_t maxLength) {
  // The list owns the line, so the returned pointer is good only as long as the list keeps its
  // entry.
  finalcut::FLineEdit* line = MakeOwned<finalcut::FLineEdit>(owned, parent);
  line->unsetShadow();
  PlaceWidget(*line, r);
  line->setMaxLength(maxLength);
  return line;
}

finalcut::FKey AltKeyOf(char letter) {
  // The letter is lowered first, so 'S' and 's' both give 0x020000E0 + 0x73 = 0x02000153.
  // ReadShellKey subtracts the same base; the two must change together.
  return static_cast<finalcut::FKey>(0x020000E0u + static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(letter))));
}

ShellKey ReadShellKey(finalcut::FKey key) {
  using finalcut::FKey;
  ShellKey k;
  switch (key) {
    case FKey::Up: k.kind = ShellKey::Up; return k;
    case FKey::Down: k.kind = ShellKey::Down; return k;
    case FKey::Left: k.kind = ShellKey::Left; return k;
    case FKey::Right: k.kind = ShellKey::Right; return k;
    case FKey::Space: k.kind = ShellKey::Space; return k;
    default: break;
  }
  const auto code = static_cast<uint32_t>(key);
  // The Alt range covers the printable characters without the space: 0x02000153 becomes the letter
  // 's' with alt set. Case is kept as it came.
  if (code >= 0x020000E0u + 0x21 && code <= 0x020000E0u + 0x7E) {
    k.kind = ShellKey::Letter;
    k.letter = static_cast<char>(code - 0x020000E0u);
    k.alt = true;
  } else if (code > 0x20 && code < 0x7F) {
    k.kind = ShellKey::Letter;
    k.letter = static_cast<char>(code);
  }
  // Any other key returns the ShellKey as it was constructed, so callers see its default kind.
  return k;
}

// The walk stops below the topmost widget. A widget without a parent therefore counts as on screen
// without a look at its own state, and null counts as not on screen.
bool IsOnScreen(const finalcut::FWidget* widget) {
  // The application object at the top is never shown itself.
  for (const finalcut::FWidget* w = widget; w && w->getParentWidget(); w = w->getParentWidget())
    if (!w->isShown()) return false;
  return widget != nullptr;
}

// The depth is tested first, so the filter is not even called while a dialog runs.
bool IsMenuShortcut(finalcut::FKey key) { return gModalDepth == 0 && gMenuShortcut && gMenuShortcut(key); }
void SetMenuShortcutFilter(bool (*filter)(finalcut::FKey)) { gMenuShortcut = filter; }
