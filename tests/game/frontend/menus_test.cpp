// The menus' shell and page code over hand-made pages: the clock's ticks, the iris wipe, the clip
// frame, the credits band and the back-buffer lock, best-time texts, the lobby layout, the commit
// of the choices, the key filter (hidden words, refusals, CONTROLS, Esc, the lobby), the
// confirmations, the network dialog's outcomes and a failed allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "engine/net/net_local.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_shell.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/page_input.h"
#include "game/frontend/page_step.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/program/shell.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "platform/dplay/fake.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tests/support/data_root.h"
#include "tests/support/display.h"
#include "tests/support/guards.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

// Milliseconds handed out by fakeClock. It moves when a test sets it, so elapsed times come out
// exact.
uint32_t g_now = 0;
uint32_t fakeClock() { return g_now; }

// Pages for every slot: `items` items with values, each current item 0.
struct Pages {
  MenuItem items[MENU_SLOT_COUNT][8] = {};
  MenuPage pages[MENU_SLOT_COUNT] = {};
  MenuTextField keyFields[2][8] = {};
  int32_t values[MENU_SLOT_COUNT][8] = {};
  // Runs before the fixture's SetUp, so MenuPageTable already has a page in every slot when SetUp
  // calls the menu code. Each item can be selected and has values up to 3, which a test lowers
  // when it needs a locked item.
  Pages() {
    for (int s = 0; s < MENU_SLOT_COUNT; ++s) {
      pages[s].itemCount = 8;
      pages[s].items = items[s];
      for (int i = 0; i < 8; ++i) {
        items[s][i].selectable = 1;
        items[s][i].max = 3;
      }
      MenuPageTable[s] = &pages[s];
    }
    for (int p = 0; p < 2; ++p)
      for (int i = 0; i < 8; ++i) {
        keyFields[p][i].kind = 3;
        // Points straight at the binding byte inside the global frontEndSetup. SetUp later assigns
        // a fresh record over that global in place, so these addresses stay good.
        keyFields[p][i].target = reinterpret_cast<char*>(&frontEndSetup.keys[p][i]);
        items[SLOT_KEYS_1 + p][i].textField = &keyFields[p][i];
      }
  }
  // The table and menuState hold pointers into this object, so both are cleared before its arrays
  // go away and the next test starts without a page.
  ~Pages() {
    for (auto& p : MenuPageTable) p = nullptr;
    menuState = MenuState{};
  }
  // Puts the menus on a page by setting the state directly; no key is sent and no page change is
  // run.
  void show(int32_t slot, int32_t item = 0) {
    menuState.page = &pages[slot];
    pages[slot].currentItem = item;
  }
};

// The members depend on their order: dir has to exist before dataRoot takes its path, and the
// pages are registered before SetUp runs. The files a test writes or looks for are in dir.
struct MenuChoices : ::testing::Test {
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  Pages pages;
  // The menu code works on globals, so everything a previous test may have changed is put back
  // here: state records, settings, network role, pressed keys and typed letters. The car list is
  // rebuilt last, after the resets.
  void SetUp() override {
    frontEndState = FrontEndState{};
    raceState = RaceState{};
    gameState = GameState{};
    frontEndSetup = RaceSetupRecord{};
    ResetSettings();
    netSession.role = NET_ROLE_LOCAL;
    netPlayerTable.count = 0;
    redrawPage = 0;
    for (auto& k : keyPressed) k = 0;
    keyClearTyped();
    RebuildMenuCars();
  }
  void TearDown() override {
    frontEndState = FrontEndState{};
    raceState = RaceState{};
    gameState = GameState{};
  }
  // Types a word by searching keyCharTable backwards, from the letter to the first key code below
  // 84 that gives it. The break sends each letter once even if two codes share it, and a letter
  // without a code is passed over. No Enter is sent, so the caller follows with
  // MenuPageInput(0x1C, 0).
  static void type(const char* word) {
    for (const char* c = word; *c; ++c)
      for (int code = 0; code < 84; ++code)
        if (keyCharTable[code] == static_cast<uint8_t>(*c)) {
          keyTypeChar(1, code);
          break;
        }
  }
};

