// The location property window off the screen: the transfers between a location and the window's
// controls, the rules of Accept, Accept to all, Save as, Cancel and the two "Add" buttons, the title
// on the top border, cmProperty on an empty list, and what a saved profile gives both readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/profile.h"
#include "settings/settings.h"
#include "shell/location_list_model.h"
#include "shell/property_values.h"
#include "shell/shell_commands.h"
#include "shell/shell_state.h"
#include "tests/settings/settings_fixture.h"

namespace {

std::vector<std::string> gMessages;
void Collect(const std::string& text) { gMessages.push_back(text); }

// The window as plain values: what the controls hold, the folders the dialog will give in turn
// (empty: cancelled) and the error boxes shown.
class FakeWindow final : public PropertyUi {
 public:
  PropertyValues ReadControls() const override { return values; }
  void WriteControls(const PropertyValues& v) override { values = v; }
  std::string ChooseFolder() override {
    if (folders.empty()) return std::string();
    std::string f = folders.front();
    folders.erase(folders.begin());
    return f;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }

  PropertyValues values;
  std::vector<std::string> folders;
  std::vector<std::string> errors;
};

class PropertyWindowTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    SetProgramKind(ProgramKind::Shell);
    SetDefaults();
    for (const char* f : {"WORK", "DATA", "A", "B"}) MakeFolder(f);
    WriteFile("start.prf", "[Object]\r\nNames=*C:\\WORK\r\n[Object]\r\nNames=*C:\\DATA\r\nArchives=No\r\n");
    ASSERT_EQ(ReadProfile("C:\\start.prf", nullptr), 0);
    gShell = ShellState();
    gShell.StartDir = "C:\\";
    gMessages.clear();
    SetLocationMessageSink(Collect);
    list_.addFolderLocation(nullptr, "", 1);
    gShell.SettingsModified = 0;
  }
  void TearDown() override {
    SetLocationMessageSink(nullptr);
    SettingsTest::TearDown();
  }
  ScanLocation* LocationOf(const std::string& path) {
    ScanLocation* where = nullptr;
    FindEntry(path, ClassifyDrive(path), &where);
    return where;
  }
  int ChainLength() const {
    int n = 0;
    for (ScanLocation* l = gSettings.Locations; l; l = l->Next) ++n;
    return n;
  }
  // Opens the window on the location of path, as cmProperty does with that entry focused.
  void Open(const std::string& path) {
    const std::vector<LocationEntry*> shown = list_.shownEntries();
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]->Path == path) list_.focusItemNum(static_cast<int>(i));
    opened_.clear();
    OpenPropertyWindow(list_, [this](const std::string& p) { opened_ = p; }, Collect);
    LocationToPropertyValues(gSettings.CurrentLocation, window_.values);
  }
  LocationListModel list_;
  FakeWindow window_;
  std::string opened_;
};

TEST(PropertyTransfer, ActionByteAndRadiosMapBothWays) {
  // High nibble of ActionByte -> "If disinfection impossible" radio; every other combination shows 0.
  const struct {
    uint8_t actionByte;
    uint16_t infected, impossible;
  } shown[] = {{0x10, 0, 0}, {0x22, 2, 1}, {0x44, 4, 2}, {0x01, 1, 0}, {0x63, 3, 0}, {0x37, 0, 0}};
  for (const auto& c : shown) {
    ScanLocation loc;
    loc.ActionByte = c.actionByte;
    PropertyValues v;
    LocationToPropertyValues(&loc, v);
    EXPECT_EQ(v.infectedAction, c.infected) << int(c.actionByte);
    EXPECT_EQ(v.ifImpossible, c.impossible) << int(c.actionByte);
  }
  // Radio -> IfDisinfImpossible and the folded high nibble: report 0, delete 3, rename 2.
  const struct {
    uint16_t radio;
    uint8_t code, nibble;
  } stored[] = {{0, 0, IMPOSSIBLE_REPORT}, {1, 3, IMPOSSIBLE_DELETE}, {2, 2, IMPOSSIBLE_RENAME}};
  for (const auto& c : stored) {
    ScanLocation loc;
    PropertyValues v;
    v.infectedAction = ACTION_RENAME;
    v.ifImpossible = c.radio;
    PropertyValuesToLocation(v, &loc);
    EXPECT_EQ(loc.IfDisinfImpossible, c.code);
    EXPECT_EQ(loc.ActionByte, c.nibble | ACTION_RENAME);
    PropertyValues back;
    LocationToPropertyValues(&loc, back);
    EXPECT_EQ(back.ifImpossible, c.radio);
  }
}

