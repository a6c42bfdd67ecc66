// ZorShell with the German translation of the package (build/dist) on an 80 x 25 tmux screen, once
// as the message file and once as the resource library (its menus read for the menu items).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/shell/screen_session.h"

namespace fs = std::filesystem;

namespace {

class LocalisedShell : public ScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LocalisedShell, MenusAndPagesAreGerman) {
  ScreenSession s("[Report]\r\nReport=Yes\r\nReportFileName=zordos32.rep\r\n");
  ASSERT_NO_FATAL_FAILURE(s.UseTranslation(GetParam()));
  ASSERT_TRUE(s.Start());
  s.Run({
      {{}, {" Datei  Einstellungen  Hilfe", "Orte", "Optionen", "Bericht", "Aktionen", "[ ] Diskettenlaufwerke",
            "[ ] Netzlaufwerke", "[ ] Festplatten", "Eigenschaften", "Neuer Ordner"},
       {"File", "Error loading NLS"}},
      // The folder dialog of "Add folder" (the fourth control of the page).
      {{"Tab", "Tab", "Tab", "Enter"},
       {"Ordner hinzuf\xC3\xBCgen", "Ordnername", "Ordnerbaum", "Zur\xC3\xBC" "ck ", "Abbrechen"}},
      {{"Escape"}, {"Neuer Ordner"}, {"Ordnerbaum"}},
      {{"M-r"}, {"[X] Berichtsdatei", "Anh\xC3\xA4ngen", "Erweiterter Bericht"}},
      {{"M-o"}, {"[ ] Unterordner am Schluss pr\xC3\xBC" "fen", "Wechseldatentr\xC3\xA4ger pr\xC3\xBC" "fen"}},
      {{"M-d"}, {"Profil als Standard speichern", "Profil laden...", "Profil speichern unter...", "Protokoll zeigen...",
                 "Beenden"}},
      {{"Escape", "M-e"}, {"Orte", "Optionen", "Bericht", "Aktionen", "Anpassen", "N\xC3\xA4" "chste Seite",
                           "Vorige Seite"}},
  });
  // The profile and log file dialogs and their messages.
  const std::vector<std::string> clear(12, "BSpace");
  auto typed = [&clear](std::vector<std::string> keys, const std::string& name) {
    keys.insert(keys.end(), clear.begin(), clear.end());
    keys.insert(keys.end(), {name, "Enter"});
    return keys;
  };
  s.Run({
      {{"Escape", "M-l"}, {"Profil laden...", "Profilname", "\xC3\x96" "ffnen", "Abbrechen"}},
      {typed({}, "fehlt"), {"Profil nicht gefunden", "fehlt.prf"}},
      {{"Enter", "M-l"}, {"Profil laden..."}, {"Profil nicht gefunden"}},
      {typed({}, "q:\\nirgends\\*.prf"), {"Ung\xC3\xBCltiges Laufwerk oder Verzeichnis"}},
      {{"Enter"}, {"Profil laden..."}, {"Laufwerk oder Verzeichnis"}},
      {typed({}, "nirgends\\datei"), {"Ung\xC3\xBCltiger Dateiname."}},
      {{"Enter", "Escape", "M-u"}, {"Profil speichern...", "Speichern"}, {"Profil laden...", "Dateiname"}},
      {{"Escape", "M-z"}, {"Protokolldatei...", "Name der Protokolldatei", "zordos32.rep"}},
      {{"Enter"}, {"Protokolldatei nicht gefunden", "zordos32.rep"}},
      {{"Enter"}, {"Orte"}, {"Protokolldatei nicht gefunden"}},
  });
  // Saving over an existing profile asks in German.
  s.Run({
      {typed({"M-u"}, "defdos32"), {"Profil existiert. \xC3\x9C" "berschreiben?"}},
      {{"Escape"}, {"Orte"}, {"berschreiben?"}},
  });
}

using LocalisedShellError = ScreenTest;

// A file that loads in neither format: the error line on the console, then the English screen.
TEST_F(LocalisedShellError, UnloadableFileGivesTheErrorLineAndEnglish) {
  ScreenSession s("");
  std::ofstream(fs::path(s.folder()) / "qebdos32.ini", std::ios::binary)
      << "[QEB32]\r\nLocFile=broken.dll\r\n\r\n[Drives]\r\nC=" << s.folder() << "\r\n";
  std::ofstream(fs::path(s.folder()) / "broken.dll", std::ios::binary) << "MZ not a library";
  ASSERT_TRUE(s.Start("", 79, 25));  // too small: the shell ends before its screen covers the line
  EXPECT_TRUE(s.WaitFor("Error loading NLS(*.dlk file with localization message)")) << s.Screen();
  EXPECT_EQ(s.WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, LocalisedShell, ::testing::Values("german.dlk", "german.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).find(".dlk") != std::string::npos ? "MessageFile" : "Library";
                         });

}  // namespace
