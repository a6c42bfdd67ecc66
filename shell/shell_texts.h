// The shell's names for its texts (their numbers and built-in texts are in the one catalogue,
// settings/message_catalogue.h) and the two lookups every visible text goes through.
#pragma once
#include <string>

#include "settings/localised_text.h"
#include "settings/message_catalogue.h"

namespace shellmsg {
// Menu bar and menus.
constexpr unsigned FileMenu = kMsgShellFileMenu;
// Every name here takes its number from the catalogue's constant, so a renumbering there reaches
// the callers on the next build, and a constant removed there stops the build here instead of
// showing a wrong text.
constexpr unsigned ViewLogItem = kMsgShellViewLogItem;
constexpr unsigned ScanMenu = kMsgShellScanMenu;
// These are message numbers and belong in ShellText. ShellMenuText looks up by menu command
// number; both parameters are plain unsigned, so the compiler would not notice a mix-up.
constexpr unsigned SettingsMenu = kMsgShellSettingsMenu;
constexpr unsigned LocationItem = kMsgShellLocationItem;
constexpr unsigned OptionItem = kMsgShellOptionItem;
constexpr unsigned ReportItem = kMsgShellReportItem;
constexpr unsigned ActionWithItem = kMsgShellActionWithItem;
constexpr unsigned CustomizeItem = kMsgShellCustomizeItem;
constexpr unsigned NextPageItem = kMsgShellNextPageItem;
constexpr unsigned PrevPageItem = kMsgShellPrevPageItem;
constexpr unsigned HelpMenu = kMsgShellHelpMenu;
// Dialogs and questions.
constexpr unsigned AboutTitle = kMsgShellAboutTitle;
constexpr unsigned QuitWithoutSaving = kMsgShellQuitWithoutSaving;
constexpr unsigned ProfileExistsOnQuit = kMsgShellProfileExistsOnQuit;
constexpr unsigned SaveProfileTitle = kMsgShellSaveProfileTitle;
// Page titles.
constexpr unsigned LocationPageTitle = kMsgShellLocationPageTitle;
// A page title and the menu item for the same page have separate names, here OptionsPageTitle and
// OptionItem, so a caller must pick the one for the place where the text appears.
constexpr unsigned OptionsPageTitle = kMsgShellOptionsPageTitle;
constexpr unsigned ReportPageTitle = kMsgShellReportPageTitle;
constexpr unsigned ActionWithPageTitle = kMsgShellActionWithPageTitle;
constexpr unsigned CustomizePageTitle = kMsgShellCustomizePageTitle;
// Options page.
constexpr unsigned ScanSubDirAtEnd = kMsgShellScanSubDirAtEnd;
constexpr unsigned ScanRemovable = kMsgShellScanRemovable;
constexpr unsigned UseMemoryFiles = kMsgShellUseMemoryFiles;
// Report page.
constexpr unsigned ReportFile = kMsgShellReportFile;
// The namespace keeps short, common words such as Append out of the global scope of every file
// that includes this header; callers write shellmsg::Append.
constexpr unsigned Append = kMsgShellAppend;
constexpr unsigned ExtendedReport = kMsgShellExtendedReport;
constexpr unsigned LimitReportSize = kMsgShellLimitReportSize;
constexpr unsigned ReportForEachObject = kMsgShellReportForEachObject;
constexpr unsigned UseLongStrings = kMsgShellUseLongStrings;
constexpr unsigned ShowingButton = kMsgShellShowingButton;
// ActionWith page.
constexpr unsigned CopyToInfected = kMsgShellCopyToInfected;
constexpr unsigned CopyWithPath = kMsgShellCopyWithPath;
// The infected and the suspicious half of the page have their own names for the extension box, as
// they have for the copy box, so a change meant for both halves has to be made twice.
constexpr unsigned InfectedChangeExt = kMsgShellInfectedChangeExt;
constexpr unsigned CopyToSuspicious = kMsgShellCopyToSuspicious;
constexpr unsigned SuspiciousChangeExt = kMsgShellSuspiciousChangeExt;
// Customize page.
constexpr unsigned SoundEffect = kMsgShellSoundEffect;
constexpr unsigned CheckUpdates = kMsgShellCheckUpdates;
constexpr unsigned OtherMessagesItem = kMsgShellOtherMessagesItem;
constexpr unsigned RedundantMessageItem = kMsgShellRedundantMessageItem;
constexpr unsigned DeleteAllMessageItem = kMsgShellDeleteAllMessageItem;
constexpr unsigned ExitOnBadBasesItem = kMsgShellExitOnBadBasesItem;
constexpr unsigned ExtendedExitCode = kMsgShellExtendedExitCode;
// "Showing" dialog.
constexpr unsigned ShowClean = kMsgShellShowClean;
// The order of these lines has no effect on the screen. TShowingDialog sets the order of its boxes
// by its own addItem calls, which pair the seven names from ShowClean to ShowUnknownItem with the
// commands 4225 to 4231.
constexpr unsigned ShowPackInfo = kMsgShellShowPackInfo;
constexpr unsigned ShowPassworded = kMsgShellShowPassworded;
constexpr unsigned ShowSuspicion = kMsgShellShowSuspicion;
// The ending "Item" marks no difference in use: TShowingDialog passes this name to ShellText just
// as it does ShowSuspicion.
constexpr unsigned ShowWarningItem = kMsgShellShowWarningItem;
constexpr unsigned ShowCorruptedItem = kMsgShellShowCorruptedItem;
constexpr unsigned ShowUnknownItem = kMsgShellShowUnknownItem;
// Location page.
constexpr unsigned HardDrives = kMsgShellHardDrives;
constexpr unsigned NetworkDrives = kMsgShellNetworkDrives;
constexpr unsigned FloppyDrives = kMsgShellFloppyDrives;
constexpr unsigned AddFolderButton = kMsgShellAddFolderButton;
constexpr unsigned PropertyButton = kMsgShellPropertyButton;
constexpr unsigned StartScannerButton = kMsgShellStartScannerButton;
// Location property window.
constexpr unsigned PropertyOptionsTitle = kMsgShellPropertyOptionsTitle;
constexpr unsigned MemoryItem = kMsgShellMemoryItem;
constexpr unsigned SectorsItem = kMsgShellSectorsItem;
constexpr unsigned FilesLabel = kMsgShellFilesLabel;
constexpr unsigned PackedItem = kMsgShellPackedItem;
constexpr unsigned ArchivesItem = kMsgShellArchivesItem;
constexpr unsigned MailBasesItem = kMsgShellMailBasesItem;
constexpr unsigned MailPlainItem = kMsgShellMailPlainItem;
constexpr unsigned EmbeddedItem = kMsgShellEmbeddedItem;
constexpr unsigned SmartItem = kMsgShellSmartItem;
constexpr unsigned ProgramsItem = kMsgShellProgramsItem;
constexpr unsigned AllFilesItem = kMsgShellAllFilesItem;
constexpr unsigned UserDefinedItem = kMsgShellUserDefinedItem;
constexpr unsigned ExcludeFilesItem = kMsgShellExcludeFilesItem;
constexpr unsigned ExcludeDirsItem = kMsgShellExcludeDirsItem;
constexpr unsigned ReportOnlyItem = kMsgShellReportOnlyItem;
constexpr unsigned DisinfectDialogItem = kMsgShellDisinfectDialogItem;
constexpr unsigned DisinfectAutoItem = kMsgShellDisinfectAutoItem;
constexpr unsigned DeleteAutoItem = kMsgShellDeleteAutoItem;
constexpr unsigned RenameItem = kMsgShellRenameItem;
constexpr unsigned BackupInfectedItem = kMsgShellBackupInfectedItem;
constexpr unsigned WarningItem = kMsgShellWarningItem;
constexpr unsigned CodeAnalyserItem = kMsgShellCodeAnalyserItem;
constexpr unsigned RedundantScanItem = kMsgShellRedundantScanItem;
constexpr unsigned SubDirectoriesItem = kMsgShellSubDirectoriesItem;
// The title and the button that share the words "AddFolder" are separate entries; a new wording
// for one leaves the other's constant alone.
constexpr unsigned AddFolderTitle = kMsgShellAddFolderTitle;
// Folder dialog.
constexpr unsigned FolderNameLabel = kMsgShellFolderNameLabel;
constexpr unsigned FolderTreeLabel = kMsgShellFolderTreeLabel;
constexpr unsigned FolderRevert = kMsgShellFolderRevert;
constexpr unsigned FolderCancel = kMsgShellFolderCancel;
// Profile and log file dialogs.
constexpr unsigned LoadProfileTitle = kMsgShellLoadProfileTitle;
constexpr unsigned LogFileTitle = kMsgShellLogFileTitle;
constexpr unsigned ProfileNameLabel = kMsgShellProfileNameLabel;
// The profile and the log file have their own titles, name labels and "cannot find" messages,
// while this group holds one constant each for the open, save, cancel and help buttons. A new
// wording for one of those shows wherever the constant is used.
constexpr unsigned LogFileNameLabel = kMsgShellLogFileNameLabel;
constexpr unsigned OpenButton = kMsgShellOpenButton;
constexpr unsigned SaveButton = kMsgShellSaveButton;
// Cancel has one name for the folder dialog and another here. TShowingDialog uses neither: its
// Cancel button has a fixed text that does not go through ShellText.
constexpr unsigned FileDialogCancel = kMsgShellFileDialogCancel;
constexpr unsigned CannotFindProfile = kMsgShellCannotFindProfile;
constexpr unsigned CannotFindLogFile = kMsgShellCannotFindLogFile;
constexpr unsigned InvalidFolder = kMsgShellInvalidFolder;
constexpr unsigned InvalidFileName = kMsgShellInvalidFileName;
constexpr unsigned FileDialogHelp = kMsgShellFileDialogHelp;
}  // namespace shellmsg

// A text of the shell by message number, with its built-in default.
inline std::string ShellText(unsigned number, const char* defaultText) { return LocText(number, defaultText); }
// A menu item's text by its command number, with its built-in default (the localisation's menus).
inline std::string ShellMenuText(unsigned command, const char* defaultText) { return MenuText(command, defaultText); }
