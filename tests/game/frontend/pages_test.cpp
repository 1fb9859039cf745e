// The front end's page tables under the menu manager: the link graph walked from the main page
// in every language, the texts and positions of every state, the record fields the value items
// change, names and keys reaching the record, the start positions and the page drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/frontend/fe_state.h"
#include "game/frontend/menu.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/state/race_setup.h"
#include "game/view/panels.h"
#include "platform/host/files.h"
#include "tests/game/frontend/menu_fixture.h"
#include "tests/support/data_root.h"
#include "tests/support/tempdir.h"

namespace {

using menutest::Engine2d;

// One callback run by the menu manager: n is the number of the recorder that was hit and action
// the code it was handed. In these tests Enter arrives as 6 and Esc as -6.
struct Call {
  int n;
  int action;
};
// A file global because the callback table holds plain functions, which can carry no pointer to
// the fixture. It outlives a single test, so SetUp empties it and the tests clear it again before
// the key press they want to observe.
std::vector<Call> g_calls;
template <int N>
void record(int32_t, int8_t action) {
  g_calls.push_back({N, action});
}
// Entry i holds the recorder numbered i + 1, so the numbers in Call::n and in the "cb N"
// signatures run from 1 to 5.
const MenuCallback kRecording[5] = {record<1>, record<2>, record<3>, record<4>, record<5>};

// Keyboard scan codes as frame() takes them. The two arrows are extended keys, which carry 0x80 on
// top of the base code: 0x4B becomes 0xCB and 0x4D becomes 0xCD.
constexpr uint8_t ENTER = 0x1C, ESC = 0x01, LEFT = 0xCB, RIGHT = 0xCD;

// The fixture runs the real page tables with recording callbacks. The order of the two members
// matters: members are initialised in declaration order, and dataRoot takes its path from dir, so
// dir has to come first.
struct Pages : Engine2d {
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};

  void SetUp() override {
    Engine2d::SetUp();
    g_calls.clear();
    build();
  }
  // Tests write straight into the global page tables (currentItem, max, selectable, the nulled
  // filters) and several leave their changes behind. Rebuilding here keeps those edits out of the
  // next test.
  void TearDown() override {
    Engine2d::TearDown();
    MenuPagesRebuild();
  }
  // The tables alone: the page code's filters and updates are left out, callbacks recorded.
  void build() {
    // The tables are rebuilt before BuildMenus and the edits below come last, so they land on the
    // final pages. Calling build() again in the middle of a test also picks up a record saved
    // since, which the start position test relies on.
    MenuPagesRebuild();
    BuildMenus();
    // There is no null check, so each slot in all six language sets must hold a page. The title
    // page is shared by the sets and is simply visited six times.
    for (auto& set : LanguagePageTables)
      for (MenuPage* p : set) {
        p->keyFilter = nullptr;
        p->update = nullptr;
      }
    // Replaced after BuildMenus and before menuInit, so the manager starts with the recorders in
    // place and no real page callback runs from a key press.
    menuContext.callbacks = kRecording;
    menuInit();
  }
  // Switches the link rows and the page table together; changing one alone would mix two
  // languages. The manager is not restarted, so it stays on its current page. That works from the
  // title page, which is the same object in all sets: the next Enter then opens the chosen
  // language's main page.
  void useLanguage(int lang) {
    menuContext.nodes = MenuNodeTable[lang];
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k) MenuPageTable[k] = LanguagePageTables[lang][k];
  }
  // Turns a page pointer back into its slot. A page that belongs to another language gives -1, so
  // the walker's check on the result also catches a link that crosses from one language set into
  // another.
  static int slotOf(const MenuPage* p, int lang) {
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k)
      if (LanguagePageTables[lang][k] == p) return k;
    return -1;
  }
  MenuPage* page(int lang, int slot) { return LanguagePageTables[lang][slot]; }
  // Starts the manager on one page as its root.
  void startOn(MenuPage* p) {
    // menuInit follows the change of root so that the manager really stands on p. It keeps the
    // page's own currentItem: the sound page, for example, opens on item 1.
    menuContext.rootPage = p;
    menuInit();
  }
};

// ---- The link graph ----

struct Walker {
  Pages& t;
  int lang;
  std::set<int> reached;
  std::map<std::string, int> callbacks;  // "cb N:slot,slot,..." -> how often
  // The slots from the main page down to the current one, pushed on entry to explore() and popped
  // on exit. The route matters as well as the page, because the same page leads to different
  // places depending on how it was reached.
  std::vector<int> path;

  // Builds the key for the callback counts: callback 2 fired on the car page of a single player
  // game, with path {0, 3, 4}, gives "cb 2:0,3,4". The item is not part of the key, so different
  // items on the same route add up in one count.
  std::string signature(int n) const {
    std::string s = "cb " + std::to_string(n) + ":";
    for (size_t i = 0; i < path.size(); ++i) s.append(i ? "," : "").append(std::to_string(path[i]));
    return s;
  }
  // Walks depth first, pressing Enter on the items of the page the manager stands on, and must
  // hand the manager back on that same page. It returns void because the ASSERT macros need to
  // return from it. Pages already in reached are walked again on purpose, since their links and
  // callbacks depend on the route; the walk therefore ends only as long as the links contain no
  // endless route.
  void explore() {
    MenuPage* here = menuState.page;
    int slot = Pages::slotOf(here, lang);
    ASSERT_GE(slot, 0);
    path.push_back(slot);
    reached.insert(slot);
    for (int32_t i = 0; i < here->itemCount; ++i) {
      const MenuItem& it = here->items[i];
      if (it.textField) continue;  // Enter edits the field there
      // The item is chosen by writing currentItem instead of pressing arrow keys, so the walk does
      // not depend on the order of movement or on an item being skipped.
      here->currentItem = i;
      // Cleared for each item, so the calls read below belong to this one Enter. It also drops
      // whatever the Esc that left the previous child may have recorded.
      g_calls.clear();
      t.frame({ENTER});
      // The child page has not been pushed yet, so the signature ends with the page on which Enter
      // was pressed. That is why the callback of NETWORK GAME counts as "cb 3:0,2" although the
      // manager has already moved on to slot 7.
      for (const Call& c : g_calls) {
        ASSERT_EQ(c.action, 6);
        callbacks[signature(c.n)] += 1;
      }
      // Still on the same page: the item ran a callback without moving, or has no link on this
      // route.
      if (menuState.page == here) continue;
      if (it.callback == -1) {
        // NO: back one page without a callback; enter this page again.
        EXPECT_TRUE(g_calls.empty());
        // The manager is on the parent now. The enclosing explore() left the parent's currentItem
        // on the link that led here, so a plain Enter returns to this page.
        t.frame({ENTER});
        ASSERT_EQ(menuState.page, here);
        continue;
      }
      MenuPage* child = menuState.page;
      explore();
      // The recursion must leave the manager where it found it; otherwise the Esc below would go
      // back from some other page.
      ASSERT_EQ(menuState.page, child);
      t.frame({ESC});
      ASSERT_EQ(menuState.page, here) << "back from slot " << Pages::slotOf(child, lang);
    }
    path.pop_back();
  }
};

