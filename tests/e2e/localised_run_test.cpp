// End-to-end runs with the German translation the package ships, once as the message file and
// once as the resource library: the console, the prompts (answered with the translation's letters)
// and the report are German, in UTF-8.
#include <sys/wait.h>

#include "tests/console/pty_session.h"
#include "tests/e2e/package_fixture.h"

namespace {

class LocalisedRun : public PackageFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    const fs::path dist = fs::path(ZOR_BUILD_DIR).parent_path() / "dist";
    ASSERT_TRUE(fs::exists(dist / GetParam())) << "the package lacks " << GetParam();
    fs::copy_file(dist / GetParam(), folder_ / GetParam());
    WriteIni();
    const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
    ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
    fs::create_directories(folder_ / "t");
    for (const char* file : {"app_com.com", "prep_com.com"})
      fs::copy_file(folder_ / "spec" / file, folder_ / "t" / file);
  }
  void WriteIni() const {
    std::ofstream ini(folder_ / "qebdos32.ini", std::ios::binary);
    ini << "[QEB32]\r\nLocFile=" << GetParam() << "\r\n[Drives]\r\nC=" << folder_.string() << "\r\n";
  }
};

TEST_P(LocalisedRun, ConsoleAndReportAreGerman) {
  EXPECT_EQ(Run({"/O", "/WT=C:\\scan.rep", "C:\\spec"}), 4) << Output();
  const std::string out = Output();
  EXPECT_EQ(out.find("Error loading localization file"), std::string::npos) << out;
  for (const char* text : {"Antivirenbasen geladen. Bekannte Eintr\xC3\xA4ge:", "infiziert: EICAR-Test-File",
                           "Verdacht: Demo.Suspicious", "in Ordnung.", "Pr\xC3\xBC" "fung beendet.",
                           "          Gel\xC3\xB6scht :      0"})
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  const std::string report = Read("scan.rep");
  for (const char* text : {"ZOR f\xC3\xBCr DOS32 Start", "infiziert: EICAR-Test-File",
                           "Ergebnis f\xC3\xBCr alle Objekte:", "Pr\xC3\xBC" "fung beendet."})
    EXPECT_NE(report.find(text), std::string::npos) << text << "\n" << report;
}

// "L" (Löschen) is no key of the English prompt, "J" (Ja) no English answer: both work here.
TEST_P(LocalisedRun, PromptsTakeTheTranslationsLetters) {
  PtySession session;
  ASSERT_TRUE(session.Start(ProgramArgv({"/I1", "C:\\t"})));
  ASSERT_TRUE(session.WaitFor("Stopp)")) << session.Output();
  EXPECT_NE(session.Output().find("Infiziert mit Virus:"), std::string::npos) << session.Output();
  EXPECT_NE(session.Output().find("nur Melden (OK/desInfizieren/L\xC3\xB6schen/Abbrechen/Stopp)"), std::string::npos)
      << session.Output();
  ASSERT_TRUE(session.Send("L"));
  ASSERT_TRUE(session.WaitFor("F\xC3\xBCr alle infizierten Objekte anwenden [Ja/Nein]")) << session.Output();
  ASSERT_TRUE(session.Send("j"));
  const int status = session.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << session.Output();
  EXPECT_EQ(WEXITSTATUS(status), 6) << session.Output();
  EXPECT_FALSE(fs::exists(folder_ / "t" / "app_com.com"));
  EXPECT_FALSE(fs::exists(folder_ / "t" / "prep_com.com"));  // deleted without a second question
  EXPECT_NE(session.Output().find("gel\xC3\xB6scht: Demo.Prepender.COM"), std::string::npos) << session.Output();
}

// A damaged copy (cut in the middle) is refused by both loaders: the error line, then English.
TEST_P(LocalisedRun, DamagedFileGivesTheErrorLineAndEnglish) {
  const std::string whole = Read(GetParam());
  Write(GetParam(), whole.substr(0, whole.size() / 2));
  EXPECT_EQ(Run({"C:\\t"}), 4) << Output();
  const std::string out = Output();
  EXPECT_NE(out.find(std::string("Error loading localization file: ") + GetParam()), std::string::npos) << out;
  EXPECT_NE(out.find("infected: Demo.Appender.COM"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, LocalisedRun, ::testing::Values("german.dlk", "german.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).find(".dlk") != std::string::npos ? "MessageFile" : "Library";
                         });

}  // namespace
