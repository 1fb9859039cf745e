/*
 * Runs a keyboard menu from tables: menuInit puts the root page on a stack, menuUpdate turns
 * elapsed time into input passes, and menuDraw paints the current page. Within a pass a pressed
 * key goes through the page's filter, any running edit, the item's callback and then the manager's
 * own action, which moves the cursor, changes a value or calls menuEnter to follow a link row or
 * go back. All of this works on the private record g; page code sees only the copy in menuState,
 * so writing to that copy steers nothing. Item sprites are built when a page is entered or an item
 * changes, and stay allocated until menuExit.
 */
#include "game/frontend/menu.h"

#include <cstring>

#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/sound/sound.h"
#include "game/state/game_state.h"

MenuContext menuContext{};
MenuState menuState{};

namespace {

uint32_t appClockNow() { return appClock; }

// The manager's own state; menuState is the copy the page code reads.
struct Manager {
  MenuState s{};
  const int8_t* keyMap = nullptr;
  int32_t delay = 0;
  char edit[MENU_EDIT_BUFFER] = {};
  int32_t textLength = 0;
  int32_t quit = 0;
  int32_t firstUpdate = 0;
  // Clock reading in 25 ms units, kept as a double so that part of a unit is not lost between
  // frames.
  double previousTicks = 0.0;
  // Slot 0 of an item is its label, slot 1 its value or, on an item without a value, the graphic
  // of its text field.
  SpriteRecord* sprites[MENU_MAX_ITEMS][2] = {};
};
Manager g;

void menuSaveState() { menuState = g.s; }

MenuItem* itemAt(MenuPage* page, int32_t i) {
  if (!page || !page->items || i < 0 || i >= page->itemCount) return nullptr;
  return &page->items[i];
}

MenuItem* currentItem() { return itemAt(g.s.page, g.s.item); }

// Clearing the entry here means one press is handled by one pass, even when a frame runs several.
bool menuTakeKey(int k) {
  std::atomic<uint8_t>* keys = menuContext.pressedKeys;
  if (!keys || !keys[k]) return false;
  keys[k] = 0;
  return true;
}

// Passes' worth of time since the last call: 60 ms gives 2.4, which menuUpdate turns into three
// passes.
double menuTicks() {
  double t = menuClock() / 25.0;
  double elapsed = t - g.previousTicks;
  // Stored before the limits below, so a stall or a step back is absorbed once and not counted
  // again next frame.
  g.previousTicks = t;
  // A clock that stepped back (wrapped) counts as no time rather than as no pass.
  if (elapsed <= 0.0) return 0.01;
  if (elapsed > 12.0) return 12.0;
  return elapsed;
}

void menuIdleHook() {
  if (menuContext.idleHook) sndUpdate();
}

// Callback numbers start at 1; zero, negative and too large numbers do nothing. The state is
// published first because the callback reads menuState.
void runCallback(int32_t n, int32_t argument, int8_t action) {
  if (n <= 0 || n > menuContext.callbackCount || !menuContext.callbacks) return;
  MenuCallback cb = menuContext.callbacks[n - 1];
  if (!cb) return;
  menuSaveState();
  cb(argument, action);
}

// Index of a state in an item's array, or -1 when the item holds no such state.
int32_t stateIndex(const MenuItem* item, int current, int part) {
  if (!item || !item->states) return -1;
  int32_t s = current ? 0 : 1;
  // Number of values, each owning a pair of states. The sum is done in 64 bits because max - min
  // can exceed 32 bits.
  int64_t n = item->value ? int64_t(item->max) - item->min + 1 : 0;
  if (n < 0) return -1;
  // With min 0 and max 2 there are three values: labels at 0 and 1, values at 2 to 7, greyed
  // labels at 8 and 9, greyed values at 10 to 15. Value 1 on a selectable item that is not current
  // is 1 + 2 * 1 + 2 = 5, and 13 when greyed.
  int64_t label = item->selectable ? s : s + 2 * n + 2;
  int64_t index = label;
  if (part == 1) {
    if (!item->value) return -1;
    int32_t v = *item->value;
    if (v < item->min || v > item->max) return -1;
    index = label + 2 * (int64_t(v) - item->min) + 2;
  }
  if (index < 0 || index >= item->stateCount) return -1;
  return int32_t(index);
}

// Turns table positions into pixels. With centred at 1 and a 640-pixel width, an unscaled x of
// -100 lands at 220, and a scaled x of 800 at 160 + 320 = 480.
void screenPoint(int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
  const MenuContext& c = menuContext;
  if (c.scaled) {
    sx = int32_t(int64_t(x) * c.screenWidth / 3200) + c.centred * c.screenWidth / 2;
    sy = int32_t(int64_t(y) * c.screenHeight / 2400) + c.centred * c.screenHeight / 2;
  } else {
    sx = x + c.centred * c.screenWidth / 2;
    sy = y + c.centred * c.screenHeight / 2;
  }
}

void printAt(const char* text, int16_t font, int16_t x, int16_t y) {
  if (!text || !menuContext.fonts || font < 0) return;
  int32_t sx, sy;
  screenPoint(x, y, sx, sy);
  // Glyphs land unchanged in the 8-bit page picture.
  // Both switches are put back as found: a caller drawing its own texts into the page picture
  // after the items keeps drawing there.
  const uint8_t* table = gfx2dColourTable;
  const int32_t direct = gfxDirectFrameBuffer;
  if (gameColourTable) gfx2dColourTable = gameColourTable;
  gfxDirectFrameBuffer = 0;
  fontPrint(text, menuContext.fonts[font], sx, sy);
  gfx2dColourTable = table;
  gfxDirectFrameBuffer = direct;
}

// The picture goes first so that the text lies over it. A null sprite draws nothing, which leaves
// just the text.
void menuDrawState(const MenuItemState* state, SpriteRecord* sprite) {
  if (!state) return;
  if (state->picture) {
    int32_t sx, sy;
    screenPoint(state->x, state->y, sx, sy);
    DrawMenuSprite(sprite, sx, sy);
  }
  if (state->text) printAt(state->text, state->font, state->textX, state->textY);
}

void menuUpdateItemSprite(int32_t i, int part, int current) {
  MenuItem* item = itemAt(g.s.page, i);
  if (!item || !item->states || i >= MENU_MAX_ITEMS) return;
  const MenuItemState* state;
  if (part == 0)
    state = menuLabelState(item, current);
  else if (item->value)
    state = menuValueState(item, current);
  else
    state = item->textField ? item->textField->graphic : nullptr;
  if (!state || !state->picture) return;
  SpriteDesc d{};
  d.width = state->width;
  d.height = state->height;
  // A label picture of negative size and a value picture of no size span the screen.
  if (part == 0 ? d.width < 0 : d.width <= 0) d.width = menuContext.screenWidth;
  if (part == 0 ? d.height < 0 : d.height <= 0) d.height = menuContext.screenHeight;
  d.pixels = state->picture;
  d.pitch = state->pitch;
  SpriteRecord*& slot = g.sprites[i][part];
  // An existing record is handed back to gfxSpriteCreate instead of being dropped, and the slot
  // takes whatever comes back.
  slot = slot ? gfxSpriteCreate(&d, slot) : gfxSpriteCreate(&d, nullptr);
}

void rebuildItem(int32_t i, int current) {
  menuUpdateItemSprite(i, 0, current);
  menuUpdateItemSprite(i, 1, current);
}

// Editing works on a copy in g.edit; the target stays untouched until commitEdit, so backing out
// of an edit loses only the copy. A text longer than the field is cut to maxLength - 1 characters.
void startEdit(const MenuTextField* f) {
  size_t cap = f->maxLength ? f->maxLength - 1u : 0u;
  if (cap > MENU_EDIT_BUFFER - 1) cap = MENU_EDIT_BUFFER - 1;
  size_t n = f->target ? strnlen(f->target, cap) : 0;
  if (n) std::memcpy(g.edit, f->target, n);
  g.edit[n] = 0;
  g.textLength = int32_t(n);
}

void commitEdit(const MenuTextField* f) {
  if (!f->target || !f->maxLength) return;
  int32_t n = g.textLength;
  if (n > f->maxLength - 1) n = f->maxLength - 1;
  std::memcpy(f->target, g.edit, size_t(n));
  f->target[n] = 0;
}

// One step of the cursor from `from`; without wrapping a step past either end stays there.
int32_t stepItem(int32_t from, int dir, bool wrap, int32_t count) {
  int32_t next = from + dir;
  if (next < 0) return wrap ? count - 1 : 0;
  if (next >= count) return wrap ? 0 : count - 1;
  return next;
}

// Skips greyed items: with item 1 of three greyed, down from 0 lands on 2. At most one step per
// item is tried, so a page with nothing selectable ends the search too.
void moveCursor(int dir, bool wrap) {
  MenuPage* page = g.s.page;
  int32_t count = page->itemCount;
  if (count <= 0 || !page->items) return;
  int32_t start = g.s.item;
  if (start < 0 || start >= count) start = 0;
  int32_t at = start;
  for (int32_t step = 0; step < count; ++step) {
    at = stepItem(at, dir, wrap, count);
    if (page->items[at].selectable) {
      g.s.item = at;
      return;
    }
  }
  // Without wrapping, a greyed end item would otherwise be the last place reached; the cursor
  // stays where it began.
  if (!wrap) g.s.item = start;
}

// The caller has checked that the item has a value. Jumps to min or max work on greyed items as
// well, single steps do not. At 3 in a range of 0 to 3, MENU_INC_WRAP gives 0 and MENU_INC_HOLD
// keeps 3.
void changeValue(MenuItem* item, int8_t a) {
  int32_t& v = *item->value;
  switch (a) {
    case MENU_TO_MIN: v = item->min; return;
    case MENU_TO_MAX: v = item->max; return;
    default: break;
  }
  if (!item->selectable) return;
  switch (a) {
    case MENU_DEC_HOLD: v = v - 1 < item->min ? item->min : v - 1; break;
    case MENU_DEC_WRAP: v = v - 1 < item->min ? item->max : v - 1; break;
    case MENU_INC_HOLD: v = v + 1 > item->max ? item->max : v + 1; break;
    case MENU_INC_WRAP: v = v + 1 > item->max ? item->min : v + 1; break;
    default: break;
  }
}

void typeKey(const MenuTextField* f, int k) {
  if (k < TEXT_ENTRY_KEYS && TextEntryTable[k] != 255) {
    // One byte is needed for the character and one for the terminating zero.
    if (f->maxLength < 2) return;
    int32_t p = g.textLength;
    if (p > f->maxLength - 2) p = f->maxLength - 2;  // a full field has its last character replaced
    if (p > MENU_EDIT_BUFFER - 2) p = MENU_EDIT_BUFFER - 2;
    g.edit[p] = char(TextEntryTable[k]);
    g.edit[p + 1] = 0;
    g.textLength = p + 1;
  } else if (k == 0x0E && g.textLength > 0) {
    // Key 0x0E removes the last character; it gets here only if its table entry is 255.
    g.textLength -= 1;
    g.edit[g.textLength] = 0;
  }
}

// One pass: every pressed key once, in ascending order; a key capture ends the pass.
void menuHandleKeys() {
  for (int k = 0; k < 256; ++k) {
    if (!menuTakeKey(k)) continue;
    // Read anew for every key, since an earlier key in this pass may have changed the page.
    MenuPage* page = g.s.page;
    if (!page) return;
    int8_t a = g.keyMap ? g.keyMap[k] : 0;

    if (page->keyFilter) {
      menuSaveState();
      if (page->keyFilter(uint8_t(k), a) == MENU_FILTER_CONSUMED) continue;
    }
    // The filter may itself have moved to another page or item. The action in a was looked up
    // before it ran and still stands.
    page = g.s.page;
    MenuItem* item = currentItem();
    MenuTextField* field = item ? item->textField : nullptr;

    // Typing does not end the handling of the key: its action is still looked at below, which is
    // how the enter key commits a text.
    if (field && (g.s.editMode == MENU_EDIT_TEXT || g.s.editMode == MENU_EDIT_ON_ENTRY))
      typeKey(field, k);
    // Capture comes before the actions, so even the keys mapped to enter or back can be bound if
    // allowed, and back does not cancel a capture.
    if (field && g.s.editMode == MENU_EDIT_KEY) {
      const uint8_t* allowed = menuContext.allowedKeys;
      if (!allowed || allowed[k]) {
        if (field->target) *field->target = char(uint8_t(k));
        g.s.editMode = MENU_EDIT_NONE;
      }
      // Ending the pass leaves the other pressed keys in the table for the next pass.
      return;  // a refused key leaves the capture running
    }
    if (a == 0) continue;

    g.s.previousItem = g.s.item;
    bool hadValue = item && item->value;
    // Taken before the callback, so that a value changed by the callback also gets its sprite
    // rebuilt at the end.
    int32_t remembered = hadValue ? *item->value : 0;

    // The callback sees the state before the manager's own action, and runs even for an action
    // that is then ignored, such as a cursor key during a text edit.
    if (item && item->callback > 0) runCallback(item->callback, item->callbackArg, a);

    page = g.s.page;
    item = currentItem();
    field = item ? item->textField : nullptr;
    bool valueAction = a == MENU_DEC_WRAP || a == MENU_INC_WRAP || a == MENU_DEC_HOLD ||
                       a == MENU_INC_HOLD || a == MENU_TO_MIN || a == MENU_TO_MAX;
    // A value action needs a value, and while an edit runs only back and enter get through.
    bool ignored = (valueAction && !(item && item->value)) ||
                   (g.s.editMode != MENU_EDIT_NONE && a != MENU_BACK && a != MENU_ENTER);

    if (!ignored) {
      switch (a) {
        case MENU_DEC_WRAP: case MENU_INC_WRAP: case MENU_DEC_HOLD: case MENU_INC_HOLD:
        case MENU_TO_MIN: case MENU_TO_MAX:
          changeValue(item, a);
          break;
        case MENU_UP_WRAP: moveCursor(-1, true); break;
        case MENU_DOWN_WRAP: moveCursor(+1, true); break;
        case MENU_UP_STOP: moveCursor(-1, false); break;
        case MENU_DOWN_STOP: moveCursor(+1, false); break;
        case MENU_BACK:
          if (g.s.editMode == MENU_EDIT_NONE) {
            menuEnter(-1);
          } else if (g.s.editMode == MENU_EDIT_TEXT) {
            // The typed copy is abandoned; the target keeps its old text.
            g.s.editMode = MENU_EDIT_NONE;
          } else if (g.s.editMode == MENU_EDIT_ON_ENTRY) {
            // Cleared before leaving because menuEnter does not reset the mode, but may set it
            // again for the item it arrives at.
            g.s.editMode = MENU_EDIT_NONE;
            menuEnter(-1);
          }
          break;
        case MENU_ENTER:
          if (!item) break;
          if (!field) {
            menuEnter(item->callback == -1 ? -1 : +1);
          } else if (g.s.editMode == MENU_EDIT_NONE) {
            if (!item->selectable) break;
            if (field->kind == MENU_EDIT_TEXT) {
              g.s.editMode = MENU_EDIT_TEXT;
              startEdit(field);
            } else if (field->kind == MENU_EDIT_KEY) {
              g.s.editMode = MENU_EDIT_KEY;
              g.edit[0] = 0;
              // An empty edit text makes the field show only its cursor while it waits for a key.
              g.textLength = 0;
            }
          } else if (g.s.editMode == MENU_EDIT_TEXT) {
            commitEdit(field);
            g.s.editMode = MENU_EDIT_NONE;
          } else if (g.s.editMode == MENU_EDIT_ON_ENTRY) {
            // The text is stored before the link is followed, so callbacks and the next page find
            // it in the target.
            commitEdit(field);
            g.s.editMode = MENU_EDIT_NONE;
            menuEnter(item->callback == -1 ? -1 : +1);
          }
          break;
        default: break;
      }
    }

    page = g.s.page;
    item = currentItem();
    if (g.s.item != g.s.previousItem) {
      // menuUpdate reloads the cursor from the page every frame, so a move not stored here would
      // be undone.
      if (page) page->currentItem = g.s.item;
      // The highlight is part of the chosen state, so both the item left and the item reached need
      // new sprites. After a page change the two indexes are equal and menuEnter has rebuilt
      // everything already.
      rebuildItem(g.s.previousItem, 0);
      rebuildItem(g.s.item, 1);
    }
    if (item && item->value && (!hadValue || *item->value != remembered))
      menuUpdateItemSprite(g.s.item, 1, 1);
  }
}

// Compares a row with the path of selections from the root down to this depth. With pairs (2, 3)
// and (0, 5), item 1 on the root page leads to node 3, and from there any item leads to node 5.
// The selection at the current depth must be stored before the call.
bool rowMatches(const MenuLinkRow& row, int32_t depth) {
  for (int32_t k = 0; k <= depth; ++k) {
    const MenuLink& p = row[k];
    if (p.selection == -1 && p.node == -1) return false;
    if (p.selection != 0 && p.selection != g.s.selections[k] + 1) return false;
  }
  return true;
}

}  // namespace