TEST(MenuClock, TicksAreThirtySixthsOfASecondWithAFloorAndACap) {
  qxtest::Restore clock(frontEndClock, fakeClock);
  g_now = 1000;
  // The first call only sets the starting time; its result depends on earlier calls and is not
  // checked.
  MenuTicksElapsed();
  g_now += 250;  // exactly 9 ticks
  EXPECT_DOUBLE_EQ(MenuTicksElapsed(), 9.0);
  EXPECT_DOUBLE_EQ(MenuTicksElapsed(), 0.01) << "no time counts as a hundredth";
  // 70 ms at 36 ticks a second is 70 * 36 / 1000 = 2.52.
  g_now += 70;
  EXPECT_NEAR(MenuTicksElapsed(), 2.52, 1e-9);
  // 5000 ms would be 180 ticks. The cap of 10.8 is what 300 ms give, so a long stall moves the
  // menus by no more than that.
  g_now += 5000;
  EXPECT_DOUBLE_EQ(MenuTicksElapsed(), 10.8);
}

// The text is minutes, seconds and hundredths, cut and not rounded: 83.456 gives 01:23:45. Minutes
// stop at 99 and the rest stays in the seconds, so 6000.5 - 99 * 60 = 60.5 gives 99:60:50. Whole
// seconds stop at 2147483647, and less 5940 that is the 2147477707 shown for infinity and for
// 2^32. Negative times and NaN count as zero.
TEST(MenuText, BestTimesFormatAndStayInTheirBuffer) {
  struct Case { double s; const char* text; };
  for (const Case& c : {Case{83.456, "01:23:45"}, Case{0.0, "00:00:00"}, Case{-5.0, "00:00:00"},
                        Case{std::nan(""), "00:00:00"}, Case{6000.5, "99:60:50"},
                        Case{7000.0, "99:1060:00"},
                        Case{std::numeric_limits<double>::infinity(), "99:2147477707:00"},
                        Case{4294967296.0, "99:2147477707:00"}})
    EXPECT_STREQ(FormatBestTime(c.s), c.text) << c.s;
}

// Row h of LobbyLayout holds the offsets for h players. Distinct pairs mean that no two players
// overlap, and dx values that add up to 0 mean that the row is centred: two players stand at -30
// and 30.
TEST(MenuLobby, EveryPlayerCountHasDistinctCentredPlaces) {
  for (int h = 1; h <= LOBBY_MAX_PLAYERS; ++h) {
    std::set<std::pair<int, int>> seen;
    int sum = 0;
    for (int k = 0; k < h; ++k) {
      seen.insert({LobbyLayout[h][k].dx, LobbyLayout[h][k].dy});
      sum += LobbyLayout[h][k].dx;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(h)) << h;
    EXPECT_EQ(sum, 0) << h;
  }
  EXPECT_EQ(LobbyLayout[2][0].dx, -30);
  EXPECT_EQ(LobbyLayout[2][1].dx, 30);
  EXPECT_EQ(LobbyLayout[7][3].dx, 90);
  EXPECT_EQ(LobbyLayout[7][4].dy, 30);
}

