/*
 * Feeds key and joystick states to the in-race control code one call at a time and checks what
 * comes out in the car records, SavedDriveControls and the pause or results state. A
 * SavedDriveControls row holds throttle, brake, steering and turbo, in that order, and its first
 * index is the car. One-shot actions such as gear changes and menu moves depend on what earlier
 * calls saw, so a release needs a control call of its own before the next press. Both suite names
 * are aliases of the one fixture, whose SetUp starts each test afresh.
 */
#include <cmath>

#include "tests/game/program/controls_fixture.h"
#include "tests/support/cdfixture.h"
#include "tests/support/tempdir.h"

namespace {

using KeyboardTest = ControlsTest;

TEST_F(KeyboardTest, SteeringKeysRightWinsAndSquashReverses) {
  hold(0xCB);
  PlayerControls();
  EXPECT_EQ(car().steerInput, -100);
  EXPECT_EQ(players[0].lastSteerKey, 0xCBu);
  hold(0xCD);
  PlayerControls();
  EXPECT_EQ(car().steerInput, 100);
  // Both steering keys are still down: right wins first, then the running squash timer turns its
  // 100 into -100, in the car and in the saved controls alike.
  car().squashTimer = 5;
  PlayerControls();
  EXPECT_EQ(car().steerInput, -100);
  EXPECT_EQ(SavedDriveControls[0][2], -100);
  release(0xCB);
  release(0xCD);
  car().squashTimer = 0;
  PlayerControls();
  EXPECT_EQ(car().steerInput, 0);
}

TEST_F(KeyboardTest, ThrottleBrakeAndAutoAccelerate) {
  hold(0xC8);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 100);
  EXPECT_EQ(SavedDriveControls[0][1], 0);
  release(0xC8);
  players[0].autoAccel = 1;
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 100);
  // The brake beats automatic acceleration: throttle 100 and brake 0 become 0 and 100.
  hold(0xD0);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 0);
  EXPECT_EQ(SavedDriveControls[0][1], 100);
  // Paused: zero controls whatever is held.
  racePaused = 1;
  // The brake key is still down from above, so only the pause can make this brake value zero.
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][1], 0);
}

TEST_F(KeyboardTest, GearKeysChangeOncePerPressManualOnly) {
  car().gear = 1;
  hold(0x35);
  // Two calls with the key down make one change, from gear 1 to 2.
  PlayerControls();
  PlayerControls();
  EXPECT_EQ(car().gear, 2);
  release(0x35);
  PlayerControls();
  hold(0x35);
  PlayerControls();
  EXPECT_EQ(car().gear, 2);
  release(0x35);
  PlayerControls();
  // A steering key held between two presses does not re-arm the gear key.
  hold(0x34);
  PlayerControls();
  EXPECT_EQ(car().gear, 1);
  hold(0xCB);
  PlayerControls();
  PlayerControls();
  EXPECT_EQ(car().gear, 1);
  release(0x34);
  release(0xCB);
  PlayerControls();
  // The call just before saw every key up, so it is the gearbox setting, not a spent press, that
  // makes the new press do nothing.
  players[0].gearbox = 1;
  hold(0x35);
  PlayerControls();
  EXPECT_EQ(car().gear, 1);
}

TEST_F(KeyboardTest, TurboKeyAndStartBoost) {
  struct Case {
    double raceTime;
    int prev, mode;
    int key;
  };
  // The first row alone gives the start boost, 2. Each other row alters one condition (later race
  // time, turbo key already down, another turbo mode) and gets the plain 1.
  for (const Case& c : {Case{0.1, 0, 0, 2}, Case{0.3, 0, 0, 1}, Case{0.1, 1, 0, 1}, Case{0.1, 0, 1, 1}}) {
    car().raceTime = c.raceTime;
    car().prevTurboKey = c.prev;
    car().turboMode = c.mode;
    hold(0x36);
    KeyboardControls();
    EXPECT_EQ(SavedDriveControls[0][3], c.key) << c.raceTime << c.prev << c.mode;
    EXPECT_EQ(car().prevTurboKey, car().turboKey);
  }
  // The turbo key is still held, yet a wrecked car gets 0; looking back goes on working.
  car().wrecked = 1;
  KeyboardControls();
  EXPECT_EQ(car().turboKey, 0);
  hold(0x28);
  KeyboardControls();
  EXPECT_EQ(car().lookBack, 1);
  release(0x28);
  KeyboardControls();
  EXPECT_EQ(car().lookBack, 0);
}

using JoystickTest = ControlsTest;

