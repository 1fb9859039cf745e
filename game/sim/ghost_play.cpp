/*
 * Records car 0's run into a sample buffer while replaying the earlier run held in that same
 * buffer. DrawGhost and GhostRacePosition read the slot at GhostSampleIndex; RecordGhostSample
 * then overwrites that slot and steps the index on, so the slot the index names still holds the
 * old run. Writing the last slot returns the index to 0 and sets GhostRecordingFull, and
 * GhostCarRuns is false from then on, as the buffer now holds the new run.
 */
#include "game/sim/ghost_play.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

// LoadGhost also sets this to 1 when the file names another track, which keeps that ghost from
// running.
int32_t GhostRecordingFull = 0;

// The range tests come before the cast because converting an out-of-range double to int16_t is
// undefined. 40000.7 gives 32767.
int16_t SaturateI16(double v) {
  if (!(v == v)) return 0;
  const double t = std::trunc(v);
  if (t >= 32767.0) return 32767;
  if (t <= -32768.0) return -32768;
  return int16_t(t);
}

bool GhostCarRuns() { return raceMode == 2 && raceGhost != 0 && GhostRecordingFull == 0; }

// With 100 sections per lap a lap counts 110. In lap 1 at section 90 with the quarter flag still
// 0, the result is 110, not 200, so a car just behind the start line doesn't rank almost a lap
// ahead.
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
  // Wrapping first keeps the angle word in 0..6433, the range GhostFileHoldsRun demands: -0.5
  // radians becomes 5.783 and is stored as 5921.
  s.tiltAcross = SaturateI16(WrapAngle(c.tiltAcross) * 1024);
  s.heading = SaturateI16(WrapAngle(c.heading) * 1024);
  s.tiltAlong = SaturateI16(WrapAngle(c.tiltAlong) * 1024);
  s.progress = SaturateI16(CarProgress(0));
  if (++GhostSampleIndex >= GHOST_SAMPLES) {
    GhostSampleIndex = 0;
    GhostRecordingFull = 1;
  }
}

namespace {
constexpr int ADDITIVE_WORDS = 5;  // type 28: type, three vertices, colour

void colourMesh(Mesh* m, int32_t colour, uint32_t room) {
  const uint32_t at = 2 + 3 * m[0];
  for (uint32_t p = 0; p < m[1] && at + ADDITIVE_WORDS * (p + 1) <= room; ++p)
    m[at + ADDITIVE_WORDS * p + 4] = uint32_t(colour);
}
}  // namespace

void DrawGhost() {
  if (leaveRequested == 1 || !GhostSamples || !GhostHandles) return;
  if (GhostSampleIndex < 0 || GhostSampleIndex >= GHOST_SAMPLES) return;
  const GhostSample& s = GhostSamples[GhostSampleIndex];
  const double X = s.x + 25600.0, Y = s.y, Z = s.z + 25600.0;
  const double a1 = s.tiltAcross / 1024.0, a2 = s.heading / 1024.0, a3 = s.tiltAlong / 1024.0;
  const double t = raceClockTicks;
  colourMesh(GhostBodyMesh, 49 + int32_t(std::trunc(8 * std::sin(t / 3))), GHOST_BODY_WORDS);
  const int32_t wheelColour = 49 + int32_t(std::trunc(8 * std::sin((t + 9) / 3)));
  for (auto& wheel : GhostWheelMeshes) colourMesh(wheel, wheelColour, GHOST_WHEEL_WORDS);
  for (int k = 0; k < 5; ++k) {
    ObjectHandle& h = GhostHandles[k];
    h.x = int32_t(std::trunc(X));
    h.y = int32_t(std::trunc(Y));
    h.z = int32_t(std::trunc(Z));
    h.angle1 = int32_t(std::trunc(a1 * 1800 / kPi));
    h.angle2 = int32_t(std::trunc(a2 * 1800 / kPi));
    h.angle3 = int32_t(std::trunc(a3 * 1800 / kPi));
    // A handle not yet placed is put into the scene; on later draws the same handle is only moved.
    if (!h.placed) {
      QU_PLACEOBJECT(&h);
    } else if (QU_MOVEOBJECT(&h) != 0) {
      logPrintf(k == 0 ? "FEL VID QU_MOVEOBJECT HANDLE GHOST\n" : "FEL VID QU_MOVEOBJECT HANDLE GHOST WHEEL\n");
    }
  }
}
