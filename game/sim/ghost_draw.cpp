// The ghost's playback apart from its recording, so that the game frame's tests can stand in for it.
#include <cmath>

#include "engine/core/log.h"
#include "game/state/race_state.h"
#include "game/sim/ghost_play.h"
#include "game/sim/race_step.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int ADDITIVE_WORDS = 5;  // type 28: type, three vertices, colour

// Word 0 of a mesh is its vertex count and word 1 its primitive count, with three words per vertex
// between them and the primitives. With 8 vertices the primitives start at word 26, so the colours
// lie at words 30, 35 and so on. The test against room ends the loop before a record that would
// pass the buffer's end.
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
  // Samples hold radians x 1024 and the handles take tenths of a degree: 1608 gives 1.5703
  // radians, which the loop below turns into 899.
  const double a1 = s.tiltAcross / 1024.0, a2 = s.heading / 1024.0, a3 = s.tiltAlong / 1024.0;
  const double t = raceClockTicks;
  // The colour swings between 41 and 57, one full swing in about 19 ticks. The wheels run 9 ticks
  // ahead, nearly in opposite phase to the body.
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
    if (!h.placed) {
      QU_PLACEOBJECT(&h);
    } else if (QU_MOVEOBJECT(&h) != 0) {
      logPrintf(k == 0 ? "FEL VID QU_MOVEOBJECT HANDLE GHOST\n" : "FEL VID QU_MOVEOBJECT HANDLE GHOST WHEEL\n");
    }
  }
}
