#include "tests/game/sim/drive_fixture.h"

#include <cmath>

namespace {

TEST_F(DriveTest, RepeatRightAfterTheLoadAppliesZerosThenTheLastControls) {
  players[0].input = 1;  // the body takes the steering target at once
  car().steerInput = 0;
  ApplyCarControls(REPEAT_CONTROLS, 0, 0, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(SavedDriveControls[0][k], 0);
  EXPECT_EQ(body().steer, 0.0);
  ApplyCarControls(80, 10, 50, 0);
  const double steer = body().steer;
  EXPECT_GT(steer, 0.0);
  body().steer = 0;
  ApplyCarControls(REPEAT_CONTROLS, 0, 0, 0);
  EXPECT_EQ(body().steer, steer);
  EXPECT_EQ(SavedDriveControls[0][0], 80);
  EXPECT_EQ(SavedDriveControls[0][1], 10);
  ClearDriveControls();
  EXPECT_EQ(SavedDriveControls[0][2], 0);
}

TEST_F(DriveTest, AutomaticBoxReversesWithTheBrakeAndThrottleReturnsToGear1) {
  row(0, 0, 30);
  row(0, 1, 30);
  car().rearSlip = 0;
  ApplyCarControls(0, 6, 0, 0);
  EXPECT_EQ(car().gear, 0);
  EXPECT_EQ(playing(gearSample), 1);
  // In gear 0 the brake pedal drives backwards.
  body().driveForce = 0;
  ApplyCarControls(0, 100, 0, 0);
  EXPECT_EQ(car().gear, 0);
  EXPECT_LT(body().driveForce, 0.0);
  EXPECT_EQ(playing(gearSample), 1);  // already in gear 0: no sound
  ApplyCarControls(60, 0, 0, 0);
  EXPECT_EQ(car().gear, 1);
  EXPECT_EQ(playing(gearSample), 2);
  // Standing with brake and throttle: both changes in one call, two sounds (kept as it was).
  ApplyCarControls(60, 6, 0, 0);
  EXPECT_EQ(car().gear, 1);
  EXPECT_EQ(playing(gearSample), 4);
  // Rolling forward faster than 2: the brake brakes instead.
  body().speed = 5;
  ApplyCarControls(0, 100, 0, 0);
  EXPECT_EQ(car().gear, 1);
  EXPECT_EQ(body().locked, 1);
  // Computer cars change silently.
  currentCar = 1;
  body(1).speed = 0;
  ApplyCarControls(0, 6, 0, 0);
  EXPECT_EQ(car(1).gear, 0);
  EXPECT_EQ(playing(gearSample), 4);
}

TEST_F(DriveTest, EngineForceCases) {
  row(0, 0, 30);
  row(0, 1, 30);
  struct Case {
    int input, gear;
    double speed;
    int force;
    double driveForce;  // after one call from 0
    int throttleHigh;
  };
  for (const Case& c : {Case{0, 0, 3.0, -40, -5000.0, 0},   // gear 0 rolling forward: fixed force
                        Case{0, 1, 0.0, 100, 6000.0, 1},    // (30 x 1000 x 100 / 100) / 5
                        Case{2, 1, 0.0, 40, 0.0, 0},        // pedals below 50 give nothing
                        Case{2, 1, 0.0, 100, 9000.0, 1},    // pedals at 100 give 150
                        Case{0, 1, 2.0, 0, -1000.0, 0}}) {  // no throttle: rolling resistance
    players[0].input = c.input;
    car().gear = c.gear;
    body().speed = c.speed;
    body().driveForce = 0;
    UpdateEngineForce(c.force, c.gear >= 1);
    EXPECT_DOUBLE_EQ(body().driveForce, c.driveForce) << c.input << " " << c.force;
    EXPECT_EQ(car().throttleHigh, c.throttleHigh) << c.input << " " << c.force;
  }
  // Before the start the force does not build up.
  startCountdown = 50;
  body().driveForce = 0;
  players[0].input = 0;
  UpdateEngineForce(100, 1);
  EXPECT_EQ(body().driveForce, 0.0);
}

TEST_F(DriveTest, TorqueBuildsUpPastTheCurveAndHalvesBack) {
  row(0, 1, 2);
  for (int k = 0; k < 14; ++k) UpdateEngineForce(100, 1);
  EXPECT_EQ(car().torqueBuildUp, 0);
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().torqueBuildUp, 1);
  for (int k = 0; k < 22; ++k) UpdateEngineForce(100, 1);
  EXPECT_EQ(car().torqueBuildUp, 1);
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().torqueBuildUp, 2);
  row(0, 1, 10);
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().torqueBuildUp, 1);
}

