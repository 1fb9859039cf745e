// The menu manager on small pages of its own: key passes and the input delay, each action, the
// cursor over greyed items, text entry, key capture, links and their callbacks, leaving the root,
// pageEntered, the depth limit, item drawing and the picture path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/game/frontend/menu_fixture.h"

namespace {

using menutest::Engine2d;

struct Call {
  int n;
  int32_t arg;
  int action;
  bool operator==(const Call&) const = default;
};
std::vector<Call> g_calls;
std::vector<int> g_filtered;
std::vector<int> g_entered;  // pageEntered seen by each update
int32_t g_filterResult = 0;

void cb1(int32_t a, int8_t act) { g_calls.push_back({1, a, act}); }
void cb2(int32_t a, int8_t act) { g_calls.push_back({2, a, act}); }
void cb3(int32_t a, int8_t act) { g_calls.push_back({3, a, act}); }
const MenuCallback kCallbacks[3] = {cb1, cb2, cb3};

int32_t recordFilter(uint8_t key, int8_t) {
  g_filtered.push_back(key);
  return g_filterResult;
}
void recordUpdate() { g_entered.push_back(menuState.pageEntered); }

// A text-only item: label states (current font 1, other 0) at (x, y); values 2 / 3 at vx.
struct ItemStates {
  std::vector<MenuItemState> s;
  std::vector<std::string> texts;
};

MenuItemState textState(const char* t, int16_t x, int16_t y, int16_t font) {
  MenuItemState s{};
  s.text = t;
  s.textX = x;
  s.textY = y;
  s.font = font;
  return s;
}

struct Menus : Engine2d {
  int32_t fonts[5];
  int8_t actionMap[256] = {};
  MenuItemState labels[8][2];
  MenuItem rootItems[3] = {};
  MenuItem bItems[2] = {};
  MenuPage root{}, pageB{};
  MenuPage* nodes[4] = {};
  MenuLinkRow links[3] = {};

  void SetUp() override {
    Engine2d::SetUp();
    g_calls.clear();
    g_filtered.clear();
    g_entered.clear();
    g_filterResult = 0;
    for (int f = 0; f < 5; ++f) fonts[f] = slots[f];
    static const char* names[8] = {"A0", "A1", "A2", "B0", "X", "Y", "Z", "W"};
    for (int i = 0; i < 8; ++i) {
      labels[i][0] = textState(names[i], int16_t(-100), int16_t(-50 + 19 * (i % 3)), 1);
      labels[i][1] = textState(names[i], int16_t(-100), int16_t(-50 + 19 * (i % 3)), 0);
    }
    for (int i = 0; i < 3; ++i) rootItems[i] = item(labels[i]);
    bItems[0] = item(labels[3]);
    bItems[1] = item(labels[4]);
    bItems[1].callback = -1;  // Enter leaves, as NO on a confirmation page
    root = page(rootItems, 3);
    pageB = page(bItems, 2);
    pageB.update = recordUpdate;
    nodes[0] = &pageB;
    // Root item 0 leads to B, whose item 0 runs callback 2; root item 2 names callback 7, which
    // the table does not have; root item 1 leads to node 3, which holds no page.
    fillRow(links[0], {{1, 0}, {1, -2}});
    fillRow(links[1], {{3, -7}});
    fillRow(links[2], {{2, 3}});
    for (int i = 0; i < 256; ++i) actionMap[i] = 0;
  }