TEST_F(Pages, TheLinkGraphReachesEveryPageAndItsCallbacksInEveryLanguage) {
  // Counts by route. 3 * 7 is 21: three race modes that each lead on to a page of seven tracks,
  // all under the same route. The join route through slots 7, 4 and 8 has no entry because Enter
  // fires nothing there; the next test covers it.
  const std::map<std::string, int> expected = {
      {"cb 2:0,3,4", 1},              // a championship skips the track page
      {"cb 2:0,3,4,6", 3 * 7},        // single race, time trial, pursuit: every track
      {"cb 2:0,2,3,4,5", 1},          // split-screen championship: both cars
      {"cb 2:0,2,3,4,5,6", 3 * 7},
      {"cb 2:0,2,7,3,4,6,8", 3 * 7},  // host: no championship, then the lobby
      {"cb 3:0,2", 1},                // NETWORK GAME's own callback on Enter
      {"cb 1:0,22", 1},
      {"cb 4:0,1,23", 1},
      {"cb 5:0,1,24", 1}};
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    // A fresh start per language: the walk leaves currentItem changed on many pages and the
    // manager somewhere below the title page.
    build();
    useLanguage(lang);
    ASSERT_EQ(menuState.page, page(0, MENU_TITLE_SLOT));
    frame({ENTER});
    ASSERT_EQ(menuState.page, page(lang, 0)) << lang;
    Walker w{*this, lang, {}, {}, {}};
    w.explore();
    // The title page is left out because the walk begins one step after it, and the outermost
    // explore() presses no Esc that could lead back to it.
    std::set<int> all;
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k)
      if (k != MENU_TITLE_SLOT) all.insert(k);
    EXPECT_EQ(w.reached, all) << "language " << lang;
    EXPECT_EQ(w.callbacks, expected) << "language " << lang;
  }
}

TEST_F(Pages, TheJoinLobbyIgnoresEnterAndAHostChampionshipLeadsNowhere) {
  useLanguage(MENU_FRENCH);
  // Enter always acts on the page the manager stands on; slot merely says whose currentItem to
  // set. The slot given must therefore be the current page, which the assertions between the calls
  // confirm.
  auto enter = [&](int slot, int item) {
    page(MENU_FRENCH, slot)->currentItem = item;
    frame({ENTER});
  };
  frame({ENTER});
  enter(0, 1);  // MULTI PLAYER
  enter(2, 1);  // NETWORK GAME
  ASSERT_EQ(menuState.page, page(MENU_FRENCH, 7));
  enter(7, 1);  // join
  // When joining, the car page leads straight to the lobby; the mode and track pages are not on
  // this route.
  enter(4, 0);
  ASSERT_EQ(menuState.page, page(MENU_FRENCH, 8));
  g_calls.clear();
  frame({ENTER});
  EXPECT_EQ(menuState.page, page(MENU_FRENCH, 8));
  EXPECT_TRUE(g_calls.empty());
  // One Esc from the lobby to the car page, one more to the page with host and join. Going back
  // retraces the route taken.
  for (int i = 0; i < 2; ++i) frame({ESC});
  ASSERT_EQ(menuState.page, page(MENU_FRENCH, 7));
  enter(7, 0);  // host
  g_calls.clear();
  // The same item opens the car page in a single player game. The link rows are matched against
  // the whole route, so here, below the host item, it has no target and no callback.
  enter(3, 0);  // CHAMPIONSHIP: no row for it on this path
  EXPECT_EQ(menuState.page, page(MENU_FRENCH, 3));
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Pages, TheQuitConfirmationRunsItsCallbackOnYesOnly) {
  useLanguage(MENU_FRENCH);
  frame({ENTER});
  page(MENU_FRENCH, 0)->currentItem = 4;
  frame({ENTER});
  MenuPage* quit = page(MENU_FRENCH, 22);
  ASSERT_EQ(menuState.page, quit);
  // Set explicitly because the outcome of Esc depends on the selected item: the callback is heard
  // with YES selected.
  quit->currentItem = 0;
  g_calls.clear();
  frame({ESC});  // Esc with YES selected: the callback hears -6, then the page is left
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].n, 1);
  EXPECT_EQ(g_calls[0].action, -6);
  EXPECT_EQ(menuState.page, page(MENU_FRENCH, 0));
  frame({ENTER});
  quit->currentItem = 1;
  g_calls.clear();
  frame({ENTER});  // NO goes back without the callback
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(menuState.page, page(MENU_FRENCH, 0));
  frame({ENTER});
  quit->currentItem = 0;
  frame({ENTER});
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].action, 6);
  // YES runs the callback but has no link, so the manager itself stays on the page.
  EXPECT_EQ(menuState.page, quit);
}

// ---- Texts and positions ----

