// zorkeygen as a program: the private key file it writes is readable by its owner only, whether it
// is new or replaces a key file that others could read.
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

}  // namespace
