// The shell's colours: the application palette of 63 DOS attributes, the palettes of the shell's
// own controls, the lookup through them (a control's index maps through its owners' palettes to an
// attribute of the application palette), and DOS attributes as the framework's colours.
#pragma once
#include <cstdint>
#include <vector>

#include <final/final.h>

using PaletteBytes = std::vector<uint8_t>;

// Palettes, entry 1 first.
const PaletteBytes& ApplicationPalette();
const PaletteBytes& ClusterPalette();       // 01 11 12 12
const PaletteBytes& NotebookPagePalette();  // 32 entries
const PaletteBytes& PageTabPalette();       // 07 08 09 09 22 26
const PaletteBytes& LocationListPalette();  // 1A 1A 1D 1C 1D

// Maps index through the chain (innermost first), then the application palette. An index beyond a
// palette of the chain is looked up in the next one instead of giving the error colour.
uint8_t ResolveColor(std::initializer_list<const PaletteBytes*> chain, uint8_t index);

finalcut::FColor ForegroundOf(uint8_t attribute);
finalcut::FColor BackgroundOf(uint8_t attribute);

// Installs the application palette's colours as the framework's colour theme, so the framework's
// own widgets (menus, buttons, input lines, labels, dialogs, message boxes) take the same colour
// per role.
void InstallShellColorTheme();
