// One scan spread over several processes by the package's zorparallel script: the merged report and
// JSON lines say what one ZorDos32 run over the same files says, and the exit code is its verdict.
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/e2e/package_fixture.h"

namespace {

// The value on the statistics line with this label after the results mark, or -1.
long Total(const std::string& report, const std::string& label) {
  const size_t results = report.find("Result for all objects:");
  const size_t at = report.find(label + " :", results == std::string::npos ? 0 : results);
  if (results == std::string::npos || at == std::string::npos) return -1;
  return std::strtol(report.c_str() + at + label.size() + 2, nullptr, 10);
}

class ParallelRun : public PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    fs::copy_file(fs::path(ZOR_SOURCE_DIR) / "scripts" / "zorparallel", folder_ / "zorparallel");
    fs::permissions(folder_ / "zorparallel", fs::perms::owner_all);
    fs::copy_file(fs::path(ZOR_SOURCE_DIR) / "dist" / "defdos32.prf", folder_ / "defdos32.prf");
    // The demo specimens (infected, a warning, a suspicion and clean originals) and a crowd of clean files.
    const std::string specimens = std::string(ZOR_HOST_TOOLS_DIR) + "/zorspecimens " + (folder_ / "tree").string() +
                                  " >/dev/null 2>&1";
    ASSERT_EQ(std::system(specimens.c_str()), 0);
    Write("tree/eicar2.com", TestVirusBytes());
    for (int i = 0; i < 40; ++i) Write("tree/many/f" + std::to_string(i) + ".com", std::string(100 + i * 50, 'c'));
  }
  // Runs the script with these arguments. Returns its exit code.
  int Parallel(const std::string& arguments) const {
    const std::string command = "cd " + folder_.string() + " && ./zorparallel " + arguments + " >par.out 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The lines of the shards' list files in work/, shard by shard.
  std::vector<std::string> ListedNames() const {
    std::vector<std::string> names;
    for (int i = 0; fs::exists(folder_ / "work" / ("shard00" + std::to_string(i) + ".lst")); ++i) {
      std::istringstream lines(Read("work/shard00" + std::to_string(i) + ".lst"));
      for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find('\r')));
    }
    return names;
  }
};

TEST_F(ParallelRun, MergedReportAndJsonLinesMatchOneRun) {
  const int single = Run({"/Y", "/M", "/P", "/B", "/*", "/WT=C:\\single.rep", "C:\\tree"});
  ASSERT_EQ(single, 4) << Output();
  const std::string one = Read("single.rep");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    fs::remove(folder_ / "merged.rep");
    fs::remove(folder_ / "merged.jsonl");
    const std::string args = std::string("-j ") + jobs + " --shards 3 --report merged.rep --json merged.jsonl tree -- '/*'";
    EXPECT_EQ(Parallel(args), single) << Read("par.out");
    const std::string merged = Read("merged.rep");
    for (const char* label : {"Files", "Known viruses", "Virus bodies", "Warnings", "Suspicious", "I/O Errors"})
      EXPECT_EQ(Total(merged, label), Total(one, label)) << label << "\n" << merged;
    EXPECT_NE(merged.find("C:\\tree\\eicar2.com\tinfected: EICAR-Test-File"), std::string::npos) << merged;
    EXPECT_NE(merged.find("Scan process completed."), std::string::npos);
    // Every object line of the single run is in the merged report.
    std::istringstream lines(one);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("C:\\tree\\", 0) == 0) {
        EXPECT_NE(merged.find(line), std::string::npos) << line;
      }
    }
    // JSON lines: the finding, and the totals with the exit code last.
    const std::string json = Read("merged.jsonl");
    EXPECT_NE(json.find("{\"type\":\"finding\",\"kind\":\"infected\",\"object\":\"C:\\\\tree\\\\eicar2.com\""),
              std::string::npos) << json;
    const size_t last = json.rfind("{\"type\":\"statistics\"");
    ASSERT_NE(last, std::string::npos) << json;
    EXPECT_NE(json.find("\"files\":" + std::to_string(Total(one, "Files")), last), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit_code\":4", last), std::string::npos) << json;
  }
}

// The job-array way: the script makes the shards, the shards run on their own, the script merges them.
TEST_F(ParallelRun, SplitThenMergeAsAJobArrayDoes) {
  // A folder split before into more shards: those go, or the merge would count a third shard never run.
  ASSERT_EQ(Parallel("--split-only --shards 3 --work work tree"), 0) << Read("par.out");
  ASSERT_EQ(Parallel("--split-only --shards 2 --work work tree"), 0) << Read("par.out");
  EXPECT_FALSE(fs::exists(folder_ / "work" / "shard002.lst"));
  for (const char* shard : {"shard000", "shard001"}) {
    const std::string base = (folder_ / "work" / shard).string();
    const int code = Run({"/F=" + (folder_ / "work" / "shard.prf").string(), "/Y", "/M", "/P", "/B", "/*",
                          "/@=" + base + ".lst", "/WT=" + base + ".rep", "--json=" + base + ".jsonl"});
    std::ofstream(base + ".code") << code << "\n";
  }
  EXPECT_EQ(Parallel("--merge-only --work work --report merged.rep"), 4) << Read("par.out");
  const std::string merged = Read("merged.rep");
  EXPECT_EQ(Total(merged, "Files"), 61) << merged;
  EXPECT_NE(merged.find("C:\\tree\\eicar2.com\tinfected: EICAR-Test-File"), std::string::npos) << merged;
}