TEST_F(MenuChoices, CommitTurnsTheChoicesIntoTheGrid) {
  RaceSetupRecord& r = frontEndSetup;
  // The first four fields are the choices on the pages and the network role, the others the grid
  // expected from them. Mode 2 races the players alone, with 1 or 2 cars, while modes 0 and 1 fill
  // the grid to 6. Hosting makes the first car kind 2 and leaves twoPlayer at 0, although the main
  // page stands on the same item as for two players.
  struct Case { int main, multi, mode, role; int two, cars, kind0, kind1; };
  for (const Case& c : {Case{0, 0, 1, NET_ROLE_LOCAL, 0, 6, 0, 1}, Case{1, 0, 1, NET_ROLE_LOCAL, 1, 6, 0, 0},
                        Case{0, 0, 2, NET_ROLE_LOCAL, 0, 1, 0, 1}, Case{1, 0, 2, NET_ROLE_LOCAL, 1, 2, 0, 0},
                        Case{0, 0, 0, NET_ROLE_LOCAL, 0, 6, 0, 1}, Case{1, 1, 1, NET_ROLE_HOST, 0, 6, 2, 1}}) {
    pages.pages[SLOT_MAIN].currentItem = c.main;
    pages.pages[SLOT_MULTIPLAYER].currentItem = c.multi;
    pages.pages[SLOT_GAME_MODE].currentItem = c.mode;
    pages.pages[SLOT_TRACK].currentItem = 4;
    netSession.role = c.role;
    r.carChoice[0] = 99;  // clamped into the list
    r.carChoice[1] = 0;
    // Set in every case, but it reaches the grid when two players share the machine; otherwise the
    // second car keeps the name BAN.
    std::strcpy(r.name2, "TWO");
    CommitMenuChoices();
    EXPECT_EQ(r.twoPlayer, c.two);
    EXPECT_EQ(r.gameMode, c.mode);
    EXPECT_EQ(r.carCount, c.cars);
    EXPECT_EQ(r.gridKind[0], c.kind0);
    EXPECT_EQ(r.gridKind[1], c.kind1);
    EXPECT_EQ(r.gridModel[0], SelectableCars[SelectableCarCount - 1]);
    // Mode 0 starts at track 0 whatever the track page says, yet the page's own item, 4, is still
    // remembered in pageItem below.
    EXPECT_EQ(r.track, c.mode == 0 ? 0 : 4);
    EXPECT_EQ(r.netRole, c.role);
    EXPECT_STREQ(r.gridName[1], c.two ? "TWO" : "BAN");
    EXPECT_STREQ(r.gridName[7], "BUG");
    EXPECT_EQ(r.pageItem[SLOT_TRACK], 4);
  }
}

TEST_F(MenuChoices, HiddenWordsToggleBothWays) {
  pages.show(SLOT_MAIN);
  const int32_t lockedCount = SelectableCarCount;
  // The word can be seen to work only if some cars are still locked; 11 is the full list.
  ASSERT_LT(lockedCount, 11);
  type("MEGORPLINX");
  MenuPageInput(0x1C, 0);
  EXPECT_EQ(CheatFlags[2], 1);
  EXPECT_EQ(SelectableCarCount, 11);
  // max is the last index and not a count, so 11 cars give 10.
  EXPECT_EQ(pages.items[SLOT_CAR_1][0].max, 10);
  type("MEGORPLINX");
  MenuPageInput(0x1C, 0);
  EXPECT_EQ(CheatFlags[2], 0);
  EXPECT_EQ(SelectableCarCount, 11) << "turning it off keeps the cars until the next rebuild";
  MenuPageInput(0x1C, 0);
  EXPECT_EQ(CheatFlags[2], 0) << "one typing toggles once";
  type("DOFWICK");
  // Pages starts this item at 3, so it is locked first to show that the word opens it again.
  pages.items[SLOT_GAME_OPTIONS][0].max = 0;
  MenuPageInput(0x1C, 0);
  EXPECT_EQ(CheatFlags[1], 1);
  EXPECT_EQ(pages.items[SLOT_GAME_OPTIONS][0].max, 3);
}

// Codes and actions go in pairs here and in the tests below: 0xCD with 3 is Right, 0xCB with -3
// Left, 0xD0 with 1 Down, 0x1C with 6 Enter and 0x01 with -6 Esc. A result of 0 lets the key
// through to the menu's normal handling.
TEST_F(MenuChoices, RefusalsConsumeTheKey) {
  pages.show(SLOT_GAME_OPTIONS, 0);
  pages.items[SLOT_GAME_OPTIONS][0].max = 0;
  EXPECT_EQ(MenuPageInput(0xCD, 3), MENU_FILTER_CONSUMED);
  pages.items[SLOT_GAME_OPTIONS][0].max = 2;
  EXPECT_EQ(MenuPageInput(0xCD, 3), 0);

  // Gives the sixteen bindings the codes 0x40 to 0x4F, all different, so that the two set below
  // are the ones a key can collide with and 0x30 is free.
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < 8; ++i) frontEndSetup.keys[p][i] = static_cast<uint8_t>(0x40 + 8 * p + i);
  frontEndSetup.keys[0][0] = 0x10;
  frontEndSetup.keys[1][3] = 0x20;
  pages.show(SLOT_KEYS_1, 0);
  // In this mode the next key is taken as the new binding for the current item, here item 0 of
  // player 1.
  menuState.editMode = MENU_EDIT_KEY;
  EXPECT_EQ(MenuPageInput(0x20, 0), MENU_FILTER_CONSUMED) << "bound on the other page";
  EXPECT_EQ(keyRefusalTimer, 1);
  keyRefusalTimer = 0;
  EXPECT_EQ(MenuPageInput(0x10, 0), 0) << "the item's own key";
  EXPECT_EQ(MenuPageInput(0x30, 0), 0);
  menuState.editMode = 0;
}