TEST_F(DriveTest, RevsFollowTheBinOverTheGearsReference) {
  // Model 0, gear 1: reference 90. 45 km/h is bin 45: r = 0.5, revs 33 on the ground in the race.
  body().speed = 45 / 3.6 + 1e-9;
  UpdateEngineForce(100, 1);
  EXPECT_DOUBLE_EQ(car().revs, 0.5 * 66);
  // Cup 1 divides the speed by 1.15 first.
  raceCup = 1;
  UpdateEngineForce(100, 1);
  EXPECT_DOUBLE_EQ(car().revs, std::trunc(45 / 1.15) / 90 * 66);
  raceCup = 0;
  // Before the start the revs follow the pedal.
  startCountdown = 10;
  car().revs = 0;
  UpdateEngineForce(60, 1);
  EXPECT_DOUBLE_EQ(car().revs, 10.0);
  // A computer car uses the computer set's reference (100 in gear 1).
  currentCar = 1;
  startCountdown = -1.0;
  body(1).speed = 50 / 3.6 + 1e-9;
  UpdateEngineForce(100, 1);
  EXPECT_DOUBLE_EQ(car(1).revs, 0.5 * 66);
  EXPECT_EQ(RevReference(0, 1, false), 90);
  EXPECT_EQ(RevReference(10, 2, false), 140);
  EXPECT_EQ(RevReference(3, 2, true), 135);
}

TEST_F(DriveTest, OutCarsLoseThrottleAndBrakeAfterTheirTime) {
  row(0, 1, 30);
  car().out = 1;
  car().finishPlace = 2;
  car().raceTime = 60;
  body().speed = 10;
  // 4 cars: 0.4 x (4 - 2) = 0.8 s after its time.
  raceSeconds = 60.5;
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().throttleHigh, 1);
  UpdateBrake(0);
  EXPECT_EQ(body().locked, 0);
  raceSeconds = 60.9;
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().throttleHigh, 0);
  EXPECT_DOUBLE_EQ(body().driveForce, -5000.0);
  UpdateBrake(0);
  EXPECT_EQ(body().locked, 1);
  EXPECT_EQ(car().brakeSkidCountdown, 10);
  // On autopilot it drives on.
  car().autopilot = 1;
  UpdateEngineForce(100, 1);
  EXPECT_EQ(car().throttleHigh, 1);
}

TEST_F(DriveTest, CatchUpTorqueForLocalPlayersBehind) {
  car().racePosition = 3;
  car().catchUpClock = 0;
  raceClockTicks = 182;
  UpdateEngineForce(0, 1);
  EXPECT_EQ(car().catchUpTorque, 0.0);
  raceClockTicks = 183;
  UpdateEngineForce(0, 1);
  EXPECT_EQ(car().catchUpTorque, 3.0);
  EXPECT_EQ(car().catchUpClock, 183.0);
  car().racePosition = 1;
  raceClockTicks = 300;
  UpdateEngineForce(0, 1);
  EXPECT_EQ(car().catchUpTorque, 3.0);  // not before 182 ticks more
  raceMode = 2;
  raceClockTicks = 1000;
  UpdateEngineForce(0, 1);
  EXPECT_EQ(car().catchUpTorque, 0.0);  // none in a time trial
  currentCar = 1;
  car(1).catchUpTorque = 1.0;
  UpdateEngineForce(0, 1);
  EXPECT_EQ(car(1).catchUpTorque, 0.0);
}

TEST_F(DriveTest, BrakesLockBeforeTheStart) {
  startCountdown = 20;
  UpdateBrake(0);
  EXPECT_EQ(body().locked, 1);
  startCountdown = -1.0;
  UpdateBrake(0);
  EXPECT_EQ(body().locked, 0);
  UpdateBrake(51);
  EXPECT_EQ(body().locked, 1);
  body().speed = 2.5;
  UpdateBrake(81);
  EXPECT_EQ(car().brakeSkidCountdown, 10);
}

TEST_F(DriveTest, BoostButtonSoundsAndLockout) {
  players[0].gearbox = 0;
  car().turboCharge = 19;  // 19.55 after this call's recharge
  ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(playing(turboSamples[1]), 0);
  car().turboCharge = 50;
  ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(playing(turboSamples[1]), 1);
  EXPECT_EQ(car().turboLockout, 29);
  for (int k = 0; k < 29; ++k) ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(playing(turboSamples[1]), 1);
  ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(playing(turboSamples[1]), 2);
  // Full and racing: the boost fires.
  car().turboCharge = 100;
  car().turboLockout = 0;
  ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(car().turboMode, 1);
  EXPECT_EQ(playing(turboSamples[0]), 1);
  EXPECT_EQ(sndVoice(uint32_t(car().turboVoice))->sample, turboSamples[0]);
  // Before the start a full charge is refused with the not-ready sound.
  car().turboMode = 0;
  car().turboCharge = 100;
  car().turboLockout = 0;
  startCountdown = 30;
  ApplyCarControls(0, 0, 0, 1);
  EXPECT_EQ(car().turboMode, 0);
  EXPECT_EQ(playing(turboSamples[1]), 3);
}

