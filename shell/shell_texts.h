// Message numbers of the shell's texts and the two lookups every visible text goes through.
#pragma once
#include <string>

#include "settings/localised_text.h"

namespace shellmsg {
// Menu bar and menus.
constexpr unsigned FileMenu = 37915;
constexpr unsigned ViewLogItem = 37916;
constexpr unsigned ScanMenu = 37917;
constexpr unsigned SettingsMenu = 37918;
constexpr unsigned LocationItem = 37919;
constexpr unsigned OptionItem = 38022;
constexpr unsigned ReportItem = 38023;
constexpr unsigned ActionWithItem = 38024;
constexpr unsigned CustomizeItem = 38025;
constexpr unsigned NextPageItem = 37923;
constexpr unsigned PrevPageItem = 37924;
constexpr unsigned HelpMenu = 37925;
// Dialogs and questions.
constexpr unsigned AboutTitle = 37720;
constexpr unsigned QuitWithoutSaving = 37985;
constexpr unsigned ProfileExistsOnQuit = 37988;
constexpr unsigned SaveProfileTitle = 37708;
// Page titles.
constexpr unsigned LocationPageTitle = 37710;
constexpr unsigned OptionsPageTitle = 37996;
constexpr unsigned ReportPageTitle = 37997;
constexpr unsigned ActionWithPageTitle = 37998;
constexpr unsigned CustomizePageTitle = 38001;
// Options page.
constexpr unsigned ScanSubDirAtEnd = 38019;
constexpr unsigned ScanRemovable = 38020;
constexpr unsigned UseMemoryFiles = 38008;
// Report page.
constexpr unsigned ReportFile = 37751;
constexpr unsigned Append = 37752;
constexpr unsigned ExtendedReport = 37993;
constexpr unsigned LimitReportSize = 37753;
constexpr unsigned ReportForEachObject = 37994;
constexpr unsigned UseLongStrings = 38010;
constexpr unsigned ShowingButton = 38009;
// ActionWith page.
constexpr unsigned CopyToInfected = 37775;
constexpr unsigned CopyWithPath = 37999;
constexpr unsigned InfectedChangeExt = 38000;
constexpr unsigned CopyToSuspicious = 37776;
constexpr unsigned SuspiciousChangeExt = 38002;
// Customize page.
constexpr unsigned SoundEffect = 38011;
constexpr unsigned CheckUpdates = 38012;
constexpr unsigned OtherMessagesItem = 38013;
constexpr unsigned RedundantMessageItem = 38014;
constexpr unsigned DeleteAllMessageItem = 38016;
constexpr unsigned ExitOnBadBasesItem = 38017;
constexpr unsigned ExtendedExitCode = 38018;
// "Showing" dialog.
constexpr unsigned ShowClean = 37747;
constexpr unsigned ShowPackInfo = 37748;
constexpr unsigned ShowPassworded = 38004;
constexpr unsigned ShowSuspicion = 38003;
constexpr unsigned ShowWarningItem = 38005;
constexpr unsigned ShowCorruptedItem = 38006;
constexpr unsigned ShowUnknownItem = 38007;
// Location page.
constexpr unsigned HardDrives = 37730;
constexpr unsigned NetworkDrives = 37731;
constexpr unsigned FloppyDrives = 37732;
constexpr unsigned AddFolderButton = 37733;
constexpr unsigned PropertyButton = 37990;
constexpr unsigned StartScannerButton = 37936;
}  // namespace shellmsg

// A text of the shell by message number, with its built-in default.
inline std::string ShellText(unsigned number, const char* defaultText) { return LocText(number, defaultText); }
// A menu item's text by its command number, with its built-in default (the localisation's menus).
inline std::string ShellMenuText(unsigned command, const char* defaultText) { return LocText(command, defaultText); }