struct Column { int slot; int16_t firstY; int16_t label[6]; int16_t value[6]; bool hasValue; };
// Offsets from the centre of the 640 by 400 screen, with the language as the index: English,
// German, Italian, Spanish, Swedish, French. The French labels of slot 13 have x -135 and first
// row -74, so they are drawn at x 320 - 135 = 185 starting on y 200 - 74 = 126.
const Column kColumns[] = {
    {0, -28, {-77, -77, -93, -77, -77, -77}, {}, false},
    {1, -36, {-93, -123, -125, -120, -93, -132}, {}, false},
    {2, -28, {-76, -76, -76, -76, -76, -76}, {}, false},
    {3, -28, {-74, -74, -118, -74, -74, -74}, {}, false},
    {6, -37, {-126, -126, -126, -126, -126, -126}, {}, false},
    {9, -28, {-131, -137, -140, -131, -138, -133}, {28, 34, 37, 28, 36, 35}, true},
    {10, -28, {-117, -132, -138, -142, -131, -127}, {35, 32, 14, 30, 42, 28}, true},
    {11, -36, {-121, -127, -134, -122, -128, -130}, {14, 20, 4, 25, 18, 31}, true},
    {12, -36, {-121, -127, -134, -122, -128, -130}, {14, 20, 4, 25, 18, 31}, true},
    {13, -74, {-127, -138, -143, -141, -133, -135}, {16, 28, 32, 32, 24, 28}, true},
    {14, -74, {-127, -138, -143, -141, -133, -135}, {16, 28, 32, 32, 24, 28}, true},
    {15, -28, {-109, -136, -139, -122, -104, -111}, {36, 20, 4, 40, 8, 34}, true},
    {16, -67, {-133, -134, -133, -125, -122, -133}, {-40, -18, -40, -26, -40, -27}, true},
    {22, 15, {-20, -20, -20, -20, -20, -20}, {}, false},
    {23, 15, {-20, -20, -20, -20, -20, -20}, {}, false},
    {24, 15, {-20, -20, -20, -20, -20, -20}, {}, false},
};

using Labels = std::vector<std::string>;
// Expected labels by slot, first English and then French. The other four languages are checked
// here for position, font and item count, not for wording. Pages that share their labels share one
// entry, chosen by the test below.
const std::map<int, std::pair<Labels, Labels>> kLabels = {
    {0, {{"SINGLE PLAYER", "MULTI PLAYER", "OPTIONS", "BEST TIMES", "QUIT"},
         {"JEU EN SOLO", "MULTI JOUEURS", "OPTIONS", "MEILLEURS TEMPS", "QUITTER"}}},
    {1, {{"GAME OPTIONS", "GFX OPTIONS", "SOUND OPTIONS", "PLAYER 1 OPTIONS", "PLAYER 2 OPTIONS",
          "RESTORE SETTINGS", "RESET GHOST CAR"},
         {"OPTIONS DE JEU", "OPTIONS D'AFFICHAGE", "OPTIONS SONORES", "OPTIONS JOUEUR 1",
          "OPTIONS JOUEUR 2", "RESTAURER PARAMETRES", "REINIT. VOITURE FANTOME"}}},
    {2, {{"SPLITSCREEN", "NETWORK GAME"}, {"ECRAN DIVISE", "JEU EN RESEAU"}}},
    {3, {{"CHAMPIONSHIP", "SINGLE RACE", "TIME TRIAL", "PURSUE MODE"},
         {"CHAMPIONNAT", "COURSE UNIQUE", "TEMPS LIMITE", "MODE POURSUITE"}}},
    {6, {{"MOOSEJAW FALLS", "GOLD RUSH", "SNAKE ISLAND", "LOST RUINS", "YODEL PEAKS", "CAPE THOR",
          "TOKYO BULLET"},
         {"MOOSEJAW FALLS", "GOLD RUSH", "SNAKE ISLAND", "LOST RUINS", "YODEL PEAKS", "CAPE THOR",
          "TOKYO BULLET"}}},
    {9, {{"SKID MARKS", "SMOKE"}, {"TRACES", "FUMEE"}}},
    {10, {{"CD MUSIC", "SFX VOLUME", "CD TRACK"}, {"MUSIQUE CD", "VOL. EFFETS", "PISTE CD"}}},
    {11, {{"NAME", "GEARBOX", "CONTROLS", "AUTO ACC", "KEYBOARD CONFIG", "JOYSTICK CALIB",
           "PEDALS CALIB"},
          {"NOM", "BOITE DE VIT.", "CONTROLES", "ACC. AUTO", "CONFIG CLAVIER",
           "CALIBRER JOYSTICK", "CALIBRER VOLANT"}}},
    {13, {{"TURN LEFT", "TURN RIGHT", "ACC.", "BRAKE", "GEAR UP", "GEAR DOWN", "BOOST",
           "REAR VIEW"},
          {"GAUCHE", "DROITE", "ACCELERER", "FREINER", "VITESSE SUP.", "VITESSE INF.", "TURBO",
           "VUE ARRIERE"}}},
    {15, {{"DIFFICULTY", "GHOST CAR", "OBSTACLES"}, {"DIFFICULTE", "FANTOME", "OBSTACLES"}}},
    {16, {{"TRACK", "TIME"}, {"CIRCUIT", "TEMPS"}}},
    {22, {{"YES", "NO"}, {"OUI", "NON"}}},
};

TEST_F(Pages, EveryLabelStandsInItsLanguagesColumnsAndRows) {
  for (const Column& c : kColumns)
    for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
      const MenuPage* p = page(lang, c.slot);
      // The second player's pages 12 and 14 carry the labels of 11 and 13, and the confirmations
      // 23 and 24 those of 22. The remaining slots look up their own entry; a slot without one
      // makes at() throw.
      int labelSlot = c.slot == 12 ? 11 : c.slot == 14 ? 13 : c.slot >= 23 ? 22 : c.slot;
      const auto& names = kLabels.at(labelSlot);
      ASSERT_EQ(size_t(p->itemCount), names.first.size()) << c.slot;
      for (int32_t i = 0; i < p->itemCount; ++i) {
        const MenuItem& it = p->items[i];
        // The second argument says whether the item is the current one. Both variants must have
        // the same text and differ in font: 1 or 0 for labels, 3 or 2 for values.
        const MenuItemState* cur = menuLabelState(&it, 1);
        const MenuItemState* other = menuLabelState(&it, 0);
        ASSERT_NE(cur, nullptr);
        if (lang == 0) { EXPECT_STREQ(cur->text, names.first[size_t(i)].c_str()); }
        if (lang == 5) { EXPECT_STREQ(cur->text, names.second[size_t(i)].c_str()); }
        EXPECT_STREQ(other->text, cur->text);
        EXPECT_EQ(cur->textX, c.label[lang]) << c.slot << " " << lang;
        // Rows are 19 apart: the seventh item of slot 1 stands at -36 + 19 * 6 = 78.
        EXPECT_EQ(cur->textY, c.firstY + 19 * i) << c.slot;
        EXPECT_EQ(cur->font, 1);
        EXPECT_EQ(other->font, 0);
        EXPECT_EQ(cur->picture, nullptr);
        // Null for items without value texts, such as plain links. The NAME items take the other
        // branch below: they show a text field in the value column, which has to line up with the
        // label just the same.
        if (const MenuItemState* v = menuValueState(&it, 1)) {
          EXPECT_EQ(v->textX, c.value[lang]) << c.slot << " " << i;
          EXPECT_EQ(v->textY, cur->textY);
          EXPECT_EQ(v->font, 3);
          EXPECT_EQ(menuValueState(&it, 0)->font, 2);
        }
        if (it.textField) {
          EXPECT_EQ(it.textField->textX, c.value[lang]);
          EXPECT_EQ(it.textField->textY, cur->textY);
          EXPECT_EQ(it.textField->fontCurrent, 3);
          EXPECT_EQ(it.textField->fontOther, 2);
          EXPECT_EQ(it.textField->cursorChar, '|');
          EXPECT_EQ(it.textField->blinkPeriod, 0);
        }
      }
    }
}

