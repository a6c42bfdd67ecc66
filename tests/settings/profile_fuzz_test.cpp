// Garbage in, no crash out: random bytes and random key lines through the reader (both programs)
// and the writer.
#include <gtest/gtest.h>

#include <random>

#include "settings/profile.h"
#include "settings_fixture.h"

namespace {

// The one helper writes a text to disk and runs it through defaults, reader, writer and reader
// again, so each test has only to build its garbage.
class ProfileFuzzTest : public SettingsTest {
 protected:
  void ReadInBothProgramsAndWrite(const std::string& text) {
    WriteFile("fuzz.prf", text);
    // Shell comes last on purpose: the write below saves whatever the last read left in gSettings,
    // and the kind stays set for the read back.
    for (ProgramKind kind : {ProgramKind::Scanner, ProgramKind::Shell}) {
      SetProgramKind(kind);
      // Fresh defaults keep values of the previous pass from hiding what this one does.
      ASSERT_EQ(SetDefaults(), 0);
      uint8_t status = ReadProfile("C:\\fuzz.prf", nullptr);
      // Status 4 is what a bad value such as ScanRemovable=maybe yields, so both are fair answers
      // to garbage; the cast prints a number, since a uint8_t would stream as a character.
      EXPECT_TRUE(status == 0 || status == 4) << int(status);
      ASSERT_NE(gSettings.Locations, nullptr);
    }
    // The shell saves what it read; the result must read back without trouble.
    EXPECT_EQ(WriteProfile("C:\\fuzz.prf"), 0);
    ASSERT_EQ(SetDefaults(), 0);
    uint8_t status = ReadProfile("C:\\fuzz.prf", nullptr);
    EXPECT_TRUE(status == 0 || status == 4) << int(status);
  }
};

TEST_F(ProfileFuzzTest, RandomBytes) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::string text(1 << 20, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  ReadInBothProgramsAndWrite(text);
  // The same bytes with no zero byte and fewer line ends: very long lines.
  for (char& c : text)
    if (c == 0 || c == '\r' || c == '\n') c = 'x';
  // The only line end left stands at offset 524288, which makes two lines of 524288 and 524287
  // bytes.
  text[text.size() / 2] = '\n';
  ReadInBothProgramsAndWrite(text);
}

TEST_F(ProfileFuzzTest, RandomKeyLines) {
  const char* const headers[] = {"[Object]", "[Options]", "[Report]", "[ActionWithInfected]", "[ActionWithSuspicion]",
                                 "[ActionWithCorrupted]", "[TempFiles]", "[Customize]", "[Monitor]", "[Location]",
                                 "[Actions]", "[Objects]", "[object] ", "[", "[Unknown]"};
  const char* const keys[] = {
      "Names", "List", "Memory", "Sectors", "Files", "FileMask", "UserMask", "ExcludeFiles", "ExcludeMask", "ExcludeDir",
      "Packed", "Archives", "MailBases", "MailPlain", "Embedded", "InfectedAction", "BackupInfected",
      "IfDisinfImpossible", "Warnings", "CodeAnalyser", "RedundantScan", "SubDirectories", "SelfExtArchives",
      "ScanRemovable", "ScanSubDirAtEnd", "ScanAllSectors", "Report", "ReportFileName", "Append", "ReportFileLimit",
      "ReportFileSize", "ExtReport", "RepForEachDisk", "LongStrings", "ShowOK", "ShowPack", "ShowPassworded",
      "ShowSuspision", "ShowWarning", "ShowCorrupted", "ShowUnknown", "LongNames", "InfectedCopy", "InfectedFolder",
      "SuspiciousCopy", "SuspiciousFolder", "CorruptedCopy", "CorruptedFolder", "CopyWithPath", "ChangeExt",
      "NewExtension", "UseMemoryFiles", "LimitForMemFiles", "MemFilesMaxSize", "TempPath", "Sound", "UpdateCheck",
      "UpdateInterval", "OtherMessages", "RedundantMessage", "DeleteAllMessage", "ExitOnBadBases",
      "UseExtendedExitCode", "OpenHandles", "Verbose", "Color", "NextDiskPrompt"};
  const char* const values[] = {"Yes", "No", "None", "0", "1", "3", "4", "-1", "99999999999999", "No ",
                                "Yes  ", " 2", "*C:\\A;.C:\\A\\B;D:\\X", "*", ".", "*c:", "C:\\T;C:\\U\\", "",
                                "abc", "\t", "*C:\\A\\", "a b c d e f g"};
  std::mt19937 random(777);
  std::string text;
  while (text.size() < (1 << 20)) {
    // Of 100 picks, 8 give a header, 2 a long line of 0 to 4999 letters and 90 a key line.
    unsigned pick = random() % 100;
    if (pick < 8) {
      text += headers[random() % (sizeof headers / sizeof *headers)];
    } else if (pick < 10) {
      text += std::string(random() % 5000, 'k');  // a long line that is no key
    } else {
      text += keys[random() % (sizeof keys / sizeof *keys)];
      text += std::string(random() % 3, ' ');
      // One key line in 20 lacks its "=", so the value runs straight on from the key.
      if (random() % 20) text += "=";
      text += values[random() % (sizeof values / sizeof *values)];
    }
    text += (random() % 4) ? "\r\n" : "\n";
  }
  // Each round ends in "\n", so this cuts just that byte and may leave a lone "\r" at the end.
  text.resize(text.size() - 1);  // a truncated last line
  ReadInBothProgramsAndWrite(text);
}

}  // namespace
