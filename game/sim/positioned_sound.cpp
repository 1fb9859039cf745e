// Positioned sound: a race sound's volume from its ground distance to the listener.
#include <cmath>

#include "game/sim/view_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"

namespace {
SoundRequest g_request{};

double gainFrom(double x, double z, double lx, double lz) {
  // Offsets count at 0.8, so the gain falls in a straight line from 1 at the listener to 0 at 1875
  // units (1875 * 0.8 = 1500); 1000 units along one axis give 700 / 1500, about 0.47.
  const double dx = std::fabs(x - lx) * 0.8, dz = std::fabs(z - lz) * 0.8;
  const double g = (1500.0 - std::sqrt(dx * dx + dz * dz)) / 1500.0;
  return g < 0.0 ? 0.0 : g;
}
}  // namespace

void SoundListenerPoint(double* x, double* z) {
  *x = *z = 0.0;
  // While car 0 is on autopilot the viewed car stays the listener, even in the TV phase.
  if (TvPhase() && tvCameraIndex >= 0 && tvCameraIndex <= 2 && !(CarRecords && CarRecords[0].autopilot)) {
    // Three rows a track: track 2 with camera 1 reads row 7.
    const int32_t row = raceTrack * 3 + tvCameraIndex;
    if (row >= 0 && row < 21) {
      *x = TvCameraTable[row][0];
      *z = TvCameraTable[row][2];
      return;
    }
  }
  if (!CarRecords || carCount <= 0) return;
  // The loader starts voices before the race set-up resets viewedCar: a stale value means car 0.
  const int32_t car = viewedCar >= 0 && viewedCar < carCount ? viewedCar : 0;
  *x = CarRecords[car].x;
  *z = CarRecords[car].z;
}

bool SecondSoundListener(double* x, double* z) {
  // On false x and z are left untouched, so the result must be checked before they are used.
  if (!SplitViewsShown() || !CarRecords || carCount < 2) return false;
  *x = CarRecords[1].x;
  *z = CarRecords[1].z;
  return true;
}

double PositionedSoundGain(double x, double z) {
  double lx, lz;
  SoundListenerPoint(&lx, &lz);
  double g = gainFrom(x, z, lx, lz);
  // The louder listener wins; a sum could pass 1.
  if (SecondSoundListener(&lx, &lz)) g = std::fmax(g, gainFrom(x, z, lx, lz));
  return g;
}

VoiceHandle PlayPositionedSound(int32_t bank, int32_t group, int32_t sample, int32_t loops, int32_t volume,
                                int32_t rate, int32_t priorityBias, float x, float z) {
  const double gain = PositionedSoundGain(x, z);
  g_request.bank = bank;
  g_request.program = group;
  g_request.sample = sample;
  g_request.loopCount = loops;
  // Beyond range the request still goes out, at volume 0.
  g_request.volume = static_cast<int32_t>(gain * volume);
  g_request.rate = rate;
  g_request.priorityBias = priorityBias;
  return sndPlay(&g_request);
}
