// Reader of the program INI file.
#include "settings/program_ini.h"

#include <cstring>
#include <vector>

#include "platform/dos_paths.h"
#include "settings/ini_text.h"
#include "settings/settings.h"
#include "settings/settings_platform.h"

ProgramIni gProgramIni;

namespace {

const char* const kSections[] = {"QEB32]", "Configuration]"};

void SetBuffer(char (&buffer)[80], const char* text) {
  std::strncpy(buffer, text, sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;
}

// Folder part of a path: the text before its last "\"; empty when it has none.
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return std::string();
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // keep "C:\" a root
  return path.substr(0, slash);
}

// Relative BasePath values are taken below the INI's folder, as DOS would after changing into it;
// a folder that does not exist leaves the INI folder itself.
void MakeBasePathAbsolute(const std::string& iniFolder) {
  std::string& base = gProgramIni.BasePath;
  if (base.empty() || (base.size() >= 2 && base[1] == ':') || ProgramDir.empty() || iniFolder.empty()) return;
  std::string resolved = ResolveBelowFolder(iniFolder, base);
  if (!FolderExists(resolved.c_str())) resolved = iniFolder;
  base = resolved;
}

}  // namespace

std::string ResolveBelowFolder(const std::string& iniFolder, const std::string& relative) {
  std::string drive = iniFolder.size() >= 2 && iniFolder[1] == ':' ? iniFolder.substr(0, 2) : std::string();
  std::string start = iniFolder.substr(drive.size());
  std::string joined = (!relative.empty() && (relative[0] == '\\' || relative[0] == '/')) ? relative
                                                                                          : start + "\\" + relative;
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= joined.size()) {
    size_t j = joined.find_first_of("\\/", i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string result = drive;
  for (const std::string& part : parts) result += "\\" + part;
  if (parts.empty()) result += "\\";
  return result;
}

// Returns 0 loaded, 1 out of memory, 2 not found, 3 read or close error.
int ReadProgramIni(const char* fileName) {
  bool acceptDefaultProfile = gProgramIni.ProfileName[0] == 0;
  if (acceptDefaultProfile) SetBuffer(gProgramIni.ProfileName, "defdos32.prf");
  SetBuffer(gProgramIni.LocFile, "QEB_LOC.DLL");
  SetBuffer(gProgramIni.SetFile, "QEB.SET");
  gProgramIni.BasePath = ".";
  gProgramIni.BaseCallSeconds = 5;

  std::string path = ResolveConfigPath(fileName ? fileName : "", ".ini");
  IniText text;
  uint8_t status = LoadIniText(path.c_str(), text);
  if (status != READ_OK) return status;
  std::string iniFolder = FolderOf(path);
  if (iniFolder.empty()) iniFolder = SettingsHost().CurrentFolder();

  // The readers report into gSettings.ReadStatus; what they report here must not count against
  // the profile read later.
  uint8_t savedStatus = gSettings.ReadStatus;
  gSettings.ReadStatus = READ_OK;
  int section = -1;
  for (char* line : text.lines) {
    if (IsSectionHeader(line)) {
      section = SectionIndex(line, kSections, 2);
      continue;
    }
    if (section == 0) {
      if (acceptDefaultProfile &&
          ReadStringBuffer("DefaultProfile", line, gProgramIni.ProfileName, sizeof gProgramIni.ProfileName))
        continue;
      ReadStringBuffer("LocFile", line, gProgramIni.LocFile, sizeof gProgramIni.LocFile);
    } else if (section == 1) {
      if (ReadStringBuffer("SetFile", line, gProgramIni.SetFile, sizeof gProgramIni.SetFile)) continue;
      if (ReadString("BasePath", line, &gProgramIni.BasePath)) {
        if (gSettings.ReadStatus == READ_NO_MEMORY) {
          gSettings.ReadStatus = savedStatus;
          return READ_NO_MEMORY;
        }
        MakeBasePathAbsolute(iniFolder);
        continue;
      }
      if (ReadNumber("BaseCallSeconds", line, &gProgramIni.BaseCallSeconds)) {
        if (gProgramIni.BaseCallSeconds < 0) gProgramIni.BaseCallSeconds = 0;  // "No": no limit
        continue;
      }
      ReadYesNo("SearchInSubDir", line, &gProgramIni.SearchInSubDir);
    }
  }
  gSettings.ReadStatus = savedStatus;
  return READ_OK;
}
