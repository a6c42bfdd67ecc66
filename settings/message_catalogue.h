// The catalogue of every message the programs show: its name, its number and its built-in English
// text, grouped by the part of the program that shows it. Calls pass the name and the same built-in
// text (LocText (kMsgOk, "ok.")); the host tool exports this table as the English catalogue from
// which translators start, and writes message files and resource libraries from translated ones.
//
// Numbers of texts that the scanner adds on its own (the prompt keys and the pieces of the prompt
// lines that were fixed English on DOS) lie from 0x94A0 on, away from the numbers of both programs.
#pragma once
#include <cstddef>
#include <cstdint>

// M (name, number, built-in text) for every text of the scanner.
#define ZOR_SCANNER_MESSAGES(M) \
  /* Start-up and run */ \
  M(kMsgIniNotFound, 0x9462, "Ini-file isn't found.") \
  M(kMsgProfileNotFound, 0x9463, "Profile isn't found.") \
  M(kMsgSelfDamaged, 0x9436, "ZorDos32.exe has been damaged or infected by unknown virus!") \
  M(kMsgCancelScan, 0x932C, "Cancel scan process?") \
  M(kMsgArgumentTooLong, 0x9100, "Argument too long: %s") \
  M(kMsgPathOnNoDrive, 0x9101, "Path is on no drive: %s") \
  M(kMsgStartFolderOnNoDrive, 0x9102, "The current folder is on no drive: %s") \
  M(kMsgScanCompleted, 0x932A, "Scan process completed.\n") \
  M(kMsgScanIncomplete, 0x932B, "Scan process incompleted.\n") \
  /* Console and prompts */ \
  M(kMsgPressAnyKey, 0x9414, "Press any key") \
  M(kMsgAskYesNo, 0x94A0, " [Yes/No]") \
  M(kMsgAskOkCancel, 0x94A1, " [Ok/Cancel]") \
  M(kMsgAnswerKeys, 0x94A2, "YNCO") \
  M(kMsgYesNoSuffix, 0x94A3, " (Yes/No)") \
  /* Usage screen */ \
  M(kMsgUsageTitle, 0x943F, "\nUsage: ZorDos32.exe [options] path[\\name][...]\n") \
  M(kMsgUsagePath, 0x9440, "        Path - any DOS path, * or *: - all local disks\n") \
  M(kMsgUsageName, 0x9441, "        Name - wildcards * or ?  Default is executable files\n") \
  M(kMsgUsageValidOptions, 0x9442, "Valid options are:\n") \
  M(kMsgUsageOptions1, 0x9443, "    /-  disinfect                       /D daily\n") \
  M(kMsgUsageOptions2, 0x9444, "    /E  delete infected files           /F=filename load alternate profile\n") \
  M(kMsgUsageOptions3, 0x9445, "    /XF=masks exclude files             /@=filename check files by list\n") \
  M(kMsgUsageOptions4, 0x9446, "    /XD=masks exclude directories        /@! delete list after scanning\n") \
  M(kMsgUsageOptions5, 0x9447, "    /1  check only one floppy disk      /*[-]  check all files\n") \
  M(kMsgUsageOptions6, 0x9448, "    /M[-]  skip memory test             /S[-]  sound off\n") \
  M(kMsgUsageOptions7, 0x9449, "    /P[-]  skip Master Boot Record test /R[-]  do not scan subdirectories\n") \
  M(kMsgUsageOptions8, 0x944A, "    /B[-]  skip DOS Boot Sector test    /W[T|A][+|-][=filename] save report\n") \
  M(kMsgUsageOptions9, 0x944B, "    /U[-]  disable unpack                 T truncate existing report\n") \
  M(kMsgUsageOptions10, 0x944C, "    /A[-]  disable extract                A appends to existing report\n") \
  M(kMsgUsageOptions11, 0x944D, "    /H[-]  disable heuristic analysis     - or + extended/normal report\n") \
  M(kMsgUsageOptions12, 0x944E, "    /V[-]  enable redundant scanning    /MD[-] check mail databases\n") \
  M(kMsgUsageOptions13, 0x944F, "    /K[-]  disable pack info            /MP[-] check plain mail\n") \
  M(kMsgUsageOptions14, 0x9450, "    /O[-]  write OK messages            /Y[-]  skip all dialogs\n") \
  M(kMsgUsageOptions15, 0x9451, "    /Z[-]  disable aborting             /?  help screen\n") \
  M(kMsgUsageVirusList, 0x9465, "    /VL[=filename] display virus list\n") \
  M(kMsgUsageInverts, 0x9452, "For all options '-' inverts the default meaning.\n") \
  M(kMsgUsageFinish, 0x9453, "Press Enter to finish...\n") \
  /* Scan driver and folder walk */ \
  M(kMsgMemory, 0x939F, "Memory") \
  M(kMsgMasterBootRecord, 0x9345, "Master Boot Record of HDD%d") \
  M(kMsgBootSectorOfDrive, 0x9344, "Boot sector of drive ") \
  M(kMsgConfirmRedundant, 0x93A8, "Redundant scan option slow down scan process\n several times, increases false alarm probability.\nFor details see user Guide.\nStart scan process?") \
  M(kMsgConfirmDeleteAll, 0x9399, "Are you shure you want to delete all infected objects?") \
  M(kMsgNothingToScanFolders, 0x940D, "Nothing to scan.\nYou should select at least one directory to scan.") \
  M(kMsgNothingToScanKinds, 0x940C, "Nothing to scan.\nYou should select Files and/or Sectors in *.prf file.") \
  M(kMsgCurrentObject, 0x9459, "\rCurrent object:\t") \
  M(kMsgInsertNextFloppy, 0x9348, "Insert next floppy disk...") \
  /* Engine events: progress and result lines */ \
  M(kMsgLoadingBase, 0x932E, "Loading %s %d%%") \
  M(kMsgEntryNumber, 0x932D, "%s  Entry #%d\t") \
  M(kMsgInfected, 0x9338, "infected: %s") \
  M(kMsgDisinfected, 0x9336, "disinfected: %s") \
  M(kMsgWarning, 0x933B, "warning: %s") \
  M(kMsgSuspicion, 0x933C, "suspicion: %s") \
  M(kMsgPacked, 0x9339, "packed: %s") \
  M(kMsgArchive, 0x933A, "archive: %s") \
  M(kMsgDeleted, 0x9337, "deleted: %s") \
  M(kMsgUnknownFormat, 0x933D, "%s: unknown format.") \
  M(kMsgDisinfectionFailed, 0x9333, "disinfection failed: %s") \
  M(kMsgInterfaceFault, 0x932F, "intrface fault.") \
  M(kMsgKernelFault, 0x9330, "kernel fault.") \
  M(kMsgDiskFull, 0x93AE, "disk out of space.") \
  M(kMsgCorrupted, 0x9331, "corrupted.") \
  M(kMsgIoError, 0x9332, "I/O error.") \
  M(kMsgPasswordProtected, 0x93AF, "password protected.") \
  M(kMsgOk, 0x9335, "ok.") \
  /* Objects that could not be scanned */ \
  M(kMsgNotFound, 0x9110, "not found.") \
  M(kMsgAccessDenied, 0x9111, "access denied.") \
  M(kMsgPathTooLong, 0x9112, "path too long.") \
  M(kMsgNotAFile, 0x9113, "not a file.") \
  M(kMsgTooLarge, 0x9115, "too large.") \
  M(kMsgNoFileSystem, 0x9116, "file system cannot be read.") \
  M(kMsgPseudoFile, 0x9117, "pseudo file, not read.") \
  M(kMsgPseudoMountLeftOut, 0x9118, "pseudo file system, left out.") \
  M(kMsgSpecialFileLeftOut, 0x9119, "no file, left out.") \
  M(kMsgCantOpenObject, 0x9114, "I/O error (can't open file).") \
  M(kMsgReadWouldBlock, 0x911A, "I/O error (read would block).") \
  /* Engine events: base loading and linking */ \
  M(kMsgCantOpenFile, 0x933E, "Can't open file: %s") \
  M(kMsgWrongSetFile, 0x933F, "Wrong set file: %s") \
  M(kMsgBadBase, 0x9340, "Old or corrupted antiviral base: %s") \
  M(kMsgKernelProcAbsent, 0x9341, "Base kernel proc absent: %s") \
  M(kMsgNotLinked, 0x9342, "Object code not linked.") \
  M(kMsgDuplicatePublic, 0x93D6, "\rDuplicated public name %s\n") \
  M(kMsgSymbolError, 0x945B, "Error in symbol %s\n") \
  M(kMsgFixupError, 0x945C, "FIXUPP error %d\n") \
  /* Actions on detected objects */ \
  M(kMsgKindFile, 0x9326, "File") \
  M(kMsgKindSector, 0x9327, "Sector") \
  M(kMsgApplyToAll, 0x9361, "Apply to all infected objects") \
  M(kMsgSectorCureWarning, 0x939E, "Disinfection of sectors is dangerous procedure.\r\nWe recommend to make backup of whole disk contents.\r\n\r\nTry to perform disinfection rigt now?") \
  M(kMsgInfectedByVirus, 0x935C, "Infected by virus:") \
  M(kMsgActions, 0x9350, "Actions") \
  M(kMsgActionReportOnly, 0x935D, "Report only") \
  M(kMsgActionDisinfect, 0x940F, "disInfect") \
  M(kMsgActionDelete, 0x935F, "Delete") \
  M(kMsgOptionLineFirst, 0x94A4, " - %s (Ok/") \
  M(kMsgOptionLineLast, 0x94A5, "%s/Cancel/Stop)\n") \
  M(kMsgInfectedPromptKeys, 0x94A6, "ONIDS") \
  M(kMsgDeleteAllNonCurable, 0x939C, "Delete all nondisinfectable objects?") \
  M(kMsgKeepAllNonCurable, 0x939D, "Do not delete all  nondisinfectable objects?") \
  M(kMsgCopyDiskMissing, 0x9419, "Disk for infected (suspicious) files doesn't exist.") \
  M(kMsgCreateCopyFolder, 0x9415, "Folder for infected (suspicious) files doesn't exist.\nCreate folder?") \
  M(kMsgCopyFolderNotCreated, 0x9416, "Folder for infected (suspicious) files was not created.") \
  M(kMsgCopyIntoCurrentFolder, 0x9417, "Copy infected (suspicious) files into current directory?") \
  M(kMsgFilesNotCopied, 0x9418, "Infected (suspicious) files will not copy") \
  M(kMsgInsertDisketteWithFile, 0x945D, "Can't open %s. Do you want to insert diskette with this file?") \
  M(kMsgInsertDisketteInDrive, 0x945E, "Do you want to insert diskette in drive %s?") \
  M(kMsgEnterBasePath, 0x945F, "Please enter the path to antiviral bases and press ENTER.\n[%s]:") \
  M(kMsgInsertBaseDiskette, 0x9460, "Please insert diskette with antiviral bases and press ENTER\n") \
  /* Statistics */ \
  M(kMsgStatSectorObjects, 0x937C, "Sector Objects :") \
  M(kMsgStatFiles, 0x937D, "Files :") \
  M(kMsgStatFolders, 0x937E, "Folders :") \
  M(kMsgStatArchives, 0x937F, "Archives :") \
  M(kMsgStatPacked, 0x9380, "Packed :") \
  M(kMsgStatSpeed, 0x93A7, "Speed (Kb/sec) :") \
  M(kMsgStatScanTime, 0x9381, "Scan time :") \
  M(kMsgStatKnownViruses, 0x9382, "Known viruses :") \
  M(kMsgStatVirusBodies, 0x9383, "Virus bodies :") \
  M(kMsgStatDisinfected, 0x9384, "Disinfected :") \
  M(kMsgStatDeleted, 0x93A6, "Deleted :") \
  M(kMsgStatWarnings, 0x9385, "Warnings :") \
  M(kMsgStatSuspicious, 0x9386, "Suspicious :") \
  M(kMsgStatCorrupted, 0x9387, "Corrupted :") \
  M(kMsgStatIoErrors, 0x9388, "I/O Errors :") \
  /* Report file */ \
  M(kMsgReportStart, 0x940E, "   ZOR for DOS32 start %02d.%02d.%04d %02d:%02d:%02d\r\n") \
  M(kMsgLastUpdate, 0x9410, "Last update: %02d.%02d.%04d, %d records.") \
  M(kMsgReportCurrentObject, 0x943A, "Current object: ") \
  M(kMsgReportResults, 0x943B, "\r\nResult for all objects:\r\n") \
  M(kMsgReportNotWritable, 0x9120, "Can't write the report file %s") \
  M(kMsgReportWaiting, 0x9121, "Waiting for another run to finish the report %s\n") \
  /* A question nobody answered */ \
  M(kMsgNoAnswerNo, 0x9130, "No") \
  M(kMsgNoAnswerCancel, 0x9131, "Cancel") \
  M(kMsgNoAnswerTaken, 0x9132, "(no answer: %s)") \
  M(kMsgNoAnswerYes, 0x9133, "Yes") \
  /* Base loading */ \
  M(kMsgInsertBaseDisk, 0x9438, "\nInsert disk with Antiviral bases and press <Enter>\n") \
  M(kMsgBasesNotFound, 0x9439, "\nAntiviral bases not found. Press any key to exit\n") \
  M(kMsgKernelNotFirst, 0x9437, "kernel.qbc is absent in the first string of qeb.set file.\n") \
  M(kMsgBasesIncomplete, 0x934A, "Loading of bases was not completed.\n") \
  M(kMsgBasesLoaded, 0x9349, "Antiviral databases were loaded. Known records: %d\n") \
  M(kMsgErrorLoadingBases, 0x9435, "Error loading *.qbc") \
  /* end of the scanner's texts */

