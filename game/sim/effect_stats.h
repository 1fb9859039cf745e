// Counters of the effect pool for the stress run and the tests.
#pragma once
#include <cstdint>

#include "game/sim/effect_pool.h"

struct EffectStats {
  int64_t spawns;
  int64_t droppedDistance;
  int64_t droppedFull;
  int64_t replacedByType[EFFECT_TYPES];  // by the replaced effect's type
};
extern EffectStats effectStats;

// Busy slots right now.
int32_t EffectBusyCount();
