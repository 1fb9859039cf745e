// Car sounds: the looping engine and rolling-noise voices the race set-up started, kept at the
// car's revs, speed, surface and distance from the listeners.
#include <cmath>

#include "engine/sound/sound.h"
#include "game/sim/drive.h"
#include "game/sim/drive_tables.h"
#include "game/sim/ghost.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"

namespace {

// Rolling-noise level by surface class (the code's last digit, 9 counted as 4).
constexpr double kSurfaceLevel[9] = {16384, 24576, 0, 24576, 0, 0, 0, 16384, 0};

double gainFrom(double a, double b) {
  const double s = std::trunc(a * a + b * b);
  const double g = s != 0 ? (1500 - std::sqrt(s)) / 1500 : 1.0;
  return g > 0 ? g : 0;  // nonsense positions are silent
}

// A rate below 1 would stop a looping voice for good (0) or wrap to the mixer's cap (negative).
// Above the mixer's cap the rate is the cap.
uint32_t voiceRate(double rate) {
  if (!(rate >= 1)) return 1u;
  return rate < SND_MAX_RATE ? uint32_t(rate) : SND_MAX_RATE;
}

void setVoice(uint32_t handle, uint32_t rate, int32_t volume) {
  if (Voice* v = sndVoice(handle)) {
    v->rate = rate;
    v->volume = volume;
  }
}

// The second listener's gain (plain distances), or -1 without one.
double secondGain(double x, double z, bool surface) {
  double lx, lz;
  if (!SecondSoundListener(&lx, &lz)) return -1;
  double a = std::fabs(x - lx), b = std::fabs(z - lz);
  if (surface) a = std::trunc(a), b = std::trunc(b);
  return gainFrom(a, b);
}

}  // namespace

double CarSoundGain(double x, double z, bool surface) {
  double lx, lz;
  SoundListenerPoint(&lx, &lz);
  double a = std::fabs(x - lx), b = std::fabs(z - lz);
  if (surface) {
    a = std::trunc(a), b = std::trunc(b);
    if (a != 0 || b != 0) a = std::trunc(a * 0.8), b = std::trunc(b * 0.8);
  } else if (a != 0 || b != 0) {
    a *= 0.8, b *= 0.8;
  }
  const double g = gainFrom(a, b);
  const double g2 = secondGain(x, z, surface);
  return g2 > g ? g2 : g;
}

void UpdateSurfaceSound() {
  const CarRecord& c = CarRecords[currentCar];
  const uint32_t voice[2] = {uint32_t(c.carVoices.surface[0]), uint32_t(c.carVoices.surface[1])};
  const int32_t code = c.wheelSurface[2];
  if (c.exploded || c.sunk || c.wrecked || c.airborne || code < 0) {
    setVoice(voice[0], 1000, 0);
    setVoice(voice[1], 1000, 0);
    return;
  }
  const double gain = CarSoundGain(c.x, c.z, true);
  int32_t cls = int32_t(std::trunc(std::fmod(double(code), 10.0)));
  if (cls == 9) cls = 4;
  const double level = kSurfaceLevel[cls];
  const uint32_t rate = voiceRate(std::trunc(level + 100 * c.speedKmh));
  double volume = std::trunc(gain * level * c.speedKmh / 100);
  if (!(volume < 0x10000)) volume = 0x10000;
  if (!(volume > 0)) volume = 0;
  for (int i = 0; i < 2; ++i) setVoice(voice[i], rate, i == cls ? int32_t(volume) : 0);
}

void UpdateEngineSound() {
  const CarRecord& c = CarRecords[currentCar];
  const bool gone = c.exploded || c.sunk || c.wrecked;
  if (gone) {
    for (int k = 0; k < 2; ++k)
      if (Voice* v = sndVoice(uint32_t(c.carVoices.engine[k]))) v->volume = 0;
  } else {
    const double gain = CarSoundGain(c.x, c.z, false);
    const double twice = 2 * std::trunc(c.revs);
    const int32_t i = twice >= 1 ? (twice < 199 ? int32_t(twice) : 199) : 1;
    for (int k = 0; k < 2; ++k) {
      const int8_t* pitch = c.engineTables[2 * k];
      const int8_t* level = c.engineTables[2 * k + 1];
      setVoice(uint32_t(c.carVoices.engine[k]), voiceRate(pitch[i] * 600.0 + 20000),
               int32_t(std::trunc(level[i - 1] * gain * 650)));
    }
  }
  if (raceGhost && raceMode == 2) {
    Voice* v = sndVoice(GhostVoice);
    if (!v) return;
    if (gone || !GhostHandles) {
      v->volume = 0;
      return;
    }
    double lx, lz;
    SoundListenerPoint(&lx, &lz);
    double g = gainFrom(std::fabs(GhostHandles[0].x - lx), std::fabs(GhostHandles[0].z - lz));
    const double g2 = secondGain(GhostHandles[0].x, GhostHandles[0].z, false);
    if (g2 > g) g = g2;
    v->volume = int32_t(std::trunc(g * 35000));
  }
}
