// The menu bar's menus and items with their texts, commands, help contexts and shortcut keys, as
// plain data: the application builds its menus from it and tests check it without a screen.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MenuItemSpec {
  std::string text;       // "~X~" marks the hot letter; empty for a separator
  std::string keyText;    // text shown at the right ("Alt-X"), or empty
  uint16_t command = 0;
  char shortcut = 0;      // Alt plus this letter runs the item; 0 for none
  uint16_t helpContext = 0;
  bool separator = false;
};

struct MenuSpec {
  std::string text;
  uint16_t helpContext = 0;
  std::vector<MenuItemSpec> items;
};

// The bar: File, Scan (only with scanMenu), Settings and Help. An item's shortcut is Alt plus the
// hot letter of its key text; a shortcut that a bar menu's own Alt letter takes is left out (the
// bar is asked first, so the item's key would never reach it).
std::vector<MenuSpec> BuildMenuBar(bool scanMenu);