// Each run's own JSON lines through the option and through the profile key; the option wins.
TEST_F(ParallelRun, JsonLinesFromTheOptionOrTheProfileKey) {
  std::ofstream(folder_ / "json.prf", std::ios::binary)
      << "[Report]\r\nJsonFileName=C:\\from_profile.jsonl\r\n";
  EXPECT_EQ(Run({"/F=json.prf", "/Y", "/M", "/P", "/B", "C:\\tree\\eicar2.com"}), 4) << Output();
  const std::string fromProfile = Read("from_profile.jsonl");
  EXPECT_NE(fromProfile.find("\"name\":\"EICAR-Test-File\""), std::string::npos) << fromProfile;
  EXPECT_NE(fromProfile.find("\"exit_code\":4}"), std::string::npos) << fromProfile;
  EXPECT_EQ(Run({"/F=json.prf", "--json=" + (folder_ / "from_option.jsonl").string(), "/Y", "/M", "/P", "/B",
                 "C:\\tree\\eicar2.com"}), 4);
  EXPECT_NE(Read("from_option.jsonl").find("EICAR-Test-File"), std::string::npos);
}

// What the listing takes: regular files and links to them; not what a link to a folder holds, not a
// broken link, not a pipe. A folder's own files come before its subfolders'.
TEST_F(ParallelRun, ListsRegularFilesAndLinksToFiles) {
  fs::create_symlink(folder_ / "tree" / "eicar2.com", folder_ / "tree" / "link.com");
  fs::create_symlink(folder_ / "tree" / "many", folder_ / "tree" / "linked_folder");
  fs::create_symlink(folder_ / "tree" / "gone.com", folder_ / "tree" / "broken.com");
  ASSERT_EQ(mkfifo((folder_ / "tree" / "pipe.com").c_str(), 0600), 0);
  ASSERT_EQ(Parallel("--split-only --shards 1 --work work tree"), 0) << Read("par.out");
  const std::vector<std::string> names = ListedNames();
  const std::set<std::string> listed(names.begin(), names.end());
  EXPECT_EQ(names.size(), 62u) << Read("par.out");  // 61 files and the link to one
  EXPECT_EQ(listed.size(), names.size());
  const struct {
    const char* name;
    bool taken;
  } cases[] = {{"C:\\tree\\link.com", true},     {"C:\\tree\\eicar2.com", true},
               {"C:\\tree\\many\\f7.com", true}, {"C:\\tree\\linked_folder\\f7.com", false},
               {"C:\\tree\\broken.com", false},    {"C:\\tree\\pipe.com", false}};
  for (const auto& c : cases) EXPECT_EQ(listed.count(c.name), c.taken ? 1u : 0u) << c.name;
  const auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
  EXPECT_LT(at("C:\\tree\\link.com"), at("C:\\tree\\many\\f0.com"));
}

// Ctrl-C, SIGTERM and SIGHUP stop the whole scan as they stop one scanner: every shard ends with what it
// found so far (none goes on alone), and the merge says the scan was not completed, with exit code 1.
TEST_F(ParallelRun, ASignalStopsEveryShardAndTheMergeSaysSo) {
  constexpr int kBigTreeFiles = 16000;  // a few seconds of scanning, so that the signal meets it under way
  for (int i = 0; i < kBigTreeFiles; ++i) Write("tree/big/d" + std::to_string(i / 200) + "/f" + std::to_string(i), "data");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::remove_all(folder_ / "work");
    fs::remove(folder_ / "merged.rep");
    const pid_t pid = StartDetached({"./zorparallel", "-j", "2", "--shards", "2", "--work", "work", "--report",
                                     "merged.rep", "tree", "--", "/*"},
                                    folder_, folder_ / "par.out");
    ASSERT_GT(pid, 0);
    // Once both shards are scanning (each has begun its report).
    const auto begun = [&](const char* shard) {
      std::error_code error;
      return fs::exists(folder_ / "work" / (std::string(shard) + ".pid")) &&
             fs::file_size(folder_ / "work" / (std::string(shard) + ".rep"), error) > 0 && !error;
    };
    for (int i = 0; i < 2000 && !(begun("shard000") && begun("shard001")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(Wait(pid), 1) << Read("par.out");
    for (const char* shard : {"shard000", "shard001"}) {
      const std::string id = Read("work/" + std::string(shard) + ".pid");
      ASSERT_FALSE(id.empty()) << shard;
      std::ifstream stat("/proc/" + std::to_string(std::atoi(id.c_str())) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      EXPECT_TRUE(!stat || close == std::string::npos || line.compare(close + 2, 1, "Z") == 0)
          << shard << " still scanning: " << line;
    }
    const std::string merged = Read("merged.rep");
    EXPECT_NE(merged.find("Scan process incompleted."), std::string::npos) << merged;
    EXPECT_GE(Total(merged, "Files"), 0) << merged;
    EXPECT_LT(Total(merged, "Files"), kBigTreeFiles + 61) << merged;
  }
}

}  // namespace