TEST_F(MenuChoices, ControlsSkipTheOtherPlayersDevices) {
  RaceSetupRecord& r = frontEndSetup;
  // When the next device in the direction pressed belongs to the other player, the filter itself
  // jumps over it: from 0 to the right past 1 gives 2, from 3 to the left past 2 gives 1. When the
  // next one is free, as from 0 to the right with the other player on 0, the filter leaves the
  // value alone.
  struct Case { int slot, other, own, action, after; };
  for (const Case& c : {Case{SLOT_OPTIONS_1, 1, 0, 3, 2}, Case{SLOT_OPTIONS_1, 2, 3, -3, 1},
                        Case{SLOT_OPTIONS_2, 1, 0, 3, 2}, Case{SLOT_OPTIONS_2, 0, 0, 3, 0},
                        Case{SLOT_OPTIONS_1, 3, 3, -3, 3}}) {
    const int p = c.slot == SLOT_OPTIONS_1 ? 0 : 1;
    r.controls[1 - p] = c.other;
    r.controls[p] = c.own;
    pages.show(c.slot, 2);
    MenuPageInput(c.action > 0 ? 0xCD : 0xCB, static_cast<int8_t>(c.action));
    EXPECT_EQ(r.controls[p], c.after) << c.slot << " " << c.other << " " << c.own;
  }
}

TEST_F(MenuChoices, TheMainPageCannotBeLeftAndTheLobbyHoldsKeys) {
  pages.show(SLOT_MAIN);
  EXPECT_EQ(MenuPageInput(0x01, -6), MENU_FILTER_CONSUMED);
  EXPECT_EQ(MenuPageInput(0x1C, 6), 0);
  pages.show(SLOT_LOBBY);
  netMode = NET_MODE_HOST;
  netSession.role = NET_ROLE_HOST;
  EXPECT_EQ(MenuPageInput(0x1C, 6), MENU_FILTER_CONSUMED) << "nobody joined yet";
  netPlayerTable.count = 1;
  EXPECT_EQ(MenuPageInput(0x1C, 6), MENU_FILTER_CONSUMED) << "the one who joined has left";
  // A count of 1 is not enough to start; the host needs a player whose present entry is set.
  netPlayerTable.present[0] = 1;
  EXPECT_EQ(MenuPageInput(0x1C, 6), 0);
  EXPECT_EQ(MenuPageInput(0x01, -6), MENU_FILTER_CONSUMED);
  netMode = NET_MODE_CLIENT;
  netSession.role = NET_ROLE_CLIENT;
  EXPECT_EQ(MenuPageInput(0x1C, 6), MENU_FILTER_CONSUMED) << "a client only waits";
  EXPECT_EQ(MenuPageInput(0x01, -6), MENU_FILTER_CONSUMED);
  // The role is still NET_ROLE_CLIENT, so it is netMode that lets Esc through again.
  netMode = NET_MODE_NONE;  // turned away: the session has ended
  EXPECT_EQ(MenuPageInput(0x01, -6), 0);
  // SetUp resets the count but not the present entries, so the player set above would otherwise
  // stay for later tests.
  netPlayerTable = NetPlayerTable{};
}

TEST_F(MenuChoices, KeysStopTheCreditsAndSkipTheIntro) {
  pages.show(SLOT_MAIN);
  // At 1500 the credits are running and the key is used up by stopping them. At 500, below, the
  // key goes through as usual. Both times the wait starts again from 0.
  attractTime = 1500.0;
  EXPECT_EQ(MenuPageInput(0xD0, 1), MENU_FILTER_CONSUMED);
  EXPECT_EQ(attractTime, 0.0);
  attractTime = 500.0;
  EXPECT_EQ(MenuPageInput(0xD0, 1), 0);
  EXPECT_EQ(attractTime, 0.0);
}

