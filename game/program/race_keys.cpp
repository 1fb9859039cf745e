// The race's fixed keys, once per whole tick (and once in each frame too short to step the race).
#include "engine/input/keyboard.h"
#include "engine/sound/sound.h"
#include "game/program/race_controls.h"
#include "game/program/race_loader.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"
#include "game/view/screen.h"

namespace {

bool g_anyHeld = false;
// Keys that acted and have not been released since. Player 1's arrows drive and move the pause
// menu: without this a held P re-fired as soon as a held arrow had moved the menu, so the pause
// pressed while accelerating lasted one frame.
bool g_latched[256];

bool held(uint32_t code) {
  if (!keyIsDown(code)) {
    g_latched[code & 0xFF] = false;
    return false;
  }
  g_anyHeld = true;
  return true;
}
// A key marked once acts when it is not the key acted on last, and becomes that key.
bool once(uint32_t code) {
  if (lastRaceKey == code || g_latched[code & 0xFF]) return false;
  lastRaceKey = code;
  g_latched[code & 0xFF] = true;
  return true;
}
void actedOn(uint32_t code) {
  lastRaceKey = code;
  g_latched[code & 0xFF] = true;
}

void togglePause() {
  racePaused = 1 - racePaused;
  if (racePaused == 1 && netSession.role == NET_ROLE_LOCAL && soundEffectsOn) sndSilence();
  (void)FrameTime();
  pauseMenuItem = 0;
  // A question hidden by the pause must not stay open behind the race.
  if (confirmKind != 0) questionOpen = 0;
  confirmKind = 0;
  if (racePaused == 0 && viewSize != 0) ClearRaceOverlay();
}

void advanceTvCamera() {
  if (++tvCameraIndex > 3) tvCameraIndex = 0;
}

void relayout() {
  SetupViewports();
  SelectViewLayout();
  RelayoutPanel();
}

void enterResults() {
  const bool championship = raceMode == 0;
  switch (resultsState) {
    case 8:
      raceRestart = 0;
      leaveRequested = 1;
      break;
    case 7:
      if (!championship || leaveRequested || confirmKind != 0) break;
      if (retryOffered != 1 || championshipRetries <= 0 || resultsChoice != 0) {
        raceRestart = 0;
        leaveRequested = 1;
      } else if (restartDelay == 0) {
        raceRestart = 1;
        restartDelay = 1;
        championshipRetries -= 1;
      }
      break;
    case 5:
      if (!championship || leaveRequested) break;
      if (retryOffered == 1) {
        raceRestart = 1;
        leaveRequested = 1;
      } else {
        resultsState = raceSplitScreen ? 8 : 6;
      }
      break;
    case 3: {
      if (!championship || !CarRecords || carCount < 1) break;
      const bool secondOut = !raceSplitScreen || (carCount > 1 && CarRecords[1].finishPlace >= 4);
      if (CarRecords[0].finishPlace >= 4 && secondOut) {
        resultsState = 6;
        break;
      }
      resultsState = 4;
      resultRowsDrawn = 0;
      resultsRow = carCount - 1;
      resultsRevealCounter = 319;
      advanceTvCamera();
      RankCars();
      for (int32_t i = 0; i < carCount; ++i) {
        CarRecord& c = CarRecords[i];
        if (c.out) continue;
        c.out = 1;
        c.finishPlace = c.racePosition;
      }
      break;
    }
    case 1:
      if (!championship) break;
      resultsState = 2;
      resultRowsDrawn = 0;
      outCarCount = 6;
      advanceTvCamera();
      break;
    default: break;
  }
}

void answerYes() {
  const bool host = netSession.role == NET_ROLE_HOST;
  if (netSession.phase == NET_PHASE_WAITING || netSession.phase == NET_PHASE_STARTING) raceEndRequest = 1;
  if (confirmKind == 0) {
    if (!host) {
      raceRestart = 1;
      leaveRequested = 1;
    } else {
      PostNetNotice(NET_NOTICE_HOST_RESTART, 0);
      hostRestartTimer = 1;
    }
  } else if (confirmKind == 2) {
    raceRestart = 1;
    if (host) PostNetNotice(NET_NOTICE_HOST_RESTART, 0);
    if (raceMode == 0) {
      quitDelay = 1;
      championshipRetries -= 1;
    } else if (!host) {
      raceEndRequest = 1;
    }
  } else if (confirmKind == 1) {
    raceRestart = 0;
    if (host) {
      PostNetNotice(NET_NOTICE_HOST_QUIT, 0);
    } else if (netSession.role == NET_ROLE_CLIENT) {
      PostNetNotice(NET_NOTICE_PLAYER_QUIT, 0);  // the client's own quit
    } else {
      raceEndRequest = 1;
    }
  }
}

void answerNo() {
  if (confirmKind != 0) {
    confirmKind = 0;
    questionOpen = 0;
  } else if (netSession.role != NET_ROLE_HOST) {
    raceRestart = 2;
    leaveRequested = 1;
  } else {
    PostNetNotice(NET_NOTICE_HOST_QUIT, 0);
    hostQuitTimer = 1;
  }
}

// The rows that act only while a question waits; their keys count as held all the same.
void questionRows() {
  const uint32_t yes = YesKeyOf(raceSetup.language);
  const bool yesHeld = held(yes);
  const bool noHeld = held(KEY_N);
  if (questionOpen != 1) return;
  if (yesHeld) answerYes();
  if (noHeld && questionOpen == 1 && lastRaceKey != KEY_N && !g_latched[KEY_N]) {
    actedOn(KEY_N);
    answerNo();
  }
}

}  // namespace

