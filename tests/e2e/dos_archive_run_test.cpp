// End-to-end scans of the archives of DOS-era archivers that the real tools write at test time (arj,
// jlha, gcab, msibuild): every method and header level, folders, a password, nesting with ZIP both ways, the demo
// families, and damaged data (a cut archive, flipped bytes in packed data) that end with their lines and
// never hang.
#include "tests/e2e/container_run_fixture.h"

namespace {


class DosArchiveRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"arj", "zip"}; }
  // Text that the packing methods compress for real (a test file alone would be stored).
  static std::string Filler() {
    std::string filler;
    for (int i = 0; i < 6000; ++i) filler += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
    return filler;
  }
};

// The test file is found in archives of every method, in folders, and nested with ZIP both ways; a
// garbled file is reported as protected; clean archives give no alarm.
TEST_F(DosArchiveRun, TheTestFileIsFoundInEveryMethod) {
  Write("t/d/eicar.com", kEicar);
  Write("t/d/filler.txt", Filler());
  Write("t/clean.txt", "nothing to see\n");
  ASSERT_EQ(Sh("for m in 0 1 2 3 4; do arj a -m$m -y m$m.arj d/filler.txt d/eicar.com; done &&"
               "arj a -y -r tree.arj d && arj a -y -gsecret locked.arj d/eicar.com && arj a -y clean.arj clean.txt d/filler.txt &&"
               "zip -q in.zip d/eicar.com && arj a -y zipin.arj in.zip && arj a -y in.arj d/eicar.com && zip -q arjin.zip in.arj &&"
               "rm -r d in.zip in.arj clean.txt"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* entry : {"m0.arj/d/eicar.com", "m1.arj/d/eicar.com", "m2.arj/d/eicar.com", "m3.arj/d/eicar.com",
                            "m4.arj/d/eicar.com", "tree.arj/d/eicar.com", "zipin.arj/in.zip/d/eicar.com",
                            "arjin.zip/in.arj/d/eicar.com"})
    EXPECT_TRUE(HasLine(std::string(entry) + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
  EXPECT_TRUE(HasLine("m3.arj\tarchive: ARJ")) << Report();
  EXPECT_TRUE(HasLine("arjin.zip/in.arj\tarchive: ARJ")) << Report();
  EXPECT_TRUE(HasLine("locked.arj/d/eicar.com\tpassword protected.")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.arj", 0) == 0 || line.rfind("locked.arj", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

// Damaged archives: a cut one still gives the files before the cut; flipped bytes in packed data and
// in headers give their lines; nothing crashes or hangs.
TEST_F(DosArchiveRun, DamagedArchives) {
  Write("t/eicar.com", kEicar);
  Write("t/filler.txt", Filler());
  ASSERT_EQ(Sh("for m in 1 4; do arj a -m$m -y base$m.arj eicar.com filler.txt; done && rm eicar.com filler.txt"), 0);
  for (const char* m : {"1", "4"}) {
    const std::string base = Read(std::string("t/base") + m + ".arj");
    const size_t data = base.find("filler.txt");
    ASSERT_NE(data, std::string::npos);
    std::string flipped = base, header = base;
    for (size_t i = data + 40; i + 20 < base.size(); i += 61) flipped[i] ^= 0x5A;
    header[data - 20] ^= 0x11;  // the second file's header no longer matches its CRC
    Write(std::string("t/flipped") + m + ".arj", flipped);
    Write(std::string("t/header") + m + ".arj", header);
    Write(std::string("t/cut") + m + ".arj", base.substr(0, base.size() / 2));
    fs::remove(folder_ / (std::string("t/base") + m + ".arj"));
  }
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* m : {"1", "4"})
    for (const char* kind : {"flipped", "header", "cut"}) {
      const std::string archive = std::string(kind) + m + ".arj";
      EXPECT_TRUE(HasLine(archive + "\tarchive: ARJ")) << archive << "\n" << Report();
      EXPECT_TRUE(HasLine(archive + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
    }
}

// The demo families are found inside ARJ archives as outside them.
TEST_F(DosArchiveRun, DemoFamiliesInside) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  ASSERT_EQ(Sh("cd ../spec && arj a -y ../t/demo.arj app_com.com app_exe.exe prep_long.com"), 0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("demo.arj/app_com.com\tinfected: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.arj/app_exe.exe\tinfected: Demo.Appender.EXE")) << Report();
  EXPECT_TRUE(HasLine("demo.arj/prep_long.com\tinfected: Demo.Prepender.Long")) << Report();
}

// LHA: every header level with -lh5-, -lh6-, -lh7- and stored files, folders, nesting with ZIP both
// ways; a cut archive and flipped packed bytes end with their lines.
TEST_F(DosArchiveRun, LhaArchivesOfEveryLevelAndMethod) {
  if (std::system("command -v jlha >/dev/null") != 0) GTEST_SKIP() << "jlha is not installed (scripts/bootstrap installs it)";
  Write("t/d/filler.txt", Filler());
  Write("t/d/e/eicar.com", kEicar + Filler());  // long enough to be packed
  Write("t/clean.txt", "nothing to see\n");
  ASSERT_EQ(Sh("for l in 0 1 2; do for o in 5 6 7; do jlha a${l}o$o h$l$o.lzh d/filler.txt d/e/eicar.com; done;"
               "jlha a${l}z s$l.lzh d/e/eicar.com; done && jlha a clean.lzh clean.txt &&"
               "zip -q in.zip d/e/eicar.com && jlha a zipin.lzh in.zip && jlha a in.lzh d/e/eicar.com && zip -q lzhin.zip in.lzh &&"
               "rm -r d in.zip in.lzh clean.txt"),
            0);
  const std::string base = Read("t/h17.lzh");
  std::string flipped = base;
  for (size_t i = base.size() / 2; i + 10 < base.size(); i += 53) flipped[i] ^= 0x5A;
  Write("t/cut.lzh", base.substr(0, base.size() * 2 / 3));
  Write("t/flipped.lzh", flipped);
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  for (const char* archive : {"h05", "h06", "h07", "h15", "h16", "h17", "h25", "h26", "h27", "s0", "s1", "s2"})
    EXPECT_TRUE(HasLine(std::string(archive) + ".lzh/d/e/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
  EXPECT_TRUE(HasLine("h27.lzh\tarchive: LHA")) << Report();
  EXPECT_TRUE(HasLine("zipin.lzh/in.zip/d/e/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("lzhin.zip/in.lzh/d/e/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("cut.lzh\tarchive: LHA")) << Report();
  EXPECT_TRUE(HasLine("flipped.lzh\tarchive: LHA")) << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.lzh", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

}  // namespace

namespace {

// Cabinets: stored and MSZIP folders, a file that starts deep in its folder (its blocks need the
// dictionary of the ones before), a ZIP inside; cut and flipped cabinets end with their lines.
TEST_F(DosArchiveRun, CabinetsStoredAndMszip) {
  if (std::system("command -v gcab >/dev/null") != 0) GTEST_SKIP() << "gcab is not installed (scripts/bootstrap installs it)";
  Write("t/d/filler.txt", Filler() + Filler() + Filler());
  Write("t/d/eicar.com", kEicar + Filler());
  Write("t/clean.txt", "nothing to see\n");
  ASSERT_EQ(Sh("gcab -c stored.cab d/filler.txt d/eicar.com && gcab -c -z mszip.cab d/filler.txt d/eicar.com &&"
               "gcab -c -z clean.cab clean.txt d/filler.txt && zip -q in.zip d/eicar.com && gcab -c -z zipin.cab in.zip &&"
               "gcab -c -z in.cab d/eicar.com && zip -q cabin.zip in.cab && rm -r d in.zip in.cab clean.txt"),
            0);
  const std::string base = Read("t/mszip.cab");
  std::string flipped = base;
  for (size_t i = base.size() / 2; i + 10 < base.size(); i += 57) flipped[i] ^= 0x5A;
  Write("t/cut.cab", base.substr(0, base.size() * 3 / 4));
  Write("t/flipped.cab", flipped);
  Write("t/header.cab", base.substr(0, 30));
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* entry : {"stored.cab/d/eicar.com", "mszip.cab/d/eicar.com", "zipin.cab/in.zip/d/eicar.com",
                            "cabin.zip/in.cab/d/eicar.com"})
    EXPECT_TRUE(HasLine(std::string(entry) + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
  for (const char* archive : {"mszip.cab", "cut.cab", "flipped.cab"})
    EXPECT_TRUE(HasLine(std::string(archive) + "\tarchive: CAB")) << archive << "\n" << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.cab", 0) == 0 || line.rfind("header.cab", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

}  // namespace

namespace {

// OLE2 compound files (installer databases of msibuild): a stream in the mini stream and one in sectors
// of its own; cut and flipped files end with their lines.
TEST_F(DosArchiveRun, CompoundFileStreams) {
  if (std::system("command -v msibuild >/dev/null") != 0) GTEST_SKIP() << "msibuild is not installed (scripts/bootstrap installs it)";
  Write("t/eicar.com", kEicar);
  Write("t/big.com", kEicar + Filler());
  Write("t/filler.txt", Filler());
  ASSERT_EQ(Sh("msibuild small.msi -a eicar eicar.com && msibuild large.msi -a filler filler.txt && msibuild large.msi -a big big.com &&"
               "msibuild clean.msi -a filler filler.txt && rm eicar.com big.com filler.txt"),
            0);
  const std::string base = Read("t/large.msi");
  std::string flipped = base;
  for (size_t i = 512; i < base.size(); i += 29) flipped[i] ^= 0xA5;  // chains and directory alike
  Write("t/flipped.msi", flipped);
  Write("t/cut.msi", base.substr(0, base.size() / 2));
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  EXPECT_TRUE(HasLine("small.msi\tarchive: Embedded OLE2")) << Report();
  EXPECT_TRUE(HasLine("small.msi/eicar\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("large.msi/big\tinfected: EICAR-Test-File")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.msi", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

}  // namespace
