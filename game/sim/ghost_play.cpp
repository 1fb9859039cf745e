#include "game/sim/ghost_play.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"
#include "game/state/utils.h"
#include "game/sim/race_step.h"
#include "game/state/records.h"

int32_t GhostRecordingFull = 0;

int16_t SaturateI16(double v) {
  if (!(v == v)) return 0;
  const double t = std::trunc(v);
  if (t >= 32767.0) return 32767;
  if (t <= -32768.0) return -32768;
  return int16_t(t);
}

bool GhostCarRuns() { return raceMode == 2 && raceSetup.ghostCar != 0 && GhostRecordingFull == 0; }

int32_t CarProgress(int32_t car) {
  const CarRecord& c = CarRecords[car];
  const int64_t s = std::abs(int64_t(c.section)), spl = SectionsPerLap;
  const int64_t lap = int64_t(c.laps) * (spl + 10);
  const int64_t v = (s >= spl / 4 && c.quarter == 0) ? lap : lap + s;
  return int32_t(v);
}

int32_t GhostRacePosition() {
  if (!GhostSamples || GhostSampleIndex < 0 || GhostSampleIndex >= GHOST_SAMPLES) return 1;
  return GhostSamples[GhostSampleIndex].progress > CarProgress(0) ? 2 : 1;
}

void RecordGhostSample() {
  if (leaveRequested == 1 || raceClockTicks < 0.0) return;
  if (!GhostSamples || carCount <= 0 || GhostSampleIndex < 0 || GhostSampleIndex >= GHOST_SAMPLES) return;
  const CarRecord& c = CarRecords[0];
  GhostSample& s = GhostSamples[GhostSampleIndex];
  s.x = SaturateI16(c.x - 25600);
  s.y = SaturateI16(c.exploded ? c.y + 5000 : c.y);
  s.z = SaturateI16(c.z - 25600);
  s.tiltAcross = SaturateI16(WrapAngle(c.tiltAcross) * 1024);
  s.heading = SaturateI16(WrapAngle(c.heading) * 1024);
  s.tiltAlong = SaturateI16(WrapAngle(c.tiltAlong) * 1024);
  s.progress = SaturateI16(CarProgress(0));
  if (++GhostSampleIndex >= GHOST_SAMPLES) {
    GhostSampleIndex = 0;
    GhostRecordingFull = 1;
  }
}

