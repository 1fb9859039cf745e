// The race's input: the fixed in-race keys (pause, screenshot, view size, pause menu, questions,
// TV camera, CD track, result screens) and a local player's controls from the keyboard or a
// joystick, handed to the drive train. All of it works on currentCar.
#pragma once
#include <cstdint>

// DirectInput codes of the in-race keys.
enum : uint32_t {
  KEY_ESC = 0x01,
  KEY_MINUS = 0x0C,
  KEY_EQUALS = 0x0D,
  KEY_TAB = 0x0F,
  KEY_Y = 0x15,
  KEY_O = 0x18,
  KEY_P = 0x19,
  KEY_ENTER = 0x1C,
  KEY_S = 0x1F,
  KEY_J = 0x24,
  KEY_GRAVE = 0x29,
  KEY_N = 0x31,
  KEY_F12 = 0x58,
  KEY_PAD_ENTER = 0x9C,
  KEY_UP = 0xC8,
  KEY_LEFT = 0xCB,
  KEY_RIGHT = 0xCD,
  KEY_DOWN = 0xD0,
};

void RaceKeys();
void PlayerControls();
void KeyboardControls();
void ReadPlayerControls();

// The yes key of a language: Y, J (German, Swedish), S (Italian, Spanish), O (French).
uint32_t YesKeyOf(int32_t language);
// True when the pause menu passes over RESTART: on a client, or while no restart is on offer.
bool PauseRestartSkipped();
// The pause menu's selection one step up (-1) or down (+1), passing over RESTART where it is
// skipped; and the selection chosen (CONTINUE resumes, RESTART and QUIT open their question).
void PauseMenuStep(int32_t step);
void PauseMenuChoose();
// Moves the CD-track setting one step (-1 down, +1 up) and plays the track it names; nothing
// without a disc.
void RaceCdTrackStep(int32_t direction);
// Clears the 8-bit screen overlay (screenWidth x screenHeight bytes).
void ClearRaceOverlay();

// The joystick controls' shared state: gear-button latch, menu directions (current, previous)
// and button 0 of joystick 0 at the previous call. Zeroed at start; tests reset it.
struct JoystickControlState {
  int32_t gearLatch;
  int32_t dirX, dirY, prevDirX, prevDirY;
  int32_t prevButton0;
};
extern JoystickControlState joystickControlState;
