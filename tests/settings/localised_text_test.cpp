// The localisation loaders and lookups: message files (written by our writer, then damaged or
// converted on purpose), resource libraries that windres and the mingw linker build here from a
// script the test writes, the conversion rule, and the edge cases of both formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "settings/localised_text.h"
#include "settings/message_file.h"
#include "settings_fixture.h"

namespace {

class LocalisedTextTest : public SettingsTest {
 protected:
  void TearDown() override {
    FreeMessages();
    SettingsTest::TearDown();
  }
  static std::string MessageFile(const std::vector<MessageRecord>& records) { return WriteMessageFile(records); }
  // Builds a library from a resource script with the real tools. Returns its DOS path.
  std::string BuildLibrary(const std::string& name, const std::string& script) {
    WriteFile(name + ".rc", script);
    const std::string base = Host(name);
    const std::string command = "i686-w64-mingw32-windres " + base + ".rc -O coff -o " + base + ".o && " +
                                "i686-w64-mingw32-ld --dll -e 0 -s -o " + base + ".dll " + base + ".o";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return "C:\\" + name + ".dll";
  }
};

// The character table every library below carries: block 0, then the identity for 0..0xE3 and
// code page 850's byte for U+00E4 (a umlaut, 0x84) at index 0xE4; the table ends there.
std::string CharacterTable() {
  std::string words = "  0x0000";
  for (int c = 0; c < 0xE4; c += 2) {
    char word[16];
    std::snprintf(word, sizeof word, ", 0x%02X%02X", c + 1, c);
    words += word;
  }
  words += ", 0x0084";  // index 0xE4 holds 0x84; the padding byte 0xE5 is part of the table too
  return "1 RCDATA\n{\n" + words + "\n}\n";
}

TEST_F(LocalisedTextTest, NothingLoadedAnswersTheBuiltInText) {
  const char* builtIn = "ok.";
  EXPECT_EQ(LocText(0x9335, builtIn), builtIn);
  EXPECT_EQ(MenuText(32772, builtIn), builtIn);
}

TEST_F(LocalisedTextTest, MessageFileTextsReplaceTheBuiltInOnes) {
  WriteFile("de.dlk", MessageFile({{0x9335, "in Ordnung."}, {0x9338, "infiziert: %s"}, {0x10000 + 0x9339, "gepackt: %s"}}));
  ASSERT_EQ(LoadMessageFile("C:\\de.dlk"), 0);
  EXPECT_STREQ(LocText(0x9335, "ok."), "in Ordnung.");
  EXPECT_STREQ(LocText(0x9338, "infected: %s"), "infiziert: %s");
  EXPECT_STREQ(LocText(0x9339, "packed: %s"), "gepackt: %s");  // only the low 16 bits of an id count
  EXPECT_STREQ(LocText(0x10000 + 0x9335, "ok."), "in Ordnung.");
  const char* absent = "Memory";
  EXPECT_EQ(LocText(0x939F, absent), absent);
  // The one-entry cache answers a repeated lookup with the same text.
  EXPECT_EQ(LocText(0x9335, "ok."), LocText(0x9335, "ok."));
}

TEST_F(LocalisedTextTest, MessageFileLoaderReturnsTheCodeOfEachFault) {
  const std::string good = MessageFile({{1, "one"}});
  std::string wrongMinor = good, wrongMajor = good, wrongSignature = good;
  wrongMinor[23] = '1';
  wrongMajor[22] = '1';
  wrongSignature[0] = 'X';
  const struct {
    const char* name;
    std::string bytes;
    int code;
  } cases[] = {
      {"good", good, 0},
      {"signature", wrongSignature, -1},
      {"short", good.substr(0, 10), -1},
      {"minor", wrongMinor, -6},
      {"major", wrongMajor, -7},
      {"nocount", good.substr(0, good.size() - 10) + "      1 x", -3},
      {"tiny", good.substr(0, 24) + "1", -3},
  };
  for (const auto& c : cases) {
    WriteFile(std::string(c.name) + ".dlk", c.bytes);
    EXPECT_EQ(LoadMessageFile(("C:\\" + std::string(c.name) + ".dlk").c_str()), c.code) << c.name;
  }
  EXPECT_EQ(LoadMessageFile("C:\\absent.dlk"), -2);
}

TEST_F(LocalisedTextTest, WrongVersionIsTriedAsLibraryAndBothFail) {
  std::string file = MessageFile({{0x9335, "in Ordnung."}});
  file[23] = '1';
  WriteFile("v01.dlk", file);
  EXPECT_EQ(LoadMessages("C:\\v01.dlk", ProgramKind::Scanner), 0);
  EXPECT_STREQ(LocText(0x9335, "ok."), "ok.");
}

TEST_F(LocalisedTextTest, RecordsAreReadUpToTheCountAndKeptWhenTheyEndEarly) {
  std::string file = MessageFile({{1, "one"}, {2, "two"}, {3, "three"}});
  // Count 2: the third record is not read.
  std::string counted = file.substr(0, file.size() - 10) + "         2";
  WriteFile("two.dlk", counted);
  ASSERT_EQ(LoadMessageFile("C:\\two.dlk"), 0);
  EXPECT_STREQ(LocText(2, "-"), "two");
  EXPECT_STREQ(LocText(3, "-"), "-");
  // A count larger than the records: what was read is kept.
  std::string overCounted = file.substr(0, file.size() - 10) + "9999999999";
  WriteFile("many.dlk", overCounted);
  ASSERT_EQ(LoadMessageFile("C:\\many.dlk"), 0);
  EXPECT_STREQ(LocText(3, "-"), "three");
}

TEST_F(LocalisedTextTest, EscapesLongTextsAndCrLfConversion) {
  const std::string longText(1100, 'x');
  // Plain 0x11 is stored as a line-feed byte: a CR LF conversion would turn it into CR LF.
  std::string file = MessageFile({{1, "a\\tb\\nc\\\\d\\\"e"}, {2, longText}, {3, "\\\\n stays"}, {4, "p\x11q"}});
  std::string converted;
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n' && i >= kMessageFileHeaderLength && i < file.size() - kMessageFileTrailerLength)
      converted += '\r';
    converted += file[i];
  }
  ASSERT_NE(converted, file);
  WriteFile("esc.dlk", converted);
  ASSERT_EQ(LoadMessageFile("C:\\esc.dlk"), 0);
  EXPECT_STREQ(LocText(1, "-"), "a\tb\nc\\d\"e");
  EXPECT_EQ(std::string(LocText(2, "-")), std::string(1023, 'x'));
  EXPECT_STREQ(LocText(3, "-"), "\\n stays");
  EXPECT_STREQ(LocText(4, "-"), "p\x11q");
}

