// Command values of the shell: the shell's own commands and the framework commands it uses. The
// values are fixed; help texts, localisation files and callers depend on them.
#pragma once
#include <cstdint>

// Framework commands.
constexpr uint16_t cmQuit = 1;
constexpr uint16_t cmMenu = 3;
constexpr uint16_t cmHelp = 9;
constexpr uint16_t cmOK = 10;
constexpr uint16_t cmCancel = 11;
constexpr uint16_t cmYes = 12;
constexpr uint16_t cmNo = 13;
constexpr uint16_t cmAccept = 14;

// Menu commands.
constexpr uint16_t cmRunDosShell = 107;
constexpr uint16_t cmLoadProfile = 32772;
constexpr uint16_t cmSaveProfileAs = 32773;
constexpr uint16_t cmAbout = 32782;
constexpr uint16_t cmScanNow = 32783;
constexpr uint16_t cmSaveDefaultProfile = 32785;
constexpr uint16_t cmViewLog = 37914;
constexpr uint16_t cmPageLocation = 37919;
constexpr uint16_t cmNextPage = 37923;
constexpr uint16_t cmPrevPage = 37924;
constexpr uint16_t cmPageOption = 38022;
constexpr uint16_t cmPageReport = 38023;
constexpr uint16_t cmPageActionWith = 38024;
constexpr uint16_t cmPageCustomize = 38025;

// Commands of buttons and check boxes.
constexpr uint16_t cmStartScanner = 4097;
constexpr uint16_t cmFloppyDrives = 4098;
constexpr uint16_t cmNetworkDrives = 4099;
constexpr uint16_t cmHardDrives = 4100;
constexpr uint16_t cmAddFolder = 4101;
constexpr uint16_t cmProperty = 4145;
constexpr uint16_t cmShowing = 4174;

// The location property window: its buttons and the "Add" buttons of its Objects page.
constexpr uint16_t cmAddExcludeMask = 4127;
constexpr uint16_t cmAddExcludeDir = 4128;
constexpr uint16_t cmSaveAsLocation = 4240;
constexpr uint16_t cmAcceptAll = 4241;

// The "Showing" dialog's own commands: Accept shares its number with the seventh check box.
constexpr uint16_t cmShowingAccept = 4231;
constexpr uint16_t cmShowingCancel = 4233;

// Commands of the file and folder dialogs: the Open and Save buttons end a file dialog with
// cmFileOpen; in the folder dialog choosing a tree line sends cmChangeDir and Revert cmRevert.
constexpr uint16_t cmFileOpen = 1001;
constexpr uint16_t cmChangeDir = 1005;
constexpr uint16_t cmRevert = 1006;

// Exit code of "E~x~it" shown beside the item.
constexpr uint16_t cmExitMenuText = 57665;
