#include "engine/input/joystick.h"

#include <gtest/gtest.h>

#include "engine/gfx2d/ops2d.h"
#include "platform/host/options.h"
#include "platform/winmm/winmm.h"

namespace {

class Joystick : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config{});
    optionsClear();
    joyStandInReset();
  }
  // Starts from a default state, so plugging again also drops any position or forced result set
  // earlier.
  static void plug(UINT id, UINT caps = JOYCAPS_HASZ | JOYCAPS_HASPOV) {
    JoyStandInState s;
    s.plugged = true;
    s.caps = caps;
    joyStandInSet(id, s);
  }
  // Buttons are replaced as a whole: a call without a mask lets them all go.
  static void move(UINT id, uint16_t x, uint16_t y, uint32_t buttons = 0, uint16_t z = 32767) {
    JoyStandInState s = joyStandInGet(id);
    s.axis[0] = x;
    s.axis[1] = y;
    s.axis[2] = z;
    s.buttons = buttons;
    joyStandInSet(id, s);
  }
  static void fail(UINT id, MMRESULT r) {
    JoyStandInState s = joyStandInGet(id);
    s.forcedResult = r;
    joyStandInSet(id, s);
  }
};

TEST_F(Joystick, StartWithoutDevices) {
  EXPECT_EQ(joyInit(), 1);
  for (const JoyState& s : joyState) {
    EXPECT_EQ(s.present, 0u);
    EXPECT_EQ(s.readMode, 1u);
    EXPECT_EQ(s.buttonCount, 4);
  }
  EXPECT_EQ(joyState[0].enabled, 1u);
  EXPECT_EQ(joyState[1].enabled, 0u);
  EXPECT_EQ(joyPoll(), 1);
  EXPECT_EQ(stubReturnZero(), 0);
}

TEST_F(Joystick, AxesScaleToPlusMinus100) {
  plug(0);
  ASSERT_EQ(joyInit(), 1);
  ASSERT_EQ(joyState[0].present, 1u);
  struct Case { uint16_t raw; int16_t axis; };
  // Expected values are cut toward zero around the middle, 32767.5. Raw 16384 lies 16383.5 below
  // it, just under 50 per cent, so -49; 49152 lies 16384.5 above it, so 50. The y axis gets the
  // mirrored raw value and must give the opposite sign.
  for (const Case& c : {Case{0, -100}, Case{32767, 0}, Case{32768, 0}, Case{65535, 100},
                        Case{16384, -49}, Case{49152, 50}, Case{1, -99}}) {
    move(0, c.raw, uint16_t(65535 - c.raw));
    ASSERT_EQ(joyPoll(), 1);
    EXPECT_EQ(joyState[0].x, c.axis) << c.raw;
    EXPECT_EQ(joyState[0].y, int16_t(-c.axis)) << c.raw;
  }
}

TEST_F(Joystick, MissingAxesAndButtonsBeyondTheCountKeepTheirValues) {
  plug(0, 0);  // no z axis, no point of view
  ASSERT_EQ(joyInit(), 1);
  joyState[0].buttons[5] = 7;
  // Mask 0x3F holds buttons 0 to 5 down. Raw 0 reads as -100 on x, so a z that stays 0 shows the
  // missing axis was not read.
  move(0, 0, 0, 0x3F, 0);
  ASSERT_EQ(joyPoll(), 1);
  EXPECT_EQ(joyState[0].z, 0);
  EXPECT_EQ(joyState[0].buttons[0], 1);
  EXPECT_EQ(joyState[0].buttons[3], 1);
  EXPECT_EQ(joyState[0].buttons[4], 0);  // beyond the four buttons read
  EXPECT_EQ(joyState[0].buttons[5], 7);
  joyState[0].buttonCount = 1000;  // the game writes it: at most 32 are read
  ASSERT_EQ(joyPoll(), 1);
  EXPECT_EQ(joyState[0].buttons[5], 1);
}

TEST_F(Joystick, SecondJoystickIsReadOnlyWhenEnabled) {
  plug(0);
  plug(1);
  ASSERT_EQ(joyInit(), 1);
  EXPECT_EQ(joyState[1].present, 1u);
  move(1, 65535, 65535, 1);
  ASSERT_EQ(joyPoll(), 1);
  EXPECT_EQ(joyState[1].x, 0);  // not enabled: last values kept
  joyState[1].enabled = 1;
  ASSERT_EQ(joyPoll(), 1);
  EXPECT_EQ(joyState[1].x, 100);
  EXPECT_EQ(joyState[1].buttons[0], 1);
}

TEST_F(Joystick, ErrorsGiveTheModulesNumbersAndLetTheStickGo) {
  plug(0);
  ASSERT_EQ(joyInit(), 1);
  struct Case { MMRESULT device; int result; int16_t x; uint8_t button; };
  // A read that fails reads centred with the buttons up; a failure that is not an error fills
  // the state from the position record as it stands (the last good read).
  for (const Case& c : {Case{JOYERR_UNPLUGGED, 5000, 0, 0}, Case{MMSYSERR_INVALPARAM, 5010, 0, 0},
                        Case{MMSYSERR_NODRIVER, 5020, 0, 0}, Case{JOYERR_PARMS, 1, 100, 1}}) {
    fail(0, JOYERR_NOERROR);
    // A good read into one corner comes first, so kept values (100, -100, pressed) differ from
    // centred ones and from the opposite corner set below.
    move(0, 65535, 0, 1);
    ASSERT_EQ(joyPoll(), 1);
    ASSERT_EQ(joyState[0].buttons[0], 1);
    fail(0, c.device);
    move(0, 0, 65535);
    EXPECT_EQ(joyPoll(), c.result) << c.device;
    EXPECT_EQ(joyState[0].x, c.x) << c.device;
    EXPECT_EQ(joyState[0].y, c.x == 0 ? 0 : -100) << c.device;
    EXPECT_EQ(joyState[0].buttons[0], c.button) << c.device;
    EXPECT_EQ(joyPoll(), c.result) << "still centred while it fails";
    EXPECT_EQ(joyState[0].x, c.x);
  }
  fail(0, JOYERR_NOERROR);
  EXPECT_EQ(joyPoll(), 1);
  EXPECT_EQ(joyState[0].x, -100);  // read again once the device answers
  EXPECT_EQ(joyState[0].y, 100);
}

TEST_F(Joystick, OneFailingJoystickDoesNotStopTheOther) {
  plug(0);
  plug(1);
  ASSERT_EQ(joyInit(), 1);
  joyState[1].enabled = 1;
  fail(0, JOYERR_UNPLUGGED);
  move(1, 65535, 0);
  EXPECT_EQ(joyPoll(), 5000);
  EXPECT_EQ(joyState[1].x, 100);
  JoyStandInState s = joyStandInGet(1);
  s.plugged = false;
  joyStandInSet(1, s);
  fail(0, JOYERR_NOERROR);
  // Both polls give 5000, whichever of the two joysticks is the missing one.
  EXPECT_EQ(joyPoll(), 5000);  // now joystick 1 was pulled out
}

}  // namespace