TEST_F(MenuChoices, ConfirmationsActOnlyOnEnter) {
  ConfirmQuit(0, 3);
  EXPECT_EQ(quitFadeTime, 0.0);
  ConfirmQuit(0, 6);
  // A fade time other than 0 means that the fade is running, so the confirmation starts it with a
  // hundredth of a tick.
  EXPECT_EQ(quitFadeTime, 0.01);
  ConfirmStartRace(0, 6);
  EXPECT_EQ(raceFadeTime, 0.01);

  dir.write("GHOSTS/CAPETHOR.GST", "x");
  dir.write("GHOSTS/LOSTRUIN.GST", "x");
  ConfirmResetGhosts(0, 6);
  EXPECT_FALSE(dir.exists("GHOSTS/CAPETHOR.GST"));
  EXPECT_FALSE(dir.exists("GHOSTS/LOSTRUIN.GST"));
  // After deleting the files the confirmation sets Esc as pressed, which takes the player back
  // from the question.
  EXPECT_EQ(keyPressed[0x01], 1);

  RaceSetupRecord& r = frontEndSetup;
  // Restoring the settings keeps what the player has earned or picked as language: unlocked
  // difficulty, bonus, language and best times. The game mode is set as the example of a choice
  // that goes back to 0.
  r.unlockedDifficulty = 2;
  r.bonus = 1;
  r.language = 3;
  r.gameMode = 3;
  r.bestTimes[0].time[0] = 12.0;
  ConfirmRestoreSettings(0, 6);
  EXPECT_EQ(r.unlockedDifficulty, 2);
  EXPECT_EQ(r.bonus, 1);
  EXPECT_EQ(r.language, 3);
  EXPECT_EQ(r.gameMode, 0);
  EXPECT_EQ(r.bestTimes[0].time[0], 12.0);
}

TEST_F(MenuChoices, CarAndTrackKeysStartTheirTurns) {
  pages.show(SLOT_CAR_1);
  EXPECT_EQ(MenuPageInput(0xCB, -3), 0);
  EXPECT_EQ(carTurnTimer, 1);
  EXPECT_EQ(carTurnDirection, -1);
  pages.show(SLOT_TRACK);
  MenuPageInput(0xD0, 1);
  EXPECT_EQ(trackTurnTimer, 1);
  // The first key started the turn at 1. With the turn already at 210, another key asks for the
  // picture to be swapped.
  trackTurnTimer = 210;
  MenuPageInput(0xD0, 1);
  EXPECT_EQ(trackPictureSwap, 1);
}

// The network dialog answered by the in-process fake network; the display always comes back
// unless a case says otherwise.
TEST_F(MenuChoices, TheNetworkDialogsOutcomesReachTheNetworkPage) {
  qxtest::Restore<ScreenMode> keepMode(gfxScreenMode);
  FakeNetwork net;
  dpFakeInstall(&net);
  // Runs even when an assertion ends the test early. The session is closed while the fake network
  // is still installed, and net, declared earlier, outlives both steps.
  qxtest::OnExit closed([] {
    netClose();
    optionsClear();
    dpFakeInstall(nullptr);
  });
  DpGuid session{};
  for (auto& b : session.b) b = 7;
  net.sessions = {FakeSession{session, netAppGuid(), "Friday"}};
  // Stands in for opening a display: 1 reports success without making a window.
  qxtest::Restore reopen(frontEndReopenDisplay, [] { return 1; });
  // The dialog's answer, the networkOutcome it should give (1 hosting, 2 joined, 0 backed out) and
  // whether Esc is left pressed.
  struct Case { const char* answer; int32_t outcome; bool esc; };
  for (const Case& c : {Case{"host:A", 1, false}, Case{"join", 2, false}, Case{"exit", 0, true}}) {
    optionsClear();
    optionsSet("net-dialog", c.answer);
    networkOutcome = 0;
    keyPressed[0x01] = 0;
    // A phase left over from an earlier race has to be set back to setup when a new session is
    // opened, or the session would begin as if racing.
    netSession.phase = NET_PHASE_RACING;  // left from a race
    OpenNetworkGame(0, 6);
    EXPECT_EQ(networkOutcome, c.outcome) << c.answer;
    EXPECT_EQ(keyPressed[0x01] != 0, c.esc) << c.answer << ": backing out of the network page";
    if (c.outcome) { EXPECT_EQ(netSession.phase, NET_PHASE_SETUP) << c.answer; }
    EXPECT_EQ(appReopening, 0);
    EXPECT_EQ(feDone, 0);
    netClose();
  }
  // Any other key on the item only leaves a session; the dialog does not open.
  optionsClear();
  optionsSet("net-dialog", "host:A");
  networkOutcome = 0;
  OpenNetworkGame(0, 1);
  EXPECT_EQ(networkOutcome, 0);
  EXPECT_EQ(netMode, NET_MODE_NONE);

  // Without a display the choices are committed and written and the menus end.
  frontEndReopenDisplay = [] { return 0; };
  pages.pages[SLOT_GAME_MODE].currentItem = 2;
  // Starts at another value than the expected 3, so the check shows that the call wrote it.
  feResult = 1;
  OpenNetworkGame(0, 6);
  EXPECT_EQ(feResult, 3);
  EXPECT_EQ(feDone, 1);
  ASSERT_TRUE(dir.exists("skd_win.mvl"));
  // Reads the written file back through the parser, so the mode chosen on the page is followed all
  // the way to the disk.
  RaceSetupRecord back{};
  const std::string bytes = dir.read("skd_win.mvl");
  ASSERT_TRUE(raceSetupParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back));
  EXPECT_EQ(back.gameMode, 2);
  // A drawn page would clear this flag; it stays 1 because MenuPageUpdate does nothing once feDone
  // is set.
  redrawPage = 1;
  MenuPageUpdate();
  EXPECT_EQ(redrawPage, 1) << "nothing is drawn any more";
  feDone = 0;
  feResult = 1;
}