TEST_F(JoystickTest, StickSteeringCurveAndPedals) {
  plugJoysticks(1);
  players[0].input = 1;
  struct Case {
    int x, steer;
  };
  // Steering is softer near the centre: half deflection gives 29 and a tenth gives 1, while full
  // deflection still gives 100.
  for (const Case& c : {Case{100, 100}, Case{-100, -100}, Case{10, 1}, Case{50, 29}, Case{0, 0}}) {
    stick(0, c.x, 0);
    PlayerControls();
    EXPECT_EQ(SavedDriveControls[0][2], c.steer) << c.x;
  }
  // Negative y is forward, the throttle, and positive y is the brake. Both pass through unscaled,
  // unlike steering.
  stick(0, 0, -80);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 80);
  EXPECT_EQ(SavedDriveControls[0][1], 0);
  stick(0, 0, 60);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 0);
  EXPECT_EQ(SavedDriveControls[0][1], 60);
  // The mirror cup reverses the stick.
  raceCup = 3;
  stick(0, 100, 0);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][2], -100);
}

TEST_F(JoystickTest, PedalsGiveDoubleThrottleAndChangeGearOncePerPress) {
  plugJoysticks(1);
  players[0].input = 2;
  players[0].gearbox = 0;
  car().gear = 0;
  // Button mask 1 shifts up and mask 2 shifts down. Ten calls with the button held move only from
  // gear 0 to 1.
  stick(0, 0, -100, 1);
  for (int k = 0; k < 10; ++k) PlayerControls();
  EXPECT_EQ(car().gear, 1);
  stick(0, 0, -100, 0);
  PlayerControls();
  stick(0, 0, -100, 1);
  PlayerControls();
  EXPECT_EQ(car().gear, 2);
  EXPECT_EQ(SavedDriveControls[0][0], 100);
  // The mask goes straight from 1 to 2 with no idle call between, and the second button still
  // counts as a new press.
  stick(0, 0, -40, 2);
  PlayerControls();
  EXPECT_EQ(car().gear, 1);
}

TEST_F(JoystickTest, PadButtonsAndLookBack) {
  plugJoysticks(1);
  players[0].input = 3;
  stick(0, 0, 0, 1);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 100);
  EXPECT_EQ(SavedDriveControls[0][1], 0);
  stick(0, 0, 0, 2);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][1], 100);
  // On the pad the buttons are the pedals, which leaves the stick's y for turbo (forward) and look
  // back (backward).
  stick(0, 0, -60);
  PlayerControls();
  EXPECT_EQ(car().turboKey, 1);
  stick(0, 0, 60);
  PlayerControls();
  EXPECT_EQ(car().lookBack, 1);
  // This step must follow the 60: above 50 sets look back, below 50 clears it, and 50 itself keeps
  // the earlier value.
  stick(0, 0, 50);
  PlayerControls();
  EXPECT_EQ(car().lookBack, 1);  // exactly 50 changes nothing
  stick(0, 0, 49);
  PlayerControls();
  EXPECT_EQ(car().lookBack, 0);
}

TEST_F(JoystickTest, SplitScreenWithTwoSticksShareNoButtons) {
  plugJoysticks(2);
  raceSplitScreen = 1;
  players[0].input = players[1].input = 1;
  stick(0, -100, 0, 1);
  stick(1, 100, 0, 1);
  // PlayerControls serves the car in currentCar, so each half of the screen needs its own call.
  currentCar = 1;
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[1][2], 100);  // car 1 reads joystick 1
  EXPECT_EQ(car(1).turboKey, 0);
  currentCar = 0;
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][2], -100);
  EXPECT_EQ(car(0).turboKey, 0);
  // One joystick player and one keyboard player: the buttons are the joystick player's.
  players[1].input = 0;
  // Button 0 has been down on joystick 0 throughout, so only the second player's move to the
  // keyboard turns turbo from 0 to 1.
  PlayerControls();
  EXPECT_EQ(car(0).turboKey, 1);
}

TEST_F(JoystickTest, AnUnpluggedJoystickLetsGo) {
  plugJoysticks(1);
  players[0].input = 1;
  stick(0, 100, -100, 1);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 100);
  EXPECT_EQ(SavedDriveControls[0][2], 100);
  // Only the plugged flag changes; the copied state keeps its full axes and button, so the zeros
  // below cannot come from a centred stick.
  JoyStandInState s = joyStandInGet(0);
  s.plugged = false;
  joyStandInSet(0, s);
  PlayerControls();
  EXPECT_EQ(SavedDriveControls[0][0], 0);
  EXPECT_EQ(SavedDriveControls[0][2], 0);
  EXPECT_EQ(car().turboKey, 0);
}