// M (name, number, built-in text) for every text of the shell that LocText looks up.
#define ZOR_SHELL_MESSAGES(M) \
  /* shell: Menu bar and menus */ \
  M(kMsgShellFileMenu, 37915, "~F~ile") \
  M(kMsgShellViewLogItem, 37916, "~V~iew log...") \
  M(kMsgShellScanMenu, 37917, "~S~can") \
  M(kMsgShellSettingsMenu, 37918, "S~e~ttings") \
  M(kMsgShellLocationItem, 37919, "Loca~t~ion") \
  M(kMsgShellOptionItem, 38022, "~O~ption") \
  M(kMsgShellReportItem, 38023, "~R~eport") \
  M(kMsgShellActionWithItem, 38024, "Action~W~ith") \
  M(kMsgShellCustomizeItem, 38025, "~C~ustomize") \
  M(kMsgShellNextPageItem, 37923, "~N~ext page") \
  M(kMsgShellPrevPageItem, 37924, "Previous pa~g~e") \
  M(kMsgShellHelpMenu, 37925, "~H~elp") \
  /* shell: Dialogs and questions */ \
  M(kMsgShellAboutTitle, 37720, "About ZOR") \
  M(kMsgShellQuitWithoutSaving, 37985, "Quit program without saving?") \
  M(kMsgShellProfileExistsOnQuit, 37988, "Profile exist. Overwrite it?\n") \
  M(kMsgShellSaveProfileTitle, 37708, "Save profile...") \
  /* shell: Page titles */ \
  M(kMsgShellLocationPageTitle, 37710, " ~L~ocation ") \
  M(kMsgShellOptionsPageTitle, 37996, " ~O~ptions") \
  M(kMsgShellReportPageTitle, 37997, " ~R~eport ") \
  M(kMsgShellActionWithPageTitle, 37998, " Action~W~ith ") \
  M(kMsgShellCustomizePageTitle, 38001, " ~C~ustomize ") \
  /* shell: Options page */ \
  M(kMsgShellScanSubDirAtEnd, 38019, "Scan sub~d~irectories at end") \
  M(kMsgShellScanRemovable, 38020, "Scan removable") \
  M(kMsgShellUseMemoryFiles, 38008, "Use memory f~i~les") \
  /* shell: Report page */ \
  M(kMsgShellReportFile, 37751, "~R~eport file") \
  M(kMsgShellAppend, 37752, "Appen~d~") \
  M(kMsgShellExtendedReport, 37993, "Extended re~p~ort") \
  M(kMsgShellLimitReportSize, 37753, "Limit si~z~e of report file") \
  M(kMsgShellReportForEachObject, 37994, "Report for each ob~j~ect") \
  M(kMsgShellUseLongStrings, 38010, "Use long str~i~ngs") \
  M(kMsgShellShowingButton, 38009, "Showing") \
  /* shell: ActionWith page */ \
  M(kMsgShellCopyToInfected, 37775, "Copy to ~i~nfected folder") \
  M(kMsgShellCopyWithPath, 37999, "Cop~y~ with path") \
  M(kMsgShellInfectedChangeExt, 38000, "Change extension to:") \
  M(kMsgShellCopyToSuspicious, 37776, "Copy to sus~p~icious folder") \
  M(kMsgShellSuspiciousChangeExt, 38002, "Change extension to:") \
  /* shell: Customize page */ \
  M(kMsgShellSoundEffect, 38011, "Soun~d~ effect") \
  M(kMsgShellCheckUpdates, 38012, "Chec~k~ updates via:      days") \
  M(kMsgShellOtherMessagesItem, 38013, "Other messages") \
  M(kMsgShellRedundantMessageItem, 38014, "Redundant message") \
  M(kMsgShellDeleteAllMessageItem, 38016, "Delete all message") \
  M(kMsgShellExitOnBadBasesItem, 38017, "Exit on bad bases") \
  M(kMsgShellExtendedExitCode, 38018, "Use extended exit ~c~ode") \
  /* shell: "Showing" dialog */ \
  M(kMsgShellShowClean, 37747, "Sh~o~w clean object in the log") \
  M(kMsgShellShowPackInfo, 37748, "S~h~ow pack info in the log") \
  M(kMsgShellShowPassworded, 38004, "Show ~p~assworded in the log") \
  M(kMsgShellShowSuspicion, 38003, "Show ~s~uspicion in the log") \
  M(kMsgShellShowWarningItem, 38005, "Show ~w~arning in the log") \
  M(kMsgShellShowCorruptedItem, 38006, "Show ~c~orrupted in the log") \
  M(kMsgShellShowUnknownItem, 38007, "Show un~k~nown in the log") \
  /* shell: Location page */ \
  M(kMsgShellHardDrives, 37730, "Hard drives") \
  M(kMsgShellNetworkDrives, 37731, "Network drives") \
  M(kMsgShellFloppyDrives, 37732, "Floppy drives") \
  M(kMsgShellAddFolderButton, 37733, "Add folder") \
  M(kMsgShellPropertyButton, 37990, "~P~roperty") \
  M(kMsgShellStartScannerButton, 37936, "Start scanner") \
  /* shell: Location property window */ \
  M(kMsgShellPropertyOptionsTitle, 37713, " ~O~ptions ") \
  M(kMsgShellMemoryItem, 37734, "M~e~mory") \
  M(kMsgShellSectorsItem, 37735, "Se~c~tors") \
  M(kMsgShellFilesLabel, 37736, "~F~iles") \
  M(kMsgShellPackedItem, 37737, "Pac~k~ed files") \
  M(kMsgShellArchivesItem, 37738, "Arc~h~ives") \
  M(kMsgShellMailBasesItem, 37809, "Mail ~d~atabases") \
  M(kMsgShellMailPlainItem, 37808, "Plain ~m~ail formats") \
  M(kMsgShellEmbeddedItem, 37991, "Em~b~edded") \
  M(kMsgShellSmartItem, 37740, "Sma~r~t") \
  M(kMsgShellProgramsItem, 37741, "~P~rograms") \
  M(kMsgShellAllFilesItem, 37742, "All ~f~iles") \
  M(kMsgShellUserDefinedItem, 37743, "~U~ser defined") \
  M(kMsgShellExcludeFilesItem, 37926, "Exclud~e~ files") \
  M(kMsgShellExcludeDirsItem, 38026, "Exclude directories") \
  M(kMsgShellReportOnlyItem, 37771, "~R~eport only") \
  M(kMsgShellDisinfectDialogItem, 37772, "~D~isplay Disinfect dialog") \
  M(kMsgShellDisinfectAutoItem, 37773, "Disinf~e~ct automatically") \
  M(kMsgShellDeleteAutoItem, 37774, "Delete object a~u~tomatically") \
  M(kMsgShellRenameItem, 38021, "Rename") \
  M(kMsgShellBackupInfectedItem, 37992, "Backup in~f~ected") \
  M(kMsgShellWarningItem, 37744, "~W~arning") \
  M(kMsgShellCodeAnalyserItem, 37745, "~C~ode analyser") \
  M(kMsgShellRedundantScanItem, 37746, "~R~edundant scan") \
  M(kMsgShellSubDirectoriesItem, 37995, "Scan sub~d~irectories") \
  M(kMsgShellAddFolderTitle, 37931, "Add folder") \
  /* shell: folder dialog */ \
  M(kMsgShellFolderNameLabel, 37932, "Directory ~n~ame") \
  M(kMsgShellFolderTreeLabel, 37933, "Directory ~t~ree") \
  M(kMsgShellFolderRevert, 37934, "~R~evert") \
  M(kMsgShellFolderCancel, 37935, "Cancel") \
  /* shell: Profile and log file dialogs (texts without a number of their own from 0x9600 on) */ \
  M(kMsgShellLoadProfileTitle, 37707, "Load profile...") \
  M(kMsgShellLogFileTitle, 37914, "Log file...") \
  M(kMsgShellProfileNameLabel, 37927, "~P~rofile name") \
  M(kMsgShellLogFileNameLabel, 37928, "~L~og file name") \
  M(kMsgShellOpenButton, 37929, "~O~pen") \
  M(kMsgShellSaveButton, 37930, "~S~ave") \
  M(kMsgShellFileDialogCancel, 37804, "Cancel") \
  M(kMsgShellCannotFindProfile, 0x9600, "Cannot find profile\n") \
  M(kMsgShellCannotFindLogFile, 0x9601, "Cannot find log file\n") \
  M(kMsgShellInvalidFolder, 0x9602, "Invalid drive or directory") \
  M(kMsgShellInvalidFileName, 0x9603, "Invalid file name.") \
  /* shell: the file dialog's Help button (a text without a number of its own, from 0x9610 on) */ \
  M(kMsgShellFileDialogHelp, 0x9610, "~H~elp") \
  /* end of the shell's texts */

