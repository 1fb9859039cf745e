// The menu manager: a table-driven keyboard menu engine. It knows nothing of the game; pages,
// items, texts, values and links are static tables (pages.h), and the game hooks in through each
// page's update callback and key filter and through numbered callbacks run by items and links.
// Input runs in passes of 25 ms (at most 13 a frame): a pass counts down the input delay or
// handles every pressed key once, in ascending key order.
#pragma once
#include <atomic>
#include <cstdint>

struct SpriteRecord;

constexpr int MENU_MAX_ITEMS = 50;       // items per page, and item sprite positions
constexpr int MENU_MAX_DEPTH = 16;       // page stack and selection history
constexpr int MENU_LINK_PAIRS = 16;      // pairs per link row, one per depth
constexpr int MENU_EDIT_BUFFER = 260;
constexpr int32_t MENU_FILTER_CONSUMED = 0x441;  // a key filter took the key

// Menu actions of the key maps.
enum MenuAction : int8_t {
  MENU_BACK = -6, MENU_TO_MIN = -5, MENU_DEC_HOLD = -4, MENU_DEC_WRAP = -3, MENU_UP_STOP = -2,
  MENU_UP_WRAP = -1, MENU_NONE = 0, MENU_DOWN_WRAP = 1, MENU_DOWN_STOP = 2, MENU_INC_WRAP = 3,
  MENU_INC_HOLD = 4, MENU_TO_MAX = 5, MENU_ENTER = 6
};

// Edit modes and text-field kinds.
enum MenuEditMode : int16_t { MENU_EDIT_NONE = 0, MENU_EDIT_TEXT = 1, MENU_EDIT_ON_ENTRY = 2,
                              MENU_EDIT_KEY = 3 };

using MenuUpdateFn = void (*)();
using MenuKeyFilterFn = int32_t (*)(uint8_t key, int8_t action);  // MENU_FILTER_CONSUMED or other
using MenuCallback = void (*)(int32_t argument, int8_t action);

// One graphic: an optional picture and an optional text. Positions are relative to the screen
// centre in the front end's context.
struct MenuItemState {
  const uint8_t* picture;  // 8-bit pixels; null = none
  int16_t x, y;
  int16_t width, height, pitch;
  const char* text;        // null = none
  int16_t textX, textY;
  int16_t font;            // index into the context's font table
};

// An edit field or a key-binding field of an item.
struct MenuTextField {
  MenuItemState* graphic;  // drawn behind the field while it is edited; null = none
  char* target;            // the edited text, or for a key field the one byte of the bound code
  int16_t textX, textY;
  int16_t fontCurrent, fontOther;
  uint8_t maxLength;       // capacity including the terminating zero (1 for key fields)
  char cursorChar;
  int16_t blinkPeriod;     // ms; 0 = steady cursor
  int16_t kind;            // 1 text entry by Enter, 2 text entry on page entry, 3 key capture
  int16_t spare;
};

// One line of a page. States: label (current, other); per value v = min..max a pair (current,
// other); then, on greyable items, the same again for the greyed look.
struct MenuItem {
  int32_t* value;          // null = no value
  int32_t min, max;
  MenuItemState* states;   // null = draws nothing
  int16_t callback;        // n > 0 callback n on every action; -1 Enter leaves; 0 none
  int32_t callbackArg;
  MenuTextField* textField;
  int16_t selectable;      // 0 = greyed
  // The number of entries of `states`: an index the page code's ranges push past it draws
  // nothing instead of reading past the array.
  int32_t stateCount;
};

struct MenuPage {
  MenuUpdateFn update;        // null = none
  MenuKeyFilterFn keyFilter;  // null = none
  int8_t* keyMap;             // 256 actions by key code; null = MenuDefaultKeyMap
  int32_t itemCount;
  MenuItem* items;
  int32_t currentItem;        // kept while the page is not shown
};