// The dialog runs without the game's window, which the reopened display makes anew: the old one
// must be gone by then, the mouse cursor shown for the dialog.
TEST_F(MenuChoices, TheNetworkDialogRunsWithoutTheGamesWindow) {
  // Static, like the two flags below, because the lambda given to frontEndReopenDisplay captures
  // nothing.
  static HWND old;
  qxtest::Restore<ScreenMode> keepMode(gfxScreenMode);
  qxtest::OnExit closed([] {
    optionsClear();
    netClose();
    engineExit();
    gfxClose();
  });
  ASSERT_TRUE(qxtest::openDisplay());
  old = gfxMainWindow;
  ASSERT_NE(old, nullptr);
  const int before = win32CursorShowCount();
  static bool oldGone, cursorShown;
  // Assigned apart from the declaration, since a static is initialised once and a repeated run
  // would keep the old results.
  oldGone = cursorShown = false;
  qxtest::Restore reopen(frontEndReopenDisplay, [] {
    // Looked at inside the reopen call, because that is the moment by which the old window has to
    // be gone.
    oldGone = !IsWindow(old);
    cursorShown = win32CursorShowCount() >= 0;
    return 1;
  });
  optionsClear();
  optionsSet("net-dialog", "exit");
  OpenNetworkGame(0, 6);
  EXPECT_TRUE(oldGone);
  EXPECT_TRUE(cursorShown);
  EXPECT_EQ(win32CursorShowCount(), before + 1) << "shown once, by the close";
  EXPECT_EQ(appReopening, 0);
}

// ---- The card's back buffer ----
struct Card : ::testing::Test {
  // The menus' entry publishes their colour table for the 2D operations.
  qxtest::Restore<const uint8_t*> keepColours{gfx2dColourTable};
  // Opens the display with the given lock behaviour and fills the back buffer with 0x1234, so any
  // pixel with another value has been written by the code under test. Recording is on for the test
  // that reads the call log. A test wanting other settings than SetUp's calls TearDown first.
  void open(bool lockFails, int stride = 640) {
    GlideConfig cfg = glideDefaultConfig();
    cfg.lfbLockFails = lockFails;
    cfg.lfbStridePixels = stride;
    cfg.record = true;
    ASSERT_TRUE(qxtest::openDisplay(cfg));
    gfxSetMode();
    uint16_t* p = const_cast<uint16_t*>(glideBackBuffer());
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) p[y * glideBufferPitch() + x] = 0x1234;
  }
  void SetUp() override { open(false); }
  void TearDown() override {
    engineExit();
    gfxClose();
  }
  // Steps rows by the buffer's pitch, which need not be 640.
  static uint16_t at(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }
};

