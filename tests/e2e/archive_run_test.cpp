// End-to-end scans of archives that the real tools write at test time (zip, gzip, tar): the test file
// and the demo families inside stored, deflated, nested, protected, ZIP64, streamed and self-extracting
// archives, gzip and tar files; damaged and cut archives; a nesting chain past the limit and a bomb that
// expands through several levels; and the cure of an archive (rebuilt without its infected entry, still
// valid for unzip) and its deletion; programs packed with the demo base's toy packer, cured and stored
// back unpacked.
#include <sys/stat.h>

#include <chrono>

#include "tests/e2e/container_run_fixture.h"

namespace {


class ArchiveRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"zip", "unzip", "gzip", "tar"}; }
  static std::string Kind(const std::string& name) {
    if (name.find(".zip") != std::string::npos) return "ZIP";
    return name.find(".tgz") != std::string::npos ? "GZIP" : "TAR";
  }
};

// Every kind of archive the tools write gives the entry's finding under the entry's own name.
TEST_F(ArchiveRun, TheTestFileIsFoundInEveryKindOfArchive) {
  Write("t/d/eicar.com", kEicar);
  Write("t/d/clean.txt", "nothing to see\n");
  // A program of one 512-byte page that an archive follows, as self-extractors are made.
  Write("t/stub.exe", std::string("MZ\0\0\1\0", 6) + std::string(506, '\0'));
  ASSERT_EQ(
      Sh("zip -q -0 stored.zip d/eicar.com d/clean.txt && zip -q deflated.zip d/clean.txt d/eicar.com &&"
         "zip -q outer.zip deflated.zip && zip -q -fz zip64.zip d/eicar.com &&"
         "zip -q - d/eicar.com > streamed.zip && cat stub.exe deflated.zip > sfx.exe &&"
         "cp sfx.exe sfxa.exe && zip -q -A sfxa.exe && gzip -c d/eicar.com > eicar.com.gz &&"
         "tar cf plain.tar d && tar --format=v7 -cf old.tar d && tar czf both.tar.gz d &&"
         "zip -q -P secret locked.zip d/eicar.com && zip -q clean.zip d/clean.txt && gzip -c d/clean.txt > clean.gz &&"
         "rm -r d stub.exe"),
      0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  const char* infected[] = {
      "stored.zip/d/eicar.com", "deflated.zip/d/eicar.com",        "outer.zip/deflated.zip/d/eicar.com",
      "zip64.zip/d/eicar.com",  "streamed.zip/d/eicar.com",        "sfx.exe/d/eicar.com",
      "sfxa.exe/d/eicar.com",   "eicar.com.gz/eicar.com",          "plain.tar/d/eicar.com",
      "old.tar/d/eicar.com",    "both.tar.gz/both.tar/d/eicar.com"};
  for (const char* entry : infected) {
    EXPECT_TRUE(HasLine(std::string(entry) + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("outer.zip/deflated.zip\tarchive: ZIP")) << Report();
  EXPECT_TRUE(HasLine("both.tar.gz/both.tar\tarchive: TAR")) << Report();
  EXPECT_TRUE(HasLine("locked.zip/d/eicar.com\tpassword protected.")) << Report();
  // Clean archives are recognised and give no alarm.
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.", 0) == 0) {
      EXPECT_NE(line.find("archive:"), std::string::npos) << line;
    }
    if (line.rfind("locked.zip", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
  EXPECT_NE(Report().find("Archives :     16"), std::string::npos) << Report();
}

// The demo families inside an archive are found as they are outside one.
TEST_F(ArchiveRun, DemoFamiliesInsideArchives) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  ASSERT_EQ(Sh("cd ../spec && zip -q ../t/demo.zip app_com.com app_exe.exe prep_com.com suspect.com trusted.com &&"
               "tar czf ../t/demo.tgz app_mod.com prep_long.com"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("demo.zip/app_com.com\tinfected: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.zip/app_exe.exe\tinfected: Demo.Appender.EXE")) << Report();
  EXPECT_TRUE(HasLine("demo.zip/prep_com.com\tinfected: Demo.Prepender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.zip/suspect.com\tsuspicion: Demo.Suspicious.Appender")) << Report();
  EXPECT_TRUE(HasLine("demo.tgz/demo.tar/app_mod.com\twarning: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.tgz/demo.tar/prep_long.com\tinfected: Demo.Prepender.Long")) << Report();
  for (const std::string& line : Lines()) EXPECT_EQ(line.find("trusted.com\t"), std::string::npos) << line;
}

// Cut and damaged archives end with their lines: entries before the damage are still scanned, a
// directory that no longer adds up gives way to the local headers, and nothing crashes or hangs.
TEST_F(ArchiveRun, DamagedAndCutArchives) {
  Write("t/eicar.com", kEicar);
  std::string filler;
  for (int i = 0; i < 4000; ++i) filler += std::to_string(i * 7919 % 10007) + " ";
  Write("t/filler.txt", filler);
  ASSERT_EQ(Sh("zip -q base.zip eicar.com filler.txt && tar czf base.tgz eicar.com filler.txt && tar cf base.tar "
               "eicar.com filler.txt && rm eicar.com filler.txt"),
            0);
  const std::string zip = Read("t/base.zip"), tgz = Read("t/base.tgz"), tar = Read("t/base.tar");
  const size_t directory = zip.find("PK\1\2");
  ASSERT_NE(directory, std::string::npos);
  std::string noDirectory = zip;
  noDirectory.replace(directory, 4, "XXXX");  // the directory's first entry unreadable
  std::string badData = zip;
  for (size_t i = zip.find("filler.txt") + 20; i < directory - 40; i += 97) badData[i] ^= 0x5A;
  Write("t/nodir.zip", noDirectory);
  Write("t/baddata.zip", badData);
  Write("t/cut.zip", zip.substr(0, zip.size() / 2));
  Write("t/cut.tgz", tgz.substr(0, tgz.size() / 2));
  Write("t/cut.tar", tar.substr(0, 700));
  Write("t/header.zip", zip.substr(0, 20));
  fs::remove(folder_ / "t/base.zip");
  fs::remove(folder_ / "t/base.tgz");
  fs::remove(folder_ / "t/base.tar");
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* entry : {"nodir.zip/eicar.com", "baddata.zip/eicar.com", "cut.zip/eicar.com", "cut.tar/eicar.com"}) {
    EXPECT_TRUE(HasLine(std::string(entry) + "\tinfected: EICAR-Test-File")) << entry << "\n" << Report();
  }
  // The archives' own damage is told (a directory that does not add up, data that fails its check, a cut).
  for (const char* archive : {"nodir.zip", "baddata.zip", "cut.zip", "cut.tgz"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + "\tcorrupted.")) << archive << "\n" << Report();
  }
  for (const char* archive : {"nodir.zip", "baddata.zip", "cut.zip", "cut.tgz", "cut.tar"})
    EXPECT_TRUE(HasLine(std::string(archive) + "\tarchive: " + Kind(archive))) << archive << "\n" << Report();
}

// Nesting: 30 levels of ZIP still reach the test file; 34 levels pass the limit of 32 and the outer file
// is a mail bomb. A bomb that expands through several levels past its budget is stopped early, and a small
// file that unpacks to 300,000 bytes is not one.
TEST_F(ArchiveRun, NestingLimitAndBombs) {
  Write("t/eicar.com", kEicar);
  ASSERT_EQ(Sh("cp eicar.com l0 && for i in $(seq 1 34); do zip -q -m l$i.zip l$((i-1))* ; if [ $i = 30 ]; then cp "
               "l30.zip deep30.zip; fi; done &&"
               "mv l34.zip deep34.zip && rm -f eicar.com"),
            0);
  // The bomb: 24 MB of zeros in a ZIP, four of those in the next level, four of those in the outermost.
  ASSERT_EQ(Sh("mkdir b && cd b && head -c 24000000 /dev/zero > zeros && zip -q -m z1.zip zeros &&"
               "for i in 1 2 3 4; do cp z1.zip a$i.zip; done && zip -q -m z2.zip a?.zip && rm z1.zip &&"
               "for i in 1 2 3 4; do cp z2.zip b$i.zip; done && zip -q -m ../bomb.zip b?.zip && cd .. && rm -r b &&"
               "head -c 300000 /dev/zero > small && zip -q -m small.zip small"),
            0);
  const auto began = std::chrono::steady_clock::now();
  Scan({"/Y"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::string deep = "deep30.zip";
  for (int i = 29; i >= 1; --i) deep += "/l" + std::to_string(i) + ".zip";
  EXPECT_TRUE(HasLine(deep + "/l0\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("deep34.zip\tsuspicion: Mail Bomb")) << Report();
  EXPECT_TRUE(HasLine("bomb.zip\tsuspicion: Mail Bomb")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("small.zip", 0) == 0) {
      EXPECT_EQ(line.find("Mail Bomb"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("deep34.zip\tinfected"), std::string::npos) << line;
  }
  // The bomb holds 384 MB; stopping after its budget of about 10 MB takes a fraction of the unpacking.
  EXPECT_LT(seconds, 60.0) << "the budget did not stop the bomb";
}

// Cure through the container: the infected entry is taken out and the archive stays valid; deleting
// infected objects deletes the archive; report only leaves it as it was.
TEST_F(ArchiveRun, CureRebuildsAndDeleteRemovesTheArchive) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  Write("spec/readme.txt", "a clean file beside the infected ones\n");
  auto make = [&] {
    return Sh(
        "rm -f *.zip && cd ../spec && zip -q ../t/mixed.zip readme.txt app_com.com trusted.com eicar.com &&"
        "zip -q -fz ../t/mixed64.zip app_exe.exe readme.txt && zip -q ../t/inner.zip app_com.com readme.txt &&"
        "cd ../t && zip -q outer.zip inner.zip ../spec/readme.txt && rm inner.zip");
  };
  ASSERT_EQ(make(), 0);
  const std::string before = Read("t/mixed.zip");
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_EQ(Read("t/mixed.zip"), before) << "report only changed the archive";

  EXPECT_EQ(Scan({"/-", "/Y"}), 5) << Report();
  EXPECT_TRUE(HasLine("mixed.zip\tdisinfected: EICAR-Test-File") ||
              HasLine("mixed.zip\tdisinfected: Demo.Appender.COM"))
      << Report();
  for (const char* archive : {"mixed.zip", "mixed64.zip", "outer.zip"})
    EXPECT_EQ(Sh(std::string("unzip -tqq ") + archive), 0) << archive << " is no longer a valid ZIP\n" << Report();
  EXPECT_EQ(Sh("unzip -Z1 mixed.zip | sort | tr '\\n' ' ' | grep -qx 'readme.txt trusted.com '"), 0) << Report();
  EXPECT_EQ(Sh("unzip -Z1 mixed64.zip | tr '\\n' ' ' | grep -qx 'readme.txt '"), 0) << Report();
  EXPECT_EQ(Sh("unzip -p mixed.zip readme.txt | grep -q 'a clean file'"), 0);
  // The cured archives are clean now.
  EXPECT_EQ(Scan({"/Y"}), 0) << Report();

  // The nested archive that held the infected entry is taken out of the outer one as a whole.
  EXPECT_EQ(Sh("unzip -Z1 outer.zip | sort | tr '\\n' ' ' | grep -qx '../spec/readme.txt '"), 0) << Report();

  ASSERT_EQ(make(), 0);
  EXPECT_EQ(Scan({"/E", "/Y"}), 6) << Report();
  EXPECT_FALSE(fs::exists(folder_ / "t/mixed.zip"));
  EXPECT_FALSE(fs::exists(folder_ / "t/outer.zip"));

  // An archive whose only entry is infected cannot be rebuilt; the answer to the impossible cure deletes it.
  ASSERT_EQ(Sh("rm -f *.zip && cd ../spec && zip -q ../t/single.zip app_com.com"), 0);
  EXPECT_EQ(Scan({"/-", "/Y"}), 6) << Report();
  EXPECT_TRUE(HasLine("single.zip\tdeleted: Demo.Appender.COM")) << Report();
  EXPECT_FALSE(fs::exists(folder_ / "t/single.zip"));
}

// Packed programs: the packer is named, the image is scanned, and a cured image is stored back unpacked,
// as the clean original; a packed program inside an archive is unpacked there too.
TEST_F(ArchiveRun, PackedProgramsAreUnpackedCuredAndStoredUnpacked) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  for (const char* program : {"app_com.com", "app_exe.exe", "trusted.com"}) {
    const std::string pack = tool + " --pack " + (folder_ / "spec" / program).string() + " " +
                             (folder_ / "t" / (std::string("p_") + program)).string();
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
  }
  ASSERT_EQ(Sh("zip -q packed.zip p_app_com.com"), 0);
  const std::string packed = Read("t/p_app_com.com");
  EXPECT_EQ(packed.find("ZORDEMO"), std::string::npos) << "the packer left the body visible";

  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* line : {"p_app_com.com\tpacked: ZorPack", "p_app_com.com\tinfected: Demo.Appender.COM",
                           "p_app_exe.exe\tpacked: ZorPack", "p_app_exe.exe\tinfected: Demo.Appender.EXE",
                           "p_trusted.com\tpacked: ZorPack", "packed.zip/p_app_com.com\tpacked: ZorPack",
                           "packed.zip/p_app_com.com\tinfected: Demo.Appender.COM"}) {
    EXPECT_TRUE(HasLine(line)) << line << "\n" << Report();
  }
  EXPECT_NE(Report().find("Packed :      4"), std::string::npos) << Report();
  EXPECT_EQ(Read("t/p_app_com.com"), packed) << "report only changed the packed program";

  fs::remove(folder_ / "t/packed.zip");
  EXPECT_EQ(Scan({"/-", "/Y"}), 5) << Report();
  EXPECT_TRUE(HasLine("p_app_com.com\tdisinfected: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("p_app_exe.exe\tdisinfected: Demo.Appender.EXE")) << Report();
  EXPECT_TRUE(Read("t/p_app_com.com") == Read("spec/clean/app_com.com")) << "not stored back as the clean original";
  EXPECT_TRUE(Read("t/p_app_exe.exe") == Read("spec/clean/app_exe.exe")) << "not stored back as the clean original";
  EXPECT_TRUE(Read("t/p_trusted.com") != Read("spec/trusted.com")) << "a clean packed program was unpacked";
  for (const auto& entry : fs::directory_iterator(folder_ / "t")) EXPECT_NE(entry.path().extension(), ".TMP");
}

}  // namespace