TEST(PropertyTransfer, EveryControlReachesItsFieldAndBack) {
  PropertyValues v;
  v.objects = 0xA5;  // Memory, Packed, MailBases, Embedded
  v.fileMask = 3;
  v.userMask = "*.exe *.doc";
  v.exclude = 2;
  v.excludeMask = "*.tmp";
  v.excludeDir = "C:\\TEMP C:\\WIN";
  v.infectedAction = ACTION_DISINFECT;
  v.backup = 1;
  v.ifImpossible = 1;
  v.options = 0x9;  // Warnings, SubDirectories
  ScanLocation loc;
  loc.SelfExtArchives = 0;  // no control: keeps its value
  PropertyValuesToLocation(v, &loc);
  EXPECT_EQ(std::vector<int>({loc.Memory, loc.Sectors, loc.Files, loc.Packed, loc.Archives, loc.MailBases,
                              loc.MailPlain, loc.Embedded}),
            std::vector<int>({1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>({loc.Warnings, loc.CodeAnalyser, loc.RedundantScan, loc.SubDirectories}),
            std::vector<int>({1, 0, 0, 1}));
  EXPECT_EQ(loc.FileMask, 3);
  EXPECT_EQ(loc.UserMask, "*.exe *.doc");
  EXPECT_EQ(loc.ExcludeFiles, 2);
  EXPECT_EQ(loc.ExcludeDir, "C:\\TEMP C:\\WIN");
  EXPECT_EQ(loc.BackupInfected, 1);
  EXPECT_EQ(loc.SelfExtArchives, 0);
  PropertyValues back;
  LocationToPropertyValues(&loc, back);
  EXPECT_EQ(back, v);

  // A file mask the radio buttons cannot show shows the first one; null locations do nothing.
  loc.FileMask = 7;
  LocationToPropertyValues(&loc, back);
  EXPECT_EQ(back.fileMask, 0);
  PropertyValues untouched = back;
  LocationToPropertyValues(nullptr, untouched);
  EXPECT_EQ(untouched, back);
  EXPECT_EQ(PropertyValuesToLocation(v, nullptr), nullptr);
}

TEST(PropertyTitle, PathIsCutSoThatTenColumnsStayFree) {
  PropertyTitle t = PropertyTitleLayout("C:\\WORK", true, 78);
  EXPECT_EQ(t.text, " Property for C:\\WORK ");
  EXPECT_EQ(t.column, (78 - 20) / 2 - 1);
  t = PropertyTitleLayout(std::string(100, 'x'), true, 78);
  EXPECT_EQ(t.text.size(), 68u + 2);
  EXPECT_EQ(t.column, 4);
  EXPECT_EQ(PropertyTitleLayout("C:\\WORK", false, 78).text, "");
  EXPECT_EQ(PropertyTitleLayout("C:\\WORK", true, 8).text, "  ");
}

TEST_F(PropertyWindowTest, AcceptStoresIntoTheCurrentLocationOnly) {
  Open("C:\\WORK");
  EXPECT_EQ(opened_, "C:\\WORK");
  ASSERT_EQ(gSettings.CurrentLocation, LocationOf("C:\\WORK"));
  window_.values.fileMask = 2;
  window_.values.userMask = "*.com";
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmAccept));
  EXPECT_EQ(LocationOf("C:\\WORK")->FileMask, 2);
  EXPECT_EQ(LocationOf("C:\\WORK")->UserMask, "*.com");
  EXPECT_EQ(LocationOf("C:\\DATA")->FileMask, 0);
  EXPECT_EQ(gShell.SettingsModified, 1);  // a typed mask accepted is a change to save
}

TEST_F(PropertyWindowTest, AcceptToAllGivesEveryLocationTheSameSettings) {
  Open("C:\\DATA");
  window_.values.userMask = "*.exe";
  window_.values.excludeMask = "*.bak";
  window_.values.excludeDir = "C:\\WORK\\OLD";
  window_.values.infectedAction = ACTION_DELETE;
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmAcceptAll));
  for (ScanLocation* l = gSettings.Locations; l; l = l->Next) {
    PropertyValues v;
    LocationToPropertyValues(l, v);
    EXPECT_EQ(v, window_.values);
    EXPECT_EQ(l->Archives, 0);  // the window was filled from C:\DATA's location
  }
}