TEST_F(Card, TheWipeKeepsAnEllipse) {
  MenuWipe(40);
  for (int y : {0, 23, 200, 376, 399}) EXPECT_EQ(at(320, y), 0x1234) << y;
  EXPECT_EQ(at(0, 200), 0x1234);
  // Size 10 puts the edge between 95 and 97 columns and between 79 and 81 rows from the centre, so
  // the ellipse is wider than high. Pixels inside keep their value and those outside turn black;
  // size 0 leaves nothing.
  MenuWipe(10);
  EXPECT_EQ(at(320, 200), 0x1234);
  EXPECT_EQ(at(320 + 95, 200), 0x1234);
  EXPECT_EQ(at(320 + 97, 200), 0);
  EXPECT_EQ(at(320, 200 - 79), 0x1234);
  EXPECT_EQ(at(320, 200 - 81), 0);
  EXPECT_EQ(at(0, 0), 0);
  MenuWipe(0);
  EXPECT_EQ(at(320, 200), 0);
  EXPECT_EQ(at(639, 399), 0);
}

TEST_F(Card, TheWipeFollowsTheLocksStride) {
  std::vector<uint16_t> pictures[2];
  // Draws the same wipe with a lock stride of 640 and of 700 pixels. Code that took the width for
  // the stride would slip 60 pixels further on each row, and the pictures would differ.
  for (int k = 0; k < 2; ++k) {
    TearDown();
    open(false, k == 0 ? 640 : 700);
    MenuWipe(10);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) pictures[k].push_back(at(x, y));
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
  TearDown();
  open(false, 700);
  MenuWipe(12);
  EXPECT_EQ(at(320, 200), 0x1234);
  EXPECT_EQ(at(0, 0), 0);
  EXPECT_EQ(at(639, 399), 0);
}

TEST_F(Card, TheClipFrameFillsTheBackBufferInTwoByTwoPixels) {
  std::vector<uint8_t> page(MENU_PICTURE_BYTES, 0);
  // Neighbours in a row differ by 7 and a pixel differs from the one below it by 193 modulo 256,
  // so a picture shifted by a column or a row is noticed.
  for (int i = 0; i < 64000; ++i) page[size_t(i)] = static_cast<uint8_t>(i * 7 + i / 320);
  uint16_t saved[256];
  std::memcpy(saved, PaletteRgb565, sizeof saved);
  qxtest::OnExit keepPalette([&] { std::memcpy(PaletteRgb565, saved, sizeof saved); });
  // The largest value is 255 * 251 + 3 = 64008, which fits in 16 bits, so all 256 colours are
  // different and a wrong index cannot look right.
  for (int i = 0; i < 256; ++i) PaletteRgb565[i] = static_cast<uint16_t>(i * 251 + 3);
  qxtest::Restore<uint8_t*> shown(MenuPageBuffer, page.data());
  ShowClipFrame();
  int wrong = 0;
  // Each page pixel covers a square of two by two: (639, 399) on the screen comes from (319, 199)
  // of the page. Mistakes are counted so that a failure gives one message instead of thousands.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) wrong += at(x, y) != PaletteRgb565[page[size_t(y / 2 * 320 + x / 2)]];
  EXPECT_EQ(wrong, 0);
}

TEST_F(Card, TheCreditsBandBlinksItsBottomRows) {
  std::vector<uint8_t> page(MENU_PICTURE_BYTES, 40);
  // The whole page has index 40, so this one colour tells where the band has been copied.
  qxtest::Restore colour40(PaletteRgb565[40], uint16_t(0x4321));
  qxtest::Restore<uint8_t*> shown(MenuPageBuffer, page.data());
  qxtest::Restore<double> attract(attractTime, 1500.0);
  qxtest::Restore clock(frontEndClock, [] { return g_now; });
  redrawPage = 0;
  struct Case { uint32_t ms; bool bottomShown; };
  // The bottom rows are shown up to 499 ms and hidden from 500 to 808; at 829 they are back. Row
  // 389 lies above them and stays visible throughout.
  for (const Case& c : {Case{100, true}, Case{499, true}, Case{500, false}, Case{808, false}, Case{809 + 20, true}}) {
    g_now = c.ms;
    uint16_t* p = const_cast<uint16_t*>(glideBackBuffer());
    // Painted over again for each case, or rows copied in the case before would still look shown.
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) p[y * glideBufferPitch() + x] = 0x1234;
    MenuPageUpdate();
    const uint16_t colour = 0x4321;
    EXPECT_EQ(at(300, 389), colour) << c.ms;
    EXPECT_EQ(at(300, 395) == colour, c.bottomShown) << c.ms;
    EXPECT_EQ(at(300, 67) == colour, false) << "the band starts at row 68";
    EXPECT_NE(at(159, 200), colour) << "only the central columns";
    EXPECT_EQ(at(479, 200), colour);
    EXPECT_NE(at(480, 200), colour);
  }
}