uint32_t (*menuClock)() = appClockNow;

const MenuItemState* menuLabelState(const MenuItem* item, int current) {
  int32_t i = stateIndex(item, current, 0);
  return i < 0 ? nullptr : &item->states[i];
}

const MenuItemState* menuValueState(const MenuItem* item, int current) {
  int32_t i = stateIndex(item, current, 1);
  return i < 0 ? nullptr : &item->states[i];
}

SpriteRecord* menuItemSprite(int32_t item, int32_t part) {
  if (item < 0 || item >= MENU_MAX_ITEMS || part < 0 || part > 1) return nullptr;
  return g.sprites[item][part];
}

int32_t menuDelay() { return g.delay; }

// Moves one level at most: the depth changes by the direction itself, so only -1, 0 and 1 fit.
// Leaving the root changes no page but sets the quit flag that menuUpdate reports.
int menuEnter(int16_t d) {
  MenuPage* page = g.s.page;
  if (!page) return 0;
  MenuItem* item = currentItem();
  if (d < 0 && g.s.depth == 0) {
    g.quit = 1;
    return 0;
  }
  if (d > 0 && item && !item->selectable) return 0;
  // The stacks hold 16 levels: nothing is entered from the last.
  if (d > 0 && g.s.depth >= MENU_MAX_DEPTH - 1) return 0;

  page->currentItem = g.s.item;
  // rowMatches reads this entry, and a later return to this page restores the cursor from it when
  // keepCurrentItem is set.
  g.s.selections[g.s.depth] = g.s.item;

  bool entered = false;
  const MenuContext& c = menuContext;
  for (int32_t r = 0; c.links && r < c.linkRows; ++r) {
    const MenuLinkRow& row = c.links[r];
    if (!rowMatches(row, g.s.depth)) continue;
    int16_t node = row[g.s.depth].node;
    if (node < 0) {
      // The first callback row that matches runs once and ends the search. On enter the page then
      // stays and the result is 0; on leaving, the step back below still happens.
      runCallback(-int32_t(node), 0, d < 0 ? MENU_BACK : MENU_ENTER);
      break;
    }
    // Page nodes matter only when entering. Leaving or re-entering keeps looking for a callback
    // row.
    if (d <= 0) continue;
    MenuPage* next = c.nodes && node < c.nodeCount ? c.nodes[node] : nullptr;
    if (!next) break;  // a node without a page leads nowhere
    g.s.previousPage = g.s.page;
    g.s.page = next;
    g.s.pageStack[g.s.depth + 1] = next;
    if (!c.keepCurrentItem) next->currentItem = 0;
    g.s.item = g.s.previousItem = next->currentItem;
    entered = true;
    break;
  }
  if (d > 0 && !entered) return 0;

  if (d < 0) {
    // The depth is at least 1 here, as leaving from the root has returned above.
    MenuPage* back = g.s.pageStack[g.s.depth - 1];
    g.s.previousPage = g.s.page;
    g.s.page = back;
    back->currentItem = c.keepCurrentItem ? g.s.selections[g.s.depth - 1] : 0;
    g.s.item = g.s.previousItem = back->currentItem;
  }

  g.s.pageEntered = 1;
  g.s.depth += d;
  g.keyMap = g.s.page->keyMap ? g.s.page->keyMap : MenuDefaultKeyMap;

  item = currentItem();
  // Arriving by any direction, going back included, starts the edit of a field of this kind if it
  // is the current item.
  if (item && item->textField && item->textField->kind == MENU_EDIT_ON_ENTRY) {
    g.s.editMode = MENU_EDIT_ON_ENTRY;
    startEdit(item->textField);
  }
  // The slots still hold the sprites of the page before, so every item is rebuilt, not just the
  // current one.
  for (int32_t i = 0; i < g.s.page->itemCount && i < MENU_MAX_ITEMS; ++i)
    rebuildItem(i, i == g.s.item);
  return 1;
}