TEST_F(Pages, GreyedSetsAreDrawnInTheGreyFont) {
  struct Greyable { int slot, item; };
  for (const Greyable& g : {Greyable{0, 1}, Greyable{2, 1}, Greyable{3, 0}, Greyable{3, 2},
                            Greyable{3, 3}, Greyable{6, 0}, Greyable{6, 6}})
    for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
      MenuItem& it = page(lang, g.slot)->items[g.item];
      // Fetched while the item can still be selected, so the greyed states below are compared with
      // the normal wording.
      const char* text = menuLabelState(&it, 1)->text;
      it.selectable = 0;
      for (int current : {0, 1}) {
        const MenuItemState* s = menuLabelState(&it, current);
        ASSERT_NE(s, nullptr) << g.slot << " " << g.item;
        EXPECT_EQ(s->font, 4);
        EXPECT_STREQ(s->text, text);
      }
      it.selectable = 1;
    }
  // Items without a greyed set draw nothing greyed.
  MenuItem& options = page(5, 0)->items[2];
  // No grey state means a null result, not a fallback to the normal one, so code that draws labels
  // has to expect null.
  options.selectable = 0;
  EXPECT_EQ(menuLabelState(&options, 1), nullptr);
}

// Looks up the text an item shows for v. The lookup reads the number through it.value, which
// points into the shared record, so the number is set for the moment and put back before
// returning. The item must have a value pointer; "(none)" stands for a value without a state.
std::string valueText(MenuItem& it, int32_t v) {
  int32_t* value = it.value;
  int32_t old = *value;
  *value = v;
  const MenuItemState* s = menuValueState(&it, 0);
  *value = old;
  return s ? s->text : "(none)";
}

TEST_F(Pages, ValueTextsFollowTheirLanguages) {
  struct Case { int slot, item, lang; int32_t v; const char* text; };
  // The wording belongs to the item, not just to the language: Spanish has ON for SKID MARKS but
  // SI for SMOKE, and NO for the first player's AUTO ACC but OFF for the second's. The lower-case
  // letters in some texts are codes at which the menu fonts draw accented capitals.
  for (const Case& c : {Case{9, 0, 0, 0, "OFF"},  Case{9, 0, 1, 1, "AN"},  Case{9, 0, 2, 1, "SI"},
                        Case{9, 0, 3, 1, "ON"},   Case{9, 1, 3, 1, "SI"},  Case{9, 0, 4, 1, "Pa"},
                        Case{9, 0, 4, 0, "AV"},   Case{9, 1, 5, 0, "NON"}, Case{9, 1, 5, 1, "OUI"},
                        Case{11, 3, 3, 0, "NO"},  Case{12, 3, 3, 0, "OFF"}, Case{12, 3, 3, 1, "ON"},
                        Case{12, 3, 0, 1, "ON"},  Case{10, 1, 5, 0, "0"},  Case{10, 1, 5, 10, "10"},
                        Case{10, 2, 5, -1, "ALEATOIRE"}, Case{10, 2, 5, 0, "DEFAUT"},
                        Case{10, 2, 0, -1, "RANDOM"}, Case{10, 2, 1, -1, "ZUFbLLIG"},
                        Case{11, 1, 5, 0, "MANUEL"}, Case{11, 1, 5, 1, "AUTO"},
                        Case{11, 2, 5, 0, "CLAVIER"}, Case{11, 2, 5, 2, "VOLANT"},
                        Case{11, 2, 0, 2, "PEDALS"}, Case{11, 2, 0, 3, "JOYPAD"},
                        Case{16, 0, 0, 0, "MOOSEJAW FALLS"}, Case{16, 0, 1, 0, "MOOSEJAW F."},
                        Case{16, 0, 2, 0, "MOOSEJAW FALLS"}, Case{16, 0, 3, 0, "MOOSEJAW F."},
                        Case{16, 0, 4, 0, "MOOSEJAW FALLS"}, Case{16, 0, 5, 0, "MOOSEJAW F."},
                        Case{16, 0, 5, 6, "TOKYO BULLET"}, Case{16, 1, 5, 0, "TOTAL"},
                        Case{16, 1, 5, 1, "TOUR"}, Case{16, 1, 0, 1, "LAP"}}) {
    MenuItem& it = page(c.lang, c.slot)->items[c.item];
    EXPECT_EQ(valueText(it, c.v), c.text) << c.slot << "/" << c.item << " language " << c.lang;
  }
  // CD TRACK holds texts up to track 25 and DIFFICULTY up to MIRROR, past their start ranges.
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    MenuItem& cd = page(lang, 10)->items[2];
    EXPECT_EQ(cd.max, 7);
    // The lookup respects the item's current range. With max at 7 the value 8 has no text although
    // the table goes on, so max is raised to see the later entry and then put back.
    cd.max = 25;
    EXPECT_EQ(valueText(cd, 25), "25");
    cd.max = 7;
    EXPECT_EQ(valueText(cd, 8), "(none)");
    MenuItem& d = page(lang, 15)->items[0];
    EXPECT_EQ(d.max, 0);
    EXPECT_EQ(valueText(d, 1), "(none)");
    d.max = 3;
    if (lang == 0) { EXPECT_EQ(valueText(d, 3), "MIRROR"); }
    if (lang == 5) { EXPECT_EQ(valueText(d, 3), "MIRROIR"); }
    d.max = 0;
  }
  EXPECT_EQ(valueText(page(5, 15)->items[0], 0), "DEBUTANT");
  EXPECT_EQ(valueText(page(4, 15)->items[0], 0), "NYBcRJARE");
}

