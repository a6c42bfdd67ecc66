// The file and folder dialogs' lists off the screen: which entries the file list shows and in what
// order, its search and its limit; the folder tree over the drive map (drives, chain, subfolders,
// choosing, nothing outside a drive); what "Add folder" does with the dialog's text; the histories
// of the input lines; and the focus and scrolling of lists in columns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "settings/settings.h"
#include "shell/file_list_model.h"
#include "shell/folder_choice.h"
#include "shell/folder_tree_model.h"
#include "shell/history_store.h"
#include "shell/list_cursor.h"
#include "shell/location_list_model.h"
#include "shell/shell_state.h"
#include "tests/settings/settings_fixture.h"

namespace {

std::vector<std::string> Names(const FileListModel& list) {
  std::vector<std::string> names;
  for (const FileListEntry& e : list.entries()) names.push_back(e.name);
  return names;
}

std::vector<std::string> Texts(const FolderTreeModel& tree) {
  std::vector<std::string> texts;
  for (const TreeLine& line : tree.lines()) texts.push_back(line.text);
  return texts;
}

class FileList : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    WriteFile("prof/b.prf", "");
    WriteFile("prof/A.PRF", "");
    WriteFile("prof/notes.txt", "");
    WriteFile("prof/.hidden.prf", "");
    MakeFolder("prof/sub");
    MakeFolder("prof/x.prf");  // a folder whose name matches the wildcard is listed once, as a folder
    MakeFolder("prof/.git");
    // A link to a folder outside the drive is no way out of it.
    ASSERT_EQ(symlink("/", Host("prof/outside").c_str()), 0);
  }
};

TEST_F(FileList, ShowsMatchingFilesAndFoldersInNameOrder) {
  FileListModel list;
  EXPECT_EQ(list.read("C:\\prof", "*.prf"), FileListRead::Complete);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..\\", "A.PRF", "b.prf", "sub\\", "x.prf\\"}));
  EXPECT_FALSE(list.entries()[1].folder);
  EXPECT_TRUE(list.entries()[3].folder);
  EXPECT_EQ(list.cursor().focused(), 0);
  // The log dialog's wildcard is a whole report name, folder and all.
  EXPECT_EQ(list.read("C:\\prof", "C:\\LOGS\\NOTES.TXT"), FileListRead::Complete);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..\\", "notes.txt", "sub\\", "x.prf\\"}));
  // A root has no "..".
  EXPECT_EQ(list.read("C:\\", "*.prf"), FileListRead::Complete);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"prof\\"}));
}

TEST_F(FileList, EntriesBeyondTheLimitAreTooManyAndTheListKeepsWhatItHas) {
  FileListModel list;
  EXPECT_EQ(list.read("C:\\prof", "*.prf", 3), FileListRead::TooMany);
  EXPECT_EQ(list.entries().size(), 3u);
  EXPECT_EQ(list.cursor().count(), 3);
}

TEST_F(FileList, TypedCharactersSearchTheNames) {
  FileListModel list;
  list.read("C:\\prof", "*.prf");
  list.search('S');
  EXPECT_EQ(list.focusedEntry()->name, "sub\\");
  list.search('q');  // nothing begins with "sq": the character is dropped
  EXPECT_EQ(list.typed(), "S");
  EXPECT_EQ(list.focusedEntry()->name, "sub\\");
  list.searchBack();
  list.search('b');
  EXPECT_EQ(list.focusedEntry()->name, "b.prf");
  list.clearSearch();
  list.search('x');
  EXPECT_EQ(list.focusedEntry()->name, "x.prf\\");
}

class FolderTree : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    MakeFolder("work/sub1");
    MakeFolder("work/sub2");
    MakeFolder("work/.cache");
    MakeFolder("docs");
    MakeFolder("floppy");
    MakeFolder("dd");
    ASSERT_EQ(symlink("/", Host("work/outside").c_str()), 0);
    ASSERT_TRUE(DrivesMap('A', Host("floppy").c_str(), nullptr));
    ASSERT_TRUE(DrivesMap('D', Host("dd").c_str(), nullptr));
  }
};

