// The drive train: engine force, brake, steering and the gear choice, behind ApplyCarControls.
#include "engine/core/maths.h"
#include "game/sim/drive.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/sound/sound.h"
#include "game/sim/car_models.h"
#include "game/sim/drive_tables.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"

namespace {
// A car without rows (tools, tests) has no torque.
const int16_t kNoTorque[200] = {};

// Gears outside 0..2 read gear 0's row, and a missing row reads as zeros. The zero row has 200
// entries because speedBin returns 0..199.
const int16_t* torqueRow(const CarRecord& c) {
  const int32_t g = c.gear >= 0 && c.gear <= 2 ? c.gear : 0;
  return c.torqueRows[g] ? c.torqueRows[g] : kNoTorque;
}

}  // namespace

void ApplyCarControls(int32_t throttle, int32_t brake, int32_t steer, int32_t boost) {
  const int32_t car = currentCar;
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  int32_t* saved = SavedDriveControls[car >= 0 && car < 11 ? car : 0];
  if (throttle != REPEAT_CONTROLS) {
    saved[0] = throttle, saved[1] = brake, saved[2] = steer, saved[3] = boost;
  } else {
    throttle = saved[0], brake = saved[1], steer = saved[2], boost = saved[3];
  }
  const bool automatic = PlayerGearbox(car) == 1;
  const bool computer = driveComputer(car);

  // Gear 0 drives backwards, so its pedal value goes in negated. With the automatic gearbox the
  // brake pedal is the reverse throttle: brake 60 arrives as -60. The automatic gear choice
  // further down runs after this, so it reaches the engine force only on the next call.
  if (c.gear >= 1) UpdateEngineForce(throttle, 1);
  else UpdateEngineForce(automatic ? -brake : -throttle, 0);
  UpdateTurbo();
  if (driveModelOf(car) == 8) EmitExhaustSmoke();
  UpdateSurfaceSound();
  UpdateEngineSound();

  if (!automatic) {
    UpdateBrake(brake);
  } else {
    // Starts from a released brake, because with the automatic gearbox the pedal brakes only while
    // the car rolls forward above 2 m/s. Otherwise the same pedal selects gear 0.
    UpdateBrake(0);
    if (rollsForward(c) && b.speed > 2.0) {
      UpdateBrake(brake);
    } else if (brake > 5) {
      if (c.gear != 0 && !computer) GearChangeSound(c);
      c.gear = 0;
    }
    if (throttle > 50 && c.gear == 0) {
      c.gear = 1;
      if (!computer) GearChangeSound(c);
    }
  }
  UpdateSteering(steer);

  if (boost == 1) {
    if (c.turboCharge >= 100 && c.turboMode == 0 && startCountdown < 0 && !c.out) {
      c.turboMode = 1;
      c.turboLockout = 0;
      EmitTurboBurst();
      // The old voice has to be stopped before turboVoice is overwritten, since StopTurboVoice
      // finds it through that handle.
      StopTurboVoice(c);
      c.turboVoice = int32_t(DriveSound(c, 3, 0, 0xA000));
    } else if (c.turboMode == 0 && c.turboLockout <= 0 && c.turboCharge > 20 && !computer) {
      c.turboVoice = int32_t(DriveSound(c, 3, 1, 0x5000));
      c.turboLockout = 30;
    }
    if (c.turboLockout > 0) c.turboLockout -= 1;
  } else if (boost == 2) {
    c.turboMode = 2;
    c.turboLockout = 0;
    EmitTurboBurst();
    StopTurboVoice(c);
    c.turboVoice = int32_t(DriveSound(c, 3, 15, 0x10000));
  }
}

