// The pages' step: what a frame of the menus changes of the menus, the record and the network
// session, with the page's drawing called at its place among them. The lobby's picture shows the
// record as the exchange has left it so far, and its status line is drawn before each step of the
// exchange it names.
#include "game/frontend/page_step.h"

#include <algorithm>
#include <cstdint>

#include "engine/cdaudio/cdaudio.h"
#include "engine/input/joystick.h"
#include "engine/net/net.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/menu.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/page_input.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/net/net_protocol.h"
#include "game/sim/trace.h"
#include "game/state/net_notice.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"

namespace {
constexpr uint8_t KEY_ESC = 0x01, KEY_BACKSPACE = 0x0E, KEY_RIGHT = 0xCD;

// The lobby's role is the dialog's outcome.
static_assert(static_cast<int>(NET_ROLE_HOST) == static_cast<int>(NET_MODE_HOST) &&
              static_cast<int>(NET_ROLE_CLIENT) == static_cast<int>(NET_MODE_CLIENT));

// A notice stands as long as the race's HUD shows one: 80 ticks, whatever the frame rate.
constexpr double kLostNoticeTicks = 80.0;

bool isConfirmation(int32_t slot) { return slot >= SLOT_CONFIRM_QUIT && slot <= SLOT_CONFIRM_GHOSTS; }

MenuItem* item(int32_t slot, int32_t i) {
  MenuPage* p = MenuPageTable[slot];
  return p && p->items && i >= 0 && i < p->itemCount ? &p->items[i] : nullptr;
}

// Backspace, the player-2 car page's keys, the names, the confirmations' items, the CD track's
// range and the joysticks follow what the record and the hardware say now.
void keepMenuLimits(int32_t slot) {
  RaceSetupRecord& r = frontEndSetup;
  MenuKeyMap[KEY_BACKSPACE] = menuState.editMode == 0 ? -6 : 0;
  for (int p = 0; p < 2; ++p)
    if (r.gridName[p][0] == 0) {
      r.gridName[p][0] = ' ';
      r.gridName[p][1] = 0;
    }
  static const int8_t carKeys[4] = {-3, 3, -1, 1};
  for (int k = 0; k < 4; ++k) {
    const uint8_t code = r.keys[1][k];
    if (slot == SLOT_CAR_2) {
      if (MenuKeyMap[code] == 0) MenuKeyMap[code] = carKeys[k];
    } else {
      MenuKeyMap[code] = MenuKeyMapPristine[code];
    }
  }
  if (!isConfirmation(slot))
    for (int32_t c = SLOT_CONFIRM_QUIT; c <= SLOT_CONFIRM_GHOSTS; ++c)
      if (MenuPageTable[c]) MenuPageTable[c]->currentItem = 1;
  if (cdToc.trackCount > 0) {
    if (MenuItem* cd = item(SLOT_SOUND, 2)) {
      cd->max = std::min<int32_t>(static_cast<int32_t>(cdToc.trackCount), 25);
      if (r.cdTrack > cd->max) MenuPressedKeys()[KEY_RIGHT] = 1;
    }
  }
  for (int j = 0; j < 2; ++j) joyState[j].enabled = r.controls[j] != 0 ? 1 : 0;
}

// The sixth and seventh tracks open with the difficulties unlocked (the DIFFICULTY item's
// highest value).
void openTrackItems() {
  if (MenuItem* a = item(SLOT_TRACK, 5)) a->selectable = 1;
  if (MenuItem* b = item(SLOT_TRACK, 6)) b->selectable = 1;
  const MenuItem* difficulty = item(SLOT_GAME_OPTIONS, 0);
  const int32_t D = difficulty ? difficulty->max : 3;
  if (D <= 0)
    if (MenuItem* a = item(SLOT_TRACK, 5)) a->selectable = 0;
  if (D <= 1)
    if (MenuItem* b = item(SLOT_TRACK, 6)) b->selectable = 0;
}

// A client whose host is gone: the notice is traced as the race traces it, and the session is
// left at once; the lobby shows the notice for a while.
void leaveLostSession() {
  RaceTraceNotice(NET_NOTICE_HOST_QUIT, 0, NetHostQuitText(MenuLanguage));
  ClearNetNotices();
  netClose();
  netSession.phase = NET_PHASE_SETUP;
  lobbyLostTicks = 0.01;
}

// A frame of the lobby: the role taken from the dialog's outcome, the choices committed on the
// first frame, then the picture and the set-up exchange, and the race started once it is done.
void lobbyStep() {
  lobbyFrames += 1;
  netSession.role = static_cast<int32_t>(netMode);
  if (lobbyFrames == 1) {
    CommitMenuChoices();
    lobbyLostTicks = 0.0;
  }
  DrawLobby();
  if (lobbyLostTicks > 0.0) {
    // The host is gone: its quit stands where the status was, then the NETWORK GAME item again.
    DrawLobbyStatus(NetHostQuitText(MenuLanguage));
    lobbyLostTicks += menuFrameTicks;
    if (lobbyLostTicks > kLostNoticeTicks) networkBackOut = 1;
  } else if (!networkGame()) {
    // The session ended in the lobby (this machine was turned away): back to the pages before.
    MenuPressedKeys()[KEY_ESC] = 1;
  } else if (netSession.phase == NET_PHASE_SETUP) {
    if (netSession.role == NET_ROLE_HOST) DrawLobbyStatus(MenuText(netPresentPlayers() > 0 ? 10 : 12));
    else DrawLobbyStatus(MenuText(11));
    netExchangeSetup(&netSession, &frontEndSetup);
  }
  if (netSession.phase == NET_PHASE_EXCHANGE) {
    if (netSession.role != NET_ROLE_HOST) DrawLobbyStatus(MenuText(12));
    netFinishSetup(&netSession, &frontEndSetup);
  }
  if (netSession.role == NET_ROLE_CLIENT && netProtocol.hostLostRaised && lobbyLostTicks == 0.0) leaveLostSession();
  if (netSession.phase == NET_PHASE_WAITING && raceFadeTime == 0.0) ConfirmStartRace(0, 6);
}
}  // namespace

void MenuPageUpdate() {
  if (feDone) return;  // the menus are over (no display after the network dialog)
  const int32_t slot = CurrentMenuSlot();
  keepMenuLimits(slot);
  SwapCarPicture(slot);
  if (MenuPageTable[SLOT_TRACK] && ((slot == SLOT_TRACK && menuState.pageEntered) || trackPictureSwap)) {
    openTrackItems();
    SwapTrackPicture();
  }
  DrawMenuPage(slot);
  if (slot == SLOT_LOBBY) {
    lobbyStep();
  } else {
    netSession.role = NET_ROLE_LOCAL;
    lobbyFrames = 0;
  }
  DrawMenuCorners();
}
