// A local player's controls once per whole tick: the joystick first for joystick players, then the
// eight bound keys.
#include "engine/input/keyboard.h"
#include "game/program/race_controls.h"
#include "game/sim/drive.h"
#include "game/state/race_state.h"

// Sends zero controls for currentCar while the race is paused. Otherwise a joystick player is read
// first, and KeyboardControls then skips its driving part but still handles the gear keys, so
// either kind of player can shift from the keyboard.
void PlayerControls() {
  if (racePaused) {
    ApplyCarControls(0, 0, 0, 0);
    return;
  }
  if (PlayerRecords && PlayerRecords[currentCar].input > 0) ReadPlayerControls();
  KeyboardControls();
}

void KeyboardControls() {
  if (!PlayerRecords) return;
  PlayerRecord& p = PlayerRecords[currentCar];
  CarRecord& c = CarRecords[currentCar];
  const uint8_t* k = p.keys;
  if (p.input == 0) {
    int32_t throttle = keyIsDown(k[2]) ? 100 : 0;
    const int32_t brake = keyIsDown(k[3]) ? 100 : 0;
    c.steerInput = 0;
    if (keyIsDown(k[0])) {
      p.lastSteerKey = k[0];
      c.steerInput = -100;
    }
    // Tested second, so k[1] wins when both steering keys are down.
    if (keyIsDown(k[1])) {
      p.lastSteerKey = k[1];
      c.steerInput = 100;
    }
    if (p.autoAccel && brake == 0) throttle = 100;
    if (c.squashTimer > 0) c.steerInput = -c.steerInput;
    c.turboKey = keyIsDown(k[6]) && !c.exploded && !c.wrecked && !c.sunk ? 1 : 0;
    // Only a fresh press counts: pressed at 0.1 s turboKey becomes 2, and on the next tick, with
    // prevTurboKey now 2, it is 1 again.
    if (c.raceTime < 0.25 && c.turboKey == 1 && c.prevTurboKey == 0 && c.turboMode == 0) c.turboKey = 2;
    c.lookBack = keyIsDown(k[7]) ? 1 : 0;
    ApplyCarControls(throttle, brake, c.steerInput, c.turboKey);
  }
  const bool upHeld = keyIsDown(k[4]), downHeld = keyIsDown(k[5]);
  // lastKey stops a gear key held alone from shifting again each tick.
  if (upHeld && k[4] != p.lastKey && p.gearbox == 0) {
    p.lastKey = k[4];
    if (c.gear < 2) c.gear += 1;
  }
  if (downHeld && k[5] != p.lastKey && p.gearbox == 0) {
    p.lastKey = k[5];
    if (c.gear > 0) c.gear -= 1;
  }
  if (!upHeld && !downHeld) p.lastKey = 0;
  if (p.gearbox == 1 && c.gear != 0) AutoSelectGear(currentCar);
  c.prevTurboKey = c.turboKey;
}