TEST_F(LocalisedTextTest, CodePageTextsArriveInUtf8) {
  WriteFile("cp.dlk", MessageFile({{1, "Pr\x81" "fung gel\x94scht \x84\x8E\xE1"}}));
  ASSERT_EQ(LoadMessageFile("C:\\cp.dlk"), 0);
  EXPECT_STREQ(LocText(1, "-"), "Pr\xC3\xBC" "fung gel\xC3\xB6scht \xC3\xA4\xC3\x84\xC3\x9F");
}

// A translation is used as a format only with the built-in text's conversions in the same order.
TEST_F(LocalisedTextTest, TranslationWithOtherConversionsFallsBack) {
  WriteFile("fmt.dlk", MessageFile({{1, "Lade %s %d%%"}, {2, "Lade %d %s"}, {3, "%s%n"}, {4, "%s %s"},
                                     {5, "%1$s"}, {6, "100%"}, {7, "%-20s|%5.2ld"}}));
  ASSERT_EQ(LoadMessageFile("C:\\fmt.dlk"), 0);
  EXPECT_STREQ(LocText(1, "Loading %s %d%%"), "Lade %s %d%%");
  EXPECT_STREQ(LocText(2, "Loading %s %d%%"), "Loading %s %d%%");
  EXPECT_STREQ(LocText(3, "%s"), "%s");
  EXPECT_STREQ(LocText(4, "infected: %s"), "infected: %s");
  EXPECT_STREQ(LocText(5, "%s"), "%s");
  EXPECT_STREQ(LocText(6, "all"), "all");
  EXPECT_STREQ(LocText(7, "%s: %ld"), "%-20s|%5.2ld");
}