TEST_F(FolderTree, ShowsTheDrivesTheChainAndTheSubfolders) {
  FolderTreeModel tree;
  tree.show("C:\\work");
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{
                             "Drives",
                             "\u251c\u2500A:",
                             "\u251c\u2500C:",
                             "\u2502 \u2514\u2500\u252cwork",
                             "\u2502   \u251c\u2500sub1",
                             "\u2502   \u2514\u2500sub2",
                             "\u2514\u2500D:",
                         }));
  EXPECT_EQ(tree.lines()[3].path, "C:\\work");
  EXPECT_EQ(tree.lines()[4].path, "C:\\work\\sub1");
  EXPECT_EQ(tree.cursor().focused(), 3);  // the tree's folder
  EXPECT_EQ(tree.folderText(), "C:\\work");

  // A folder without subfolders ends its branch; the root shows its folders under the drive.
  tree.show("C:\\work\\sub2");
  EXPECT_EQ(tree.lines()[4].text, "\u2502   \u2514\u2500\u2500sub2");
  tree.show("C:\\");
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"Drives", "\u251c\u2500A:", "\u251c\u2500C:",
                                                   "\u2502 \u251c\u2500dd", "\u2502 \u251c\u2500docs",
                                                   "\u2502 \u251c\u2500floppy", "\u2502 \u2514\u2500work",
                                                   "\u2514\u2500D:"}));
  EXPECT_EQ(tree.folderText(), "C:\\");
}

TEST_F(FolderTree, ChoosingALineEntersItAndDrivesDoesNothing) {
  FolderTreeModel tree;
  tree.show("C:\\work");
  ASSERT_TRUE(tree.choose(4));  // sub1
  EXPECT_EQ(tree.folderText(), "C:\\work\\sub1");
  ASSERT_TRUE(tree.choose(3));  // back up to work through the chain
  EXPECT_EQ(tree.folderText(), "C:\\work");
  EXPECT_FALSE(tree.choose(0));  // "Drives"
  EXPECT_EQ(tree.folderText(), "C:\\work");
  ASSERT_TRUE(tree.choose(static_cast<int>(tree.lines().size()) - 1));  // D:
  EXPECT_EQ(tree.folderText(), "D:\\");
  EXPECT_EQ(tree.lines().back().text, "\u2514\u2500D:");
  // A floppy drive that is not ready (its folder is gone) is not entered.
  ASSERT_EQ(rmdir(Host("floppy").c_str()), 0);
  EXPECT_FALSE(tree.choose(1));
  EXPECT_EQ(tree.folderText(), "D:\\");
}

TEST_F(FolderTree, OffersOnlyWhatTheDriveMapHolds) {
  FolderTreeModel tree;
  // A drive the map does not hold shows the drives alone; a missing folder its nearest parent.
  tree.show("Q:\\somewhere");
  EXPECT_EQ(tree.lines().size(), 4u);
  EXPECT_EQ(tree.folderText(), "");
  tree.show("C:\\work\\gone\\deeper");
  EXPECT_EQ(tree.folderText(), "C:\\work");
  // Neither the link to the host root nor hidden folders are offered; ".." never is.
  for (const TreeLine& line : tree.lines()) {
    EXPECT_EQ(line.text.find("outside"), std::string::npos);
    EXPECT_EQ(line.text.find(".cache"), std::string::npos);
    EXPECT_EQ(line.text.find(".."), std::string::npos);
    if (line.kind != TreeLineKind::Drives) {
      EXPECT_TRUE(FolderExists(line.path.c_str())) << line.path;
    }
  }
}

// A drive served from a FAT image that mkfs.fat and mtools wrote: the tree and the file list read
// it through the same platform calls as a folder drive.
TEST_F(FolderTree, ADriveOnADiskImageShowsItsFolders) {
  for (const char* tool : {"mkfs.fat", "mmd", "mcopy"})
    if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
      GTEST_SKIP() << tool << " missing (scripts/bootstrap)";
  WriteFile("a.prf", "[Options]\r\n");
  const std::string image = Host("floppy.img");
  ASSERT_EQ(std::system(("cd " + root_ + " && MTOOLS_SKIP_CHECK=1 mkfs.fat -C floppy.img 1440 >/dev/null && "
                         "MTOOLS_SKIP_CHECK=1 mmd -i floppy.img ::/PROFILES ::/PROFILES/OLD ::/TOOLS && "
                         "MTOOLS_SKIP_CHECK=1 mcopy -i floppy.img a.prf ::/PROFILES/SCAN.PRF")
                            .c_str()),
            0);
  WriteFile("map.ini", "[Drives]\r\nA=" + image + "\r\nC=" + root_ + "\r\n");
  ASSERT_TRUE(DrivesLoadFromIni(Host("map.ini").c_str()));
  FolderTreeModel tree;
  tree.show("C:\\");
  ASSERT_TRUE(tree.choose(1));  // A:, ready
  EXPECT_EQ(Texts(tree), (std::vector<std::string>{"Drives", "\u251c\u2500A:", "\u2502 \u251c\u2500PROFILES",
                                                   "\u2502 \u2514\u2500TOOLS", "\u2514\u2500C:"}));
  ASSERT_TRUE(tree.choose(2));
  EXPECT_EQ(tree.folderText(), "A:\\PROFILES");
  FileListModel list;
  EXPECT_EQ(list.read(tree.folderText(), "*.prf"), FileListRead::Complete);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..\\", "OLD\\", "SCAN.PRF"}));
}

