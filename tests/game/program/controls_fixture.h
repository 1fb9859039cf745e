// A race with two cars and their player rows for the in-race keys and the player controls, keys
// held through the keyboard tables, joysticks through the stand-in devices.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/mem.h"
#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "game/program/game.h"
#include "game/program/race_controls.h"
#include "game/program/race_loader.h"
#include "game/sim/drive.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/view/race_view.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"

class ControlsTest : public ::testing::Test {
 protected:
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  PlayerRecord players[PLAYER_ROWS] = {};

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    raceClockState = RaceClockState{};
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    win32Configure(Win32Config{});
    optionsClear();
    joyStandInReset();
    mciStandInReset();
    std::memset(&cdState, 0, sizeof cdState);
    std::memset(&cdToc, 0, sizeof cdToc);
    for (auto& k : keyDown) k = 0;
    cars.assign(6, CarRecord{});
    bodies.assign(6, BodyRecord{});
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = 6;
    PlayerRecords = players;
    static const uint8_t keys1[8] = {0xCB, 0xCD, 0xC8, 0xD0, 0x35, 0x34, 0x36, 0x28};
    static const uint8_t keys2[8] = {0x2E, 0x30, 0x21, 0x2F, 0x2B, 0x2A, 0x2C, 0x1F};
    for (int i = 0; i < PLAYER_ROWS; ++i) {
      players[i] = PlayerRecord{};
      players[i].kind = i < 2 ? 0 : 1;
      players[i].gearbox = 0;
      players[i].gearThreshold = 30;
    }
    std::memcpy(players[0].keys, keys1, 8);
    std::memcpy(players[1].keys, keys2, 8);
    for (int i = 0; i < 6; ++i) {
      cars[size_t(i)].gear = 1;
      cars[size_t(i)].grip = 1.0;
      cars[size_t(i)].raceTime = 5.0;
      cars[size_t(i)].racePosition = i + 1;
      cars[size_t(i)].finishPlace = 0;
    }
    resultsAltView = 0;
    championshipRetries = 3;
    netSession = NetSession{NET_ROLE_LOCAL, 0, NET_PHASE_RACING, 1};
    raceSetup.language = 5;
    startCountdown = -1.0;
    joystickControlState = JoystickControlState{};
    ClearDriveControls();
  }
  void TearDown() override {
    for (auto& k : keyDown) k = 0;
    RaceKeys();  // releases the keys' latches
    recordsState = RecordsState{};
    raceState = RaceState{};
    joyStandInReset();
    mciStandInReset();
    memFreeAll();  // the engine's exit: the next fixture's memInit starts afresh
  }

  static void hold(uint32_t code) { keyDown[code & 0xFF] = 1; }
  static void release(uint32_t code) { keyDown[code & 0xFF] = 0; }
  // One press: held for a call, then released for a call.
  static void tap(uint32_t code) {
    hold(code);
    RaceKeys();
    release(code);
    RaceKeys();
  }
  // A stand-in joystick, plugged before joyInit as the game finds it at start.
  static void plugJoysticks(int count) {
    for (int j = 0; j < count; ++j) {
      JoyStandInState s;
      s.plugged = true;
      joyStandInSet(UINT(j), s);
    }
    joyInit();
    for (int j = 0; j < count; ++j) joyState[j].enabled = 1;
  }
  // Axes in -100..100 as the game reads them, buttons as a mask.
  static void stick(int j, int x, int y, uint32_t buttons = 0) {
    JoyStandInState s = joyStandInGet(UINT(j));
    s.axis[0] = raw(x);
    s.axis[1] = raw(y);
    s.buttons = buttons;
    joyStandInSet(UINT(j), s);
  }
  static uint16_t raw(int v) {
    const double r = (v + 100) * 65535 / 200.0;
    return uint16_t(v < 0 ? std::floor(r) : v > 0 ? std::ceil(r) : 32767);
  }
  CarRecord& car(int i = 0) { return cars[size_t(i)]; }
  BodyRecord& body(int i = 0) { return bodies[size_t(i)]; }
};