// One pair of a link row: selection 0 matches any item, s > 0 item s - 1; node n >= 0 is page
// nodes[n], -n is callback n; (-1, -1) ends the row.
struct MenuLink {
  int16_t selection;
  int16_t node;
};
using MenuLinkRow = MenuLink[MENU_LINK_PAIRS];

struct MenuContext {
  int32_t screenWidth, screenHeight;
  MenuPage* rootPage;
  const MenuCallback* callbacks;  // callback n is callbacks[n - 1]
  std::atomic<uint8_t>* pressedKeys;  // 256 entries (the keyboard's table); the manager clears what it takes
  const uint8_t* allowedKeys;     // 0 = cannot be bound; null = every key can
  MenuPage* const* nodes;
  const MenuLinkRow* links;
  int32_t linkRows;
  int32_t idleHook;               // feed the sound output once per frame
  const int32_t* fonts;           // font slot by font index
  int32_t centred;
  int32_t scaled;                 // positions in a 3200 x 2400 space
  int32_t keepCurrentItem;
  // The sizes of `callbacks` and `nodes`: a number beyond them does nothing.
  int32_t callbackCount;
  int32_t nodeCount;
};

// What the manager publishes for the page code before every callback and after page updates.
struct MenuState {
  MenuPage* pageStack[MENU_MAX_DEPTH];
  int32_t selections[MENU_MAX_DEPTH];
  MenuPage* page;
  MenuPage* previousPage;
  int32_t depth;
  int32_t item;
  int32_t previousItem;
  int16_t editMode;
  int32_t pageEntered;  // 1 in the frame a page was entered or left
};

extern MenuContext menuContext;  // filled by BuildMenus before menuInit
extern MenuState menuState;

// The front end's key map (the page code changes entries at run time), its pristine copy to
// restore from, and the map of pages without one.
extern int8_t MenuKeyMap[256];
extern const int8_t MenuKeyMapPristine[256];
extern const int8_t MenuDefaultKeyMap[256];
// Characters typed by key codes 0x00..0x53 in text entry (French layout); 255 types nothing.
constexpr int TEXT_ENTRY_KEYS = 0x54;
extern const uint8_t TextEntryTable[TEXT_ENTRY_KEYS];
// 0 for the codes that cannot be bound in a key field.
extern const uint8_t AllowedKeyTable[256];
// The name shown for each bound key code.
extern const char* const KeyNameTable[256];

int menuInit();                  // 1; starts on the context's root page
int menuUpdate();                // -1 once the user backed out of the root, else 1
int menuDraw();                  // 1; draws every item of the current page
int menuExit();                  // 1; frees the item sprites
int menuSetDelay(int32_t ms);    // 1; no key is handled while the delay is positive
int menuEnter(int16_t direction);  // +1 enter, -1 leave, 0 re-enter; 1 when the page changed

// Draws the items of `page` as menuDraw does, with the page's own current item highlighted and
// no edit running, leaving the manager's state alone (no item sprites: pictures are not drawn).
int menuDrawPage(const MenuPage* page);

// The front end's sprite drawing at pixel positions, untransformed or at a scale.
void DrawMenuSprite(SpriteRecord* sprite, int32_t x, int32_t y);
void DrawMenuSprite(SpriteRecord* sprite, int32_t x, int32_t y, float scale);

// The state an item shows as its label or for its current value, as the manager picks it
// (current or not, greyed or not); null when the item has no such state: no states, no value,
// a value outside min..max, or an index past the item's stateCount.
const MenuItemState* menuLabelState(const MenuItem* item, int current);
const MenuItemState* menuValueState(const MenuItem* item, int current);

// The clock the manager reads (the application's millisecond clock; tests may replace it).
extern uint32_t (*menuClock)();
// The item sprites of position i (0 label, 1 value), for tests.
SpriteRecord* menuItemSprite(int32_t item, int32_t part);
// The current input delay in ms, for tests.
int32_t menuDelay();
