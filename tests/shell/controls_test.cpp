// Rules of the command clusters, the notebook's page bookkeeping and the menu table.
#include <gtest/gtest.h>

#include "shell/cluster_model.h"
#include "shell/command_queue.h"
#include "shell/hot_text.h"
#include "shell/menu_table.h"
#include "shell/notebook_model.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"

namespace {

ShellKey Key(ShellKey::Kind kind) {
  ShellKey k;
  k.kind = kind;
  return k;
}
ShellKey Letter(char c, bool alt) {
  ShellKey k;
  k.kind = ShellKey::Letter;
  k.letter = c;
  k.alt = alt;
  return k;
}

TEST(HotText, ConversionToTheFrameworkForm) {
  EXPECT_EQ(ToWidgetText("Sa~v~e"), "Sa&ve");
  EXPECT_EQ(ToWidgetText("Save profile ~A~s..."), "Save profile &As...");
  EXPECT_EQ(ToWidgetText("DOS Shell"), "DOS Shell");
  EXPECT_EQ(ToWidgetText("A & B"), "A && B");
  EXPECT_EQ(HotLetter("Scan sub~d~irectories at end"), 'D');
  EXPECT_EQ(HotLetter("Showing"), 0);
  EXPECT_EQ(HotLetterIndex(" ~L~ocation "), 1);
  int hot = -1;
  EXPECT_EQ(PlainWideText(" \xC3\x9C~b~ersicht ", &hot), L" \u00DCbersicht ");
  EXPECT_EQ(hot, 2);  // counted in characters, not bytes
  EXPECT_EQ(WideText("a\xFC"), L"a\u00FC");  // a byte that is not UTF-8 stands for itself
}

TEST(CmdCheckBoxes, ItemsRowsAndCut) {
  ClusterModel c(ClusterKind::CheckBoxes, 20, 2);
  for (int i = 0; i < 21; ++i) c.AddItem("item " + std::to_string(i), static_cast<uint16_t>(100 + i), i == 0 ? 2 : 0);
  EXPECT_EQ(c.Count(), 20);  // a twenty-first item is ignored
  ClusterModel cut(ClusterKind::CheckBoxes, 12, 2);
  cut.AddItem("a long item text", 1);
  EXPECT_EQ(cut.ItemAt(0).text, "a long ");  // width minus 5
  // Item 0 has an extra gap of 2: item 1 lies 4 rows down, the gap rows belong to no item.
  EXPECT_EQ(c.ItemRow(1), 4);
  EXPECT_EQ(c.ItemAtRow(0), 0);
  EXPECT_EQ(c.ItemAtRow(2), -1);
  EXPECT_EQ(c.ItemAtRow(4), 1);
  EXPECT_EQ(c.ItemAtRow(5), -1);
}

TEST(CmdCheckBoxes, PressInvertsMarksAndPostsTheItemCommand) {
  ClearCommands();
  gShell.SettingsModified = 0;
  ClusterModel c(ClusterKind::CheckBoxes, 30, 2);
  c.AddItem("Soun~d~ effect", 4193);
  c.AddItem("Chec~k~ updates via:      days", 4194);
  bool focus = false;
  EXPECT_TRUE(c.HandleKey(Letter('k', true), false, false, &focus));  // Alt plus the hot letter
  EXPECT_TRUE(focus);
  EXPECT_EQ(c.Value(), 2);
  EXPECT_EQ(c.Selected(), 1);
  EXPECT_EQ(gShell.SettingsModified, 1);
  PostedCommand posted;
  ASSERT_TRUE(TakeCommand(posted));
  EXPECT_EQ(posted.command, 4194);
  EXPECT_EQ(posted.info, &c);
  EXPECT_FALSE(c.HandleKey(Letter('d', false), false, false, &focus));  // plain letter, not focused
  EXPECT_TRUE(c.HandleKey(Letter('D', false), false, true, &focus));    // post-processing, any case
  EXPECT_EQ(c.Value(), 3);
  EXPECT_TRUE(c.HandleKey(Key(ShellKey::Up), true, false, &focus));
  EXPECT_EQ(c.Selected(), 1);  // wrapped from 0 to the last item
  EXPECT_TRUE(c.HandleKey(Key(ShellKey::Space), true, false, &focus));
  EXPECT_EQ(c.Value(), 1);
  EXPECT_FALSE(c.HandleKey(Key(ShellKey::Space), false, false, &focus));
  ClearCommands();
}

TEST(CmdRadioButtons, ArrowsChooseWithoutMarkingSpaceMarks) {
  ClearCommands();
  gShell.SettingsModified = 0;
  ClusterModel r(ClusterKind::RadioButtons, 30, 1);
  r.AddItem("one", 1);
  r.AddItem("two", 2);
  r.AddItem("three", 3);
  EXPECT_TRUE(r.HandleKey(Key(ShellKey::Down), true, false, nullptr));
  EXPECT_TRUE(r.HandleKey(Key(ShellKey::Right), true, false, nullptr));
  EXPECT_EQ(r.Value(), 2);
  EXPECT_TRUE(r.Mark(2));
  EXPECT_FALSE(r.Mark(1));
  EXPECT_EQ(gShell.SettingsModified, 0);
  EXPECT_TRUE(r.HandleKey(Key(ShellKey::Down), true, false, nullptr));  // wraps to 0
  EXPECT_TRUE(r.HandleKey(Key(ShellKey::Space), true, false, nullptr));
  EXPECT_EQ(r.Value(), 0);
  EXPECT_EQ(gShell.SettingsModified, 1);
  PostedCommand posted;
  EXPECT_FALSE(TakeCommand(posted));  // radio buttons post nothing
}

TEST(SettingsNotebook, TabStripScrollsAndKeysWrap) {
  NotebookModel n;
  for (const char* name : {"First", "second~O~", "Therd~R~", "Fourth~W~", "Fifth~C~"}) n.AddPage(name);
  for (int i = 0; i < 6; ++i) n.AddPage("more");
  EXPECT_EQ(n.Count(), 10);  // at most ten pages
  NotebookModel five;
  for (const char* name : {"First", "second~O~", "Therd~R~", "Fourth~W~", "Fifth~C~"}) five.AddPage(name);
  five.SelectPage(4);
  EXPECT_EQ(five.FirstVisible(), 1);  // the fifth page scrolls the strip by one
  EXPECT_EQ(five.TabAtColumn(0), 1);  // the leftmost visible tab is the second page
  EXPECT_EQ(five.TabAtColumn(18 * 3 + 17), 4);
  EXPECT_EQ(five.TabAtColumn(18 * 4), -1);
  EXPECT_EQ(five.PageForKey(Key(ShellKey::Right), true, false), 0);  // Right on the last shows the first
  five.SelectPage(0);
  EXPECT_EQ(five.FirstVisible(), 0);
  EXPECT_EQ(five.PageForKey(Key(ShellKey::Left), true, false), 4);
  EXPECT_EQ(five.PageForKey(Letter('w', true), false, false), 3);
  EXPECT_EQ(five.PageForKey(Letter('c', false), false, false), -1);
  EXPECT_EQ(five.PageForKey(Letter('c', false), false, true), 4);
  EXPECT_EQ(five.PageForKey(Letter('f', true), false, false), -1);  // "First" has no hot letter
}

TEST(MenuBar, MenusItemsCommandsAndKeys) {
  const std::vector<MenuSpec> bar = BuildMenuBar(false);
  ASSERT_EQ(bar.size(), 3u);
  EXPECT_EQ(bar[0].text, "~F~ile");
  EXPECT_EQ(bar[1].text, "S~e~ttings");
  EXPECT_EQ(bar[2].text, "~H~elp");
  struct Expected {
    size_t menu, item;
    const char* text;
    uint16_t command;
    char key;
  } items[] = {
      {0, 0, "~S~ave profile as default", cmSaveDefaultProfile, 'S'},
      {0, 2, "~L~oad profile...", cmLoadProfile, 'L'},
      {0, 3, "Save profile ~A~s...", cmSaveProfileAs, 'A'},
      {0, 5, "~V~iew log...", cmViewLog, 'V'},
      {0, 7, "DOS Shell", cmRunDosShell, 0},
      {0, 9, "E~x~it", cmQuit, 'X'},
      {1, 0, "Loca~t~ion", cmPageLocation, 'T'},
      {1, 1, "~O~ption", cmPageOption, 'O'},
      {1, 2, "~R~eport", cmPageReport, 0},
      {1, 3, "Action~W~ith", cmPageActionWith, 0},
      {1, 4, "~C~ustomize", cmPageCustomize, 0},
      {1, 6, "~N~ext page", cmNextPage, 'N'},
      {1, 7, "Previous pa~g~e", cmPrevPage, 'G'},
      {2, 0, "A~b~out QEB...", cmAbout, 'B'},
  };
  for (const Expected& e : items) {
    const MenuItemSpec& item = bar[e.menu].items[e.item];
    EXPECT_EQ(item.text, e.text);
    EXPECT_EQ(item.command, e.command) << e.text;
    EXPECT_EQ(item.shortcut, e.key) << e.text;
  }
  EXPECT_EQ(bar[0].items[9].keyText, "Alt-X");
  EXPECT_EQ(bar[0].items[7].helpContext, 21);
  EXPECT_TRUE(bar[0].items[1].separator);
  EXPECT_EQ(bar[0].items.size(), 10u);
  EXPECT_EQ(bar[1].items.size(), 8u);

  // With the Scan menu the bar's Alt+S opens it; the save item loses that key.
  const std::vector<MenuSpec> scan = BuildMenuBar(true);
  ASSERT_EQ(scan.size(), 4u);
  EXPECT_EQ(scan[1].text, "~S~can");
  EXPECT_EQ(scan[1].items[0].command, cmScanNow);
  EXPECT_EQ(scan[0].items[0].shortcut, 0);
}

}  // namespace
