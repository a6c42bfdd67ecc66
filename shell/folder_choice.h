// What the shell does with a folder chosen in the folder dialog to become a location of its own
// (the Location page's "Add folder", the property window's "Save as"), apart from the widgets.
#pragma once
#include <string>

class LocationListModel;
struct ScanLocation;

// The folder dialog's text as a folder to add: at most 260 characters; a bare "D:" is ignored; a
// folder (or file) that exists is added as a selected entry of a new location with the settings of
// source (default settings when null) through the list, which reports one already listed. Relative
// texts are taken from the current folder and added as full DOS paths, so the entry names the
// folder that was checked wherever the scanner starts. Returns the error text for a folder that
// does not exist ("Directory %s doun't exist\n"), else empty.
std::string AddChosenFolder(LocationListModel& list, const ScanLocation* source, const std::string& text);
