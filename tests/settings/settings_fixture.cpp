// Temporary drive C: and clean settings state for every settings test.
#include "settings_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos_paths.h"
#include "platform/drives.h"
#include "settings/profile.h"
#include "settings/program_ini.h"

namespace fs = std::filesystem;

// Gives each test its own host folder mapped as drive C: and puts the shared settings globals and
// the platform table into a known state, which TearDown undoes. The file helpers reach the same
// folder from the host side, so ZOR/qebdos32.ini here is C:\ZOR\qebdos32.ini to the tested code.
// The drive must be mapped before it can be made current. Derived fixtures call this before their
// own setup, since it would overwrite their values.
void SettingsTest::SetUp() {
  // mkdtemp replaces the X characters in place, so this has to be a writable array.
  char pattern[] = "/tmp/zor-settings-XXXXXX";
  char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  root_ = made;
  DrivesClear();
  ASSERT_TRUE(DrivesMap('C', root_.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDrive('C'));
  ASSERT_TRUE(ChangeFolder("C:\\"));
  // The whole table is assigned first; doing it after the overrides below would wipe them.
  SettingsHost() = DefaultSettingsPlatform();
  // No NT host and a known temporary folder, whatever the machine's environment says.
  SettingsHost().IsNtSystem = [] { return 0; };
  // The text has 9 characters and needs a tenth byte for the terminator. A shorter buffer gets 0,
  // otherwise the length without the terminator is returned.
  SettingsHost().TempFolder = [](uint32_t length, char* buffer) -> uint32_t {
    const char* text = "C:\\TMPDEF";
    if (length < 10) return 0;
    std::snprintf(buffer, length, "%s", text);
    return 9;
  };
  // DOS packing counts years from 1980, so 44 is 2024, and seconds in steps of two, so 21 is 42.
  SettingsHost().FileDateStamp = [](const char*, uint16_t* date, uint16_t* time) {
    *date = static_cast<uint16_t>((44 << 9) | (3 << 5) | 7);  // 07.03.2024
    *time = static_cast<uint16_t>((13 << 11) | (5 << 5) | 21);  // 13:05:42
    return 1;
  };
  SetProgramKind(ProgramKind::Scanner);
  ProgramDir.clear();
  StartFolder = "C:\\";
  gProgramIni = ProgramIni();
  SetProfileMessageSink(nullptr);
  SetControlsToSettingsHook(nullptr);
  FreeLocations();
  gSettings = Settings();
}

void SettingsTest::TearDown() {
  // The chain hangs on gSettings, so it is freed before the record that holds its head is
  // replaced.
  FreeLocations();
  gSettings = Settings();
  SettingsHost() = DefaultSettingsPlatform();
  SetProgramKind(ProgramKind::Scanner);
  DrivesReset();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string SettingsTest::Host(const std::string& relative) const { return root_ + "/" + relative; }

void SettingsTest::WriteFile(const std::string& relative, const std::string& bytes) {
  fs::create_directories(fs::path(Host(relative)).parent_path());
  // Binary mode keeps "\r\n" as given, and truncation drops the earlier content of the same file.
  std::ofstream out(Host(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << relative;
}

// A file that cannot be opened reads as an empty string.
std::string SettingsTest::ReadFile(const std::string& relative) const {
  std::ifstream in(Host(relative), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool SettingsTest::FileThere(const std::string& relative) const { return fs::exists(Host(relative)); }

void SettingsTest::MakeFolder(const std::string& relative) { fs::create_directories(Host(relative)); }

const char* WorldName() { return sizeof(void*) == 4 ? "i386" : "native"; }