TEST(SameConversions, KindsAndOrderDecide) {
  const struct {
    const char* text;
    const char* reference;
    bool same;
  } cases[] = {
      {"%d", "%i", true},         {"%02d.%02d", "%d.%d", true}, {"%x", "%d", true},  {"%s", "%d", false},
      {"%ld", "%d", false},       {"%*d", "%d", false},         {"%%d", "", true},   {"%d", "%%d", false},
      {"end %", "end %%", false}, {"%c", "%d", false},          {"%p", "%s", false}, {"%f", "%g", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameConversions(c.text, c.reference), c.same) << c.text << " / " << c.reference;
}

TEST_F(LocalisedTextTest, LibraryStringsThroughTheCharacterTable) {
  const std::string library = BuildLibrary("lib", "STRINGTABLE\n{\n"
                                                  "  37685, L\"in Ordnung \\x00e4\"\n"
                                                  "  37688, L\"&Infiziert: %s\"\n"
                                                  "  37689, L\"\\x0141ow\"\n"
                                                  "  1, L\"" + std::string(300, 'y') + "\"\n"
                                                  "}\n" + CharacterTable());
  ASSERT_EQ(LoadMessages(library.c_str(), ProgramKind::Scanner), 1);
  EXPECT_STREQ(LocText(0x9335, "ok."), "in Ordnung \xC3\xA4");      // U+00E4 -> 0x84 -> UTF-8
  EXPECT_STREQ(LocText(0x9338, "infected: %s"), "Infiziert: %s");  // the scanner drops "&"
  EXPECT_STREQ(LocText(0x9339, "packed"), "Aow");                  // another block: the low byte
  EXPECT_EQ(std::string(LocText(1, "-")), std::string(259, 'y'));  // cut at 259
  const char* absent = "Memory";
  EXPECT_EQ(LocText(0x939F, absent), absent);
}

TEST_F(LocalisedTextTest, ShellMarksTheHotLetterAndReadsMenus) {
  const std::string library = BuildLibrary("shell", "STRINGTABLE\n{\n  37915, L\"&Datei\"\n  37916, L\"Protokoll &zeigen\"\n}\n"
                                                    "1 MENU\n{\n  POPUP \"&Datei\"\n  {\n"
                                                    "    MENUITEM \"Profil &laden...\", 32772\n"
                                                    "    MENUITEM SEPARATOR\n"
                                                    "    MENUITEM \"&Beenden\", 57665\n  }\n}\n" +
                                                        CharacterTable());
  ASSERT_EQ(LoadMessages(library.c_str(), ProgramKind::Shell), 1);
  EXPECT_STREQ(LocText(37915, "~F~ile"), "~D~atei");
  EXPECT_STREQ(LocText(37916, "~V~iew log..."), "Protokoll ~z~eigen");
  EXPECT_STREQ(MenuText(32772, "~L~oad profile..."), "Profil ~l~aden...");
  EXPECT_STREQ(MenuText(57665, "E~x~it"), "~B~eenden");
  const char* absent = "~S~can now";
  EXPECT_EQ(MenuText(32783, absent), absent);
  // The scanner drops the same ampersand.
  ASSERT_EQ(LoadMessages(library.c_str(), ProgramKind::Scanner), 1);
  EXPECT_STREQ(LocText(37915, "File"), "Datei");
}

TEST_F(LocalisedTextTest, LibraryWithoutRawDataOrMenusIsRefused) {
  const std::string noRaw = BuildLibrary("noraw", "STRINGTABLE\n{\n  1, L\"eins\"\n}\n");
  EXPECT_EQ(LoadMessages(noRaw.c_str(), ProgramKind::Scanner), 0);
  EXPECT_STREQ(LocText(1, "one"), "one");
  // A raw-data resource of one byte is no character table.
  const std::string oneByte = BuildLibrary("onebyte", "STRINGTABLE\n{\n  1, L\"eins\"\n}\n1 RCDATA\n{\n  \"x\"\n}\n");
  EXPECT_EQ(LoadMessages(oneByte.c_str(), ProgramKind::Scanner), 0);
  // Without menus the scanner loads the library, the shell does not.
  const std::string noMenu = BuildLibrary("nomenu", "STRINGTABLE\n{\n  1, L\"eins\"\n}\n" + CharacterTable());
  EXPECT_EQ(LoadMessages(noMenu.c_str(), ProgramKind::Scanner), 1);
  EXPECT_STREQ(LocText(1, "one"), "eins");
  EXPECT_EQ(LoadMessages(noMenu.c_str(), ProgramKind::Shell), 0);
  EXPECT_STREQ(LocText(1, "one"), "one");
}

TEST_F(LocalisedTextTest, MessageFileComesBeforeTheLibrary) {
  // Not a message file and not a library: nothing loads.
  WriteFile("junk.dll", std::string(4096, 'M'));
  EXPECT_EQ(LoadMessages("C:\\junk.dll", ProgramKind::Scanner), 0);
  WriteFile("de.dlk", MessageFile({{1, "eins"}}));
  EXPECT_EQ(LoadMessages("C:\\de.dlk", ProgramKind::Shell), 1);
  EXPECT_STREQ(MenuText(1, "one"), "eins");
}

// Every cut of a real library and every flipped byte of its headers is refused or read, never a
// crash; the sanitizer build and the fuzz target take this further.
TEST_F(LocalisedTextTest, DamagedLibrariesAreRefusedSafely) {
  const std::string library = BuildLibrary("cut", "STRINGTABLE\n{\n  1, L\"eins\"\n}\n1 MENU\n{\n  MENUITEM \"&A\", 5\n}\n" +
                                                      CharacterTable());
  const std::string bytes = ReadFile("cut.dll");
  ASSERT_GT(bytes.size(), 1024u);
  for (size_t length = 0; length < bytes.size(); length += 97) {
    WriteFile("part.dll", bytes.substr(0, length));
    LoadMessages("C:\\part.dll", ProgramKind::Shell);
    LocText(1, "one");
    MenuText(5, "a");
  }
  for (size_t at = 0; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xFF);
    WriteFile("flip.dll", damaged);
    LoadMessages("C:\\flip.dll", ProgramKind::Shell);
    LocText(1, "one");
    MenuText(5, "a");
  }
  EXPECT_EQ(LoadMessages(library.c_str(), ProgramKind::Shell), 1);
  EXPECT_STREQ(MenuText(5, "a"), "~A~");
}

}  // namespace
