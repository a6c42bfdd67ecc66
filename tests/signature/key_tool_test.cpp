// zorkeygen and zorsign as programs: the private key file is readable by its owner only, whether it
// is new or replaces a key file that others could read; a cut public key record is refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(KeyTool, PrivateKeyFileIsOwnerOnly) {
  fs::path dir = fs::temp_directory_path() / ("zor_keytool_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  struct Case {
    const char* what;
    bool existing;  // a world-readable file of that name is there before
  } cases[] = {{"new key file", false}, {"key file replaced", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path key = dir / (std::string(c.what).substr(0, 3) + ".key");
    if (c.existing) {
      std::ofstream(key) << "old\n";
      fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    }
    // A umask that lets others read what is created, as many systems have by default.
    std::string command = "umask 022; '" + std::string(ZORKEYGEN_PATH) + "' --out '" + key.string() +
                          "' </dev/null >/dev/null 2>&1";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st {};
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(key);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "ZORKEY 1");
  }
  fs::remove_all(dir);
}

int RunQuietly(const std::string& command) {
  int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeyTool, CheckRefusesAPublicRecordShorterThanItsLength) {
  fs::path dir = fs::temp_directory_path() / ("zor_keycheck_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string key = (dir / "k.key").string(), pub = (dir / "k.pub").string(), cut = (dir / "cut.pub").string();
  const std::string file = (dir / "f.bin").string();
  std::ofstream(file) << "content to be signed\n";
  ASSERT_EQ(RunQuietly("'" + std::string(ZORKEYGEN_PATH) + "' --out '" + key + "' --public-record '" + pub + "'"), 0);
  ASSERT_EQ(RunQuietly("'" + std::string(ZORSIGN_PATH) + "' --key '" + key + "' '" + file + "'"), 0);
  ASSERT_EQ(RunQuietly("'" + std::string(ZORSIGN_PATH) + "' --check '" + pub + "' '" + file + "'"), 0);
  // The record cut to 40 bytes still says it is longer: it must be refused before it is read.
  fs::copy_file(pub, cut);
  fs::resize_file(cut, 40);
  std::string output;
  FILE* p = popen(("'" + std::string(ZORSIGN_PATH) + "' --check '" + cut + "' '" + file + "' 2>&1 </dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(output.find("cannot read the public key record"), std::string::npos) << output;
  fs::remove_all(dir);
}

}  // namespace