TEST_F(DriveTest, StartBoostPushesAlongTheHeading) {
  car().heading = 0;
  ApplyCarControls(0, 0, 0, 2);
  EXPECT_EQ(car().turboMode, 2);
  EXPECT_EQ(playing(turboSamples[15]), 1);
  const double velX = body().velX;
  const double charge = car().turboCharge;
  UpdateTurbo();
  EXPECT_DOUBLE_EQ(car().turboCharge, charge - 2.5);
  EXPECT_DOUBLE_EQ(body().velX, velX + (charge - 2.5) / 100);
  EXPECT_NEAR(body().velZ, 0.0, 1e-12);
}

TEST_F(DriveTest, TurboRechargesAndReadySoundOnlyForLocalCars) {
  car().turboCharge = 99.9;  // model 0 adds 0.55
  UpdateTurbo();
  EXPECT_EQ(car().turboCharge, 100.0);
  EXPECT_EQ(playing(turboSamples[2]), 1);
  UpdateTurbo();
  EXPECT_EQ(car().turboCharge, 100.0);
  EXPECT_EQ(playing(turboSamples[2]), 1);  // exactly 100 stays
  for (int split : {0, 1}) {
    raceSplitScreen = split;
    currentCar = 1;
    car(1).turboCharge = 99.9;
    UpdateTurbo();
    EXPECT_EQ(car(1).turboCharge, 100.0);
    EXPECT_EQ(playing(turboSamples[2]), 1 + split);
  }
  // Draining to 0 ends the boost.
  currentCar = 0;
  car().turboMode = 1;
  car().turboCharge = 2;
  car().turboFlames = 5;
  UpdateTurbo();
  EXPECT_EQ(car().turboMode, 0);
  EXPECT_EQ(car().turboFlames, 0);
}

TEST_F(DriveTest, KeyboardSteeringReturnsTwiceAsFastAsItTurnedIn) {
  body().speed = 0;
  car().speedKmh = 100;  // above model 0's low-speed limit: factor 0.3
  UpdateSteering(100);
  const double target = 1.0 * 5.0 * 0.3;
  EXPECT_DOUBLE_EQ(body().steer, target / 14);
  body().steer = 1.0;
  UpdateSteering(0);
  EXPECT_DOUBLE_EQ(body().steer, 1.0 - 1.0 / 7);
  // Joysticks and computers take the target at once, in proportion.
  players[0].input = 1;
  UpdateSteering(50);
  EXPECT_DOUBLE_EQ(body().steer, 0.5 * 5.0 * 0.3);
  // Slow: the low-speed factor. Model 0: limit 20, span 90.
  car().speedKmh = 2;
  UpdateSteering(-100);
  EXPECT_DOUBLE_EQ(body().steer, -1.0 * 5.0 * ((20 - 2) / 90.0 + 0.3));
  // A computer car uses limit 40 and span 90.
  currentCar = 1;
  car(1).speedKmh = 10;
  UpdateSteering(100);
  EXPECT_DOUBLE_EQ(body(1).steer, 5.0 * ((40 - 10) / 90.0 + 0.3));
}

TEST_F(DriveTest, AutomaticChoiceNeeds31CallsAndNeverSelectsReverse) {
  row(0, 1, 10);
  row(0, 2, 20);
  car().gear = 1;
  body().speed = 20;
  for (int k = 0; k < 30; ++k) {
    AutoSelectGear(0);
    ASSERT_EQ(car().gear, 1) << k;
  }
  AutoSelectGear(0);
  EXPECT_EQ(car().gear, 2);
  EXPECT_EQ(playing(gearSample), 1);
  AutoSelectGear(0);
  EXPECT_EQ(players[0].gearCounter, 0);
  // Rolling backwards the choice is 1.
  car().rearSlip = 3.0;
  for (int k = 0; k < 31; ++k) AutoSelectGear(0);
  EXPECT_EQ(car().gear, 1);
  // From gear 0 too: the choice is never 0.
  car().gear = 0;
  for (int k = 0; k < 31; ++k) AutoSelectGear(0);
  EXPECT_EQ(car().gear, 1);
  // Every car compares model 0's rows, whatever its model.
  players[2].model = 5;
  row(5, 1, 50);
  car().rearSlip = 0;
  car(2).gear = 1;
  body(2).speed = 20;
  for (int k = 0; k < 31; ++k) AutoSelectGear(2);
  EXPECT_EQ(car(2).gear, 2);
  EXPECT_EQ(playing(gearSample), 3);  // the computer car changed silently
}

}  // namespace
