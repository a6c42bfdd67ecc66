// The location list off the screen: drive groups from the [Drives] map, marking, adding and removing
// folders, the column layout, and a round trip of the list's changes through the profile writer and
// the scanner's profile reader.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/drives.h"
#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/location_list_model.h"
#include "shell/location_ops.h"
#include "shell/shell_state.h"
#include "tests/settings/settings_fixture.h"

namespace {

std::vector<std::string> gMessages;
void Collect(const std::string& text) { gMessages.push_back(text); }

// (settings of its location, path, kind) of every entry, in chain order. The writer keeps
// locations with equal settings in one block, so a location is known by its settings.
struct Shown {
  int location;
  std::string path;
  int kind;
  bool operator==(const Shown& o) const { return location == o.location && path == o.path && kind == o.kind; }
};
std::vector<Shown> Entries(bool withUnselected) {
  std::vector<Shown> all;
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
    for (LocationEntry* e = loc->EntryHead; e; e = e->Next)
      if (withUnselected || e->Kind != ENTRY_UNSELECTED)
        all.push_back({loc->Archives * 100 + loc->FileMask * 10 + loc->SubDirectories, e->Path, e->Kind});
  return all;
}

class LocationListTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The drive map as a program INI gives it: a floppy, the temporary C:, a removable and a remote drive.
    for (const char* f : {"fa", "dd", "nn"}) MakeFolder(f);
    WriteFile("zor.ini", "[Drives]\r\nA=" + Host("fa") + "\r\nC=" + root_ + "\r\nD=" + Host("dd") +
                             ",removable\r\nN=" + Host("nn") + ",remote\r\n");
    ASSERT_TRUE(DrivesLoadFromIni(Host("zor.ini").c_str()));
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    WriteFile("start.prf", "[Object]\r\nNames=*C:\\WORK\\;.C:\\WORK\\TMP\r\n");
    MakeFolder("WORK");
    ASSERT_EQ(ReadProfile("C:\\start.prf", nullptr), 0);
    gShell = ShellState();
    gMessages.clear();
    SetLocationMessageSink(Collect);
    list_.setSize(36, 11);
    list_.addFolderLocation(nullptr, "", 1);  // the refresh after a load
    gShell.SettingsModified = 0;
  }
  void TearDown() override {
    SetLocationMessageSink(nullptr);
    SettingsTest::TearDown();
  }
  int IndexOf(const std::string& path) {
    std::vector<LocationEntry*> shown = list_.shownEntries();
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]->Path == path) return static_cast<int>(i);
    return -1;
  }
  LocationListModel list_;
};

TEST_F(LocationListTest, DrivesOfTheMapAreListedWithTheirKinds) {
  std::vector<std::pair<std::string, uint32_t>> drives;
  for (LocationEntry* e : list_.shownEntries())
    if (IsBareDrive(e->Path)) drives.push_back({e->Path, e->DriveType});
  // The shell does not tell removable drives apart: D: is a local drive.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"a:\\", DRIVE_FLOPPY}, {"c:\\", DRIVE_LOCAL}, {"d:\\", DRIVE_LOCAL}, {"n:\\", DRIVE_REMOTE}};
  EXPECT_EQ(drives, expected);
  EXPECT_EQ(list_.count(), 6);
  EXPECT_EQ(list_.focused(), 5);  // the refresh focuses the last entry
}

TEST_F(LocationListTest, SpaceCyclesTheMarkAndModifiesEachTime) {
  const int c = IndexOf("c:\\");
  ASSERT_GE(c, 0);
  list_.focusItemNum(c);
  const char marks[] = {static_cast<char>(251), '-', ' '};
  for (char mark : marks) {
    gShell.SettingsModified = 0;
    ASSERT_TRUE(list_.handleKey(ListKey::Space));
    EXPECT_EQ(gShell.SettingsModified, 1);
    bool found = false;
    for (const LocationListModel::Cell& cell : list_.layout(true))
      if (cell.index == c) {
        EXPECT_EQ(cell.mark, mark);
        found = true;
      }
    EXPECT_TRUE(found);
  }
}

