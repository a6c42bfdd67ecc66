// End-to-end runs from a Linux command line: host paths are paths (never a row of options), "--" ends
// the options, option values may be host paths, arguments too long for the run refuse it, and
// --help shows the usage screen.
#include "tests/e2e/package_fixture.h"

namespace {

// The anti-virus test file, put together at run time so that this source is not taken for it.
std::string TestVirus() {
  static const unsigned char bytes[] = {
      0x58, 0x35, 0x4F, 0x21, 0x50, 0x25, 0x40, 0x41, 0x50, 0x5B, 0x34, 0x5C, 0x50, 0x5A, 0x58, 0x35, 0x34,
      0x28, 0x50, 0x5E, 0x29, 0x37, 0x43, 0x43, 0x29, 0x37, 0x7D, 0x24, 0x45, 0x49, 0x43, 0x41, 0x52, 0x2D,
      0x53, 0x54, 0x41, 0x4E, 0x44, 0x41, 0x52, 0x44, 0x2D, 0x41, 0x4E, 0x54, 0x49, 0x56, 0x49, 0x52, 0x55,
      0x53, 0x2D, 0x54, 0x45, 0x53, 0x54, 0x2D, 0x46, 0x49, 0x4C, 0x45, 0x21, 0x24, 0x48, 0x2B, 0x48, 0x2A};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class CommandLineRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    if (HasFatalFailure()) return;
    // The profile scans the whole drive and deletes what it finds: a command line that lost its
    // paths would delete the infected file.
    Write("defdos32.prf", "[Object]\r\nNames=*C:\\\r\nInfectedAction=3\r\nFiles=Yes\r\n[Report]\r\nReport=No\r\n"
                          "[Messages]\r\nDeleteAllMessage=No\r\n");
    Write("t/x.com", TestVirus());
    Write("t/clean.txt", "nothing to see");
  }
  std::string Host(const std::string& relative) const { return (folder_ / relative).string(); }
};

TEST_F(CommandLineRun, HostPathsAndOptionValuesAreTakenAsWritten) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string reportFile;  // relative to the package folder
    std::string reportLine;  // a line the report must hold
  };
  const Case cases[] = {
      // A host path to a file is scanned as that file; the profile's locations are not.
      {{"/I0", "/O", "/*", "/W=" + Host("one.rep"), Host("t/clean.txt")}, 0, "one.rep", "C:\\t\\clean.txt\tok."},
      // After "--" an argument that looks like an option is a path.
      {{"/I0", "/WT=" + Host("logs/two.rep"), "--", Host("t")}, 4, "logs/two.rep", "C:\\t\\x.com\tinfected: EICAR-Test-File"},
      // Options that follow a host folder still count.
      {{Host("t"), "/I0", "/W=" + Host("three.rep")}, 4, "three.rep", "C:\\t\\x.com\tinfected: EICAR-Test-File"},
  };
  fs::create_directories(folder_ / "logs");
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(c.arguments), c.exitCode) << Output();
    EXPECT_NE(Read(c.reportFile).find(c.reportLine + "\r\n"), std::string::npos) << Read(c.reportFile);
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com")) << "nothing may be deleted";
  }
}

TEST_F(CommandLineRun, AnArgumentTooLongRefusesTheRunInsteadOfWideningIt) {
  const std::string longPath = "C:\\" + std::string(600, 'a');
  const std::vector<std::vector<std::string>> cases = {
      {"/E", "/Y", longPath},
      {"/E", "/Y", "/W=C:\\" + std::string(600, 'r')},
      {"/E", "/Y", Host("t") + "/" + std::string(600, 'b')},
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(Run(arguments), 1) << Output();
    EXPECT_NE(Output().find("Argument too long: "), std::string::npos) << Output();
    EXPECT_EQ(Output().find("Antiviral databases"), std::string::npos) << "nothing may be loaded or scanned";
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com"));
  }
}

TEST_F(CommandLineRun, HelpOptionsShowTheUsageScreen) {
  for (const char* help : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(help);
    EXPECT_EQ(Run({help}), 1);
    EXPECT_NE(Output().find("Usage: ZorDos32.exe [options] path"), std::string::npos) << Output();
    EXPECT_TRUE(fs::exists(folder_ / "t/x.com"));
  }
}

}  // namespace
