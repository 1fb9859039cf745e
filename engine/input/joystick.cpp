/*
 * Reads two joysticks through winmm into the shared joyState records. joyInit resets everything
 * and turns each axis range the driver reports into a scale factor; joyPoll then multiplies raw
 * positions by these factors, so joyInit has to run first. Only a joystick that is both present
 * and enabled is polled.
 */
#include "engine/input/joystick.h"

#include <cmath>
#include <cstring>

#include "platform/winmm/winmm.h"

JoyState joyState[2];

namespace {

JOYINFOEX joyPosition[2];
double joyScale[2][6];

double scaleOf(UINT lo, UINT hi) {
  // An axis with an empty range has no usable scale: it reads centred.
  return hi == lo ? 0.0 : 200.0 / (double(hi) - double(lo));
}

// For a range of 0 to 65535, raw 16384 scales to about -49.999 and truncates toward zero to -49.
// The limits keep values outside the reported range within -100 to 100.
int16_t scaled(DWORD raw, double scale) {
  if (scale == 0.0) return 0;
  const double v = std::trunc(double(raw) * scale - 100.0);
  if (v < -100.0) return -100;
  if (v > 100.0) return 100;
  return int16_t(v);
}

int readOne(int j) {
  JoyState& s = joyState[j];
  JOYINFOEX& p = joyPosition[j];
  p.dwFlags = s.readMode == 1 ? (JOY_RETURNALL | JOY_USEDEADZONE) : 0;
  const MMRESULT r = joyGetPosEx(UINT(j), &p);
  if (r == JOYERR_UNPLUGGED || r == MMSYSERR_INVALPARAM || r == MMSYSERR_NODRIVER) {
    // A joystick that cannot be read is let go: centred, buttons up, until a read succeeds.
    // The game ignores the result, and the last position would otherwise drive for ever.
    s.x = s.y = s.z = s.r = s.u = s.v = 0;
    std::memset(s.buttons, 0, sizeof s.buttons);
  }
  if (r == JOYERR_UNPLUGGED) return JOY_ERR_UNPLUGGED;
  if (r == MMSYSERR_INVALPARAM) return JOY_ERR_BAD_PARAMETER;
  if (r == MMSYSERR_NODRIVER) return JOY_ERR_NO_DRIVER;
  const double* k = joyScale[j];
  s.x = scaled(p.dwXpos, k[0]);
  s.y = scaled(p.dwYpos, k[1]);
  // The optional axes are written only when the capabilities name them; otherwise they keep the 0
  // from joyInit.
  if (s.caps & JOYCAPS_HASZ) s.z = scaled(p.dwZpos, k[2]);
  if (s.caps & JOYCAPS_HASR) s.r = scaled(p.dwRpos, k[3]);
  if (s.caps & JOYCAPS_HASU) s.u = scaled(p.dwUpos, k[4]);
  if (s.caps & JOYCAPS_HASV) s.v = scaled(p.dwVpos, k[5]);
  if (s.caps & JOYCAPS_HASPOV) s.pointOfView = uint16_t(p.dwPOV);
  // buttonCount is a public field, so it is limited here to the 32 entries of buttons, which is
  // also the number of bits in dwButtons.
  const int count = s.buttonCount < 0 ? 0 : (s.buttonCount > 32 ? 32 : s.buttonCount);
  for (int b = 0; b < count; ++b) s.buttons[b] = (p.dwButtons >> b) & 1;
  return 1;
}

}  // namespace

int joyInit() {
  for (int j = 0; j < 2; ++j) {
    std::memset(&joyPosition[j], 0, sizeof joyPosition[j]);
    // joyGetPosEx needs the structure size filled in beforehand. readOne sets only the flags, so
    // this value has to survive between polls.
    joyPosition[j].dwSize = sizeof(JOYINFOEX);
    std::memset(&joyState[j], 0, sizeof joyState[j]);
    joyState[j].readMode = 1;
    joyState[j].buttonCount = 4;
    for (double& k : joyScale[j]) k = 0.0;
  }
  for (int j = 0; j < 2; ++j) {
    JOYCAPSA caps;
    // On failure present stays 0 and joyPoll passes this joystick over.
    if (joyGetDevCapsA(UINT(j), &caps, sizeof caps) != JOYERR_NOERROR) continue;
    double* k = joyScale[j];
    k[0] = scaleOf(caps.wXmin, caps.wXmax);
    k[1] = scaleOf(caps.wYmin, caps.wYmax);
    k[2] = scaleOf(caps.wZmin, caps.wZmax);
    k[3] = scaleOf(caps.wRmin, caps.wRmax);
    k[4] = scaleOf(caps.wUmin, caps.wUmax);
    k[5] = scaleOf(caps.wVmin, caps.wVmax);
    joyState[j].caps = uint16_t(caps.wCaps);
    joyState[j].maximumButtons = uint16_t(caps.wMaxButtons);
    joyState[j].present = 1;
    joyState[j].enabled = 0;
  }
  joyState[0].enabled = 1;
  return 1;
}

int joyPoll() {
  int result = 1;
  for (int j = 0; j < 2; ++j) {
    if (!joyState[j].present || !joyState[j].enabled) continue;
    const int r = readOne(j);
    if (r != 1 && result == 1) result = r;
  }
  return result;
}
