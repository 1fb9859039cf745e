// The menus' key filter, the hidden-mode words, the five menu callbacks and the commit of the
// menu choices into the race fields of the record.
#include <cstdlib>
#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "engine/sound/sound.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_input.h"
#include "game/frontend/pages.h"
#include "game/frontend/scene.h"
#include "game/frontend/settings.h"
#include "game/net/net_protocol.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"

// Menu input is filtered here before the menu engine acts on it, and confirmed choices are turned
// into the race record. MenuPageInput sees each key with its action and either swallows it or
// returns 0 after adjusting items, limits and timers. The callbacks act on action 6: some start a
// fade, others reopen the display or reset stored data. Pages are reached through MenuPageTable,
// which the title confirmation refills with one language's set, so code that touches items must
// run after that copy. CommitMenuChoices finally reads the pages' cursors and the record's menu
// fields into the grid fields.
const char* const CheatWords[8] = {"KLEPTON", "DOFWICK", "MEGORPLINX", "ZARBUNTE",
                                   "PLOVA",   "GRUTHAMI", "HAVNEKO",  nullptr};
// Callback numbers count from 1, so number n runs entry n - 1: the link table's -4 reaches
// ConfirmRestoreSettings. Reordering the entries means renumbering the links and the NETWORK GAME
// item.
MenuCallback const MenuCallbacks[5] = {ConfirmQuit, ConfirmStartRace, OpenNetworkGame,
                                       ConfirmRestoreSettings, ConfirmResetGhosts};

// The display reopen after the network dialog; tests may make it fail.
int (*frontEndReopenDisplay)() = gfxOpen;

namespace {
constexpr uint8_t KEY_ESC = 0x01;

void moveSound() { PlayMenuSound(0, 1, 50000, 22000); }
void selectSound() { PlayMenuSound(0, 0, 50000, 22000); }
void refusalSound() { PlayMenuSound(0, 2, 65000, 22000); }

MenuPage* page(int32_t slot) { return MenuPageTable[slot]; }
// Gives null for an absent page, a page without items or an index out of range, so callers test
// the result before using it.
MenuItem* item(int32_t slot, int32_t i) {
  MenuPage* p = page(slot);
  return p && i >= 0 && i < p->itemCount && p->items ? &p->items[i] : nullptr;
}
int32_t currentItem(int32_t slot) { return page(slot) ? page(slot)->currentItem : 0; }

void setCarPageLimits(int32_t highest) {
  for (int32_t slot : {SLOT_CAR_1, SLOT_CAR_2})
    if (MenuItem* it = item(slot, 0)) it->max = highest;
}

// A key already bound on either key page (other than the captured item itself).
bool keyBound(uint8_t key, int32_t ownSlot) {
  const int32_t own = currentItem(ownSlot);
  for (int32_t slot : {SLOT_KEYS_1, SLOT_KEYS_2}) {
    MenuPage* p = page(slot);
    if (!p) continue;
    for (int32_t i = 0; i < p->itemCount; ++i) {
      // The item being captured is skipped, so pressing the key it already holds is not refused as
      // a duplicate.
      if (slot == ownSlot && i == own) continue;
      const MenuTextField* f = p->items[i].textField;
      if (f && f->target && static_cast<uint8_t>(*f->target) == key) return true;
    }
  }
  return false;
}

void titleConfirmation() {
  RaceSetupRecord& r = frontEndSetup;
  r.language = MENU_FRENCH;
  MenuLanguage = MENU_FRENCH;
  // RebuildMenuCars finds the car pages through MenuPageTable, so the copy has to come before it
  // or the new limits would land on the previous set.
  std::memcpy(MenuPageTable, LanguagePageTables[MENU_FRENCH], sizeof MenuPageTable);
  menuContext.nodes = MenuNodeTable[MENU_FRENCH];
  RebuildMenuCars();
  if (playIntro) {
    // The small start value matters: zero means the intro is not running, both here and in
    // MenuPageInput.
    introTime = 0.01;
    clipTimer = 0.0;
    clipIndex = 0;
    LoadIntroClips();
  } else {
    pageWipeTime = 0.01;
    sampleFree(0, 0, 3);
    LoadMenuScene();
  }
}
}  // namespace

