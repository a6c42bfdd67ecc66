// What the four settings pages hold, as plain values: the cluster words and the input line texts.
// The transfers between Settings and the pages work on this record, so they are tested without a
// screen; the pages copy it into their widgets and back.
#pragma once
#include <cstdint>
#include <string>

// Maximum lengths of the input lines.
constexpr size_t LINE_NUMBER_20 = 20, LINE_PATH = 259, LINE_REPORT_SIZE = 8, LINE_EXTENSION = 20,
                 LINE_INTERVAL = 6;

struct PageValues {
  uint16_t driveGroups = 0;        // Location page: floppy, network, hard drives check boxes
  // Options page.
  uint16_t optionsChecks = 0;      // bit 0 ScanSubDirAtEnd, bit 1 ScanRemovable
  uint16_t memoryChecks = 0;       // bit 0 UseMemoryFiles
  std::string limitForMemFiles;
  std::string memFilesMaxSize;
  std::string tempPath;
  // Report page.
  uint16_t reportChecks = 0;       // Report, Append, ExtReport, ReportFileLimit
  uint16_t reportMoreChecks = 0;   // RepForEachDisk, LongStrings
  std::string reportFileName;
  std::string reportFileSize;
  // ActionWith page.
  uint16_t infectedChecks = 0;     // Copy, CopyWithPath, ChangeExt
  std::string infectedFolder;
  std::string infectedExtension;
  uint16_t suspiciousChecks = 0;
  std::string suspiciousFolder;
  std::string suspiciousExtension;
  // Customize page.
  uint16_t customizeChecks = 0;    // Sound, UpdateCheck, 3 message bits, ExitOnBadBases, UseExtendedExitCode
  std::string updateInterval;
};

// Settings to controls: fills values from gSettings (texts cut to their line's maximum length)
// and clears the drive-group check boxes.
void SettingsToPageValues(PageValues& values);
// ShowMask after Accept in the "Showing" dialog: the boxes' bits 0 to 6, every higher bit cleared.
uint32_t ShowMaskFromBoxes(uint16_t boxes);

// Controls to settings: copies values into gSettings. A number line that does not begin with a
// number leaves its field as it was.
void PageValuesToSettings(const PageValues& values);
