// The effect, skid-mark and weather records (see effect_pool.h); made by CreateEffectPool.
#include "game/sim/effect_pool.h"

constinit EffectPoolState effectPoolState;

Mesh EffectMeshBuffers[EFFECT_SLOTS][EFFECT_MESH_WORDS] = {};
Mesh SkidMarkEmptyMesh[2] = {0, 0};
Mesh SkidMarkMeshes[SKID_MARKS][SKID_MARK_MESH_WORDS] = {};
