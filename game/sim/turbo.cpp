// The turbo: charge, boost and start boost, and the sounds that go with them.
#include <cmath>

#include "game/sim/drive.h"
#include "game/sim/drive_tables.h"
#include "game/sim/effects.h"

// While a mode is on, the charge drops 2.5 a call, so a full 100 lasts 40 calls. The call that
// empties it also clears the mode, so no force is added and recharging starts at once.
void UpdateTurbo() {
  const int32_t car = currentCar;
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  const DriveModel& m = kDriveModels[driveModelOf(car)];
  if (c.remoteTurboStart == 1) {
    EmitTurboBurst();
    StopTurboVoice(c);
    c.turboVoice = int32_t(DriveSound(c, 3, 0, 0xA000));
    c.remoteTurboStart = 0;
  }
  if (c.turboMode != 0) {
    c.turboCharge -= 2.5;
    if (c.turboCharge <= 0) {
      c.turboCharge = 0;
      c.turboMode = 0;
      c.turboFlames = 0;
    }
    // Extra push for a slow car: at speed 5 it is 150000, and from 20 upwards it is 0.
    float e = float((20.0 - b.speed) * 10000);
    if (e < 0) e = 0;
    if (c.turboMode == 1) {
      const int32_t power = driveComputer(car) ? kComputerBoostPower : m.boostPower;
      b.driveForce += power * c.turboCharge + e;
    } else if (c.turboMode == 2) {
      b.driveForce += 20000 * c.turboCharge + e;
      b.velX += std::cos(c.heading) * c.turboCharge / 100;
      b.velZ += std::sin(c.heading) * c.turboCharge / 100;
    }
  }
  if (c.turboMode == 0) {
    if (c.turboCharge < 100) c.turboCharge += m.chargeRate;
    // Passes once per refill: the clamp to exactly 100 makes both tests fail on later calls, so
    // the sound does not restart.
    if (c.turboCharge > 100) {
      if (car == 0 || (car == 1 && raceSplitScreen)) c.turboVoice = int32_t(DriveSound(c, 3, 2, 0x10000));
      c.turboCharge = 100;
    }
  }
  if (c.turboMode > 0) EmitTurboFlames();
}
