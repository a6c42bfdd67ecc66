// The folder dialog and the file dialog's list on an 80 x 25 tmux screen: a folder chosen in the
// tree (keys and a double click) added to the Location page, and one given to the property
// window's "Save as...", read back from the saved profile by the scanner's profile reader; the
// errors of "Add folder"; a profile loaded by choosing it, through a folder, from the load
// dialog's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/drives.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

using FolderScreen = ScreenTest;

TEST_F(FolderScreen, AFolderChosenInTheTreeIsAddedSavedAndReadBack) {
  ScreenSession s("[Object]\r\nNames=*C:\\docs\r\n");
  for (const char* folder : {"docs", "work/sub1", "work/sub2"}) fs::create_directories(fs::path(s.folder()) / folder);
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"  \u221A C:\\docs"}},
      // The list, the three boxes, Property: the fourth control is "Add folder".
      {{"Tab", "Tab", "Tab", "Enter"},
       {"Add folder", "Directory name", "Directory tree", "OK", "Cancel", "Revert", "C:\\ ", "Drives",
        "\u2514\u2500C:", "  \u251c\u2500docs", "  \u2514\u2500work"}},
      // Into the tree, down to work and choose it: its subfolders show, the line names it.
      {{"M-t", "Down", "Down", "Enter"}, {"C:\\work ", "\u2514\u2500\u252cwork", "\u251c\u2500sub1", "\u2514\u2500sub2"},
       {"├─docs"}},
      {{"Down", "Enter"}, {"C:\\work\\sub1", "\u2514\u2500\u2500sub1"}, {"sub2"}},
      // Revert goes back to the current folder, choosing again comes back to sub1.
      {{"M-r"}, {"  \u251c\u2500docs", "C:\\ "}, {"sub1"}},
  });
  // A double click chooses a line as Enter does.
  ASSERT_TRUE(s.DoubleClickOn("\u2514\u2500work"));
  s.Run({{{}, {"\u2514\u2500\u252cwork", "C:\\work "}}});
  ASSERT_TRUE(s.DoubleClickOn("\u2500sub1"));
  s.Run({
      {{}, {"C:\\work\\sub1", "\u2514\u2500\u2500sub1"}},
      {{"M-k"}, {"  \u221A C:\\work\\sub1", "  \u221A C:\\docs"}, {"Directory tree"}},
      // The focus is back on "Add folder". The line's history (Down) holds the folder accepted;
      // taking it from there names a folder listed already.
      {{"Enter", "Down"}, {"\u2502 C:\\work\\sub1 "}},
      {{"Enter"}, {"  C:\\work\\sub1 "}, {"\u2502 C:\\work\\sub1 "}},
      {{"Enter"}, {"Object C:\\work\\sub1 exists in the list"}},
      {{"Enter"}, {"  \u221A C:\\work\\sub1"}, {"exists in the list"}},
      // A typed folder that does not exist.
      {{"Enter", "BSpace", "BSpace", "BSpace", "nowhere", "Enter"},
       {"Directory nowhere doun't exist"}},
      {{"Enter"}, {"  \u221A C:\\work\\sub1"}, {"doun't exist"}},
      // A bare drive adds nothing and says nothing.
      {{"Enter", "BSpace", "Enter"}, {"  \u221A C:\\work\\sub1"}, {"Directory tree", "exist"}},
      // The property window's "Save as..." takes its folder from the same dialog: a new location
      // with the window's settings.
      {{"M-p"}, {"Property for C:\\work\\sub1"}},
      {{"M-s"}, {"Add folder", "Directory tree"}},
      {{"M-t", "Down", "Down", "Enter", "M-k"}, {"  \u221A C:\\work "}, {"Property for", "Directory tree"}},
      {{"M-s"}, {}},
  });
  s.Keys({"M-x"});
  ASSERT_EQ(s.WaitForExit(), 0) << s.Screen();
  // The scanner's reader finds the folder as a selected entry.
  DrivesClear();
  ASSERT_TRUE(DrivesMap('C', s.folder().c_str(), nullptr));
  SetDefaults();
  ASSERT_EQ(ReadProfile("C:\\defdos32.prf", nullptr), 0) << s.ReadFile("defdos32.prf");
  const LocationEntry* added = FindEntry("C:\\work\\sub1", DRIVE_PATH);
  ASSERT_NE(added, nullptr) << s.ReadFile("defdos32.prf");
  EXPECT_EQ(added->Kind, ENTRY_SELECTED);
  const LocationEntry* savedAs = FindEntry("C:\\work", DRIVE_PATH);
  ASSERT_NE(savedAs, nullptr) << s.ReadFile("defdos32.prf");
  EXPECT_EQ(savedAs->Kind, ENTRY_SELECTED);
  EXPECT_EQ(FindEntry("C:\\nowhere", DRIVE_PATH), nullptr);
  FreeLocations();
  DrivesReset();
}

TEST_F(FolderScreen, AProfileIsLoadedByChoosingItFromTheList) {
  ScreenSession s("[Options]\r\nScanRemovable=Yes\r\n");
  const fs::path folder(s.folder());
  std::ofstream(folder / "other.prf", std::ios::binary) << "[Options]\r\nScanRemovable=No\r\nScanSubDirAtEnd=Yes\r\n";
  fs::create_directories(folder / "profs");
  std::ofstream(folder / "profs" / "deep.prf", std::ios::binary) << "[Options]\r\nScanRemovable=Yes\r\nScanSubDirAtEnd=No\r\n";
  std::ofstream(folder / "profs" / "notes.txt", std::ios::binary) << "not a profile";
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {"Floppy drives"}},
      {{"M-o"}, {"[X] Scan removable"}},
      {{"M-f", "l"}, {"Load profile...", "Profile name", "Files", "Open", "Cancel", "defdos32.prf", "other.prf", "profs\\"},
       {"ZorShell", "qebdos32.ini", "..\\"}},
      // Into the list: typing finds an entry and puts its name into the name line.
      {{"M-f", "o"}, {" other.prf  "}},
      {{"Enter", "M-o"}, {"[ ] Scan removable", "[X] Scan subdirectories at end"}, {"Load profile..."}},
      // Enter on a folder enters it; the profile there is chosen with the arrows.
      {{"M-f", "l", "M-f", "p"}, {" profs\\  "}},
      {{"Enter"}, {"..\\", "deep.prf"}, {"other.prf", "notes.txt"}},
      {{"Down", "Enter", "M-o"}, {"[X] Scan removable", "[ ] Scan subdirectories at end"}, {"Load profile..."}},
  });
  // The dialog keeps its folder for the next use.
  s.Run({{{"M-f", "l"}, {"deep.prf", "..\\"}, {"other.prf"}}});
  // A double click enters a folder or opens a file.
  ASSERT_TRUE(s.DoubleClickOn("..\\"));
  s.Run({{{}, {"other.prf", "profs\\"}, {"deep.prf"}}});
  ASSERT_TRUE(s.DoubleClickOn("other.prf"));
  s.Run({{{"M-o"}, {"[ ] Scan removable"}, {"Load profile..."}}});
  s.Keys({"M-x"});
  EXPECT_EQ(s.WaitForExit(), 0) << s.Screen();
}

}  // namespace
