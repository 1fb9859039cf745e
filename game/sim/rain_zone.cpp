// The zone flags apart from the weather's tick, so that the game frame's tests can stand in for them.
#include <cstdlib>

#include "game/state/race_state.h"
#include "game/sim/effect_pool.h"
#include "game/state/records.h"
#include "game/sim/weather.h"

bool InWeatherZone(int32_t kind, int32_t track, int32_t s) {
  switch (kind) {
    case 1: return track == 0 && s >= 46 && s <= 119;
    case 3: return track == 1 && std::abs(s) >= 1 && std::abs(s) <= 29;
    case 2: return track == 4 && std::abs(s) >= 29 && std::abs(s) <= 99;
    default: return false;
  }
}

void UpdateRainZoneFlags() {
  const int32_t car = currentCar;
  if (car < 0 || car >= carCount) return;
  if (car == 1 && raceSplitScreen == 0) return;
  if (car > 1) return;
  const int32_t track = WeatherKind == 1 ? 0 : WeatherKind == 2 ? 4 : WeatherKind == 3 ? 1 : -1;
  if (track < 0 || track != raceTrack) return;
  RainZoneFlags[car] = InWeatherZone(WeatherKind, raceTrack, CarRecords[car].section) ? 1 : 0;
}