TEST_F(Pages, TheMainPagesAndTellingRowsOfEveryLanguage) {
  const char* main[6][5] = {
      {"SINGLE PLAYER", "MULTI PLAYER", "OPTIONS", "BEST TIMES", "QUIT"},
      {"EINZELSPIELER", "MEHRSPIELER", "OPTIONEN", "REKORDE", "BEENDEN"},
      {"GIOCATORE SINGOLO", "MULTIGIOCATORE", "OPZIONI", "TEMPI MIGLIORI", "ESCI"},
      {"UN JUGADOR", "MULTIJUGADOR", "OPCIONES", "MEJORES TIEMPOS", "SALIR"},
      {"EN SPELARE", "FLERA SPELARE", "INSTbLLNINGAR", "BbSTA TIDER", "AVSLUTA"},
      {"JEU EN SOLO", "MULTI JOUEURS", "OPTIONS", "MEILLEURS TEMPS", "QUITTER"}};
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang)
    for (int i = 0; i < 5; ++i)
      EXPECT_STREQ(menuLabelState(&page(lang, 0)->items[i], 1)->text, main[lang][i]);
  EXPECT_STREQ(menuLabelState(&page(1, 1)->items[5], 1)->text, "EINSTELLUNGEN LcSCHEN");
  EXPECT_STREQ(menuLabelState(&page(4, 1)->items[5], 1)->text, "aTERSTbLL INST.");
  // One title page for all six sets.
  for (int lang = 1; lang < MENU_LANGUAGES; ++lang)
    EXPECT_EQ(page(lang, MENU_TITLE_SLOT), page(0, MENU_TITLE_SLOT));
  const MenuPage* title = page(0, MENU_TITLE_SLOT);
  ASSERT_EQ(title->itemCount, 1);
  EXPECT_EQ(title->items[0].value, &frontEndSetup.language);
  EXPECT_EQ(title->items[0].max, 4);
  EXPECT_EQ(title->items[0].states, nullptr);
  // The six sets are separate pages over the same items, callbacks and links.
  for (int k = 0; k < MENU_PAGE_SLOTS; ++k)
    for (int lang = 1; lang < MENU_LANGUAGES; ++lang) {
      // Pointers are compared for value and target, so that all languages edit the same record
      // fields. A set with its own copy of a variable would lose the setting when the language
      // changes.
      const MenuPage* a = page(0, k);
      const MenuPage* b = page(lang, k);
      ASSERT_EQ(a->itemCount, b->itemCount);
      EXPECT_EQ(a->keyMap, MenuKeyMap);
      for (int32_t i = 0; i < a->itemCount; ++i) {
        EXPECT_EQ(a->items[i].value, b->items[i].value);
        EXPECT_EQ(a->items[i].min, b->items[i].min);
        EXPECT_EQ(a->items[i].max, b->items[i].max);
        EXPECT_EQ(a->items[i].callback, b->items[i].callback);
        EXPECT_EQ(a->items[i].stateCount, b->items[i].stateCount);
        EXPECT_EQ(a->items[i].textField != nullptr, b->items[i].textField != nullptr);
        if (a->items[i].textField) {
          EXPECT_EQ(a->items[i].textField->target, b->items[i].textField->target);
        }
      }
    }
}

