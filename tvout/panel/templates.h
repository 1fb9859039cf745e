// tvpanel's dialog templates as tables (dialog units, MS Sans Serif 8): 105 the page for a full
// encoder, 170 the page for the others, 178 the confirmation.
#pragma once
#include "platform/win32/user.h"

constexpr int IDD_PAGE_FULL = 105;
constexpr int IDD_PAGE_BASIC = 170;

enum TvControlId {
  IDC_ENABLE = 1001, IDC_TV = 1002, IDC_MONITOR = 1003, IDC_640X480 = 1004, IDC_800X600 = 1005,
  IDC_UNDERSCAN = 1006, IDC_OVERSCAN = 1007, IDC_FLICKER = 1009, IDC_OUTPUT_LABEL = 1011,
  IDC_PICTURE = 1012, IDC_ARROW_LEFT = 1015, IDC_ARROW_UP = 1016, IDC_ARROW_RIGHT = 1017,
  IDC_ARROW_DOWN = 1018, IDC_GENERAL = 1019, IDC_IMAGE_POSITION = 1021, IDC_OUTPUT_TYPE = 1023,
  IDC_RESOLUTION_LABEL = 1024, IDC_FRAME = 1025, IDC_FLICKER_GROUP = 1026, IDC_RESET = 1027,
  IDC_FLICKER_TEXT = 1028, IDC_LOGO = 1052,
};

extern const DialogTemplate tvDialog105, tvDialog170, tvDialog178;
const DialogItemTemplate* tvDialogItem(const DialogTemplate& t, int id);
