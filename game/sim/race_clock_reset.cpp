// The race clock's origin with the lap record, and the light-cone mask of the iris wipe. Apart
// from the rest of the race set-up: the life-cycle tests put recording versions in their place.
#include <cstring>

#include "engine/core/mem.h"
#include "game/program/game.h"
#include "game/program/race_start.h"
#include "game/state/race_state.h"
#include "game/program/shell.h"
#include "game/state/utils.h"
#include "game/sim/race_step.h"

double TrackLapRecord(int32_t track) {
  if (track < 0 || track >= TRACK_COUNT) return 0.0;
  // The first time of the track's lap table, from the record's own bytes.
  uint8_t bytes[RACE_SETUP_BYTES];
  raceSetupWrite(raceSetup, bytes);
  const size_t at = 527 + 120 * size_t(track);
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = bits << 8 | bytes[at + size_t(k)];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void ResetRaceClock() {
  LapRecord = TrackLapRecord(raceTrack);
  for (int32_t i = 0; CarRecords && i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    c.raceTime = 0.0;
    c.lapTime = 0.0;
    for (double& t : c.lapTimes) t = 0.0;
  }
  clockOrigin = static_cast<int32_t>(appClock);
}

void BuildLightConeMask() {
  constexpr uint32_t kBytes = uint32_t(LIGHT_CONE_WIDTH) * LIGHT_CONE_ROWS;
  LightConeMask = static_cast<uint8_t*>(memAlloc(gameMemGroup >= 0 ? gameMemGroup : MEM_DEFAULT_GROUP, kBytes));
  if (!LightConeMask) FatalOutOfMemory();
  std::memset(LightConeMask, 20, kBytes);
  for (int32_t r = 1; r < LIGHT_CONE_ROWS; ++r) {
    uint8_t* row = LightConeMask + size_t(r) * LIGHT_CONE_WIDTH;
    const int32_t a = 400 - r, b = 399 + r;
    // 5 at the cone's edge, falling by one a column inwards to 0.
    for (int32_t d = 0; d <= 5; ++d) {
      const int32_t from = a + d < 0 ? 0 : a + d;
      const int32_t to = b - d > LIGHT_CONE_WIDTH - 1 ? LIGHT_CONE_WIDTH - 1 : b - d;
      for (int32_t x = from; x <= to; ++x) row[x] = uint8_t(5 - d);
    }
  }
}