void UpdateEngineForce(int32_t f, int32_t forward) {
  const int32_t car = currentCar;
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  const bool computer = driveComputer(car);
  // For input 2, 49 becomes 0, 50 stays 50, 75 already gives 100, and 100 gives 150.
  if (driveInput(car) == 2 && forward) f = f < 50 ? 0 : 2 * f - 50;
  if (outAndDone(c)) f = 0;
  int32_t bin = speedBin(b.speed, kCupSpeedDivisor[raceCup >= 0 && raceCup <= 3 ? raceCup : 0]);
  if (c.rearSlip > kPi / 2 && c.rearSlip < 3 * kPi / 2 && c.speedKmh > 2.0 && f > 0) {
    c.brakeSkidCountdown = 10;
    bin = 0;
  }
  const int16_t* row = torqueRow(c);
  if (row[bin] <= 3) {
    c.buildUpCounter += 1;
    // Each step of build-up takes longer than the last: 15 calls from 0, 23 from 1, 31 from 2.
    // Once the row gives more than 3 again the build-up halves per call, while the counter keeps
    // its count.
    if (c.buildUpCounter >= 8 * c.torqueBuildUp + 15) {
      c.torqueBuildUp += 1;
      c.buildUpCounter = 0;
    }
  } else if (c.torqueBuildUp > 0) {
    c.torqueBuildUp /= 2;
  }
  if (PlayerKind(car) == 0 && raceMode != 2) {
    if (raceClockTicks > c.catchUpClock + 182) {
      c.catchUpTorque = (c.racePosition - 1) * 1.5;
      c.catchUpClock = raceClockTicks;
    }
  } else {
    c.catchUpTorque = 0;
  }
  double force;
  if (b.speed > 0.0 && c.gear == 0) force = -25000.0;
  else force = (c.torqueBuildUp + row[bin] + c.torqueBonus + c.catchUpTorque) * 1000 * f / 100;
  c.throttleHigh = f > 50 ? 1 : 0;
  // Closes a fifth of the gap per call: from 0 toward 1000 it gives 200, then 360. With f at 0 the
  // next line replaces the result, even the -25000 above, by a drag of 500 per m/s.
  if (startCountdown < 0) b.driveForce += (force - b.driveForce) / 5;
  if (f == 0) b.driveForce = -(b.speed * 500);
  if (b.sliding == 1 && !c.airborne) c.brakeSkidCountdown = 30;

  // A bin equal to the reference gives 66 revs, half of it 33. Above a ratio of 1.5, which is 99
  // revs, this block leaves the revs as they were.
  const double r = double(bin) / RevReference(driveModelOf(car), c.gear, computer);
  if (r <= 1.5) {
    if (!computer) {
      if (!c.airborne && startCountdown == -1.0) c.revs = r * 66;
      else c.revs += (std::abs(f) - c.revs) / 6;
    } else {
      if (c.airborne && f > 80) c.revs += (f - c.revs) / 6;
      else c.revs = r * 66;
    }
  }
  if (c.skidA == 1 && c.speedKmh < 60.0) c.revs += (100 - c.revs) / 6;
  if (c.out && !computer) c.revs -= c.revs / 6;
}

void UpdateBrake(int32_t brake) {
  CarRecord& c = CarRecords[currentCar];
  BodyRecord& b = BodyRecords[currentCar];
  if (outAndDone(c)) brake = 100;
  b.locked = brake > 50 ? 1 : 0;
  // Comes after the pedal test so that the countdown keeps the car locked even with the brake
  // released.
  if (startCountdown > -1.0) b.locked = 1;
  if (brake > 80 && b.speed > 2.0) c.brakeSkidCountdown = 10;
}

void UpdateSteering(int32_t s) {
  const int32_t car = currentCar;
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  const bool computer = driveComputer(car);
  const DriveModel& m = kDriveModels[driveModelOf(car)];
  c.steeringAngle += (c.steeringLock / 100 * s * 4 - c.steeringAngle) / 10;
  double divisor = m.steerDivisor;
  const double limit = computer ? kComputerLowSpeedLimit : m.lowSpeedLimit;
  const double span = computer ? kComputerLowSpeedSpan : m.lowSpeedSpan;
  double factor = 0.3;
  // Adds steering at low speed and meets 0.3 at the limit. With limit 20 and span 90, a standing
  // car gets 20 / 90 + 0.3, about 0.52.
  if (std::fabs(c.speedKmh) < limit) factor = (limit - c.speedKmh) / span + 0.3;
  const double target = s / 100.0 * (5.0 / c.grip) * factor;
  // Steering returns to centre twice as fast as it turns in: a divisor of 14 becomes 7.
  if (target == 0.0) divisor *= 0.5;
  if (!computer && driveInput(car) == 0) b.steer += (target - b.steer) / divisor;
  else b.steer = target;
}