void RaceKeys() {
  g_anyHeld = false;
  if (held(KEY_P) && once(KEY_P)) togglePause();
  // The race's picture is on the board, the screen buffer holds none of it.
  if (held(KEY_F12) && once(KEY_F12)) SavePresentedScreenshot();
  const bool sizing = afterFinishTimer == -1.0;
  if (held(KEY_EQUALS) && sizing && once(KEY_EQUALS)) {
    viewSize -= 1;
    if (viewSize >= 0) relayout();
    else viewSize = 0;
    savedViewSize = viewSize;
  }
  if (held(KEY_MINUS) && sizing && once(KEY_MINUS)) {
    viewSize += 1;
    if (viewSize < 4) relayout();
    else viewSize = 3;
    savedViewSize = viewSize;
  }
  if (held(KEY_ESC)) {
    // An Esc that closes or answers a question is that press's only effect.
    if (confirmKind != 0) {
      confirmKind = 0;
      questionOpen = 0;
      actedOn(KEY_ESC);
    } else if (questionOpen == 1) {
      raceRestart = 2;
      leaveRequested = 1;
      actedOn(KEY_ESC);
    } else if (once(KEY_ESC)) {
      confirmKind = 0;
      pauseMenuItem = 0;
      togglePause();
    }
  }
  const bool enter = held(KEY_ENTER);
  const bool padEnter = held(KEY_PAD_ENTER);
  if ((enter || padEnter) && once(enter ? KEY_ENTER : KEY_PAD_ENTER)) {
    if (racePaused == 1) PauseMenuChoose();
    else enterResults();
  }
  if (held(KEY_TAB) && !leaveRequested && once(KEY_TAB)) advanceTvCamera();
  if (held(KEY_GRAVE) && once(KEY_GRAVE)) resultsAltView = 1 - resultsAltView;
  const bool up = held(KEY_UP), down = held(KEY_DOWN);
  if (racePaused == 1 && confirmKind == 0) {
    if (up && once(KEY_UP)) PauseMenuStep(-1);
    if (down && once(KEY_DOWN)) PauseMenuStep(+1);
  }
  const bool left = held(KEY_LEFT), right = held(KEY_RIGHT);
  if (racePaused == 1 && confirmKind == 0 && pauseMenuItem == 3) {
    if (left && once(KEY_LEFT)) RaceCdTrackStep(-1);
    if (right && once(KEY_RIGHT)) RaceCdTrackStep(+1);
  }
  if (resultsState == 7 && confirmKind == 0 && racePaused != 1 && !leaveRequested && raceMode == 0) {
    if (up && once(KEY_UP)) resultsChoice = 1 - resultsChoice;
    if (down && once(KEY_DOWN)) resultsChoice = 1 - resultsChoice;
  }
  questionRows();
  if (!g_anyHeld) lastRaceKey = 0;
}
