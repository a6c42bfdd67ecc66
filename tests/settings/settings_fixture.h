// Test fixture for the settings code: a fresh temporary host folder mapped as drive C:, the settings
// record and the platform table back at their defaults, and helpers to write and read fixture files.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "settings/settings.h"
#include "settings/settings_platform.h"

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a DOS path below C:\ (the temporary folder).
  std::string Host(const std::string& relative) const;
  // Writes a file below the temporary folder (relative name, "/" separators), bytes as given.
  void WriteFile(const std::string& relative, const std::string& bytes);
  std::string ReadFile(const std::string& relative) const;
  bool FileThere(const std::string& relative) const;
  void MakeFolder(const std::string& relative);

  std::string root_;  // host folder of drive C:
};

// Which world this test binary runs in, for messages.
const char* WorldName();