int menuInit() {
  MenuPage* root = menuContext.rootPage;
  g.s = MenuState{};
  g.s.pageStack[0] = g.s.page = g.s.previousPage = root;
  g.s.item = root ? root->currentItem : 0;
  g.s.selections[0] = 0;
  g.textLength = 0;
  g.edit[0] = 0;
  g.quit = 0;
  g.delay = 0;
  // The pointers are only cleared, not freed, so menuExit has to come before a second menuInit.
  std::memset(g.sprites, 0, sizeof g.sprites);
  // Starts the time count now; otherwise the first update would see all the time since the clock's
  // zero.
  g.previousTicks = menuClock() / 25.0;
  g.keyMap = MenuDefaultKeyMap;
  // Re-entering the root builds its sprites, picks its key map and starts an edit on entry.
  if (root) menuEnter(0);
  menuSaveState();
  // Keeps pageEntered set through the first menuUpdate, so the root page's update callback sees
  // the entry too.
  g.firstUpdate = 1;
  return 1;
}

int menuUpdate() {
  MenuPage* page = g.s.page;
  // Page code may move the cursor between frames by setting the page's currentItem.
  if (page) g.s.item = page->currentItem;
  double elapsed = menuTicks();
  // Cleared before the passes, so an entry made by a key in this frame is still visible to the
  // page's update.
  if (!g.firstUpdate) g.s.pageEntered = 0;
  int32_t passes = int32_t(elapsed) + 1;
  for (int32_t n = 0; n < passes; ++n) {
    // The delay is counted in passes: 60 goes to 35, 10 and -15, so three passes take no keys and
    // the next one does.
    if (g.delay > 0)
      g.delay -= 25;
    else
      menuHandleKeys();
  }
  if (g.delay < 0) g.delay = 0;
  // The end is reported once, without running the page's update or publishing the state again.
  if (g.quit) {
    g.quit = 0;
    return -1;
  }
  menuIdleHook();
  menuSaveState();
  if (g.s.page && g.s.page->update) g.s.page->update();
  // Published again because the update callback may have changed the manager's state, for example
  // through menuEnter.
  menuSaveState();
  g.firstUpdate = 0;
  return 1;
}