TEST_F(LocationListTest, DriveGroupsSetAndClearEveryDriveOfTheGroup) {
  list_.selectItem(IndexOf("d:\\"));
  list_.selectItem(IndexOf("d:\\"));  // excluded
  SelectDriveGroup(GROUP_HARD, 1);
  EXPECT_EQ(list_.shownEntry(IndexOf("c:\\"))->Kind, ENTRY_SELECTED);
  EXPECT_EQ(list_.shownEntry(IndexOf("d:\\"))->Kind, ENTRY_SELECTED);
  EXPECT_EQ(list_.shownEntry(IndexOf("n:\\"))->Kind, ENTRY_UNSELECTED);
  list_.selectItem(IndexOf("d:\\"));  // excluded again
  SelectDriveGroup(GROUP_HARD, 0);
  EXPECT_EQ(list_.shownEntry(IndexOf("d:\\"))->Kind, ENTRY_UNSELECTED);
  SelectDriveGroup(GROUP_NETWORK, 1);
  SelectDriveGroup(GROUP_FLOPPY, 1);
  EXPECT_EQ(list_.shownEntry(IndexOf("n:\\"))->Kind, ENTRY_SELECTED);
  EXPECT_EQ(list_.shownEntry(IndexOf("a:\\"))->Kind, ENTRY_SELECTED);
}

TEST_F(LocationListTest, AddingAListedFolderIsReportedInAnyCaseAndTrailingBackslash) {
  const std::vector<Shown> before = Entries(true);
  for (const char* path : {"C:\\WORK", "c:\\work\\", "C:\\Work\\Tmp\\"}) {
    gMessages.clear();
    list_.addFolderLocation(nullptr, path, 1);
    ASSERT_EQ(gMessages.size(), 1u) << path;
    EXPECT_EQ(gMessages[0], std::string("Object ") + path + " exists in the list\n");
  }
  EXPECT_EQ(Entries(true), before);
}

TEST_F(LocationListTest, AddedFolderIsANewLocationWithTheSourceSettings) {
  MakeFolder("SRC");
  ScanLocation source;
  source.Archives = 0;
  source.UserMask = "*.zz";
  list_.addFolderLocation(&source, "C:\\SRC", 1);
  list_.addFolderLocation(nullptr, "C:\\WORK\\NEW", 1);
  EXPECT_TRUE(gMessages.empty());
  EXPECT_EQ(gShell.SettingsModified, 1);
  EXPECT_EQ(list_.focused(), list_.count() - 1);
  std::string path;
  ScanLocation* last = list_.selectedLocation(path);
  EXPECT_EQ(path, "C:\\WORK\\NEW");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->Archives, 1);  // a null source gives defaults
  list_.focusItemNum(IndexOf("C:\\SRC"));
  ScanLocation* src = list_.selectedLocation(path);
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->Archives, 0);
  EXPECT_EQ(src->UserMask, "*.zz");
  EXPECT_NE(src, gSettings.Locations);
}

TEST_F(LocationListTest, DelRemovesTheExactPathFromEveryLocationButNotDrives) {
  // A second location holding C:\WORK in another case, added past the duplicate check.
  ScanLocation* other = ResetLocation(nullptr);
  AppendLocation(other);
  LocationEntry* lower = new LocationEntry{"c:\\work", DRIVE_PATH, ENTRY_SELECTED, nullptr};
  other->EntryHead = other->EntryTail = lower;
  list_.refresh();
  list_.focusItemNum(IndexOf("c:\\"));
  list_.handleKey(ListKey::Del);
  EXPECT_GE(IndexOf("c:\\"), 0);
  gShell.SettingsModified = 0;
  list_.removeEntries("C:\\WORK");
  EXPECT_EQ(gShell.SettingsModified, 1);
  EXPECT_LT(IndexOf("C:\\WORK"), 0);
  EXPECT_GE(IndexOf("c:\\work"), 0);
  EXPECT_GE(IndexOf("C:\\WORK\\TMP"), 0);
  list_.removeEntries("c:\\work");
  EXPECT_EQ(other->EntryHead, nullptr);
  EXPECT_EQ(other->EntryTail, nullptr);
  bool stays = false;  // the emptied location stays in the chain
  for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next) stays = stays || loc == other;
  EXPECT_TRUE(stays);
  // The tail stays right: a new entry lands at the end of the first location.
  AddEntry(gSettings.Locations, "C:\\LATER", ENTRY_SELECTED);
  EXPECT_EQ(gSettings.Locations->EntryTail->Path, "C:\\LATER");
}