void RebuildMenuCars() {
  RebuildSelectableCars(frontEndSetup);
  // A car choice is an index into SelectableCars, so eight selectable cars give a highest value of
  // 7.
  setCarPageLimits(SelectableCarCount - 1);
}

void CheckCheatWords() {
  for (int i = 0; i < 7; ++i) {
    if (keyTyped(CheatWords[i])) {
      CheatFlags[i] ^= 1;
      PlayMenuSound(0, 0, 65000, 22000);
    }
  }
  // These effects are applied again on every call while the flag is set. A highest difficulty of 3
  // also opens the sixth and seventh tracks, which openTrackItems does when the swap requested
  // here is carried out.
  if (CheatFlags[1]) {
    if (MenuItem* it = item(SLOT_GAME_OPTIONS, 0)) it->max = 3;
    redrawPage = 1;
    trackPictureSwap = 1;
  }
  if (CheatFlags[2]) {
    for (int32_t m = 0; m < CAR_MODEL_COUNT; ++m) SelectableCars[m] = m;
    SelectableCarCount = CAR_MODEL_COUNT;
    setCarPageLimits(CAR_MODEL_COUNT - 1);
    redrawPage = 1;
  }
}

// Returns MENU_FILTER_CONSUMED to swallow the key, or 0 to let the menu carry out the action. The
// early tests are ordered: the hidden words see every key, then the attract mode, the intro and
// the lobby may each swallow it before any page rule runs.
int32_t MenuPageInput(uint8_t key, int8_t action) {
  const int32_t a = std::abs(static_cast<int32_t>(action));
  const int32_t slot = CurrentMenuSlot();
  CheckCheatWords();
  if (attractTime != 0.0) {
    // From 1080 on the key only ends the attract mode; before that it clears the timer and is
    // still handled as a normal key.
    if (attractTime >= 1080.0) {
      redrawPage = 1;
      attractTime = 0.0;
      return MENU_FILTER_CONSUMED;
    }
    attractTime = 0.0;
  }
  if (introTime > 0.0 && introTime < 1278.0) {
    introTime = 1278.0;
    gfxSetPalette(WhitePalette);
    StopIntroVoices();
    return MENU_FILTER_CONSUMED;
  }
  if (slot == SLOT_LOBBY) {
    // The host starts once a player is there; a machine whose session ended (turned away from a
    // full game) goes back, as the lobby itself asks.
    const bool start = action == 6 && netSession.role == NET_ROLE_HOST && netPresentPlayers() > 0;
    const bool back = action == MENU_BACK && netMode != NET_MODE_HOST && netMode != NET_MODE_CLIENT;
    // Everything else is swallowed, so a lobby page cannot be left or confirmed while the session
    // is being set up.
    if (!start && !back) return MENU_FILTER_CONSUMED;
  }
  if (action != 0 || menuState.editMode != 0) redrawPage = 1;
  if (slot == SLOT_GAME_OPTIONS && currentItem(slot) == 0 && a == 3) {
    const MenuItem* it = item(slot, 0);
    if (it && it->max == 0) {
      refusalSound();
      return MENU_FILTER_CONSUMED;
    }
  }
  if (slot != SLOT_TITLE) {
    if (a >= 1 && a <= 5) moveSound();
    else if (a == 6) selectSound();
  }
  RaceSetupRecord& r = frontEndSetup;
  if ((slot == SLOT_OPTIONS_1 || slot == SLOT_OPTIONS_2) && currentItem(slot) == 2) {
    const int p = slot == SLOT_OPTIONS_1 ? 0 : 1;
    const int other = 1 - p;
    // The value is moved next to its target and the menu's own step finishes the move. With the
    // other player on device 1 or 2, going right from 0 stores 2 and the step makes it 3; going
    // left from 3 stores 1 and ends at 0.
    if (r.controls[other] == 1 || r.controls[other] == 2) {
      if (r.controls[p] == 0 && action == 3) r.controls[p] = 2;
      else if (r.controls[p] == 3 && action == -3) r.controls[p] = 1;
    }
  }
  // The title's language choice passes over set 1 both ways, as CONTROLS passes over devices.
  if (slot == SLOT_TITLE && (action == 3 || action == -3)) {
    MenuItem* it = item(slot, currentItem(slot));
    if (it && it->value) {
      if (action == 3 && *it->value == 0) *it->value = 1;
      else if (action == -3 && *it->value == 2) *it->value = 1;
    }
  }
  if (slot == SLOT_TITLE && action == 6 && introTime == 0.0) titleConfirmation();
  if (slot == SLOT_MAIN) {
    if (action == -6) return MENU_FILTER_CONSUMED;
    if (action == 6)
      if (MenuItem* it = item(SLOT_GAME_MODE, 0)) it->selectable = 1;
  }
  if (slot == SLOT_MULTIPLAYER && action == 6) {
    // Championship is open to split screen but not to a network game. If the cursor stood on it,
    // it moves to the next item so that it never rests on a greyed one.
    if (MenuItem* it = item(SLOT_GAME_MODE, 0)) {
      const int32_t sel = currentItem(SLOT_MULTIPLAYER);
      if (sel == 0) it->selectable = 1;
      else if (sel == 1) it->selectable = 0;
      if (!it->selectable && page(SLOT_GAME_MODE)->currentItem == 0) page(SLOT_GAME_MODE)->currentItem = 1;
    }
  }
  if (slot == SLOT_TRACK && (a == 1 || a == 2)) {
    // The first step only starts the timer; a step that comes when it is past 200 asks for the
    // picture swap at once.
    if (trackTurnTimer == 0) trackTurnTimer = 1;
    else if (trackTurnTimer > 200) trackPictureSwap = 1;
  }
  if ((slot == SLOT_KEYS_1 || slot == SLOT_KEYS_2) && menuState.editMode == MENU_EDIT_KEY &&
      keyBound(key, slot)) {
    keyRefusalTimer = 1;
    menuSetDelay(1100);
    refusalSound();
    return MENU_FILTER_CONSUMED;
  }
  if ((slot == SLOT_CAR_1 || slot == SLOT_CAR_2) && (a == 3 || a == 4)) {
    carTurnTimer = 1;
    menuSetDelay(400);
    carTurnDirection = action >= 0 ? 1 : -1;
    return 0;
  }
  return 0;
}