TEST_F(JoystickTest, PauseMenuNavigationAndButton) {
  plugJoysticks(1);
  players[0].input = 3;
  racePaused = 1;
  stick(0, 0, -100);
  ReadPlayerControls();
  EXPECT_EQ(pauseMenuItem, 3);  // forward from CONTINUE wraps to CD TRACK
  ReadPlayerControls();
  EXPECT_EQ(pauseMenuItem, 3);  // held: not new
  stick(0, 0, 0);
  ReadPlayerControls();
  stick(0, 0, 100);
  ReadPlayerControls();
  EXPECT_EQ(pauseMenuItem, 0);
  stick(0, 0, 0);
  ReadPlayerControls();
  // A client moving down from CONTINUE lands on QUIT.
  netSession.role = NET_ROLE_CLIENT;
  stick(0, 0, 100);
  ReadPlayerControls();
  EXPECT_EQ(pauseMenuItem, 2);
  stick(0, 0, 0);
  ReadPlayerControls();
  netSession.role = NET_ROLE_LOCAL;
  // Button 0 on QUIT opens the question; with it open the menu does not move.
  stick(0, 0, 0, 1);
  ReadPlayerControls();
  EXPECT_EQ(confirmKind, 1);
  EXPECT_EQ(questionOpen, 1);
  stick(0, 0, -100, 0);
  ReadPlayerControls();
  EXPECT_EQ(pauseMenuItem, 2);
}

TEST_F(JoystickTest, AButtonHeldWhenThePauseBeganDoesNotResume) {
  plugJoysticks(1);
  players[0].input = 3;
  stick(0, 0, 0, 1);  // pad throttle held
  // This call sees the button down before the pause, so the three paused calls do not take it for
  // a new press. Only a release and a second press resume.
  PlayerControls();
  racePaused = 1;
  for (int k = 0; k < 3; ++k) ReadPlayerControls();
  EXPECT_EQ(racePaused, 1);
  stick(0, 0, 0, 0);
  ReadPlayerControls();
  stick(0, 0, 0, 1);
  ReadPlayerControls();
  EXPECT_EQ(racePaused, 0);
}

TEST_F(JoystickTest, CdTrackFromTheStick) {
  plugJoysticks(1);
  players[0].input = 1;
  qxtest::TempDir disc;
  for (int t = 1; t <= 3; ++t) ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), t, 75));
  // The disc folder is set before cdOpen, so that the open finds the three tracks that limit the
  // choice.
  mciStandInSetDiscFolder(disc.path());
  cdOpen();
  racePaused = 1;
  pauseMenuItem = 3;
  raceSetup.cdTrack = 3;
  stick(0, 100, 0);  // right: up, already at the disc's count
  ReadPlayerControls();
  EXPECT_EQ(raceSetup.cdTrack, 3);
  EXPECT_EQ(cdTrackPlaying, 3);
  stick(0, 0, 0);
  ReadPlayerControls();
  // Left steps from 3 to 2, and the new track starts playing at once.
  stick(0, -100, 0);
  ReadPlayerControls();
  EXPECT_EQ(raceSetup.cdTrack, 2);
  EXPECT_EQ(cdTrackPlaying, 2);
  cdClose();
}

TEST_F(JoystickTest, RetryPromptChoiceAndButton) {
  plugJoysticks(1);
  players[0].input = 1;
  raceMode = 0;
  resultsState = 7;
  retryOffered = 1;
  stick(0, 0, -100);
  ReadPlayerControls();
  EXPECT_EQ(resultsChoice, 1);
  // 200 is 0xC8, the first player's throttle key: the stick's move is recorded as that key.
  EXPECT_EQ(lastRaceKey, 200u);
  stick(0, 0, 0);
  ReadPlayerControls();
  stick(0, 0, 100);
  ReadPlayerControls();
  EXPECT_EQ(resultsChoice, 0);
  // With choice 0 the button takes the retry, which costs one: 3 becomes 2.
  stick(0, 0, 0, 1);
  ReadPlayerControls();
  EXPECT_EQ(raceRestart, 1);
  EXPECT_EQ(restartDelay, 1);
  EXPECT_EQ(championshipRetries, 2);
  ReadPlayerControls();
  EXPECT_EQ(championshipRetries, 2);  // under way
  restartDelay = 0;
  retryOffered = 0;
  // The button is still down, but with the delay over and no retry on offer the result is a
  // request to leave, and the restart flag is cleared.
  ReadPlayerControls();
  EXPECT_EQ(raceRestart, 0);
  EXPECT_EQ(leaveRequested, 1);
}

}  // namespace
