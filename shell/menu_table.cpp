// Texts and commands of the menu bar.
#include "shell/menu_table.h"

#include "shell/hot_text.h"
#include "shell/shell_commands.h"
#include "shell/shell_texts.h"

using namespace shellmsg;

namespace {

// An item whose key text is looked up like its text, with keyDefault as the built-in key text.
MenuItemSpec Item(const std::string& text, const std::string& keyText, uint16_t command, uint16_t help = 0) {
  MenuItemSpec item;
  item.text = text;
  item.command = command;
  // The letter comes from the key text, not from the visible text, so an item can highlight a
  // letter without getting a shortcut. The key text itself is not stored; keyText stays empty
  // unless the caller fills it.
  item.shortcut = HotLetter(keyText);
  item.helpContext = help;
  return item;
}

// The flag alone identifies the line; text stays empty and command and shortcut stay 0.
MenuItemSpec Separator() {
  MenuItemSpec item;
  item.separator = true;
  return item;
}

}  // namespace

// Menus are appended in their order on the bar, and shortcuts are checked only once all of them
// exist, since a later menu's letter can also take an earlier item's key. Only bar letters are
// compared: two items with the same letter would both keep it.
std::vector<MenuSpec> BuildMenuBar(bool scanMenu) {
  std::vector<MenuSpec> bar;
  MenuSpec file{ShellText(FileMenu, "~F~ile"), 0, {}};
  file.items.push_back(Item(ShellMenuText(cmSaveDefaultProfile, "~S~ave profile as default"),
                            ShellMenuText(cmSaveDefaultProfile, "~S~ave profile as default"), cmSaveDefaultProfile));
  file.items.push_back(Separator());
  file.items.push_back(Item(ShellMenuText(cmLoadProfile, "~L~oad profile..."),
                            ShellMenuText(cmLoadProfile, "~L~oad profile..."), cmLoadProfile));
  file.items.push_back(Item(ShellMenuText(cmSaveProfileAs, "Save profile ~A~s..."),
                            ShellMenuText(cmSaveProfileAs, "Save profile ~A~s..."), cmSaveProfileAs));
  file.items.push_back(Separator());
  file.items.push_back(Item(ShellText(ViewLogItem, "~V~iew log..."), ShellText(ViewLogItem, "~V~iew log..."), cmViewLog));
  file.items.push_back(Separator());
  file.items.push_back(Item("DOS Shell", "DOS Shell", cmRunDosShell, 21));
  file.items.push_back(Separator());
  // The text is looked up under cmExitMenuText, but the item runs cmQuit. The empty key text
  // leaves the shortcut to be set by hand below.
  MenuItemSpec exit = Item(ShellMenuText(cmExitMenuText, "E~x~it"), "", cmQuit, 22);
  exit.keyText = "Alt-X";
  exit.shortcut = 'X';
  // push_back copies the item, so its key text and shortcut must be set before this.
  file.items.push_back(exit);
  bar.push_back(file);

  if (scanMenu) {
    // This menu also affects the others: with the built-in texts its S takes the shortcut of
    // "~S~ave profile as default" and of its own "~S~can now". Without it, the save item keeps
    // Alt+S.
    MenuSpec scan{ShellText(ScanMenu, "~S~can"), 10, {}};
    scan.items.push_back(Item(ShellMenuText(cmScanNow, "~S~can now"), ShellMenuText(cmScanNow, "~S~can now"), cmScanNow));
    bar.push_back(scan);
  }

  MenuSpec settings{ShellText(SettingsMenu, "S~e~ttings"), 10, {}};
  settings.items.push_back(Item(ShellText(LocationItem, "Loca~t~ion"), ShellText(LocationItem, "Loca~t~ion"), cmPageLocation));
  settings.items.push_back(Item(ShellText(OptionItem, "~O~ption"), ShellText(OptionItem, "~O~ption"), cmPageOption));
  // The built-in key text has no marked letter although the item's text highlights R; the same
  // holds for ActionWith and Customize below.
  settings.items.push_back(Item(ShellText(ReportItem, "~R~eport"), ShellText(ReportItem, "Report"), cmPageReport));
  settings.items.push_back(
      Item(ShellText(ActionWithItem, "Action~W~ith"), ShellText(ActionWithItem, "ActionWith"), cmPageActionWith));
  settings.items.push_back(
      Item(ShellText(CustomizeItem, "~C~ustomize"), ShellText(CustomizeItem, "Customize"), cmPageCustomize));
  settings.items.push_back(Separator());
  settings.items.push_back(Item(ShellText(NextPageItem, "~N~ext page"), ShellText(NextPageItem, "~N~ext page"), cmNextPage));
  settings.items.push_back(
      Item(ShellText(PrevPageItem, "Previous pa~g~e"), ShellText(PrevPageItem, "Previous pa~g~e"), cmPrevPage));
  bar.push_back(settings);

  MenuSpec help{ShellText(HelpMenu, "~H~elp"), 10, {}};
  help.items.push_back(Item(ShellMenuText(cmAbout, "A~b~out QEB..."), ShellMenuText(cmAbout, "A~b~out QEB..."), cmAbout, 11));
  bar.push_back(help);

  // A bar letter is asked before any item key.
  for (MenuSpec& menu : bar)
    for (MenuItemSpec& item : menu.items)
      for (const MenuSpec& other : bar)
        if (item.shortcut && HotLetter(other.text) == item.shortcut) item.shortcut = 0;
  return bar;
}
