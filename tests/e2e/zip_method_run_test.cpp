// ZIP entries packed by methods other than stored and deflated: PKZIP 1.x's shrink and implode are
// decoded, checked by their CRC; those the base does not decode (7z's bzip2 and LZMA) are never passed
// over in silence: the archive is an unknown format once the other entries are out.
#include "tests/e2e/container_run_fixture.h"

namespace {

class ZipMethodRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"zip", "unzip", "7z"}; }
};

// 7z writes real entries of methods 12 (bzip2) and 14 (LZMA); unzip's listing proves the method, so the
// test cannot pass on entries 7z chose to store. The entries around them are still scanned.
TEST_F(ZipMethodRun, UndecodedMethodsMakeAnUnknownFormat) {
  Write("t/eicar.com", kEicar);
  std::string numbers;
  for (int i = 0; i < 3000; ++i) numbers += std::to_string(i) + "\n";
  Write("t/numbers.txt", numbers);
  ASSERT_EQ(Sh("zip -q bzip2.zip eicar.com && 7z a -tzip -mm=BZip2 bzip2.zip numbers.txt &&"
               "7z a -tzip -mm=LZMA lzma.zip numbers.txt && zip -q lzma.zip eicar.com &&"
               "7z a -tzip -mm=LZMA onlylzma.zip numbers.txt && rm eicar.com numbers.txt &&"
               "unzip -v bzip2.zip | grep -q ' BZip2 .*numbers.txt' &&"
               "unzip -v lzma.zip | grep -q ' LZMA .*numbers.txt' && unzip -v onlylzma.zip | grep -q ' LZMA '"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* archive : {"bzip2.zip", "lzma.zip"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + "\tZIP: unknown format.")) << archive << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("onlylzma.zip\tZIP: unknown format.")) << Report();
}

// PKZIP 1.x's shrink and implode: no tool of the distribution writes them, so old_zip_writer.py does,
// and unzip must prove every archive sound before it is scanned. The clean text is long and varied
// enough that shrink widens its codes to 13 bits and clears its table's leaves several times, and that
// implode's matches reach across the whole dictionary.
class OldZipRun : public ZipMethodRun {
 protected:
  // Writes the archive from METHOD:FILE members with the writer. Returns: its exit status.
  int WriteOld(const std::string& archive, const std::string& members) const {
    return Sh("python3 '" ZOR_SOURCE_DIR "/tests/e2e/old_zip_writer.py' " + archive + " " + members);
  }
  void WriteFiles() const {
    Write("t/eicar.com", kEicar);
    // About 120 KB of words: too varied for shrink's table to hold.
    std::string words;
    unsigned seed = 7;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1103515245u + 12345u;
      const unsigned length = 2 + (seed >> 16) % 8;
      for (unsigned k = 0; k < length; ++k) words += static_cast<char>('a' + (seed >> (k + 3)) % 26);
      words += (i % 12 == 11) ? '\n' : ' ';
    }
    Write("t/words.txt", words);
  }
};

TEST_F(OldZipRun, ShrunkAndImplodedEntriesAreDecoded) {
  WriteFiles();
  const char* methods[] = {"shrink", "implode4k2", "implode4k3", "implode8k2", "implode8k3"};
  for (const char* method : methods) {
    const std::string archive = std::string(method) + ".zip";
    ASSERT_EQ(WriteOld(archive, std::string(method) + ":eicar.com " + method + ":words.txt"), 0) << method;
    ASSERT_EQ(Sh("unzip -tqq " + archive), 0) << archive << " is no valid ZIP for unzip";
    ASSERT_EQ(WriteOld("clean_" + archive, std::string(method) + ":words.txt"), 0) << method;
  }
  ASSERT_EQ(Sh("rm eicar.com words.txt"), 0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* method : methods) {
    const std::string archive = std::string(method) + ".zip";
    EXPECT_TRUE(HasLine(archive + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine("clean_" + archive + "\tarchive: ZIP")) << archive << "\n" << Report();
  }
  // The long text decoded to its CRC in every archive: nothing is damaged, unknown or infected besides.
  for (const std::string& line : Lines()) {
    EXPECT_EQ(line.find("corrupted"), std::string::npos) << line;
    EXPECT_EQ(line.find("unknown format"), std::string::npos) << line;
    if (line.rfind("clean_", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
}

// A cut stream and flipped bytes in the packed text: the archive is corrupted, the test file in front of
// the damage is still found, and the scan ends.
TEST_F(OldZipRun, DamagedStreamsAreCorrupted) {
  WriteFiles();
  const char* methods[] = {"shrink", "implode4k2", "implode8k3"};
  for (const char* method : methods) {
    const std::string archive = std::string(method) + ".zip";
    ASSERT_EQ(WriteOld(archive, std::string(method) + ":eicar.com " + method + ":words.txt"), 0) << method;
    ASSERT_EQ(Sh("unzip -tqq " + archive), 0) << archive << " is no valid ZIP for unzip";
    const std::string zip = Read("t/" + archive);
    const size_t text = zip.find("words.txt") + 9, directory = zip.find("PK\1\2");
    ASSERT_LT(text + 1000, directory);
    std::string flipped = zip;
    for (size_t i = text + 500; i < directory; i += 1999) flipped[i] ^= 0x55;
    Write("t/flipped_" + archive, flipped);
    Write("t/cut_" + archive, zip.substr(0, (text + directory) / 2));
    fs::remove(folder_ / "t" / archive);
  }
  ASSERT_EQ(Sh("rm eicar.com words.txt"), 0);
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* method : methods) {
    for (const char* damage : {"flipped_", "cut_"}) {
      const std::string archive = std::string(damage) + method + ".zip";
      EXPECT_TRUE(HasLine(archive + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
      EXPECT_TRUE(HasLine(archive + "\tcorrupted.")) << archive << "\n" << Report();
    }
  }
}

}  // namespace