class AddFolder : public SettingsTest {
 protected:
  static void Collect(const std::string& text) { messages.push_back(text); }
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    MakeFolder("work/sub");
    WriteFile("work/file.com", "x");
    messages.clear();
    SetLocationMessageSink(Collect);
  }
  void TearDown() override {
    SetLocationMessageSink(nullptr);
    SettingsTest::TearDown();
  }
  static std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (ScanLocation* loc = gSettings.Locations; loc; loc = loc->Next)
      for (LocationEntry* e = loc->EntryHead; e; e = e->Next) paths.push_back(e->Path);
    return paths;
  }
  static std::vector<std::string> messages;
  LocationListModel list_;
};
std::vector<std::string> AddFolder::messages;

TEST_F(AddFolder, TheChosenFolderBecomesASelectedLocationOfItsOwn) {
  const std::vector<std::string> before = Paths();
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "C:\\work\\sub"), "");
  std::vector<std::string> after = before;
  after.push_back("C:\\work\\sub");
  EXPECT_EQ(Paths(), after);
  const LocationEntry* added = FindEntry("C:\\work\\sub", DRIVE_PATH);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Kind, ENTRY_SELECTED);
  EXPECT_EQ(list_.focused(), list_.count() - 1);
  EXPECT_EQ(gShell.SettingsModified, 1);
  // A relative text is taken from the current folder and added in full; an existing file counts.
  ASSERT_TRUE(ChangeFolder("C:\\work"));
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "file.com"), "");
  EXPECT_NE(FindEntry("C:\\work\\file.com", DRIVE_PATH), nullptr);
  EXPECT_TRUE(messages.empty());
}

TEST_F(AddFolder, ABareDriveIsIgnoredAMissingFolderAndADuplicateAreReported) {
  const std::vector<std::string> before = Paths();
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "D:"), "");
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "C:\\nowhere"), "Directory C:\\nowhere doun't exist\n");
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "Q:\\work"), "Directory Q:\\work doun't exist\n");
  EXPECT_EQ(Paths(), before);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "C:\\work\\"), "");
  EXPECT_EQ(AddChosenFolder(list_, nullptr, "c:\\WORK"), "");  // the same folder: reported, not added
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Object C:\\WORK exists in the list\n");
  EXPECT_EQ(Paths().size(), before.size() + 1);
  // At most 260 characters are taken.
  const std::string longText = "C:\\" + std::string(300, 'a');
  EXPECT_EQ(AddChosenFolder(list_, nullptr, longText), "Directory " + longText.substr(0, 260) + " doun't exist\n");
}

TEST(InputHistory, KeepsAcceptedTextsNewestFirstEachOnce) {
  const unsigned id = 9001;
  HistoryAdd(id, "C:\\A");
  HistoryAdd(id, "");
  HistoryAdd(id, "C:\\B");
  HistoryAdd(id, "C:\\A");
  EXPECT_EQ(HistoryOf(id), (std::vector<std::string>{"C:\\A", "C:\\B"}));
  EXPECT_TRUE(HistoryOf(id + 1).empty());
  for (int i = 0; i < 30; ++i) HistoryAdd(id, std::to_string(i));
  ASSERT_EQ(HistoryOf(id).size(), kHistoryDepth);
  EXPECT_EQ(HistoryOf(id).front(), "29");
}

TEST(ListCursorTest, ColumnListsScrollByColumnsAndSingleColumnsByRows) {
  ListCursor columns;
  columns.setShape(10, 2);
  columns.reset(45);
  columns.focus(25);
  EXPECT_EQ(columns.top(), 10);
  EXPECT_EQ(columns.at(1, 5), 25);
  columns.move(CursorKey::Left);
  EXPECT_EQ(columns.focused(), 15);
  columns.move(CursorKey::End);
  EXPECT_EQ(columns.focused(), 44);
  EXPECT_EQ(columns.top(), 30);
  EXPECT_EQ(columns.at(1, 5), -1);  // past the last entry
  columns.move(CursorKey::Home);
  EXPECT_EQ(columns.top(), 0);

  ListCursor rows;
  rows.setShape(10, 1);
  rows.reset(15);
  EXPECT_FALSE(rows.move(CursorKey::Right));
  rows.focus(12);
  EXPECT_EQ(rows.top(), 3);
  rows.focus(-4);
  EXPECT_EQ(rows.focused(), 0);
  EXPECT_EQ(rows.top(), 0);
  rows.reset(0);
  rows.focus(3);
  EXPECT_EQ(rows.focused(), 0);
}

}  // namespace