void ConfirmQuit(int32_t, int8_t action) {
  if (action != 6) return;
  menuSetDelay(800);
  quitFadeTime = 0.01;
}

// lobbyStep calls this too, once the set-up exchange is done. The non-zero fade time stops it from
// calling again on the next frame.
void ConfirmStartRace(int32_t, int8_t action) {
  if (action != 6) return;
  menuSetDelay(800);
  raceFadeTime = 0.01;
}

void OpenNetworkGame(int32_t, int8_t action) {
  // This stands before the action test, so an open session is closed whatever the action was.
  netClose();
  if (action != 6) return;
  appReopening = 1;
  sndPause();
  keyClose();
  gfxClose();
  // The display opens a window of its own again: the old one goes, or it stays on the screen
  // with the last menu picture frozen in it.
  if (gfxMainWindow) DestroyWindow(gfxMainWindow);
  // The close gave back the cursor the display hid, so it shows for the dialog; showing it once
  // more would leave it counted shown after the reopened display hides it.
  netDialog();
  const int reopened = frontEndReopenDisplay();
  keyReinit();
  sndResume();
  appReopening = 0;
  if (!reopened) {
    // Without a display the menus cannot go on: keep the choices and quit.
    logPrintf("Front end: the display could not be reopened after the network dialog.\n");
    // The cursors are copied into the record first, because the save writes the record and not the
    // pages. Setting feDone then makes MenuPageUpdate return at once.
    CommitMenuChoices();
    SaveRaceSetupFile(frontEndSetup);
    feResult = 3;
    feDone = 1;
    return;
  }
  if (netMode == NET_MODE_HOST || netMode == NET_MODE_CLIENT) {
    netRefreshPlayers();
    netSession.phase = NET_PHASE_SETUP;
    networkOutcome = netMode == NET_MODE_HOST ? 1 : 2;
  } else {
    MenuPressedKeys()[KEY_ESC] = 1;
  }
  SetMenuDisplayMode();
  gfxSetPalette(MenuPalette);
  netMsgReset();
}

