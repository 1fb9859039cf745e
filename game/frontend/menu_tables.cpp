// The manager's fixed tables: the key maps, the text-entry layout, the keys a key field may
// bind and the names shown for bound keys (a French keyboard's).
#include <initializer_list>

#include "game/frontend/menu.h"

namespace {

// Fixed lookup tables for the menus, indexed by keyboard scan code except for the builders
// themselves. KeyMap and Allowed fill 256-entry arrays at compile time, and the QX macros copy
// their elements one by one into the exported arrays, so those hold their values before any
// run-time initialiser starts. The text-entry and key-name tables are written out by hand for the
// same codes. A code with bit 0x80 set is the second key of a pair: 0xC8 is the Up arrow, while
// 0x48 is the keypad's 8.
constexpr uint8_t ESC = 0x01, BACKSPACE = 0x0E, ENTER = 0x1C, PAD_ENTER = 0x9C, UP = 0xC8,
                  DOWN = 0xD0, LEFT = 0xCB, RIGHT = 0xCD;

// Maps a scan code to a signed menu action. Codes the constructor does not set stay 0.
struct KeyMap {
  int8_t a[256] = {};
  // The move and step actions are passed for Down and Right, and Up and Left get the same values
  // negated. A pair of opposite actions must therefore be one number with two signs.
  constexpr KeyMap(int8_t back, int8_t rub, int8_t move, int8_t step) {
    a[ESC] = back;
    a[BACKSPACE] = rub;
    a[ENTER] = a[PAD_ENTER] = MENU_ENTER;
    a[UP] = int8_t(-move);
    a[DOWN] = move;
    a[LEFT] = int8_t(-step);
    a[RIGHT] = step;
  }
};
constexpr KeyMap kFrontEnd(MENU_BACK, MENU_BACK, MENU_DOWN_WRAP, MENU_INC_WRAP);
// Differs from the map above in three ways: Backspace gives MENU_NONE instead of going back, and
// the move and step actions are the STOP and HOLD kinds instead of the WRAP ones.
constexpr KeyMap kDefault(MENU_BACK, MENU_NONE, MENU_DOWN_STOP, MENU_INC_HOLD);

// Holds 1 for a code that may be bound and 0 for one that may not.
struct Allowed {
  uint8_t a[256] = {};
  constexpr Allowed() {
    // Starts from everything permitted and then takes keys away, so codes with no real name, F13
    // to F15, Enter and the arrows stay bindable.
    for (int k = 0; k < 256; ++k) a[k] = 1;
    // Esc, the view-size keys, pause, the function keys and the keypad's - and +.
    for (int k : {0x01, 0x0C, 0x0D, 0x19, 0x4A, 0x4E, 0x57, 0x58}) a[k] = 0;
    // 0x3B to 0x44 are F1 to F10. F11 and F12 are not next to them, so they stand in the list
    // above as 0x57 and 0x58.
    for (int k = 0x3B; k <= 0x44; ++k) a[k] = 0;
  }
};
constexpr Allowed kAllowed{};

}  // namespace

// The arrays are spelled out from the constexpr builders so that they stay plain arrays.
#define QX_EXPAND_256(src) QX_E16(src, 0x00), QX_E16(src, 0x10), QX_E16(src, 0x20), \
  QX_E16(src, 0x30), QX_E16(src, 0x40), QX_E16(src, 0x50), QX_E16(src, 0x60), QX_E16(src, 0x70), \
  QX_E16(src, 0x80), QX_E16(src, 0x90), QX_E16(src, 0xA0), QX_E16(src, 0xB0), QX_E16(src, 0xC0), \
  QX_E16(src, 0xD0), QX_E16(src, 0xE0), QX_E16(src, 0xF0)
// Gives the 16 elements from b on, and QX_EXPAND_256 calls it for the 16 bases 0x00 to 0xF0, which
// makes 256. It may be defined second because macros are expanded where they are used.
#define QX_E16(s, b) s[b + 0], s[b + 1], s[b + 2], s[b + 3], s[b + 4], s[b + 5], s[b + 6], \
  s[b + 7], s[b + 8], s[b + 9], s[b + 10], s[b + 11], s[b + 12], s[b + 13], s[b + 14], s[b + 15]

// The one writable table here. MenuKeyMapPristine starts with the same contents but is const, so
// it still holds the starting map after this one has been changed.
int8_t MenuKeyMap[256] = {QX_EXPAND_256(kFrontEnd.a)};
const int8_t MenuKeyMapPristine[256] = {QX_EXPAND_256(kFrontEnd.a)};
const int8_t MenuDefaultKeyMap[256] = {QX_EXPAND_256(kDefault.a)};
const uint8_t AllowedKeyTable[256] = {QX_EXPAND_256(kAllowed.a)};

#undef QX_E16
#undef QX_EXPAND_256

// Character typed by each scan code, with 255 for keys that type nothing. The 84 values cover 0x00
// to 0x53 in rows of 12: code 0x10 is the fifth value of the 0x0C row, 'A'. Any slots beyond the
// listed values would be 0, not 255.
const uint8_t TextEntryTable[TEXT_ENTRY_KEYS] = {
    255, 255, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',  // 0x00
    '-', '=', 255, 255, 'A', 'Z', 'E', 'R', 'T', 'Y', 'U', 'I',  // 0x0C
    'O', 'P', '^', 255, 255, 255, 'Q', 'S', 'D', 'F', 'G', 'H',  // 0x18
    'J', 'K', 'L', 'M', 'U', 255, 255, '*', 'W', 'X', 'C', 'V',  // 0x24
    'B', 'N', ',', ';', ':', '!', 255, '*', 255, ' ', 255, 255,  // 0x30
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, '7',  // 0x3C
    '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.',  // 0x48
};

