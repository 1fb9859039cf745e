// A joystick player's controls (stick, pedals or pad), and joystick 0 on the pause menu and the
// championship retry prompt.
#include <cmath>

#include "engine/core/maths.h"
#include "engine/input/joystick.h"
#include "game/program/race_controls.h"
#include "game/program/race_loader.h"
#include "game/sim/drive.h"
#include "game/sim/drive_tables.h"
#include "game/state/race_state.h"

namespace {

// Polls the joysticks and hands their state to driving while no results are up, to the pause menu
// while paused, and to the retry prompt in results state 7. The latches that let a held stick or
// gear button act once live in joystickControlState and outlast the call. Driving ends in
// ApplyCarControls; the menu and prompt change the same race state as RaceKeys does for the
// keyboard.
JoystickControlState& js() { return joystickControlState; }

// +1 pushed forward or left, -1 back or right, 0 back in the middle.
int32_t direction(int32_t axis, int32_t prev) {
  // A direction is taken only from the middle: a stick swung from 40 straight to -40 still reports
  // -1 until a call finds it between -25 and 25.
  if (axis >= 25 && prev == 0) return -1;
  if (axis <= -25 && prev == 0) return 1;
  if (axis > -25 && axis < 25 && prev != 0) return 0;
  return prev;
}

// The cosine curve softens small movements yet still reaches full steering: 50 gives 100 - 100 *
// cos(45 degrees), truncated to 29, -50 gives -29 and 100 gives 100.
int32_t stickSteer(int32_t x) {
  const double s = 100 - 100 * std::cos(x / 100.0 * kPi / 2);
  return int32_t(std::trunc(x >= 0 ? s : -s));
}

bool isStickOrPad(int32_t input) { return input == 1 || input == 3; }

void racing() {
  const int32_t car = currentCar;
  PlayerRecord& p = PlayerRecords[car];
  CarRecord& c = CarRecords[car];
  const int32_t in0 = PlayerRecords[0].input, in1 = PlayerRecords[1].input;
  // Joystick 1 serves only car 1, and only when both players use a stick or pad; otherwise
  // joystick 0 is read.
  const int j = isStickOrPad(in0) && isStickOrPad(in1) && car == 1 ? 1 : 0;
  const JoyState& s = joyState[j];
  int32_t steer = stickSteer(s.x);
  int32_t throttle, brake;
  if (p.input == 3) {
    throttle = 100 * s.buttons[0];
    brake = 100 * s.buttons[1];
  } else {
    // Forward is negative y, so the one axis gives throttle or brake but not both: -60 is throttle
    // 60, brake 0.
    throttle = s.y <= 0 ? -s.y : 0;
    brake = s.y > 0 ? s.y : 0;
  }
  const bool split = raceSplitScreen != 0;
  const bool own = (!split && car == 0) ||
                   (split && (car == 0 || car == 1) &&
                    (((in0 > 0) != (in1 > 0)) || (in0 == 3 && in1 == 3)));
  if (own) {
    const bool able = !c.exploded && !c.sunk && !c.wrecked;
    if (p.input == 3) {
      c.turboKey = s.y < -50 && able ? 1 : 0;
      if (s.y > 50 && c.lookBack == 0) c.lookBack = 1;
      else if (s.y < 50 && c.lookBack == 1) c.lookBack = 0;
    } else {
      c.turboKey = s.buttons[0] && able ? 1 : 0;
      if (s.buttons[1] && c.lookBack == 0) c.lookBack = 1;
      else if (!s.buttons[1] && c.lookBack == 1) c.lookBack = 0;
    }
    if (c.raceTime < 0.25 && c.turboKey == 1 && c.prevTurboKey == 0 && c.turboMode == 0) c.turboKey = 2;
  }
  // Stored after the start test above, which needs the previous value to tell a new press from a
  // held one.
  c.prevTurboKey = c.turboKey;
  if (p.gearbox == 0 && p.input == 2) {
    const JoyState& j0 = joyState[0];
    const bool sound = car == 0 || (car == 1 && split);
    // gearLatch names the last shift (2 down, 1 up), so a button held alone moves one gear; it
    // clears once both are up.
    if (j0.buttons[1] && js().gearLatch != 2 && c.gear > 0) {
      js().gearLatch = 2;
      c.gear -= 1;
      if (sound) GearChangeSound(c);
    }
    if (j0.buttons[0] && js().gearLatch != 1 && c.gear < 2) {
      js().gearLatch = 1;
      c.gear += 1;
      if (sound) GearChangeSound(c);
    }
    if (!j0.buttons[0] && !j0.buttons[1]) js().gearLatch = 0;
  }
  if (p.gearbox == 1 && c.gear != 0) AutoSelectGear(car);
  if (p.autoAccel && brake == 0) throttle = 100;
  // The two reversals cancel out: with squashTimer running in cup 3, a steer of 40 becomes -40,
  // then 40 again.
  if (c.squashTimer > 0) steer = -steer;
  if (raceCup == 3) steer = -steer;
  ApplyCarControls(throttle, brake, steer, c.turboKey);
}

void pauseMenu(bool button0New) {
  const JoyState& j0 = joyState[0];
  js().dirX = direction(j0.x, js().prevDirX);
  js().dirY = direction(j0.y, js().prevDirY);
  // The menu is for the paused race with no question open, as on the keyboard.
  if (questionOpen == 0 && confirmKind == 0) {
    if (js().dirY == 1 && js().prevDirY == 0) {
      PauseMenuStep(-1);
    } else if (js().dirY == -1 && js().prevDirY == 0) {
      PauseMenuStep(+1);
    } else if (js().dirX == 1 && js().prevDirX == 0) {
      RaceCdTrackStep(-1);
    } else if (js().dirX == -1 && js().prevDirX == 0) {
      RaceCdTrackStep(+1);
    }
  }
  // Stored even while a question is open, so a stick held through it does not move the menu when
  // it closes.
  js().prevDirX = js().dirX;
  js().prevDirY = js().dirY;
  if (button0New && questionOpen == 0 && confirmKind == 0) PauseMenuChoose();
}

void retryButton() {
  if (!joyState[0].buttons[0] || leaveRequested || raceMode != 0 || confirmKind != 0) return;
  if (restartDelay != 0) return;  // a retry is under way
  if (retryOffered == 1 && championshipRetries > 0 && resultsChoice == 0) {
    raceRestart = 1;
    restartDelay = 1;
    championshipRetries -= 1;
  } else {
    raceRestart = 0;
    leaveRequested = 1;
  }
}

void retryPrompt() {
  if (racePaused != 1) {
    if (leaveRequested) return;
    if (raceMode == 0) {
      js().dirY = direction(joyState[0].y, js().prevDirY);
      // 200 and 208 are KEY_UP and KEY_DOWN; sharing lastRaceKey with RaceKeys stops stick and
      // arrow key from both flipping the choice.
      if (js().dirY == 1 && js().prevDirY == 0 && lastRaceKey != 200) {
        lastRaceKey = 200;
        resultsChoice = 1 - resultsChoice;
      } else if (js().dirY == -1 && js().prevDirY == 0 && lastRaceKey != 208) {
        lastRaceKey = 208;
        resultsChoice = 1 - resultsChoice;
      }
      js().prevDirX = js().dirX;
      js().prevDirY = js().dirY;
    }
  }
  retryButton();
}

}  // namespace

void ReadPlayerControls() {
  // joyPoll's result is not needed: a joystick that cannot be read reads centred with its
  // buttons up.
  (void)joyPoll();
  if (!PlayerRecords || !CarRecords) return;
  const bool button0 = joyState[0].buttons[0] != 0;
  const bool button0New = button0 && !js().prevButton0;
  // Updated while driving too, so a button already held when the race pauses does not choose a
  // menu item.
  js().prevButton0 = button0;
  if (racePaused != 1 && resultsState == 0) racing();
  else if (racePaused == 1) pauseMenu(button0New);
  if (resultsState == 7) retryPrompt();
}