TEST_F(PropertyWindowTest, CancelStoresNothing) {
  Open("C:\\WORK");
  window_.values.objects = 0;
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmCancel));
  EXPECT_EQ(LocationOf("C:\\WORK")->Memory, 1);
  EXPECT_EQ(gShell.SettingsModified, 0);
}

TEST_F(PropertyWindowTest, AddAppendsTheFolderWithABlankAndKeepsTheWindowOpen) {
  Open("C:\\WORK");
  window_.values.excludeMask.clear();
  window_.folders = {"C:\\A", "C:\\B", "", "C:\\A"};
  EXPECT_FALSE(RunPropertyCommand(window_, list_, cmAddExcludeMask));
  EXPECT_FALSE(RunPropertyCommand(window_, list_, cmAddExcludeMask));
  EXPECT_EQ(window_.values.excludeMask, " C:\\A C:\\B");
  EXPECT_FALSE(RunPropertyCommand(window_, list_, cmAddExcludeDir));  // cancelled: nothing added
  EXPECT_FALSE(RunPropertyCommand(window_, list_, cmAddExcludeDir));
  EXPECT_EQ(window_.values.excludeDir, " C:\\A");
  EXPECT_EQ(LocationOf("C:\\WORK")->ExcludeMask, "*.txt *.dbf");  // nothing stored yet
  // A line never grows past its maximum length.
  window_.values.excludeDir = std::string(LINE_EXCLUDE - 2, 'x');
  window_.folders = {"C:\\B"};
  RunPropertyCommand(window_, list_, cmAddExcludeDir);
  EXPECT_EQ(window_.values.excludeDir.size(), LINE_EXCLUDE);
}

TEST_F(PropertyWindowTest, SaveAsAddsALocationWithTheseSettings) {
  Open("C:\\DATA");
  window_.values.fileMask = 1;
  const int before = ChainLength();
  window_.folders = {""};
  EXPECT_FALSE(RunPropertyCommand(window_, list_, cmSaveAsLocation));  // cancelled: stays open
  window_.folders = {"C:\\A"};
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmSaveAsLocation));
  ASSERT_EQ(ChainLength(), before + 1);
  ScanLocation* last = gSettings.Locations;
  while (last->Next) last = last->Next;
  ASSERT_NE(last->EntryHead, nullptr);
  EXPECT_EQ(last->EntryHead->Path, "C:\\A");
  EXPECT_EQ(last->EntryHead->Kind, ENTRY_SELECTED);
  EXPECT_EQ(last->FileMask, 1);
  EXPECT_EQ(last->Archives, 0);
  EXPECT_EQ(LocationOf("C:\\DATA")->FileMask, 1);  // the current location got the edits too
  EXPECT_EQ(list_.shownEntry(list_.focused())->Path, "C:\\A");
  EXPECT_TRUE(window_.errors.empty());
}

TEST_F(PropertyWindowTest, SaveAsFailures) {
  Open("C:\\WORK");
  window_.values.fileMask = 2;
  const int before = ChainLength();
  window_.folders = {"C:\\NOPE"};
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmSaveAsLocation));
  EXPECT_EQ(window_.errors, std::vector<std::string>({"Directory C:\\NOPE doun't exist\n"}));
  EXPECT_EQ(LocationOf("C:\\WORK")->FileMask, 0);  // nothing stored
  EXPECT_EQ(ChainLength(), before);
  // A folder already listed: the current location has the edits, nothing is added.
  window_.folders = {"c:\\data\\"};
  EXPECT_TRUE(RunPropertyCommand(window_, list_, cmSaveAsLocation));
  EXPECT_EQ(gMessages, std::vector<std::string>({"Object c:\\data\\ exists in the list\n"}));
  EXPECT_EQ(LocationOf("C:\\WORK")->FileMask, 2);
  EXPECT_EQ(ChainLength(), before);
}

TEST_F(PropertyWindowTest, PropertyOnAnEmptyListSaysSo) {
  FreeLocations();
  gSettings.Locations = ResetLocation(nullptr);
  list_.addFolderLocation(nullptr, "", 1);
  opened_ = "none";
  OpenPropertyWindow(list_, [this](const std::string& p) { opened_ = p; }, Collect);
  EXPECT_EQ(opened_, "none");
  EXPECT_EQ(gMessages, std::vector<std::string>({"I cant find selected objects."}));
  EXPECT_EQ(gSettings.CurrentLocation, gSettings.Locations);
}

