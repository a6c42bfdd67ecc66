// The two transfers between the settings record and the settings pages.
#include "shell/page_values.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "settings/settings.h"

namespace {

// Any nonzero flag sets the bit, so Bit(3, 5) is 8 just like Bit(3, 1); Flag turns it back into
// exactly 0 or 1.
uint16_t Bit(int index, uint8_t flag) { return flag ? static_cast<uint16_t>(1u << index) : 0; }
uint8_t Flag(uint16_t word, int index) { return (word >> index) & 1 ? 1 : 0; }

std::string Cut(const std::string& text, size_t max) { return text.size() > max ? text.substr(0, max) : text; }

std::string Decimal(int32_t value) {
  // The longest value, "-2147483648", takes 11 characters plus the terminator, so it fits.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value));
  return buffer;
}

// Reads a signed decimal at the start of text (blanks before it allowed); keeps field otherwise.
void ReadNumber(const std::string& text, int32_t& field) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  // No digits were found, as in an empty or purely textual line, so the old setting stays. Text
  // after a number is ignored: "12abc" gives 12.
  if (end == start) return;
  // Values outside 32 bits are held at the nearest limit. strtol itself returns the limits of long
  // on overflow, so even longer digit strings end up here correctly: "99999999999" becomes
  // INT32_MAX.
  if (value > INT32_MAX) field = INT32_MAX;
  else if (value < INT32_MIN) field = INT32_MIN;
  else field = static_cast<int32_t>(value);
}

// The bit positions must stay the same as in ChecksToCopy, which reads the word back; infected and
// suspicious objects share this layout.
uint16_t CopyChecks(const ActionWith& a) {
  return Bit(0, a.Copy) | Bit(1, a.CopyWithPath) | Bit(2, a.ChangeExt);
}

void ChecksToCopy(uint16_t word, ActionWith& a) {
  a.Copy = Flag(word, 0);
  a.CopyWithPath = Flag(word, 1);
  a.ChangeExt = Flag(word, 2);
}

// Changes only the bits in value, so message bits that have no check box keep their setting.
void SetMessageBit(uint16_t word, int index, uint32_t value) {
  if (Flag(word, index))
    gSettings.MessageMask |= value;
  else
    gSettings.MessageMask &= ~value;
}

}  // namespace

// Keeps the lowest seven boxes and drops higher bits: 0xFF becomes 0x7F.
uint32_t ShowMaskFromBoxes(uint16_t boxes) { return boxes & 0x7Fu; }

// Fills the page values from gSettings without changing it. Each bit index here is the position of
// a check box and must match the one PageValuesToSettings reads, or a setting would move to
// another box when saved.
void SettingsToPageValues(PageValues& v) {
  const Settings& s = gSettings;
  // The group boxes start clear because they act as commands on the list's entries; nothing is
  // written back from them.
  v.driveGroups = 0;
  v.optionsChecks = Bit(0, s.ScanSubDirAtEnd) | Bit(1, s.ScanRemovable);
  v.memoryChecks = Bit(0, s.UseMemoryFiles);
  // Texts are cut to the length of their input line before they are handed to the page.
  v.limitForMemFiles = Cut(Decimal(s.LimitForMemFiles), LINE_NUMBER_20);
  v.memFilesMaxSize = Cut(Decimal(s.MemFilesMaxSize), LINE_NUMBER_20);
  v.tempPath = Cut(s.TempPath, LINE_PATH);
  v.reportFileName = Cut(s.ReportFileName, LINE_PATH);
  v.reportFileSize = Cut(Decimal(s.ReportFileSize), LINE_REPORT_SIZE);
  v.reportChecks = Bit(0, s.Report) | Bit(1, s.Append) | Bit(2, s.ExtReport) | Bit(3, s.ReportFileLimit);
  v.reportMoreChecks = Bit(0, s.RepForEachDisk) | Bit(1, s.LongStrings);
  v.infectedChecks = CopyChecks(s.Infected);
  v.infectedFolder = Cut(s.Infected.Folder, LINE_PATH);
  v.infectedExtension = Cut(s.Infected.NewExtension, LINE_EXTENSION);
  v.suspiciousChecks = CopyChecks(s.Suspicious);
  v.suspiciousFolder = Cut(s.Suspicious.Folder, LINE_PATH);
  v.suspiciousExtension = Cut(s.Suspicious.NewExtension, LINE_EXTENSION);
  // The comparison with 0 comes before the call because Bit takes an 8-bit flag; a mask bit above
  // the lowest eight would otherwise be lost in the conversion.
  v.customizeChecks = Bit(0, s.Sound) | Bit(1, s.UpdateCheck) | Bit(2, (s.MessageMask & OtherMessages) != 0) |
                      Bit(3, (s.MessageMask & RedundantMessage) != 0) |
                      Bit(4, (s.MessageMask & DeleteAllMessage) != 0) | Bit(5, s.ExitOnBadBases) |
                      Bit(6, s.UseExtendedExitCode);
  v.updateInterval = Cut(Decimal(s.UpdateInterval), LINE_INTERVAL);
}

// Overwrites the settings field by field. Check boxes and texts are taken as they are, so an
// emptied path clears the setting, whereas a number line without digits leaves the old number.
void PageValuesToSettings(const PageValues& v) {
  Settings& s = gSettings;
  s.ScanSubDirAtEnd = Flag(v.optionsChecks, 0);
  s.ScanRemovable = Flag(v.optionsChecks, 1);
  s.UseMemoryFiles = Flag(v.memoryChecks, 0);
  ReadNumber(v.limitForMemFiles, s.LimitForMemFiles);
  ReadNumber(v.memFilesMaxSize, s.MemFilesMaxSize);
  s.TempPath = v.tempPath;
  s.Report = Flag(v.reportChecks, 0);
  s.ReportFileName = v.reportFileName;
  ReadNumber(v.reportFileSize, s.ReportFileSize);
  s.Append = Flag(v.reportChecks, 1);
  s.ExtReport = Flag(v.reportChecks, 2);
  s.ReportFileLimit = Flag(v.reportChecks, 3);
  s.RepForEachDisk = Flag(v.reportMoreChecks, 0);
  s.LongStrings = Flag(v.reportMoreChecks, 1);
  ChecksToCopy(v.infectedChecks, s.Infected);
  s.Infected.Folder = v.infectedFolder;
  s.Infected.NewExtension = v.infectedExtension;
  ChecksToCopy(v.suspiciousChecks, s.Suspicious);
  s.Suspicious.Folder = v.suspiciousFolder;
  s.Suspicious.NewExtension = v.suspiciousExtension;
  s.Sound = Flag(v.customizeChecks, 0);
  s.UpdateCheck = Flag(v.customizeChecks, 1);
  ReadNumber(v.updateInterval, s.UpdateInterval);
  // SetMessageBit writes to gSettings directly, which is the same record s refers to. Indexes 2 to
  // 4 belong to message bits; the neighbouring boxes in this word are separate flags.
  SetMessageBit(v.customizeChecks, 2, OtherMessages);
  SetMessageBit(v.customizeChecks, 3, RedundantMessage);
  SetMessageBit(v.customizeChecks, 4, DeleteAllMessage);
  s.ExitOnBadBases = Flag(v.customizeChecks, 5);
  s.UseExtendedExitCode = Flag(v.customizeChecks, 6);
}
