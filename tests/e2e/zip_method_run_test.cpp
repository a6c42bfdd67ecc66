// ZIP entries packed by methods other than stored and deflated. Those the base does not decode (7z's
// bzip2 and LZMA) are never passed over in silence: the archive is an unknown format once the other
// entries are out.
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

}  // namespace