  static void fillRow(MenuLinkRow& row, std::initializer_list<MenuLink> pairs) {
    for (MenuLink& p : row) p = {-1, -1};
    int k = 0;
    for (const MenuLink& p : pairs) row[k++] = p;
  }
  static MenuItem item(MenuItemState* states, int32_t count = 2) {
    MenuItem it{};
    it.states = states;
    it.stateCount = count;
    it.selectable = 1;
    return it;
  }
  static MenuPage page(MenuItem* items, int32_t count, int8_t* map = nullptr) {
    MenuPage p{};
    p.items = items;
    p.itemCount = count;
    p.keyMap = map;
    return p;
  }
  void start(MenuPage* rootPage, int depthRows = 3) {
    MenuContext& c = menuContext;
    c = MenuContext{};
    c.screenWidth = 640;
    c.screenHeight = 400;
    c.rootPage = rootPage;
    c.callbacks = kCallbacks;
    c.callbackCount = 3;
    c.pressedKeys = keyPressed;
    c.allowedKeys = AllowedKeyTable;
    c.nodes = nodes;
    c.nodeCount = 4;
    c.links = links;
    c.linkRows = depthRows;
    c.fonts = fonts;
    c.centred = 1;
    c.keepCurrentItem = 1;
    menuInit();
  }
};

TEST_F(Menus, KeyPassesFollowTheClock) {
  start(&root);
  struct Case { uint32_t ms; int32_t delayAfter; };
  menuSetDelay(1000);
  // Under 1 ms is still one pass; 80 ms is 3.2 units, four passes; a stall runs at most 13.
  for (const Case& c : {Case{0, 975}, Case{80, 875}, Case{10000, 550}, Case{25, 500}}) {
    frame({}, c.ms);
    EXPECT_EQ(menuDelay(), c.delayAfter) << c.ms;
  }
}

TEST_F(Menus, AnInputDelayHoldsKeysForItsPasses) {
  root.keyFilter = recordFilter;
  g_filterResult = MENU_FILTER_CONSUMED;
  start(&root);
  menuSetDelay(800);
  keyPressed[0xD0] = 1;
  for (int i = 0; i < 32; ++i) frame();
  EXPECT_TRUE(g_filtered.empty());
  EXPECT_EQ(keyPressed[0xD0], 1);  // still pending
  EXPECT_EQ(menuDelay(), 0);
  frame();
  EXPECT_EQ(g_filtered, std::vector<int>{0xD0});
  EXPECT_EQ(keyPressed[0xD0], 0);
}

TEST_F(Menus, KeysOfOnePassGoInAscendingOrderWithTheirActions) {
  std::vector<int> actions;
  static std::vector<int>* seen;
  seen = &actions;
  root.keyFilter = [](uint8_t key, int8_t action) -> int32_t {
    g_filtered.push_back(key);
    seen->push_back(action);
    return MENU_FILTER_CONSUMED;
  };
  root.keyMap = MenuKeyMap;
  start(&root);
  frame({0xD0, 0x01, 0x1C, 0xCB});
  EXPECT_EQ(g_filtered, (std::vector<int>{0x01, 0x1C, 0xCB, 0xD0}));
  EXPECT_EQ(actions, (std::vector<int>{-6, 6, -3, 1}));
  EXPECT_EQ(menuState.item, 0);  // consumed: nothing moved
}

TEST_F(Menus, EachValueActionWrapsHoldsOrSets) {
  for (int a = -6; a <= 6; ++a) actionMap[0x10 + a + 6] = int8_t(a);
  int32_t value = 0;
  MenuItem it = item(labels[4]);
  it.value = &value;
  it.min = 2;
  it.max = 5;
  MenuPage p = page(&it, 1, actionMap);
  start(&p);
  struct Case { int action; int32_t from; int16_t selectable; int32_t to; };
  for (const Case& c : {Case{-3, 2, 1, 5}, Case{-3, 4, 1, 3}, Case{3, 5, 1, 2}, Case{3, 2, 1, 3},
                        Case{-4, 2, 1, 2}, Case{-4, 5, 1, 4}, Case{4, 5, 1, 5}, Case{4, 4, 1, 5},
                        Case{-5, 4, 1, 2}, Case{5, 3, 1, 5},
                        // greyed: no steps, but min and max are still set
                        Case{-3, 3, 0, 3}, Case{3, 3, 0, 3}, Case{-4, 3, 0, 3}, Case{4, 3, 0, 3},
                        Case{-5, 3, 0, 2}, Case{5, 3, 0, 5}}) {
    value = c.from;
    it.selectable = c.selectable;
    frame({uint8_t(0x10 + c.action + 6)});
    EXPECT_EQ(value, c.to) << "action " << c.action << " from " << c.from << " selectable "
                           << c.selectable;
  }
  // An item without a value ignores the value actions.
  it.value = nullptr;
  frame({uint8_t(0x10 + 3 + 6)});
  EXPECT_EQ(menuState.page, &p);
}

TEST_F(Menus, TheCursorSkipsGreyedItemsWrappingOrStopping) {
  for (int a = -2; a <= 2; ++a) actionMap[0x10 + a + 2] = int8_t(a);
  MenuItem items[5];
  for (int i = 0; i < 5; ++i) items[i] = item(labels[4 + (i % 4)]);
  items[2].selectable = 0;
  MenuPage p = page(items, 5, actionMap);
  start(&p);
  struct Case { int32_t from; int action; int32_t to; };
  for (const Case& c : {Case{0, -1, 4}, Case{4, 1, 0}, Case{0, -2, 0}, Case{4, 2, 4},
                        Case{1, 1, 3}, Case{3, -1, 1}, Case{1, 2, 3}, Case{3, -2, 1}}) {
    p.currentItem = c.from;
    frame({uint8_t(0x10 + c.action + 2)});
    EXPECT_EQ(menuState.item, c.to) << c.from << " action " << c.action;
    EXPECT_EQ(p.currentItem, c.to);
  }
  // All greyed: every move keeps the current item.
  for (MenuItem& it : items) it.selectable = 0;
  for (int a : {-2, -1, 1, 2}) {
    p.currentItem = 3;
    frame({uint8_t(0x10 + a + 2)});
    EXPECT_EQ(menuState.item, 3) << a;
  }
}

TEST_F(Menus, UpOnTheFirstItemWrapsWithTheFrontEndMapAndStopsWithTheDefault) {
  root.keyMap = MenuKeyMap;
  start(&root);
  frame({0xC8});
  EXPECT_EQ(menuState.item, 2);
  root.keyMap = nullptr;
  root.currentItem = 0;
  start(&root);
  frame({0xC8});
  EXPECT_EQ(menuState.item, 0);
}

struct TextEntry : Menus {
  char name[15] = "ABC";
  MenuTextField field{};
  MenuItem it{};
  MenuPage p{};
  void SetUp() override {
    Menus::SetUp();
    field.target = name;
    field.textX = 20;
    field.textY = 0;
    field.fontCurrent = 3;
    field.fontOther = 2;
    field.maxLength = 4;
    field.cursorChar = '|';
    field.kind = MENU_EDIT_TEXT;
    it = item(labels[4]);
    it.textField = &field;
    p = page(&it, 1);  // the default map: Backspace has no action
    start(&p);
  }
};

TEST_F(TextEntry, AFourthLetterReplacesTheThird) {
  frame({0x1C});
  EXPECT_EQ(menuState.editMode, MENU_EDIT_TEXT);
  frame({0x1E});  // Q on this layout
  EXPECT_STREQ(name, "ABC");  // the field changes only when the edit is confirmed
  draw();
  EXPECT_EQ(span(200, 3), Engine2d::textSpan(340, 4));  // "ABQ|" in the current field font
  frame({0x1C});
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
  EXPECT_STREQ(name, "ABQ");
  draw();
  EXPECT_EQ(span(200, 3), Engine2d::textSpan(340, 3));
}

TEST_F(TextEntry, BackspaceStopsAtAnEmptyFieldAndEscRestores) {
  frame({0x1C});
  for (int i = 0; i < 5; ++i) frame({0x0E});
  frame({0xD0, 0xCD});  // moves and steps are ignored while typing
  EXPECT_EQ(menuState.editMode, MENU_EDIT_TEXT);
  frame({0x01});
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
  EXPECT_STREQ(name, "ABC");
  EXPECT_EQ(menuState.page, &p);  // Esc ended the edit, not the page
  frame({0x1C});
  for (int i = 0; i < 5; ++i) frame({0x0E});
  frame({0x1C});
  EXPECT_STREQ(name, "");
}

TEST_F(TextEntry, AnUnterminatedFieldIsReadOnlyUpToItsCapacity) {
  std::memcpy(name, "ABCDEFGHIJKLMNO", 15);  // no terminating zero at all
  frame({0x1C});
  frame({0x1C});
  EXPECT_STREQ(name, "ABC");
}

TEST_F(TextEntry, AGreyedFieldCannotBeEdited) {
  it.selectable = 0;
  frame({0x1C});
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
}

TEST_F(Menus, AnEntryFieldEditsFromPageEntryAndEscLeaves) {
  char name[4] = "XY";
  MenuTextField f{};
  f.target = name;
  f.maxLength = 4;
  f.cursorChar = '|';
  f.kind = MENU_EDIT_ON_ENTRY;
  MenuItem fieldItem = item(labels[4]);
  fieldItem.textField = &f;
  MenuPage d = page(&fieldItem, 1);
  nodes[1] = &d;
  fillRow(links[1], {{2, 1}});
  start(&root);
  root.currentItem = 1;
  frame({0x1C});
  EXPECT_EQ(menuState.page, &d);
  EXPECT_EQ(menuState.editMode, MENU_EDIT_ON_ENTRY);
  frame({0x10});  // A
  frame({0x01});
  EXPECT_EQ(menuState.page, &root);
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
  EXPECT_STREQ(name, "XY");
  frame({0x1C});
  frame({0x10});
  frame({0x1C});  // confirmed, then Enter as on an item without a field: no link from here
  EXPECT_STREQ(name, "XYA");
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
  EXPECT_EQ(menuState.page, &d);
}

TEST_F(Menus, KeyCaptureTakesOnlyAllowedKeysAndShowsTheName) {
  char bound = char(0xCB);
  MenuTextField f{};
  f.target = &bound;
  f.textX = 20;
  f.textY = -50;
  f.fontCurrent = 3;
  f.fontOther = 2;
  f.maxLength = 1;
  f.cursorChar = '|';
  f.kind = MENU_EDIT_KEY;
  MenuItem keyItem = item(labels[4]);
  keyItem.textField = &f;
  MenuPage k = page(&keyItem, 1);
  start(&k);
  draw();
  EXPECT_EQ(span(150, 3), Engine2d::textSpan(340, 6));  // "GAUCHE"
  frame({0x1C});
  EXPECT_EQ(menuState.editMode, MENU_EDIT_KEY);
  draw();
  EXPECT_EQ(span(150, 3), Engine2d::textSpan(340, 1));  // the cursor alone
  frame({0x3F});  // F5 cannot be bound: the field keeps waiting
  EXPECT_EQ(menuState.editMode, MENU_EDIT_KEY);
  EXPECT_EQ(uint8_t(bound), 0xCB);
  frame({0x10, 0xD0});  // A is taken; the capture ends the pass, Down waits for the next
  EXPECT_EQ(uint8_t(bound), 0x10);
  EXPECT_EQ(menuState.editMode, MENU_EDIT_NONE);
  EXPECT_EQ(keyPressed[0xD0], 1);
  draw();
  EXPECT_EQ(span(150, 3), Engine2d::textSpan(340, 1));  // "A"
  EXPECT_STREQ(KeyNameTable[uint8_t(bound)], "A");
}

TEST_F(Menus, EscOnTheRootQuitsOnceAndStays) {
  start(&root);
  EXPECT_EQ(frame({0x01}), -1);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(menuState.page, &root);
  EXPECT_EQ(menuState.depth, 0);
}

TEST_F(Menus, LinksEnterPagesAndRunTheirCallbacks) {
  rootItems[0].callback = 3;
  rootItems[0].callbackArg = 77;
  root.keyMap = MenuKeyMap;
  start(&root);
  frame({0x1C});
  // The item's own callback runs on every key with an action, before the link.
  EXPECT_EQ(g_calls, (std::vector<Call>{{3, 77, 6}}));
  EXPECT_EQ(menuState.page, &pageB);
  EXPECT_EQ(menuState.depth, 1);
  EXPECT_EQ(menuState.previousPage, &root);
  EXPECT_EQ(menuState.pageStack[1], &pageB);
  g_calls.clear();
  frame({0x1C});  // on B the link is a callback: it runs and B stays
  EXPECT_EQ(g_calls, (std::vector<Call>{{2, 0, 6}}));
  EXPECT_EQ(menuState.page, &pageB);
  g_calls.clear();
  frame({0x01});  // leaving runs that callback with -6, then leaves
  EXPECT_EQ(g_calls, (std::vector<Call>{{2, 0, -6}}));
  EXPECT_EQ(menuState.page, &root);
  EXPECT_EQ(menuState.item, 0);
  g_calls.clear();
  root.currentItem = 2;
  frame({0x1C});  // a callback number beyond the table does nothing
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(menuState.page, &root);
  root.currentItem = 1;
  frame({0x1C});  // a node without a page leads nowhere
  EXPECT_EQ(menuState.page, &root);
  EXPECT_EQ(menuState.depth, 0);
}

TEST_F(Menus, ALeaveItemGoesBackWithoutTheLinkCallback) {
  start(&root);
  frame({0x1C});
  ASSERT_EQ(menuState.page, &pageB);
  pageB.currentItem = 1;
  frame({0x1C});
  EXPECT_EQ(menuState.page, &root);
  EXPECT_TRUE(g_calls.empty());  // the callback row names item 0 only
}

TEST_F(Menus, PageEnteredIsSeenByExactlyOneUpdate) {
  root.update = recordUpdate;
  start(&root);
  frame();
  frame();
  frame({0x1C});
  frame();
  frame({0x01});
  frame();
  EXPECT_EQ(g_entered, (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

TEST_F(Menus, NoLinkIsFollowedFromTheLastLevel) {
  MenuItem self = item(labels[4]);
  MenuPage p = page(&self, 1);
  nodes[2] = &p;
  for (MenuLink& l : links[0]) l = {0, 2};
  start(&p, 1);
  for (int i = 0; i < 20; ++i) frame({0x1C});
  EXPECT_EQ(menuState.depth, MENU_MAX_DEPTH - 1);
  for (int i = 0; i < 15; ++i) frame({0x01});
  EXPECT_EQ(menuState.depth, 0);
  EXPECT_EQ(frame({0x01}), -1);
}

TEST_F(Menus, APageWithoutItemsIgnoresEveryKey) {
  MenuPage empty = page(nullptr, 0, MenuKeyMap);
  start(&empty);
  for (uint8_t k : {0xC8, 0xD0, 0xCB, 0xCD, 0x1C}) frame({k});
  EXPECT_EQ(menuState.page, &empty);
  draw();
  EXPECT_EQ(std::count(pic.begin(), pic.end(), 0), 640 * 400);
}

TEST_F(Menus, ItemsDrawTheirStatesAtTheirPositions) {
  int32_t value = 1;
  MenuItemState s[2 + 2 * 3];
  s[0] = textState("LABEL", -100, -50, 1);
  s[1] = textState("LABEL", -100, -50, 0);
  const char* vals[3] = {"V0", "V11", "V222"};
  for (int v = 0; v < 3; ++v) {
    s[2 + 2 * v] = textState(vals[v], 10, -50, 3);
    s[3 + 2 * v] = textState(vals[v], 10, -50, 2);
  }
  MenuItem items[2] = {item(s, 8), item(labels[4])};
  items[0].value = &value;
  items[0].min = 0;
  items[0].max = 2;
  MenuPage p = page(items, 2);
  start(&p);
  draw();
  EXPECT_EQ(span(150, 1), Engine2d::textSpan(220, 5));  // current label, font 1
  EXPECT_EQ(span(150, 3), Engine2d::textSpan(330, 3));  // "V11", current value font 3
  EXPECT_EQ(span(169, 0), Engine2d::textSpan(220, 1));  // the other item, font 0
  // A value the range no longer holds, or above what the states hold, draws no value.
  for (int32_t bad : {3, -1}) {
    value = bad;
    draw();
    EXPECT_EQ(span(150, 3).first, -1) << bad;
    EXPECT_EQ(span(150, 2).first, -1) << bad;
  }
  value = 2;
  items[0].max = 5;
  draw();
  EXPECT_EQ(span(150, 3), Engine2d::textSpan(330, 4));
  value = 3;
  draw();
  EXPECT_EQ(span(150, 3).first, -1);
  // Greyed without a greyed set: nothing at all.
  items[0].selectable = 0;
  value = 1;
  draw();
  EXPECT_EQ(span(150, 1).first, -1);
  EXPECT_EQ(span(150, 3).first, -1);
}

// States that carry pictures: sprites made on entry and on changes, drawn at the point.
struct Pictures : Menus {
  std::vector<uint8_t> pix[4];
  int32_t value = 0;
  MenuItemState s[6] = {};
  MenuItem it{};
  int8_t map[256] = {};
  MenuPage p{};
  void SetUp() override {
    Menus::SetUp();
    const uint8_t colours[4] = {50, 51, 60, 61};
    for (int i = 0; i < 4; ++i) pix[i] = std::vector<uint8_t>(640 * 400, colours[i]);
    for (int i = 0; i < 2; ++i) picture(s[i], pix[i], -300, -190, 4, 3);
    for (int v = 0; v < 2; ++v)
      for (int c = 0; c < 2; ++c) picture(s[2 + 2 * v + c], pix[2 + v], 0, 0, int16_t(2 + v), 2);
    it = item(s, 6);
    it.value = &value;
    it.max = 1;
    map[0xCD] = MENU_INC_WRAP;
    p = page(&it, 1, map);
  }
  static void picture(MenuItemState& st, std::vector<uint8_t>& px, int16_t x, int16_t y,
                      int16_t w, int16_t h) {
    st.picture = px.data();
    st.x = x;
    st.y = y;
    st.width = w;
    st.height = h;
    st.pitch = 640;
  }
  int32_t widthOf(SpriteRecord* sprite) {
    ImageRecord r;
    imageDescriptor(&r, sprite->imageId);
    return r.width;
  }
};

TEST_F(Pictures, SpritesAreMadeOnEntryReplacedOnChangesAndDrawnAtTheirPoints) {
  const int freeBefore = spritePoolFree();
  start(&p);
  SpriteRecord* label = menuItemSprite(0, 0);
  SpriteRecord* shown = menuItemSprite(0, 1);
  ASSERT_NE(label, nullptr);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(widthOf(shown), 2);
  gfxDirectFrameBuffer = 0;
  draw();
  EXPECT_EQ(pic[10 * 640 + 20], 50);   // the current label at (320 - 300, 200 - 190)
  EXPECT_EQ(pic[12 * 640 + 23], 50);
  EXPECT_EQ(pic[200 * 640 + 321], 60);  // value 0 at the centre
  EXPECT_EQ(pic[200 * 640 + 322], 0);
  frame({0xCD});
  EXPECT_EQ(value, 1);
  EXPECT_EQ(menuItemSprite(0, 1), shown);  // replaced in place
  EXPECT_EQ(widthOf(shown), 3);
  draw();
  EXPECT_EQ(pic[200 * 640 + 322], 61);
  EXPECT_EQ(pic[200 * 640 + 323], 0);
  gfxDirectFrameBuffer = 1;
  menuExit();
  EXPECT_EQ(menuItemSprite(0, 0), nullptr);
  EXPECT_EQ(spritePoolFree(), freeBefore);
}

TEST_F(Pictures, SizesOutsideThePictureTakeTheScreen) {
  s[0].width = -1;  // a label: negative
  s[2].height = 0;  // a value: zero or less
  start(&p);
  EXPECT_EQ(widthOf(menuItemSprite(0, 0)), 640);
  ImageRecord r;
  imageDescriptor(&r, menuItemSprite(0, 1)->imageId);
  EXPECT_EQ(r.height, 400);
  menuExit();
  s[0].width = 0;  // zero is a label's own size
  start(&p);
  EXPECT_EQ(menuItemSprite(0, 0) ? widthOf(menuItemSprite(0, 0)) : 0, 0);
}

TEST(MenuTables, KeyMapsAllowedKeysAndNames) {
  struct Case { int key; int frontEnd; int fallback; };
  for (const Case& c : {Case{0x01, -6, -6}, Case{0x0E, -6, 0}, Case{0x1C, 6, 6}, Case{0x9C, 6, 6},
                        Case{0xC8, -1, -2}, Case{0xD0, 1, 2}, Case{0xCB, -3, -4},
                        Case{0xCD, 3, 4}, Case{0x10, 0, 0}}) {
    EXPECT_EQ(MenuKeyMapPristine[c.key], c.frontEnd) << c.key;
    EXPECT_EQ(MenuDefaultKeyMap[c.key], c.fallback) << c.key;
  }
  EXPECT_EQ(std::memcmp(MenuKeyMap, MenuKeyMapPristine, 256), 0);
  int refused = 0;
  for (int k = 0; k < 256; ++k) refused += AllowedKeyTable[k] == 0;
  EXPECT_EQ(refused, 18);
  for (int k : {0x01, 0x0C, 0x0D, 0x19, 0x3B, 0x44, 0x4A, 0x4E, 0x57, 0x58})
    EXPECT_EQ(AllowedKeyTable[k], 0) << k;
  int dik = 0;
  for (int k = 0; k < 256; ++k) dik += std::strncmp(KeyNameTable[k], "DIK ", 4) == 0;
  EXPECT_EQ(dik, 142);
  struct Name { int key; const char* name; };
  for (const Name& n : {Name{0x00, "DIK 00"}, Name{0x5A, "DIK 5A"}, Name{0x01, "ESCAPE"},
                        Name{0x0D, "="}, Name{0x28, "U GRAVE"}, Name{0x44, "F10"},
                        Name{0x53, "NUM ."}, Name{0x91, "@"}, Name{0x9C, "NUM ENT"},
                        Name{0xDD, "APPMENU"}, Name{0xFF, "DIK FF"}})
    EXPECT_STREQ(KeyNameTable[n.key], n.name) << n.key;
  std::string typed;
  for (int k = 0; k < TEXT_ENTRY_KEYS; ++k)
    if (TextEntryTable[k] != 255) typed += char(TextEntryTable[k]);
  EXPECT_EQ(typed, "1234567890-=AZERTYUIOP^QSDFGHJKLMU*WXCVBN,;:!* 789-456+1230.");
}

}  // namespace
