// Test fixture for the start-up: a temporary host folder mapped as drive C: and made current, the
// settings record and run state fresh, the drive table of the settings code answering for C:.
#pragma once
#include <gtest/gtest.h>

#include <string>

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a name below the folder of drive C:.
  std::string Host(const std::string& relative) const;
  // Writes a file below the folder of drive C: ("/" separators).
  void WriteFile(const std::string& relative, const std::string& bytes) const;

  std::string root_;
  std::string savedCwd_;
};
