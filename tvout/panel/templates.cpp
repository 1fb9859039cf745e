/*
 * Holds the layouts of the two page variants and of the confirmation box as constant tables, with
 * a lookup by control id. Each DialogTemplate points at its item array and takes its length from
 * count, so a row added to an array is picked up without further edits. Both page tables carry the
 * same control ids, so code that addresses controls by id works with either one. They differ in
 * positions, heights and in which rows are hidden.
 */
#include "tvout/panel/templates.h"

#include "tvout/panel/settings.h"

namespace {
// A row holds id, window class, style, text, x, y, width, height, a number that is nonzero only on
// icon rows, and whether the control starts hidden. Row order is also the tab order. Each radio
// button has its own WS_GROUP, so it forms a group alone and the system does not clear its partner
// when it is checked. The combo box's height of 49 includes its dropped-down list. Group boxes are
// spaced by hand: General ends at 21 + 134 = 155 and the flicker box starts at 158, so moving one
// means checking its neighbours.
const DialogItemTemplate items105[] = {
    {IDC_ENABLE, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, "Enable Monitor and TV support", 8, 6, 114, 10, 0, false},
    {IDC_TV, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "TV", 25, 48, 30, 10, 0, false},
    {IDC_MONITOR, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "VGA Monitor", 25, 58, 55, 9, 0, false},
    {IDC_640X480, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "640 X 480", 25, 89, 49, 10, 0, false},
    {IDC_800X600, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "800 X 600", 25, 100, 49, 10, 0, false},
    {IDC_UNDERSCAN, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Under Scan", 25, 131, 54, 8, 0, false},
    {IDC_OVERSCAN, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Over Scan", 25, 141, 50, 9, 0, false},
    {IDC_FLICKER, "COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP, "Off\nLow\nHigh", 15, 199, 86, 49, 0, false},
    {IDC_RESET, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, "Reset", 173, 185, 29, 13, 0, false},
    {IDC_OUTPUT_LABEL, "STATIC", SS_LEFT, "Output Selection", 15, 35, 60, 13, 0, false},
    {IDC_RESOLUTION_LABEL, "STATIC", SS_LEFT, "TV output resolution", 15, 76, 64, 8, 0, false},
    {IDC_OUTPUT_TYPE, "STATIC", SS_LEFT, "Output type", 15, 119, 104, 8, 0, false},
    {IDC_FLICKER_GROUP, "BUTTON", BS_GROUPBOX, "Flicker Filter Mode", 8, 158, 117, 64, 0, false},
    {IDC_ARROW_UP, "STATIC", SS_ICON, "", 177, 163, 20, 20, 120, false},
    {IDC_ARROW_RIGHT, "STATIC", SS_ICON, "", 206, 182, 20, 20, 118, false},
    {IDC_ARROW_DOWN, "STATIC", SS_ICON, "", 177, 201, 20, 20, 116, false},
    {IDC_ARROW_LEFT, "STATIC", SS_ICON, "", 149, 182, 20, 20, 117, false},
    {IDC_GENERAL, "BUTTON", BS_GROUPBOX, "General", 8, 21, 117, 134, 0, false},
    {IDC_FLICKER_TEXT, "STATIC", SS_LEFT, "Controls the amount of flicker reduction in your display.", 15, 176, 99, 18, 0, false},
    {IDC_IMAGE_POSITION, "BUTTON", BS_GROUPBOX, "Image Position", 129, 158, 115, 64, 0, false},
    {IDC_FRAME, "BUTTON", BS_GROUPBOX, "", 129, 38, 115, 117, 0, false},
    {IDC_LOGO, "STATIC", SS_LEFT, "", 161, 6, 83, 31, 0, true},
    {IDC_PICTURE, "STATIC", SS_LEFT, "", 135, 49, 104, 101, 0, true},
};

// The same controls; the ones a basic encoder has no use for are hidden.
const DialogItemTemplate items170[] = {
    {IDC_ENABLE, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, "Enable Monitor and TV support", 8, 6, 114, 10, 0, false},
    {IDC_TV, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "TV", 25, 66, 30, 10, 0, false},
    {IDC_MONITOR, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "VGA Monitor", 25, 78, 55, 9, 0, false},
    {IDC_640X480, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "640 X 480", 25, 89, 49, 10, 0, true},
    {IDC_800X600, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "800 X 600", 25, 100, 49, 10, 0, true},
    {IDC_UNDERSCAN, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Under Scan", 25, 131, 54, 8, 0, true},
    {IDC_OVERSCAN, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Over Scan", 25, 141, 50, 9, 0, true},
    {IDC_FLICKER, "COMBOBOX", CBS_DROPDOWNLIST | WS_TABSTOP, "Off\nLow\nHigh", 15, 145, 86, 49, 0, false},
    {IDC_RESET, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, "Reset", 173, 185, 29, 13, 0, true},
    {IDC_OUTPUT_LABEL, "STATIC", SS_LEFT, "Output Selection", 15, 53, 60, 13, 0, false},
    {IDC_RESOLUTION_LABEL, "STATIC", SS_LEFT, "TV output resolution", 15, 76, 64, 8, 0, true},
    {IDC_OUTPUT_TYPE, "STATIC", SS_LEFT, "Output type", 15, 119, 104, 8, 0, true},
    {IDC_FLICKER_GROUP, "BUTTON", BS_GROUPBOX, "Flicker Filter Mode", 8, 104, 117, 64, 0, false},
    {IDC_ARROW_UP, "STATIC", SS_ICON, "", 177, 163, 20, 20, 120, true},
    {IDC_ARROW_RIGHT, "STATIC", SS_ICON, "", 206, 182, 20, 20, 118, true},
    {IDC_ARROW_DOWN, "STATIC", SS_ICON, "", 177, 201, 20, 20, 116, true},
    {IDC_ARROW_LEFT, "STATIC", SS_ICON, "", 149, 182, 20, 20, 117, true},
    {IDC_GENERAL, "BUTTON", BS_GROUPBOX, "General", 8, 38, 117, 62, 0, false},
    {IDC_FLICKER_TEXT, "STATIC", SS_LEFT, "Controls the amount of flicker reduction in your display.", 15, 122, 99, 18, 0, false},
    {IDC_IMAGE_POSITION, "BUTTON", BS_GROUPBOX, "Image Position", 129, 158, 115, 64, 0, true},
    {IDC_FRAME, "BUTTON", BS_GROUPBOX, "", 129, 38, 115, 130, 0, false},
    {IDC_LOGO, "STATIC", SS_LEFT, "", 161, 6, 83, 31, 0, true},
    {IDC_PICTURE, "STATIC", SS_LEFT, "", 135, 56, 104, 101, 0, true},
};

// Ids 1 and 2 must stay IDOK and IDCANCEL, the two commands KeepSettingDlgProc acts on. OK is the
// default button, so Enter keeps the setting. The static controls share -1 because they need no id
// of their own. The buttons are centred in the width of 186: 36 units are free on the left, and
// 186 - 150 = 36 on the right.
const DialogItemTemplate items178[] = {
    {-1, "STATIC", SS_ICON, "", 10, 10, 20, 20, 32514, false},
    {-1, "STATIC", SS_LEFT, "Do you want to keep this setting?", 40, 16, 136, 10, 0, false},
    {1, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 36, 56, 50, 14, 0, false},
    {2, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, "Cancel", 100, 56, 50, 14, 0, false},
};

// Taking the array by reference lets the compiler deduce N; a plain pointer is rejected instead of
// giving a wrong count.
template <int N>
constexpr int count(const DialogItemTemplate (&)[N]) { return N; }
}  // namespace

// The pages live inside the sheet (child dialogs); the question is a centred modal box.
const DialogTemplate tvDialog105 = {"TV Out", "MS Sans Serif", 8, WS_CHILD | DS_CONTROL | DS_SETFONT,
                                    0, 0, 252, 231, items105, count(items105)};
// Shorter than the full page because the Image Position controls are hidden here. That group box
// would end at 158 + 64 = 222, below the height of 217, so showing it needs a taller page; the
// visible group boxes end at 168.
const DialogTemplate tvDialog170 = {"TV Out", "MS Sans Serif", 8, WS_CHILD | DS_CONTROL | DS_SETFONT,
                                    0, 0, 252, 217, items170, count(items170)};
// DS_CENTER overrides the 0, 0 position. WS_SYSMENU adds the close box, which reaches the dialog
// procedure as IDCANCEL.
const DialogTemplate tvDialog178 = {"TV Out", "MS Sans Serif", 8,
                                    DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                    0, 0, 186, 82, items178, count(items178), 32514};

// Searches in row order and returns the first match, or null for an id the template lacks. Ids are
// unique within each page table, but -1 in the confirmation would find just its icon row. The
// result points into the template's own array and must not be freed.
const DialogItemTemplate* tvDialogItem(const DialogTemplate& t, int id) {
  for (int i = 0; i < t.itemCount; ++i)
    if (t.items[i].id == id) return &t.items[i];
  return nullptr;
}