// M (name, command number, built-in text) for every menu text of the shell (MenuText).
#define ZOR_SHELL_MENU_TEXTS(M) \
  M(kMsgMenuSaveDefaultProfile, 32785, "~S~ave profile as default") \
  M(kMsgMenuLoadProfile, 32772, "~L~oad profile...") \
  M(kMsgMenuSaveProfileAs, 32773, "Save profile ~A~s...") \
  M(kMsgMenuScanNow, 32783, "~S~can now") \
  M(kMsgMenuAbout, 32782, "A~b~out QEB...") \
  M(kMsgMenuExitMenuText, 57665, "E~x~it") \
  /* end of the shell's menu texts */

// V (name, built-in text): a shell text shown in a second place with another built-in text (another
// hot letter, or none in a status text); a translation gives one text for both.
#define ZOR_SHELL_TEXT_VARIANTS(V) \
  V(kMsgShellReportItem, "Report") \
  V(kMsgShellActionWithItem, "ActionWith") \
  V(kMsgShellCustomizeItem, "Customize") \
  V(kMsgShellCopyWithPath, "Copy ~w~ith path") \
  V(kMsgShellReportOnlyItem, "Report onl~y~") \
  V(kMsgShellFilesLabel, "F~i~les") \
  V(kMsgShellDeleteAutoItem, "Delete object automati~c~ally") \
  /* end of the variants */

#define ZOR_DECLARE_MESSAGE(name, number, text) constexpr unsigned name = number;
ZOR_SCANNER_MESSAGES(ZOR_DECLARE_MESSAGE)
ZOR_SHELL_MESSAGES(ZOR_DECLARE_MESSAGE)
ZOR_SHELL_MENU_TEXTS(ZOR_DECLARE_MESSAGE)
#undef ZOR_DECLARE_MESSAGE

// Which lookup finds a catalogue text.
enum MessageKind : uint8_t {
  MESSAGE_SCANNER = 0,  // LocText in the scanner
  MESSAGE_SHELL = 1,    // LocText in the shell
  MESSAGE_MENU = 2,     // MenuText in the shell: a menu resource of a library
};

struct CatalogueEntry {
  unsigned number;
  const char* name;
  const char* text;  // the built-in text, as the program passes it
  MessageKind kind;
};

// Every entry of the catalogue, in the order above. *count receives the number of entries.
const CatalogueEntry* MessageCatalogue(size_t* count);