namespace {

// The items of a page; `live` draws with the manager's sprites and edit, else as at rest.
void drawItems(const MenuPage* page, int32_t currentIndex, bool live) {
  if (!page || !page->items) return;
  uint32_t now = menuClock();
  for (int32_t i = 0; i < page->itemCount; ++i) {
    const MenuItem& item = page->items[i];
    int current = i == currentIndex;
    bool own = live && i < MENU_MAX_ITEMS;
    SpriteRecord* label = own ? g.sprites[i][0] : nullptr;
    SpriteRecord* value = own ? g.sprites[i][1] : nullptr;
    menuDrawState(menuLabelState(&item, current), label);
    if (item.value) menuDrawState(menuValueState(&item, current), value);
    const MenuTextField* f = item.textField;
    if (!f) continue;
    bool editing = live && current && g.s.editMode != MENU_EDIT_NONE;
    // Room for the longest edit text of 259 characters, the cursor and the terminating zero.
    char text[MENU_EDIT_BUFFER + 1];
    const char* shown = nullptr;
    if (editing) {
      menuDrawState(f->graphic, value);
      int32_t n = g.textLength;
      std::memcpy(text, g.edit, size_t(n));
      // Hidden in the second half of each period: with 500 ms the cursor shows for 0 to 249 and is
      // gone for 250 to 499.
      bool hidden = f->blinkPeriod > 0 && int32_t(now % uint32_t(f->blinkPeriod)) >= f->blinkPeriod / 2;
      if (!hidden) text[n++] = f->cursorChar;
      text[n] = 0;
      shown = text;
    } else if (f->kind == MENU_EDIT_KEY) {
      // The cast keeps codes from 128 up from becoming negative indexes where char is signed.
      shown = f->target ? KeyNameTable[uint8_t(*f->target)] : nullptr;
    } else {
      shown = f->target;
    }
    printAt(shown, current ? f->fontCurrent : f->fontOther, f->textX, f->textY);
  }
}

}  // namespace

