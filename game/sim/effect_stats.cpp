/*
 * Keeps the pool's running counters and counts busy slots by scanning.
 */
#include "game/sim/effect_stats.h"

EffectStats effectStats = {};

int32_t EffectBusyCount() {
  int32_t n = 0;
  for (const EffectRecord& e : EffectRecords) n += e.w[0] != EFFECT_FREE;
  return n;
}
