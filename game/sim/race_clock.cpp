// The race clock: its values (race_step.cpp advances them) and its reset at the start.
#include "game/sim/race_step.h"

#include <cstring>

#include "game/state/game_state.h"
#include "game/state/race_state.h"

constinit RaceClockState raceClockState;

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
