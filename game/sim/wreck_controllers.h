// The wrecks' handlers: explosion, sinking and the settling wreck.
#pragma once
#include <cstdint>

#include "game/sim/effect_pool.h"

void MoveCarExplosion(EffectRecord& record, int32_t slot);
void MoveCarSinking(EffectRecord& record, int32_t slot);
void MoveCarWreck3(EffectRecord& record, int32_t slot);

// The wreck settle's S curve: entry trunc(200 t) / 200 of its table, t clamped to [0, 1].
double EaseCurve(double t);