TEST_F(LocationListTest, LongPathsWidenTheirColumnAndTheFocusScrollsByColumns) {
  list_.setSize(36, 3);
  for (const char* f : {"AAAAAAAAAAAAAAAAAAAA", "B", "C1", "D2", "E3", "F4"}) {
    MakeFolder(f);
    list_.addFolderLocation(nullptr, std::string("C:\\") + f, 1);
  }
  ASSERT_EQ(list_.count(), 12);
  list_.focusItemNum(0);
  EXPECT_EQ(list_.topItem(), 0);
  std::vector<int> columnStarts;
  for (const LocationListModel::Cell& cell : list_.layout(false))
    if (cell.y == 0) columnStarts.push_back(cell.x);
  // Three drives (3+4), then n:\, C:\WORK and C:\WORK\TMP (11+4); the 23-character path widens its column.
  ASSERT_GE(columnStarts.size(), 2u);
  EXPECT_EQ(columnStarts[0], 0);
  EXPECT_EQ(columnStarts[1], 7);
  EXPECT_EQ(list_.columnWidth(3), 15);
  const int longOne = IndexOf("C:\\AAAAAAAAAAAAAAAAAAAA");
  ASSERT_GE(longOne, 0);
  EXPECT_EQ(list_.columnWidth(longOne - longOne % 3), 27);
  list_.focusItemNum(11);  // beyond the view: the top item moves by whole columns
  EXPECT_EQ(list_.topItem() % 3, 0);
  EXPECT_GT(list_.topItem(), 0);
  list_.handleKey(ListKey::CtrlPgUp);
  EXPECT_EQ(list_.focused(), 0);
  EXPECT_EQ(list_.topItem(), 0);
  list_.handleKey(ListKey::Left);
  EXPECT_EQ(list_.focused(), 0);
  list_.handleKey(ListKey::Right);
  EXPECT_EQ(list_.focused(), 3);
}

TEST_F(LocationListTest, HeldMouseOutsideTheViewScrollsAColumnEveryFourthRepeat) {
  list_.setSize(36, 2);  // two rows a column: six entries in three columns
  list_.focusItemNum(0);
  list_.mousePressed();
  std::vector<int> focus;
  for (int side : {1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1}) {
    list_.mouseAutoRepeat(side);
    focus.push_back(list_.focused());
  }
  // Over the view nothing moves; the last column stops it; back to the left by a column.
  EXPECT_EQ(focus, (std::vector<int>{0, 0, 0, 2, 2, 2, 2, 2, 4, 4, 4, 4, 5, 5, 5, 5, 3}));
  list_.mousePressed();  // a new press counts afresh
  for (int i = 0; i < 3; ++i) list_.mouseAutoRepeat(-1);
  EXPECT_EQ(list_.focused(), 3);
  list_.mouseAutoRepeat(-1);
  EXPECT_EQ(list_.focused(), 1);
}

TEST_F(LocationListTest, ChangesSavedAreReadBackByTheScannerAsShown) {
  MakeFolder("DATA");
  MakeFolder("OWN");
  list_.addFolderLocation(nullptr, "C:\\DATA", 1);
  ScanLocation own;  // a folder with settings of its own keeps them
  own.Archives = 0;
  own.FileMask = 2;
  list_.addFolderLocation(&own, "C:\\OWN", 1);
  list_.selectItem(IndexOf("n:\\"));
  list_.selectItem(IndexOf("C:\\DATA"));  // excluded
  list_.selectItem(IndexOf("C:\\DATA"));  // back to listed only
  list_.selectItem(IndexOf("C:\\DATA"));  // selected
  SelectDriveGroup(GROUP_FLOPPY, 1);
  list_.removeEntries("C:\\WORK\\TMP");
  const std::vector<Shown> shown = Entries(false);
  ASSERT_EQ(WriteProfile("C:\\saved.prf"), 0);

  FreeLocations();
  SetProgramKind(ProgramKind::Scanner);
  SetDefaults();
  ASSERT_EQ(ReadProfile("C:\\saved.prf", nullptr), 0);
  std::vector<Shown> read = Entries(false);
  // The scanner's reader keeps the case of drive roots as written; compare them ignoring case.
  for (Shown& s : read)
    for (char& ch : s.path) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::vector<Shown> expected = shown;
  for (Shown& s : expected)
    for (char& ch : s.path) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(read, expected);
}

}  // namespace