TEST_F(Card, AFailedLockWritesNothing) {
  // SetUp has already opened a display whose lock works, so it is closed before one with a failing
  // lock is opened.
  TearDown();
  open(true);
  EXPECT_FALSE(LockFrameBuffer());
  EXPECT_EQ(frameBufferPixels, nullptr);
  // Size 0 would blacken the whole screen if anything were written.
  MenuWipe(0);
  EXPECT_EQ(at(320, 200), 0x1234);
  std::vector<uint8_t> page(MENU_PICTURE_BYTES, 9);
  {
    qxtest::Restore<uint8_t*> shown(MenuPageBuffer, page.data());
    ShowClipFrame();
  }
  EXPECT_EQ(at(10, 10), 0x1234) << "no clip frame either";
  // A lock that was not obtained must not be released either.
  for (const std::string& call : glideCallLog()) EXPECT_EQ(call.find("grLfbUnlock"), std::string::npos) << call;
}

TEST_F(Card, AFailedAllocationEndsTheEntryWithZero) {
  qxtest::TempDir dir;
  qxtest::DataRoot root(dir.path());
  // Every allocation fails, so the entry has to give up with 0 and leave no screen buffer behind.
  qxtest::Restore noMemory(frontEndAllocate, [](size_t) -> void* { return nullptr; });
  EXPECT_EQ(MenusEnter(), 0);
  EXPECT_EQ(MenuScreen, nullptr);
}

}  // namespace

namespace {
TEST_F(MenuChoices, TheTitlesLanguageChoicePassesOverSetOne) {
  int32_t language = 0;
  pages.items[SLOT_TITLE][0].value = &language;
  pages.show(SLOT_TITLE, 0);
  MenuPageInput(0xCD, 3);
  // The filter moves the value one step itself and lets the manager add the other: 0 becomes 1 and
  // then 2, and to the left 2 becomes 1 and then 0. From 4 to the left the next value is not 1, so
  // the filter changes nothing.
  EXPECT_EQ(language, 1) << "the manager's step then lands on 2";
  language = 2;
  MenuPageInput(0xCB, -3);
  EXPECT_EQ(language, 1);
  language = 4;
  MenuPageInput(0xCB, -3);
  EXPECT_EQ(language, 4);
  // The item points at a local variable, so the pointer is taken back before that goes out of
  // scope.
  pages.items[SLOT_TITLE][0].value = nullptr;
}
}  // namespace

namespace {
TEST_F(MenuChoices, MissingAndShortFilesLeaveZerosAndALogLine) {
  dir.write("marvolin/data/menu.col", std::string(100, '\x05'));
  std::vector<uint8_t> palette(768, 0xAA), table(65536, 0xAA);
  {
    qxtest::LogGuard keepLog;
    logToFile = 1;
    logOpen();
    std::fill(palette.begin(), palette.end(), 0);
    // The last argument is the number of bytes skipped at the start: of the 100 in the file, 92
    // are left and fill entries 0 to 91. The name has backslashes, yet it finds the file written
    // above with forward slashes.
    ReadMenuFile("marvolin\\data\\menu.col", palette.data(), 768, 8);
    ReadMenuFile("marvolin\\data\\menu.tab", table.data(), 65536, 0);
    // Closed before the log is read back below.
    logClose();
  }
  EXPECT_EQ(palette[0], 5);
  EXPECT_EQ(palette[91], 5);
  EXPECT_EQ(palette[92], 0) << "the rest as allocated: zero";
  const std::string log = dir.read("Default.fil");
  EXPECT_NE(log.find("menu.col is short"), std::string::npos) << log;
  EXPECT_NE(log.find("menu.tab is missing"), std::string::npos) << log;
}
}  // namespace
