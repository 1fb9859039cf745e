// The effect objects' handlers, one per effect type, and the lightning bolt's mesh.
#pragma once
#include <cstdint>

#include "game/sim/effect_pool.h"
#include "engine/world/world.h"

using EffectHandler = void (*)(EffectRecord& record, int32_t slot);
void MoveTranSprite(EffectRecord& record, int32_t slot);
void MoveHandlePlot(EffectRecord& record, int32_t slot);
void MovePlainSprite(EffectRecord& record, int32_t slot);
void MoveFlyingParts(EffectRecord& record, int32_t slot);
void MoveLightning(EffectRecord& record, int32_t slot);
void MoveSuperPlot(EffectRecord& record, int32_t slot);
void MoveWaterSplash(EffectRecord& record, int32_t slot);
void MoveCarSparkle(EffectRecord& record, int32_t slot);

// The lightning flag rule: cleared once no slot holds a lightning any more.
void LightningEnded();
// Installs the palette the flash ends on (the level's, tinted (34, 34, 49) by 0.5).
void LightningDimPalette();

// The bolt: 17 vertices, 22 flat triangles (the last two in colour 0, not drawn).
constexpr int LIGHTNING_BOLT_WORDS = 2 + 17 * 3 + 22 * 5;
extern const Mesh LightningBoltMesh[LIGHTNING_BOLT_WORDS];
