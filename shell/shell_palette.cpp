// Colour lookup of the shell.
#include "shell/shell_palette.h"

namespace {

// These bytes are final attributes, while the palettes below hold 1-based indexes into the next
// palette. Changing the order moves colours for both ResolveColor and the theme, which use fixed
// entry numbers.
const PaletteBytes kApplication = {
    0x77, 0x70, 0x78, 0x74, 0x20, 0x28, 0x24, 0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x00, 0x37,
    0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x00, 0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x00, 0x70,
    0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30, 0x3F,
    0x7E, 0x1F, 0x2F, 0x1A, 0x20, 0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x00, 0x00};
const PaletteBytes kCluster = {0x01, 0x11, 0x12, 0x12};
// Entry n leads to application entry n + 31, except that 2, 7 and 8 lead to entry 2, and 27 to
// entry 62.
const PaletteBytes kPage = {0x20, 0x02, 0x22, 0x23, 0x24, 0x25, 0x02, 0x02, 0x28, 0x29, 0x2A,
                            0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                            0x36, 0x37, 0x38, 0x39, 0x3E, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
// The last two values, 34 and 38, lie beyond the 32 page entries, so a lookup through the page
// palette passes them on unchanged to the application palette.
const PaletteBytes kTab = {0x07, 0x08, 0x09, 0x09, 0x22, 0x26};
const PaletteBytes kList = {0x1A, 0x1A, 0x1D, 0x1C, 0x1D};

// Application palette entry (1-based) as an attribute; white on red for what it does not hold.
uint8_t AppEntry(uint8_t index) {
  // Both ends are tested because the index is 1-based: 0 would otherwise read before the first
  // byte.
  if (index == 0 || index > kApplication.size()) return 0xCF;
  return kApplication[index - 1];
}

}  // namespace

// The references point to constants of this file that are built at program start, so static
// initialisers elsewhere must not rely on them.
const PaletteBytes& ApplicationPalette() { return kApplication; }
const PaletteBytes& ClusterPalette() { return kCluster; }
const PaletteBytes& NotebookPagePalette() { return kPage; }
const PaletteBytes& PageTabPalette() { return kTab; }
const PaletteBytes& LocationListPalette() { return kList; }

// Each palette turns the index into one for the next. Index 2 through the cluster and page
// palettes becomes 0x11 (17), then 0x30 (48), and application entry 48 holds 0x3F. Index 0 passes
// through the whole chain and ends as the error colour.
uint8_t ResolveColor(std::initializer_list<const PaletteBytes*> chain, uint8_t index) {
  for (const PaletteBytes* p : chain) {
    if (index == 0 || index > p->size()) continue;
    index = (*p)[index - 1];
  }
  return AppEntry(index);
}

// The cast relies on the framework numbering its first sixteen colours in the DOS order.
finalcut::FColor ForegroundOf(uint8_t attribute) { return static_cast<finalcut::FColor>(attribute & 0x0F); }
// Bit 7 is dropped, which leaves eight backgrounds: the error attribute 0xCF gives background 4,
// red, and not 12.
finalcut::FColor BackgroundOf(uint8_t attribute) { return static_cast<finalcut::FColor>((attribute >> 4) & 0x07); }

namespace {

using finalcut::FColor;

// Framework roles filled from the attributes the standard views take from the application palette:
// menu entries 2 to 7, dialog entries 32 to 63 (frame, labels, buttons, clusters, input lines).
class ShellColorTheme final : public finalcut::FWidgetColors {
 public:
  // A virtual call in a constructor does not reach a further derived class; the qualified name
  // says so openly. The colours are thus complete as soon as the object exists.
  ShellColorTheme() { ShellColorTheme::setColorTheme(); }
  void setColorTheme() override {
    // The roles name application entries directly, with no palette chain, so these numbers must
    // change together with the application palette.
    auto fg = [](uint8_t i) { return ForegroundOf(AppEntry(i)); };
    auto bg = [](uint8_t i) { return BackgroundOf(AppEntry(i)); };
    term_fg = fg(1);
    term_bg = bg(1);
    list_fg = fg(57);
    list_bg = bg(57);
    selected_list_fg = fg(58);
    selected_list_bg = bg(58);
    current_element_focus_fg = fg(58);
    current_element_focus_bg = bg(58);
    current_element_fg = fg(57);
    current_element_bg = bg(57);
    current_inc_search_element_fg = fg(59);
    selected_current_element_focus_fg = fg(58);
    selected_current_element_focus_bg = bg(58);
    selected_current_element_fg = fg(57);
    selected_current_element_bg = bg(57);
    label_fg = fg(38);
    label_bg = bg(38);
    // Entry 44 gives the foreground of inactive controls throughout. Labels, input lines, toggle
    // buttons and scroll bar buttons keep the background of their active state, so only the text
    // changes; inactive push buttons take both colours from 44.
    label_inactive_fg = fg(44);
    label_inactive_bg = bg(38);
    label_hotkey_fg = fg(40);
    label_hotkey_bg = bg(40);
    label_emphasis_fg = fg(39);
    label_ellipsis_fg = fg(38);
    inputfield_active_focus_fg = fg(51);
    inputfield_active_focus_bg = bg(51);
    inputfield_active_fg = fg(50);
    inputfield_active_bg = bg(50);
    inputfield_inactive_fg = fg(44);
    inputfield_inactive_bg = bg(50);
    dialog_fg = fg(37);
    dialog_resize_fg = fg(34);
    dialog_emphasis_fg = fg(33);
    dialog_bg = bg(37);
    // The error box and the shadow have fixed colours and do not follow the palette.
    error_box_fg = FColor::White;
    error_box_emphasis_fg = FColor::Yellow;
    error_box_bg = FColor::Red;
    tooltip_fg = fg(37);
    tooltip_bg = bg(37);
    shadow_fg = FColor::DarkGray;
    shadow_bg = FColor::Black;
    toggle_button_active_focus_fg = fg(48);
    toggle_button_active_focus_bg = bg(48);
    toggle_button_active_fg = fg(47);
    toggle_button_active_bg = bg(47);
    toggle_button_inactive_fg = fg(44);
    toggle_button_inactive_bg = bg(47);
    button_active_focus_fg = fg(43);
    button_active_focus_bg = bg(43);
    button_active_fg = fg(41);
    button_active_bg = bg(41);
    button_inactive_fg = fg(44);
    button_inactive_bg = bg(44);
    button_hotkey_fg = fg(45);
    titlebar_active_fg = fg(33);
    titlebar_active_bg = bg(33);
    titlebar_inactive_fg = fg(32);
    titlebar_inactive_bg = bg(32);
    titlebar_button_fg = fg(34);
    titlebar_button_bg = bg(34);
    titlebar_button_focus_fg = fg(34);
    titlebar_button_focus_bg = bg(34);
    menu_active_focus_fg = fg(5);
    menu_active_focus_bg = bg(5);
    menu_active_fg = fg(2);
    menu_active_bg = bg(2);
    menu_inactive_fg = fg(3);
    menu_inactive_bg = bg(3);
    menu_hotkey_fg = fg(4);
    menu_hotkey_bg = bg(4);
    // The status bar reuses the menu's entries, so a change to entries 2, 4 or 5 shows in both.
    statusbar_fg = fg(2);
    statusbar_bg = bg(2);
    statusbar_hotkey_fg = fg(4);
    statusbar_hotkey_bg = bg(4);
    statusbar_separator_fg = fg(2);
    statusbar_active_fg = fg(5);
    statusbar_active_bg = bg(5);
    statusbar_active_hotkey_fg = fg(7);
    statusbar_active_hotkey_bg = bg(7);
    scrollbar_fg = fg(35);
    scrollbar_bg = bg(35);
    scrollbar_button_fg = fg(36);
    scrollbar_button_bg = bg(36);
    scrollbar_button_inactive_fg = fg(44);
    scrollbar_button_inactive_bg = bg(36);
    progressbar_fg = fg(37);
    progressbar_bg = bg(37);
  }
};

}  // namespace

// The theme is passed as a type and the framework creates the object, so the constructor takes no
// arguments and fills in the colours itself.
void InstallShellColorTheme() { finalcut::FWidget::setColorTheme<ShellColorTheme>(); }