TEST_F(Pages, MenuTextsInEnglishAndFrenchByteForByte) {
  // A null entry means the wording of that row is not compared; the row must still exist in the
  // table. Blank rows are expected as empty strings, not as null.
  const char* en[MENU_TEXT_ROWS] = {
      "KEY ALREADY ASSIGNED", "PRESS ANY KEY", "", "", "", "PLAYER 1, SELECT YOUR CAR",
      "PLAYER 2, SELECT YOUR CAR", "NETWORK GAME", "TRACK", "PLAYERS", "PRESS RETURN TO START",
      "CONNECTING TO HOST...", "WAITING FOR PLAYERS", "GAME DESIGN", "INTRO ANIMATION", "PRODUCER",
      "INTERNAL PRODUCER", "TEAM LEADER", "GRAPHICS", "ADDITIONAL PROGRAMMING",
      "MUSIC AND SOUND FX", nullptr, "PRODUCTION ASSISTANT", "ADDITIONAL GRAPHICS",
      "ASSISTANT PRODUCER", "PUSH THE JOYSTICK", "TO ALL ITS MAXIMUM", "POSITIONS, THEN CENTER",
      "AND PRESS A BUTTON.", "", "PLEASE CALIBRATE", "THE JOYSTICK IN", "THE WINDOWS 95",
      "CONTROL PANEL.", "", "TURN THE WHEEL TO ITS", "MAXIMUM LEFT AND RIGHT",
      "AND PUSH BOTH PEDALS", "TO THE FLOOR, THEN CENTER", "AND PRESS A BUTTON.",
      "PLEASE CALIBRATE", "THE STEERING-WHEEL", "AND PEDALS IN", "THE WINDOWS 95",
      "CONTROL PANEL.", "PLEASE WAIT", "LOADING", "QUIT?", "RESTORE SETTINGS?",
      "RESET GHOST CAR?", "3DFX PROGRAMMING"};
  const char* fr[MENU_TEXT_ROWS] = {
      "TOUCHE DEJA DEFINIE", "APPUYEZ SUR UNE TOUCHE", "", "", "",
      "JOUEUR 1, CHOISISSEZ VOTRE VOITURE", "JOUEUR 2, CHOISISSEZ VOTRE VOITURE", "JEU RESEAU",
      "CIRCUIT", "JOUEURS", "APPUYEZ SUR ENTREE", "CONNEXION CLIENT...", "ATTENTE DES JOUEURS",
      "CONCEPTION JEU", "ANIMATION D'INTRO", "PRODUCTEUR", "PRODUCTEUR INTERNE", "CHEF DE PROJET",
      "INFOGRAPHIE", "PROGRAMMATION SUPPL.", "MUSIQUE ET EFFETS SON.", nullptr,
      "ASSISTANT DE PRODUCTION", "INFOGRAPHIE SUPPL.", "PRODUCTEUR ASSISTANT",
      "POUSSEZ LE JOYSTICK", "AU MAXIMUM DE SES", "POSITIONS, PUIS CENTREZ",
      "ET APPUYEZ SUR UN BOUTON", "", "CALIBREZ LE JOYSTICK", "A PARTIR DU PANNEAU",
      "DE CONFIGURATION", "DE WINDOWS 95.", "", "TOURNEZ LE VOLANT A SES",
      "MAXIMUMS, POUSSEZ LES", "PEDALES VERS LE BAS,", "PUIS CENTREZ-LE ET",
      "APPUYEZ SUR UN BOUTON.", "CALIBREZ LE VOLANT", "ET LES PEDALES A", "PARTIR DU PANNEAU",
      "DE CONFIGURATION", "DE WINDOWS 95.", "PLEASE WAIT", "CHARGEMENT", "QUITTER?",
      "RESTAURER PARAMETRES?", "REINIT. VOITURE FANTOME?", "PROGRAMMATION 3DFX"};
  for (int r = 0; r < MENU_TEXT_ROWS; ++r) {
    ASSERT_NE(MenuTexts[r], nullptr);
    // MenuTexts is one flat array, language after language, so French row r sits at 5 *
    // MENU_TEXT_ROWS + r.
    ASSERT_NE(MenuTexts[5 * MENU_TEXT_ROWS + r], nullptr);
    if (en[r]) { EXPECT_STREQ(MenuTexts[r], en[r]) << r; }
    if (fr[r]) { EXPECT_STREQ(MenuTexts[5 * MENU_TEXT_ROWS + r], fr[r]) << r; }
  }
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang)
    for (int r : {2, 3, 4, 29, 34}) EXPECT_STREQ(MenuTexts[lang * MENU_TEXT_ROWS + r], "");
  // The 51 is the number of rows per language: index 1 * 51 + 1 = 52 is row 1 of the German block,
  // the counterpart of "PRESS ANY KEY".
  EXPECT_STREQ(MenuTexts[1 * 51 + 1], "TASTE DRhCKEN");
  EXPECT_STREQ(MenuTexts[3 * 51 + 47], "iSALIR?");
  EXPECT_STREQ(MenuTexts[3 * 51 + 13], "DISEfO DEL JUEGO");
  // A hex escape runs on for as long as hex digits follow. It ends correctly here because N is not
  // one; a letter from A to F in that place would become part of the escape.
  EXPECT_STREQ(MenuTexts[3 * 51 + 11], "CONECTANDO CON ANFITRI\xD3N...");
  EXPECT_STREQ(MenuTexts[1 * 51 + 45], "PLEASE WAIT");
  EXPECT_STREQ(MenuTexts[3 * 51 + 45], "PLEASE WAIT");
  MenuLanguage = 0;
  EXPECT_STREQ(MenuLoadingText(), "LOADING");
  MenuLanguage = 5;
  EXPECT_STREQ(MenuLoadingText(), "CHARGEMENT");
}

// Every byte of every text is one the menu fonts draw: capitals, digits, the marks used, the
// accent letters a, b, c, f, g, h, i and 0xD3.
TEST_F(Pages, TextsUseOnlyTheFontsCharacters) {
  // Both this string and the texts are plain char, so the byte 0xD3 compares equal whether char is
  // signed or not. Note that d and e are missing from the lower-case letters.
  const std::string allowed =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,'?!:;-|^*@_=+/abcfghi\xD3";
  auto check = [&](const char* t, const std::string& where) {
    // States and key names may have no text, which is not an error here.
    if (!t) return;
    for (const char* c = t; *c; ++c)
      EXPECT_NE(allowed.find(*c), std::string::npos) << where << ": " << t;
  };
  for (int i = 0; i < MENU_LANGUAGES * MENU_TEXT_ROWS; ++i) check(MenuTexts[i], "row " + std::to_string(i));
  for (int k = 0; k < 256; ++k) check(KeyNameTable[k], "key");
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang)
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k) {
      const MenuPage* p = page(lang, k);
      for (int32_t i = 0; i < p->itemCount; ++i)
        for (int32_t s = 0; s < p->items[i].stateCount; ++s)
          check(p->items[i].states[s].text, "slot " + std::to_string(k));
    }
}

// ---- The record fields the items edit ----

std::vector<uint8_t> serialised() {
  // The record as its serialised bytes, so the fields can be checked by offset without naming a
  // member.
  std::vector<uint8_t> b(RACE_SETUP_BYTES);
  raceSetupWrite(frontEndSetup, b.data());
  return b;
}

TEST_F(Pages, EveryValueItemChangesExactlyItsRecordField) {
  struct Field { int slot, item; uint32_t offset; };
  // Slot, item and the offset of the four-byte field the item edits. Some fields touch: 0x0F7,
  // 0x0FB and 0x0FF belong to the three sound items, so a write that spilled over would show up in
  // the neighbour.
  const Field fields[] = {
      {4, 0, 0x040},  {5, 0, 0x044},  {9, 0, 0x113},  {9, 1, 0x117},  {10, 0, 0x0FB},
      {10, 1, 0x0FF}, {10, 2, 0x0F7}, {11, 1, 0x048}, {11, 2, 0x123}, {11, 3, 0x12B},
      {12, 1, 0x068}, {12, 2, 0x127}, {12, 3, 0x12F}, {15, 0, 0x00C}, {15, 1, 0x010},
      {15, 2, 0x014}, {16, 0, 0x57F}, {16, 1, 0x583}, {21, 0, 0x593}};
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    // DIFFICULTY starts with max 0 and would have nowhere to step, so the range is opened first.
    page(lang, 15)->items[0].max = 3;
    int valueItems = 0;
    for (int k = 0; k < MENU_PAGE_SLOTS; ++k)
      for (int32_t i = 0; i < page(lang, k)->itemCount; ++i) valueItems += page(lang, k)->items[i].value != nullptr;
    // Guards the table itself: a value item added to any page without a row above makes the count
    // differ.
    EXPECT_EQ(valueItems, int(std::size(fields)));
    for (const Field& f : fields) {
      MenuPage* p = page(lang, f.slot);
      startOn(p);
      p->currentItem = f.item;
      // Both directions have to change the record, so an item that wraps or stops at one end
      // cannot pass on a single key.
      for (uint8_t key : {RIGHT, LEFT}) {
        std::vector<uint8_t> before = serialised();
        frame({key});
        std::vector<uint8_t> after = serialised();
        // The starting values describe an empty range. If no byte differs, first keeps
        // RACE_SETUP_BYTES and the assertion below fails.
        size_t first = RACE_SETUP_BYTES, last = 0;
        for (size_t b = 0; b < RACE_SETUP_BYTES; ++b)
          if (before[b] != after[b]) {
            first = std::min(first, b);
            last = b;
          }
        ASSERT_LT(first, RACE_SETUP_BYTES) << "slot " << f.slot << " item " << f.item;
        EXPECT_GE(first, f.offset) << "slot " << f.slot << " item " << f.item;
        // The changed bytes must lie within the field. For offset 0x040 that means 0x040 to 0x043;
        // a small step often touches just one of them, while going between 0 and -1 changes all
        // four.
        EXPECT_LT(last, f.offset + 4) << "slot " << f.slot << " item " << f.item;
      }
    }
  }
}

