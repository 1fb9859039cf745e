// The effect pool's one way in: distance drop, free slot or replacement by priority, copy.
#include <cstdlib>
#include <cstring>

#include "game/sim/effect_spawn.h"
#include "game/sim/effect_common.h"
#include "game/sim/effect_handlers.h"
#include "game/sim/effect_stats.h"
#include "game/sim/race_step.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"

namespace {

// This is a square test on x and z, so height plays no part and both differences must be strictly
// under the limit. An index that is no race car is never near.
bool near(int32_t car, int64_t X, int64_t Z, int64_t limit) {
  if (!fx::raceCar(car)) return false;
  const CarRecord& c = CarRecords[car];
  return std::llabs(X - TruncInt(c.x)) < limit && std::llabs(Z - TruncInt(c.z)) < limit;
}

bool keptAtDistance(const int32_t* q) {
  if (!CarRecords || carCount <= 0) return true;  // no race: nothing to be far from
  // Request positions are world units times 1024, so the division brings them to the cars' scale:
  // 2048000 becomes 2000.
  const int64_t X = q[1] / 1024, Z = q[3] / 1024;
  const int32_t viewed = fx::raceCar(viewedCar) ? viewedCar : 0;
  if (near(viewed, X, Z, 3500)) return true;
  if (afterFinishTimer >= 120.0) return true;
  // In split screen a request far from the viewed car still passes if it is within 2500 of car 1.
  return raceSplitScreen != 0 && near(1, X, Z, 2500);
}

bool hasObject(int32_t type) {
  return type != EFFECT_FREE && type != EFFECT_CAR_EXPLOSION && type != EFFECT_CAR_SINKING &&
         type != EFFECT_CAR_WRECK3;
}

// A replaced effect must not leave its object standing, its lightning flag raised or its flash
// palette on the screen.
void stopReplaced(int32_t slot) {
  const EffectRecord& old = EffectRecords[slot];
  // Type and age are read before the slot is freed, and the whole call must come before the new
  // request overwrites the record.
  const int32_t type = old.w[0];
  ++effectStats.replacedByType[type >= 0 && type < EFFECT_TYPES ? type : 0];
  if (hasObject(type)) fx::hide(fx::handleOf(slot));
  if (type == EFFECT_LIGHTNING) {
    const int32_t age = old.w[5];
    // The slot is freed first because the flag is cleared only once no slot holds a lightning, and
    // this one would still count.
    EffectRecords[slot].w[0] = EFFECT_FREE;
    LightningEnded();
    if (age >= 1 && age <= 4) LightningDimPalette();
  }
}

}  // namespace

// The request must hold all 25 words. A malformed one returns -1 without touching a counter.
int32_t SpawnEffectObject(const int32_t* q) {
  if (!q) return -1;
  const int32_t type = q[0];
  if (type < 1 || type > 11) return -1;
  if ((type == EFFECT_TRAN_SPRITE || type == EFFECT_PLAIN_SPRITE) && (q[9] < 0 || q[9] > 15)) return -1;
  if (type == EFFECT_WATER_SPLASH && (q[14] < 0 || q[14] > 15)) return -1;
  if ((type == EFFECT_TRAN_SPRITE || type == EFFECT_HANDLE_PLOT || type == EFFECT_SUPER_PLOT) &&
      !keptAtDistance(q)) {
    ++effectStats.droppedDistance;
    return -1;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < EFFECT_SLOTS; ++i)
    if (EffectRecords[i].w[0] == EFFECT_FREE) {
      slot = i;
      break;
    }
  if (slot < 0) {
    int32_t lowest = 0, lowestPriority = INT32_MAX;
    for (int32_t i = 0; i < EFFECT_SLOTS; ++i) {
      const int32_t t = EffectRecords[i].w[0];
      const int32_t p = t >= 0 && t < EFFECT_TYPES ? EffectPriority[t] : 0;
      if (p < lowestPriority) lowestPriority = p, lowest = i;
    }
    // A tie drops the newcomer. If the lowest priority in a full pool is 2, a handle plot (2) is
    // dropped, while a tran sprite (5) replaces the first slot holding that 2.
    if (EffectPriority[type] <= lowestPriority) {
      ++effectStats.droppedFull;
      return -1;
    }
    slot = lowest;
    stopReplaced(slot);
  }
  std::memcpy(EffectRecords[slot].w, q, sizeof(int32_t) * EFFECT_WORDS);
  ++effectStats.spawns;
  return slot;
}
