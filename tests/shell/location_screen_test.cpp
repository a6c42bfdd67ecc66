// The Location page on an 80 x 25 tmux screen: the drives of the map and the profile's folders in
// the list with their marks, marking with Space and removing a folder with Del.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/shell/screen_session.h"

namespace {

TEST(LocationScreen, ListShowsEntriesMarksAndRemovesThem) {
  if (system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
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

}  // namespace
