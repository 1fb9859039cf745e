// The effect, skid-mark and weather records (see effect_pool.h); made by CreateEffectPool.
#include "game/sim/effect_pool.h"

EffectRecord EffectRecords[EFFECT_SLOTS] = {};
Mesh EffectMeshBuffers[EFFECT_SLOTS][EFFECT_MESH_WORDS] = {};
ObjectHandle* EffectHandles = nullptr;

ObjectHandle* SkidMarkHandles = nullptr;
int32_t SkidMarkNextFree = 0;
Mesh SkidMarkEmptyMesh[2] = {0, 0};
Mesh SkidMarkMeshes[SKID_MARKS][SKID_MARK_MESH_WORDS] = {};

int32_t WeatherKind = 0;
int32_t WeatherFrameCounter = 0;
Mesh* WeatherDropMesh[WEATHER_VIEWPORTS] = {};
ObjectHandle* WeatherHandles = nullptr;
WeatherDriftState WeatherDrift[WEATHER_VIEWPORTS] = {};
double SnowPhase[WEATHER_VIEWPORTS] = {};
uint32_t WeatherVoices[WEATHER_VIEWPORTS] = {};
int32_t RainZoneFlags[WEATHER_VIEWPORTS] = {};
int32_t WeatherLastDropUpdate = 0;