// Has a name for all 256 codes, so a lookup by byte cannot miss; keys without a name read DIK and
// their hex code. Names are not unique (0x1A and 0x90 both read "^"), so a code cannot be found
// back from its name.
const char* const KeyNameTable[256] = {
    "DIK 00", "ESCAPE", "1", "2", "3", "4", "5", "6",  // 0x00
    "7", "8", "9", "0", "-", "=", "EFFACE", "TAB",  // 0x08
    "A", "Z", "E", "R", "T", "Y", "U", "I",  // 0x10
    "O", "P", "^", "DOLLAR", "ENTREE", "CTRL G", "Q", "S",  // 0x18
    "D", "F", "G", "H", "J", "K", "L", "M",  // 0x20
    "U GRAVE", "CARRE", "SHIFT G", "*", "W", "X", "C", "V",  // 0x28
    "B", "N", ",", ";", ":", "!", "SHIFT D", "NUM *",  // 0x30
    "ALT", "ESPACE", "VERR MAJ", "F1", "F2", "F3", "F4", "F5",  // 0x38
    "F6", "F7", "F8", "F9", "F10", "VERR NUM", "ARR DEF", "NUM 7",  // 0x40
    "NUM 8", "NUM 9", "NUM -", "NUM 4", "NUM 5", "NUM 6", "NUM +", "NUM 1",  // 0x48
    "NUM 2", "NUM 3", "NUM 0", "NUM .", "DIK 54", "DIK 55", "INF", "F11",  // 0x50
    "F12", "DIK 59", "DIK 5A", "DIK 5B", "DIK 5C", "DIK 5D", "DIK 5E", "DIK 5F",  // 0x58
    "DIK 60", "DIK 61", "DIK 62", "DIK 63", "F13", "F14", "F15", "DIK 67",  // 0x60
    "DIK 68", "DIK 69", "DIK 6A", "DIK 6B", "DIK 6C", "DIK 6D", "DIK 6E", "DIK 6F",  // 0x68
    "DIK 70", "DIK 71", "DIK 72", "DIK 73", "DIK 74", "DIK 75", "DIK 76", "DIK 77",  // 0x70
    "DIK 78", "DIK 79", "DIK 7A", "DIK 7B", "DIK 7C", "DIK 7D", "DIK 7E", "DIK 7F",  // 0x78
    "DIK 80", "DIK 81", "DIK 82", "DIK 83", "DIK 84", "DIK 85", "DIK 86", "DIK 87",  // 0x80
    "DIK 88", "DIK 89", "DIK 8A", "DIK 8B", "DIK 8C", "NUM =", "DIK 8E", "DIK 8F",  // 0x88
    "^", "@", ":", "_", "DIK 94", ".", "DIK 96", "DIK 97",  // 0x90
    "DIK 98", "DIK 99", "DIK 9A", "DIK 9B", "NUM ENT", "CTRL D", "DIK 9E", "DIK 9F",  // 0x98
    "DIK A0", "DIK A1", "DIK A2", "DIK A3", "DIK A4", "DIK A5", "DIK A6", "DIK A7",  // 0xA0
    "DIK A8", "DIK A9", "DIK AA", "DIK AB", "DIK AC", "DIK AD", "DIK AE", "DIK AF",  // 0xA8
    "DIK B0", "DIK B1", "DIK B2", "NUM ,", "DIK B4", "NUM /", "DIK B6", "IMPR ECR",  // 0xB0
    "ALT GR", "DIK B9", "DIK BA", "DIK BB", "DIK BC", "DIK BD", "DIK BE", "DIK BF",  // 0xB8
    "DIK C0", "DIK C1", "DIK C2", "DIK C3", "DIK C4", "DIK C5", "DIK C6", "DEBUT",  // 0xC0
    "HAUT", "PG HAUT", "DIK CA", "GAUCHE", "DIK CC", "DROITE", "DIK CE", "FIN",  // 0xC8
    "BAS", "PG BAS", "INSER", "SUPPR", "DIK D4", "DIK D5", "DIK D6", "DIK D7",  // 0xD0
    "DIK D8", "DIK D9", "DIK DA", "WIN G", "WIN D", "APPMENU", "DIK DE", "DIK DF",  // 0xD8
    "DIK E0", "DIK E1", "DIK E2", "DIK E3", "DIK E4", "DIK E5", "DIK E6", "DIK E7",  // 0xE0
    "DIK E8", "DIK E9", "DIK EA", "DIK EB", "DIK EC", "DIK ED", "DIK EE", "DIK EF",  // 0xE8
    "DIK F0", "DIK F1", "DIK F2", "DIK F3", "DIK F4", "DIK F5", "DIK F6", "DIK F7",  // 0xF0
    "DIK F8", "DIK F9", "DIK FA", "DIK FB", "DIK FC", "DIK FD", "DIK FE", "DIK FF",  // 0xF8
};
