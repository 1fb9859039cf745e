// Joysticks 0 and 1: axes scaled to -100..+100 and one byte per button. The game reads the two
// records directly and switches each joystick on or off through its enabled field.
#pragma once
#include <cstdint>

struct JoyState {
  uint32_t present;      // capabilities could be read
  uint32_t enabled;      // poll this joystick (joystick 0 starts enabled, 1 disabled)
  uint32_t readMode;     // 1: all axes, point of view and buttons with the dead zone
  int32_t buttonCount;   // buttons read, 4 after start
  int16_t x, y, z, r, u, v;
  uint16_t pointOfView;
  uint16_t caps;         // low 16 bits of the capability flags
  uint8_t buttons[32];
  uint16_t maximumButtons;
};

extern JoyState joyState[2];

enum : int {
  JOY_ERR_UNPLUGGED = 5000,
  JOY_ERR_BAD_PARAMETER = 5010,
  JOY_ERR_NO_DRIVER = 5020,
};

int joyInit();  // resets both records and reads the capabilities; 1
// Reads every present and enabled joystick; 1, or the error number of the first one that failed
// (the other one is read all the same). A joystick whose read fails reads centred with its buttons
// up until a read succeeds.
int joyPoll();