TEST_F(Pages, SfxVolumeWrapsBothWays) {
  MenuPage* sound = page(MENU_FRENCH, 10);
  startOn(sound);
  // The page opens on SFX VOLUME, so the arrow keys below act on it without moving first.
  EXPECT_EQ(menuState.item, 1);
  frontEndSetup.sfxVolume = 0;
  frame({LEFT});
  EXPECT_EQ(frontEndSetup.sfxVolume, 10);
  frame({RIGHT});
  EXPECT_EQ(frontEndSetup.sfxVolume, 0);
}

TEST_F(Pages, NamesAndKeysReachTheRecord) {
  for (int pl = 0; pl < 2; ++pl) {
    startOn(page(MENU_FRENCH, 11 + pl));
    frame({ENTER});
    // 0x1E is the key that types Q on a French keyboard and A on a US one.
    frame({0x1E});  // Q over the third letter of "PL1" / "PL2"
    frame({ENTER});
    // The two names live in different members: the first player's in the grid list, the second
    // player's in a field of its own.
    EXPECT_STREQ(pl == 0 ? frontEndSetup.gridName[0] : frontEndSetup.name2, "PLQ");
    MenuPage* keys = page(MENU_FRENCH, 13 + pl);
    startOn(keys);
    for (int k = 0; k < 8; ++k) {
      keys->currentItem = k;
      frame({ENTER});
      ASSERT_EQ(menuState.editMode, MENU_EDIT_KEY);
      // The codes run from 0x1E to 0x25 for the first player and from 0x26 to 0x2D for the second.
      // None repeats, so no assignment here clashes with another one made by this loop.
      frame({uint8_t(0x1E + k + 8 * pl)});
      EXPECT_EQ(frontEndSetup.keys[pl][k], 0x1E + k + 8 * pl) << pl << " " << k;
    }
  }
}

TEST_F(Pages, StartPositionsComeFromTheRecord) {
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    EXPECT_EQ(page(lang, 10)->currentItem, 1);  // SFX VOLUME without a file
    EXPECT_EQ(page(lang, 0)->currentItem, 0);
    EXPECT_EQ(page(lang, 15)->items[0].max, 0);  // only NOVICE until a cup is won
  }
  EXPECT_EQ(frontEndSetup.pageItem[10], 1);
  // Works on a copy and goes through the file, so the values can reach the pages only by being
  // loaded again in build().
  RaceSetupRecord r = frontEndSetup;
  r.pageItem[0] = 3;
  r.pageItem[10] = 2;
  // An index beyond the page's last item must not be used as it stands; the page is expected to
  // open on item 0 instead.
  r.pageItem[3] = 9;  // the page has four items
  r.pageItem[9] = 1;
  r.unlockedDifficulty = 2;
  ASSERT_EQ(SaveRaceSetupFile(r), 1);
  build();
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang) {
    EXPECT_EQ(page(lang, 0)->currentItem, 0);  // the main page always opens on its first item
    EXPECT_EQ(page(lang, 10)->currentItem, 2);
    EXPECT_EQ(page(lang, 3)->currentItem, 0);
    EXPECT_EQ(page(lang, 9)->currentItem, 1);
    // The highest difficulty unlocked becomes the upper end of the item's range, so 2 allows the
    // values 0 to 2.
    EXPECT_EQ(page(lang, 15)->items[0].max, 2);
  }
  EXPECT_EQ(menuContext.rootPage, page(0, MENU_TITLE_SLOT));
  EXPECT_EQ(menuContext.nodes, &MenuNodeTable[0][0]);
  EXPECT_EQ(menuContext.screenWidth, 640);
  EXPECT_EQ(menuContext.screenHeight, 400);
  EXPECT_EQ(menuContext.linkRows, MENU_LINK_ROWS);
  EXPECT_EQ(menuContext.fonts, GameFonts);
  EXPECT_EQ(menuContext.allowedKeys, AllowedKeyTable);
  EXPECT_EQ(menuContext.pressedKeys, keyPressed);
  EXPECT_EQ(menuContext.centred, 1);
  EXPECT_EQ(menuContext.scaled, 0);
  EXPECT_EQ(menuContext.keepCurrentItem, 1);
  for (int k = 0; k < MENU_PAGE_SLOTS; ++k) EXPECT_EQ(MenuPageTable[k], page(0, k));
}

// ---- Drawing ----

TEST_F(Pages, TheDefaultKeysShowTheirNames) {
  const char* names[8] = {"GAUCHE", "DROITE", "HAUT", "BAS", "!", ":", "SHIFT D", "U GRAVE"};
  for (int k = 0; k < 8; ++k) EXPECT_STREQ(KeyNameTable[frontEndSetup.keys[0][k]], names[k]);
  page(MENU_FRENCH, 13)->currentItem = 2;
  clearPicture();
  ASSERT_EQ(DrawMenuPageOf(13, MENU_FRENCH), 1);
  for (int k = 0; k < 8; ++k) {
    // The vertical centre 200, the page's first row and 19 per item: the third key is on 200 - 74
    // + 38 = 164. Its name is in font 3 because it is current.
    int y = 200 - 74 + 19 * k;
    int font = k == 2 ? 3 : 2;
    EXPECT_EQ(span(y, font), Engine2d::textSpan(320 + 28, int(std::strlen(names[k])))) << k;
  }
  // The labels: the current one in font 1, the others in 0.
  EXPECT_EQ(span(200 - 74 + 38, 1), Engine2d::textSpan(320 - 135, 9));  // "ACCELERER"
  EXPECT_EQ(span(200 - 74, 0), Engine2d::textSpan(320 - 135, 6));       // "GAUCHE"
}

