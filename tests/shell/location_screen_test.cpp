// The Location page on an 80 x 25 tmux screen: the drives of the map and the profile's folders in
// the list with their marks, marking with Space and removing a folder with Del.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/shell/screen_session.h"

namespace {

using LocationScreen = ScreenTest;

TEST_F(LocationScreen, ListShowsEntriesMarksAndRemovesThem) {
  ScreenSession s("[Object]\r\nNames=*C:\\WORK;.C:\\TMP\r\n");
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"    c:\\ ", "  \u221A C:\\WORK", "  - C:\\TMP"}},
      {{"Space"}, {"  \u221A c:\\ "}},
      {{"Space"}, {"  - c:\\ "}},
      {{"Space"}, {"    c:\\ "}},
      {{"Down", "Down", "DC"}, {"  \u221A C:\\WORK"}, {"C:\\TMP"}},
      {{"Up", "DC"}, {"    c:\\ "}},
      // The hard-drives box selects every local drive, clearing it clears them.
      {{"Tab", "Down", "Down", "Space"}, {"[X] Hard drives", "  \u221A c:\\ "}},
      {{"Space"}, {"[ ] Hard drives", "    c:\\ "}},
  });
  s.Keys({"M-x"});
  s.WaitForExit();
}

// The scroll bar below the list (row 18, columns 5 to 40 of the screen): its arrows move the
// focused entry, and a click on it gives the list the focus. The focused entry is the one the
// property window opens for.
TEST_F(LocationScreen, ScrollBarArrowsMoveTheFocusedEntry) {
  ScreenSession s("[Object]\r\nNames=*C:\\A1;*C:\\A2;*C:\\A3\r\n");
  ASSERT_TRUE(s.Start());
  s.Run({{{}, {"  \u221A C:\\A3", "\u25C4"}}});
  // The focus on the drive boxes first: the click on the right arrow brings it back to the list.
  s.Keys({"Tab"});
  s.Click(40, 18);
  s.Run({
      {{"M-p"}, {"Property for C:\\A1"}},
      {{"Escape"}, {"Floppy drives"}, {"Property for"}},
  });
  // Alt+P left the focus on the Property button; the left arrow goes back to the drive, and the
  // list has the keys again.
  s.Click(5, 18);
  s.Run({
      {{"M-p"}, {"Property for c:\\"}},
      {{"Escape"}, {"Floppy drives"}, {"Property for"}},
  });
  s.Click(5, 18);
  s.Run({{{"Down", "Down", "Down", "M-p"}, {"Property for C:\\A3"}}, {{"Escape"}, {"Floppy drives"}}});
  s.Keys({"M-x"});
  s.WaitForExit();
}

// The button held with the mouse right of the list scrolls it by columns, left of it back.
TEST_F(LocationScreen, HeldMouseBesideTheListScrollsByColumns) {
  std::string names;
  for (int i = 1; i <= 15; ++i) names += std::string(names.empty() ? "" : ";") + "*C:\\F" + std::to_string(10 + i);
  ScreenSession s("[Object]\r\nNames=" + names + "\r\n");
  ASSERT_TRUE(s.Start());
  s.Run({{{}, {"    c:\\ ", "  \u221A C:\\F25"}}});
  // c:\ is the first entry, at column 7 of row 7; the list ends at column 40.
  s.HoldAndMove(7, 7, 45, 2000);
  s.Run({{{"M-p"}, {"Property for C:\\F25"}}, {{"Escape"}, {"Floppy drives"}, {"Property for"}}});
  s.HoldAndMove(7, 7, 2, 2000);
  s.Run({{{"M-p"}, {"Property for c:\\"}}, {{"Escape"}, {"Floppy drives"}}});
  s.Keys({"M-x"});
  s.WaitForExit();
}

}  // namespace
