/*
 * Holds the race's shared globals and answers for a car's player row through one bounds-checked
 * lookup, with fallback values when there is no row.
 */
#include "game/state/race_state.h"

#include <cstring>

// Initialised at compile time, so static initialisers elsewhere can already use it.
constinit RaceState raceState;

namespace {
const PlayerRecord* row(int32_t car) {
  return PlayerRecords && car >= 0 && car < PLAYER_ROWS ? &PlayerRecords[car] : nullptr;
}
}  // namespace

int32_t PlayerKind(int32_t car) {
  if (const PlayerRecord* p = row(car)) return p->kind;
  return car == 0 ? 0 : 1;
}
int32_t PlayerModel(int32_t car) {
  const PlayerRecord* p = row(car);
  return p ? p->model : 0;
}
int32_t PlayerGearbox(int32_t car) {
  const PlayerRecord* p = row(car);
  return p ? p->gearbox : 1;
}
const char* PlayerName(int32_t car) {
  // The name field need not end in a zero: a copy that does.
  static char names[PLAYER_ROWS][sizeof(PlayerRecord::name) + 1];
  const PlayerRecord* p = row(car);
  if (!p) return "";
  // Each row has its own buffer: two cars' names can be held together, but another call for the
  // same car rewrites its text.
  char* out = names[car];
  std::memcpy(out, p->name, sizeof p->name);
  out[sizeof p->name] = 0;
  return out;
}
void PlayerViewport(int32_t r, int32_t out[4]) {
  if (const PlayerRecord* p = row(r)) {
    for (int k = 0; k < 4; ++k) out[k] = p->viewport[k];
    return;
  }
  out[0] = 0;
  out[1] = 0;
  out[2] = 640;
  out[3] = 480;
}