int menuDraw() {
  drawItems(g.s.page, g.s.item, true);
  return 1;
}

int menuDrawPage(const MenuPage* page) {
  drawItems(page, page ? page->currentItem : -1, false);
  return 1;
}

int menuExit() {
  for (auto& pair : g.sprites)
    for (SpriteRecord*& s : pair)
      if (s) {
        // A null description releases the sprite. Emptying the slot makes a second menuExit
        // harmless.
        gfxSpriteCreate(nullptr, s);
        s = nullptr;
      }
  return 1;
}

// Replaces any delay still running instead of adding to it. Set from a callback, it already holds
// back the remaining passes of the same update.
int menuSetDelay(int32_t ms) {
  g.delay = ms;
  return 1;
}

void DrawMenuSprite(SpriteRecord* sprite, int32_t x, int32_t y) {
  if (!sprite) return;
  // Sprite positions are in 1/256 pixel, so pixel 10 becomes 2560.
  SpritePos pos{x * 256, y * 256};
  gfxDrawSprite(sprite, &pos, nullptr);
}

void DrawMenuSprite(SpriteRecord* sprite, int32_t x, int32_t y, float scale) {
  if (!sprite) return;
  SpritePos pos{x * 256, y * 256};
  SpriteTransform t{scale, 0.0f};
  gfxDrawSprite(sprite, &pos, &t);
}