void ConfirmRestoreSettings(int32_t, int8_t action) {
  // The unlocked difficulty, the bonus and the language are saved around the reset, so restoring
  // the settings does not lose progress. The Esc key set at the end leaves the page.
  if (action != 6) return;
  RaceSetupRecord& r = frontEndSetup;
  const int32_t unlocked = r.unlockedDifficulty, bonus = r.bonus, language = r.language;
  ResetSettings();
  r.unlockedDifficulty = unlocked;
  r.bonus = bonus;
  r.language = language;
  MenuPressedKeys()[KEY_ESC] = 1;
}

void ConfirmResetGhosts(int32_t, int8_t action) {
  if (action != 6) return;
  static const char* const ghosts[7] = {"GHOSTS\\CAPETHOR.GST", "GHOSTS\\MOOSEJAW.GST", "GHOSTS\\GOLDRUSH.GST",
                                        "GHOSTS\\SNAKEISL.GST", "GHOSTS\\YODELPEA.GST", "GHOSTS\\TOKYOBUL.GST",
                                        "GHOSTS\\LOSTRUIN.GST"};
  for (const char* g : ghosts) fileDelete(g);
  MenuPressedKeys()[KEY_ESC] = 1;
}

void CommitMenuChoices() {
  RaceSetupRecord& r = frontEndSetup;
  for (int k = 0; k < MENU_SLOT_COUNT; ++k)
    if (MenuPageTable[k]) r.pageItem[k] = MenuPageTable[k]->currentItem;
  // Two players means MULTI PLAYER on the main page and SPLITSCREEN on the next; a network game
  // has one local player and leaves this false.
  const bool two = r.pageItem[0] == 1 && r.pageItem[2] == 0;
  r.twoPlayer = two ? 1 : 0;
  if (r.pageItem[3] >= 0 && r.pageItem[3] <= 3) r.gameMode = r.pageItem[3];
  // Clamps the choice into the list: with 8 cars a stored 10 takes entry 7, a negative one entry
  // 0. An empty list gives model 0.
  auto chosen = [](int32_t c) {
    if (SelectableCarCount <= 0) return 0;
    if (c < 0) c = 0;
    if (c > SelectableCarCount - 1) c = SelectableCarCount - 1;
    return SelectableCars[c];
  };
  r.gridModel[0] = chosen(r.carChoice[0]);
  r.gridModel[1] = two ? chosen(r.carChoice[1]) : 1;
  for (int i = 2; i < GRID_SLOTS; ++i) r.gridModel[i] = i;
  // Slot 0 is left out because the first player's name is typed straight into gridName[0].
  for (int i = 1; i < GRID_SLOTS; ++i) {
    std::memset(r.gridName[i], 0, NAME_BYTES);
    std::memcpy(r.gridName[i], CarModelCodes[r.gridModel[i]], 4);
  }
  if (two) std::memcpy(r.gridName[1], r.name2, NAME_BYTES);
  r.gridName[1][NAME_BYTES - 1] = 0;
  r.gridGearbox[1] = two ? r.gearbox2 : 1;
  for (int i = 2; i < GRID_SLOTS; ++i) r.gridGearbox[i] = 1;
  r.gridKind[0] = netSession.role == NET_ROLE_LOCAL ? 0 : 2;
  r.gridKind[1] = two ? 0 : 1;
  for (int i = 2; i < GRID_SLOTS; ++i) r.gridKind[i] = 1;
  // The championship always begins at track 0; its link row has no track page.
  r.track = r.gameMode != 0 ? r.pageItem[6] : 0;
  r.viewSize = 3 - r.viewSizeMenu;
  // A time trial has only the players' own cars, one or two; the other modes fill six places.
  r.carCount = r.gameMode == 2 ? (two ? 2 : 1) : 6;
  for (int i = 0; i < GRID_SLOTS; ++i) r.gridOrder[i] = i;
  r.reserved58F = 0;
  r.netRole = netSession.role;
}