TEST_F(Pages, EveryBoundKeysNameHasAPanelItCanBeReadIn) {
  // The defaults bind gear up and down to "!" and ":", one narrow glyph each.
  useLanguage(MENU_FRENCH);
  startOn(page(MENU_FRENCH, 13));
  // Sends the page drawing to the test picture. The buffer pointer and the screen are set back
  // afterwards, because RedrawMenuPage works on globals shared with the other tests.
  MenuPageBuffer = pic.data();
  // With both times at zero the menu page is drawn; the credits test below moves attractTime
  // forward to get the names instead.
  introTime = 0.0;
  attractTime = 0.0;
  RedrawMenuPage();
  std::vector<int32_t> widths;  // the value column's panels, item by item
  for (const PanelNode* n = panelListHead(); n; n = n->next)
    if (n->highlight == 1) widths.push_back(n->x1 - n->x0);
  MenuPageBuffer = nullptr;
  gfxSetScreen(pic.data(), 640, 640, 400, 8);
  const int32_t glyph = menutest::kGlyphWidth;
  // GAUCHE has six letters and gets six glyph widths, BAS has three and gets three. The single
  // characters "!" and ":" also get three, which shows the minimum width of a panel.
  const std::vector<int32_t> expected = {6 * glyph, 6 * glyph, 4 * glyph, 3 * glyph,
                                         3 * glyph, 3 * glyph, 7 * glyph, 7 * glyph};
  EXPECT_EQ(widths, expected);
}

TEST_F(Pages, CreditsNamesStandFromTheLowestRowUp) {
  // Step 10 has three names, step 3 one: slot 1 on row 201, slot 2 on 182, slot 3 on 163.
  MenuPageBuffer = pic.data();
  // Names are right-aligned to x 456: one of n letters begins n glyph widths to the left of it.
  auto expectName = [&](int y, int name) {
    const int n = int(std::strlen(CreditsNames[name]));
    EXPECT_EQ(span(y, 3), Engine2d::textSpan(456 - n * menutest::kGlyphWidth, n)) << "row " << y;
  };
  introTime = 0.0;
  // Steps are 158 long and begin at 1080; the added 1 lands just inside the step. Step 10 gives
  // 1080 + 1580 + 1 = 2661, step 3 gives 1555.
  attractTime = 1080.0 + 158 * 10 + 1;
  RedrawMenuPage();
  expectName(201, 6);
  expectName(182, 11);
  expectName(163, 3);
  attractTime = 1080.0 + 158 * 3 + 1;
  RedrawMenuPage();
  expectName(201, 16);
  // A span of -1, -1 means nothing was found in that row. It also shows that the names of the step
  // drawn before are gone.
  EXPECT_EQ(span(182, 3), std::make_pair(-1, -1));
  EXPECT_EQ(span(163, 3), std::make_pair(-1, -1));
  attractTime = 0.0;
  MenuPageBuffer = nullptr;
  gfxSetScreen(pic.data(), 640, 640, 400, 8);
}

TEST_F(Pages, EveryStateStandsWhereItsTextDoes) {
  // The page drawing copies a band from the first item's state y: it must be the text's row.
  int checked = 0;
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang)
    for (int slot = 0; slot < MENU_PAGE_SLOTS; ++slot) {
      const MenuPage* page = LanguagePageTables[lang][slot];
      if (!page || !page->items) continue;
      for (int i = 0; i < page->itemCount; ++i)
        for (int k = 0; k < page->items[i].stateCount; ++k, ++checked)
          EXPECT_EQ(page->items[i].states[k].y, page->items[i].states[k].textY) << lang << " " << slot << " " << i;
    }
  // Guards against passing on nothing: the loops skip missing pages and would succeed with empty
  // tables.
  EXPECT_GT(checked, 1000);
}

TEST_F(Pages, DrawMenuPageOfDrawsOneLanguagesPageAndLeavesTheManagerAlone) {
  // One past the last slot, one past the last language and a negative slot are all refused with 0.
  EXPECT_EQ(DrawMenuPageOf(25, 0), 0);
  EXPECT_EQ(DrawMenuPageOf(0, 6), 0);
  EXPECT_EQ(DrawMenuPageOf(-1, 0), 0);
  MenuPage* before = menuState.page;
  clearPicture();
  // Set to 0 beforehand to see that the call hands the flag back as it found it.
  gfxDirectFrameBuffer = 0;
  ASSERT_EQ(DrawMenuPageOf(0, 1), 1);  // German main page
  EXPECT_EQ(gfxDirectFrameBuffer, 0) << "texts drawn after the items still go to the picture";
  gfxDirectFrameBuffer = 1;
  const char* main[5] = {"EINZELSPIELER", "MEHRSPIELER", "OPTIONEN", "REKORDE", "BEENDEN"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(span(200 - 28 + 19 * i, i == 0 ? 1 : 0),
              Engine2d::textSpan(320 - 77, int(std::strlen(main[i]))))
        << i;
  EXPECT_EQ(menuState.page, before);
  // The sound page: labels and values of the record.
  frontEndSetup.sfxVolume = 7;
  clearPicture();
  DrawMenuPageOf(10, MENU_FRENCH);
  // The value column of the sound page starts at 28 right of the centre in French. SFX VOLUME is
  // the current item there, so its value is in font 3 while the rows above and below use font 2.
  EXPECT_EQ(span(200 - 28 + 19, 3), Engine2d::textSpan(320 + 28, 1));  // "7", current
  EXPECT_EQ(span(200 - 28, 2), Engine2d::textSpan(320 + 28, 3));       // "OUI"
  EXPECT_EQ(span(200 - 28 + 38, 2), Engine2d::textSpan(320 + 28, 6));  // "DEFAUT"
}

}  // namespace
