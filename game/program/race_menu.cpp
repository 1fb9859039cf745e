// What the in-race keys and the joystick's pause menu share.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "game/program/game.h"
#include "game/program/race_controls.h"
#include "game/program/race_loader.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"

JoystickControlState joystickControlState{};

// Languages are numbered as in LoadingTexts. ReadRaceSetup stores 5, which makes the key O.
uint32_t YesKeyOf(int32_t language) {
  switch (language) {
    case 1:
    case 4: return KEY_J;
    case 2:
    case 3: return KEY_S;
    case 5: return KEY_O;
    default: return KEY_Y;
  }
}

// A network client never gets the restart item; anyone else needs all four conditions to hold.
bool PauseRestartSkipped() {
  if (netSession.role == NET_ROLE_CLIENT) return true;
  const bool offered =
      restartDelay != 1 && quitDelay != 1 && championshipRetries >= 1 && resultsState < 6;
  return !offered;
}

// Items wrap within 0..3. A skipped restart is passed in the direction of travel: from 2 back to
// 0, from 0 on to 2.
void PauseMenuStep(int32_t step) {
  if (step < 0) {
    pauseMenuItem = pauseMenuItem <= 0 ? 3 : pauseMenuItem - 1;
    if (pauseMenuItem == 1 && PauseRestartSkipped()) pauseMenuItem = 0;
  } else {
    pauseMenuItem = pauseMenuItem >= 3 ? 0 : pauseMenuItem + 1;
    if (pauseMenuItem == 1 && PauseRestartSkipped()) pauseMenuItem = 2;
  }
}

// Restart and item 2 just open a question, with confirmKind telling which one; item 3 does nothing
// here.
void PauseMenuChoose() {
  switch (pauseMenuItem) {
    case 0:
      racePaused = 0;
      if (viewSize != 0) ClearRaceOverlay();
      break;
    case 1:
      // A championship offers no restart once its retries are spent, unless one is under way.
      if (raceMode == 0 && championshipRetries < 1 && restartDelay == 0 && quitDelay == 0) break;
      confirmKind = 2;
      questionOpen = 1;
      break;
    case 2:
      confirmKind = 1;
      questionOpen = 1;
      break;
    default: break;
  }
}

// The setting stays between -1 (random) and the disc's track count, and is kept in raceSetup. At
// either end a further step leaves it unchanged but still starts a track.
void RaceCdTrackStep(int32_t direction) {
  if (!cdStatus() || !cdState.mediaPresent) return;
  cdReadToc();
  const int32_t count = int32_t(cdToc.trackCount);
  int32_t& setting = raceSetup.cdTrack;
  if (direction < 0 && setting > -1) setting -= 1;
  if (direction > 0 && setting < count) setting += 1;
  int32_t track;
  if (setting == -1) track = int32_t(std::trunc(RandomUnit() * float(count) + 1.0f));
  else if (setting == 0) track = std::min(DefaultCdTracks[std::clamp(raceTrack, 0, 6)], count);
  else track = setting;
  cdTrackPlaying = track;
  cdPlayTrack(uint32_t(track));
}

void ClearRaceOverlay() {
  // The clamped width is also the buffer's row length, so w * h bytes cover the visible picture.
  const size_t w = size_t(std::clamp(screenWidth, 0, SCREEN_BUFFER_WIDTH));
  const size_t h = size_t(std::clamp(screenHeight, 0, SCREEN_BUFFER_HEIGHT));
  std::memset(overlayBuffer, 0, w * h);
}