// What the window stores, saved, is what the scanner scans with and what the shell shows again.
TEST_F(PropertyWindowTest, EditsSavedAreReadBackByBothReaders) {
  Open("C:\\WORK");
  window_.values.objects = 0x04;  // files only
  window_.values.fileMask = 3;
  window_.values.userMask = "*.exe *.com";
  window_.values.exclude = 3;
  window_.values.excludeMask = "*.log";
  window_.values.excludeDir = "C:\\WORK\\OLD;C:\\WORK\\TMP";
  window_.values.infectedAction = ACTION_RENAME;
  window_.values.ifImpossible = 2;
  window_.values.options = 0x6;
  ASSERT_TRUE(RunPropertyCommand(window_, list_, cmAccept));
  const PropertyValues work = window_.values;
  Open("C:\\DATA");
  window_.values.infectedAction = ACTION_DELETE;
  window_.values.ifImpossible = 1;
  window_.folders = {"C:\\A"};
  ASSERT_TRUE(RunPropertyCommand(window_, list_, cmSaveAsLocation));
  const PropertyValues data = window_.values;
  // What the list shows: every marked entry with the settings of its location.
  struct Shown {
    std::string path;
    int kind;
    PropertyValues values;
  };
  std::vector<Shown> shown;
  for (LocationEntry* e : list_.shownEntries()) {
    if (e->Kind == ENTRY_UNSELECTED) continue;
    Shown one{e->Path, e->Kind, {}};
    LocationToPropertyValues(LocationOf(e->Path), one.values);
    shown.push_back(one);
  }
  ASSERT_EQ(WriteProfile("C:\\saved.prf"), 0);

  // The shell reads every location's settings back into the same controls.
  SetDefaults();
  ASSERT_EQ(ReadProfile("C:\\saved.prf", nullptr), 0);
  for (const auto& [path, values] : {std::pair<std::string, PropertyValues>{"C:\\WORK", work},
                                     {"C:\\DATA", data}, {"C:\\A", data}}) {
    PropertyValues v;
    ASSERT_NE(LocationOf(path), nullptr) << path;
    LocationToPropertyValues(LocationOf(path), v);
    EXPECT_EQ(v, values) << path;
  }

  // The scanner: the same settings, the folders of ExcludeDir as excluded entries.
  FreeLocations();
  SetProgramKind(ProgramKind::Scanner);
  SetDefaults();
  ASSERT_EQ(ReadProfile("C:\\saved.prf", nullptr), 0);
  // Each of them scanned with exactly those settings (the scanner turns ExcludeDir into entries).
  for (const Shown& one : shown) {
    ScanLocation* where = LocationOf(one.path);
    ASSERT_NE(where, nullptr) << one.path;
    EXPECT_EQ(FindEntry(one.path, ClassifyDrive(one.path))->Kind, one.kind) << one.path;
    PropertyValues read;
    LocationToPropertyValues(where, read);
    PropertyValues expected = one.values;
    expected.excludeDir.clear();
    EXPECT_EQ(read, expected) << one.path;
  }
  ScanLocation* w = LocationOf("C:\\WORK");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(InfectedActionOf(*w), ACTION_RENAME);
  EXPECT_EQ(w->ActionByte & 0xF0, IMPOSSIBLE_RENAME);
  EXPECT_EQ(w->UserMask, "*.exe *.com");
  EXPECT_EQ(w->Memory + w->Sectors + w->Files, 1);
  std::vector<std::pair<std::string, int>> entries;
  for (LocationEntry* e = w->EntryHead; e; e = e->Next) entries.push_back({e->Path, e->Kind});
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{
                         {"C:\\WORK", ENTRY_SELECTED}, {"C:\\WORK\\OLD", ENTRY_EXCLUDED}, {"C:\\WORK\\TMP", ENTRY_EXCLUDED}}));
  ScanLocation* d = LocationOf("C:\\DATA");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(LocationOf("C:\\A"), d);  // equal settings: one block, one location in the scanner
  EXPECT_EQ(InfectedActionOf(*d), ACTION_DELETE);
  EXPECT_EQ(d->ActionByte & 0xF0, IMPOSSIBLE_DELETE);
  EXPECT_EQ(d->Archives, 0);
}

}  // namespace
