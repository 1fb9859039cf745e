// The race's reusable scene objects: the 200 effect slots with their mesh buffers and objects, the
// 700 skid-mark objects, and the weather's drop meshes, objects, drift and voices. CreateEffectPool
// makes the objects at load step 3; the effect handlers, skid marks and weather run them.
#pragma once
#include <cstdint>

#include "engine/world/world.h"

// ---------------------------------------------------------------- effect slots
constexpr int EFFECT_SLOTS = 200;
constexpr int EFFECT_WORDS = 25;
constexpr int EFFECT_MESH_WORDS = 200;  // 800 bytes; the largest effect mesh uses 36 words

enum EffectType : int32_t {
  EFFECT_FREE = 0,
  EFFECT_TRAN_SPRITE = 1,
  EFFECT_HANDLE_PLOT = 2,
  EFFECT_CAR_EXPLOSION = 3,
  EFFECT_PLAIN_SPRITE = 4,
  EFFECT_FLYING_PARTS = 5,
  EFFECT_LIGHTNING = 6,
  EFFECT_CAR_SINKING = 7,
  EFFECT_SUPER_PLOT = 8,
  EFFECT_WATER_SPLASH = 9,
  EFFECT_CAR_WRECK3 = 10,
  EFFECT_CAR_SPARKLE = 11,
};
constexpr int EFFECT_TYPES = 12;

// One slot: 25 signed words, word 0 the effect type (0 free); the rest depend on the type.
struct EffectRecord {
  int32_t w[EFFECT_WORDS];
};
static_assert(sizeof(EffectRecord) == 100);

// The two sprite scale words of the viewport set-up (SpriteScaleX, SpriteScaleY in view_state.h)
// keep the previous race's values until the set-up runs again.

// ---------------------------------------------------------------- skid marks
constexpr int SKID_MARKS = 700;
constexpr int SKID_MARK_MESH_WORDS = 49;  // 196 bytes; a mark uses 46

// ---------------------------------------------------------------- weather
constexpr int WEATHER_VIEWPORTS = 2;
constexpr int WEATHER_OBJECTS = 9;             // per viewport: a 3 x 3 square round the car
constexpr uint32_t WEATHER_MESH_BYTES = 40000;  // per viewport's drop mesh
struct WeatherDriftState {
  int32_t x;      // drift along x
  int32_t fallY;  // fall along y
};

// The program-lifetime mesh buffers (Mesh format: counts, vertices, primitives), apart from the
// pool's state. A skid mark's object is made with the shared empty mesh and gets its own buffer
// when laid.
extern Mesh EffectMeshBuffers[EFFECT_SLOTS][EFFECT_MESH_WORDS];
extern Mesh SkidMarkEmptyMesh[2];  // no vertices, no primitives
extern Mesh SkidMarkMeshes[SKID_MARKS][SKID_MARK_MESH_WORDS];

// The pool's, the skid marks' and the weather's state in one record, so that a test puts it back
// at once (effectPoolState = EffectPoolState{}); the code uses the names below.
struct EffectPoolState {
  // The program-lifetime effect slots, and one object per slot made with the slot's buffer (race
  // group; null outside a race).
  EffectRecord EffectRecords[EFFECT_SLOTS] = {};
  ObjectHandle* EffectHandles = nullptr;

  ObjectHandle* SkidMarkHandles = nullptr;  // race group; null outside a race
  int32_t SkidMarkNextFree = 0;             // 0..699

  // The weather: 0 none, 1 rain (track 0), 2 snow (track 4), 3 zone sound only (track 1).
  int32_t WeatherKind = 0;
  int32_t WeatherFrameCounter = 0;
  // Drop mesh of each viewport (race group; null without falling weather).
  Mesh* WeatherDropMesh[WEATHER_VIEWPORTS] = {};
  // 9 objects per viewport, row v x 9 + i (race group; null without falling weather).
  ObjectHandle* WeatherHandles = nullptr;
  WeatherDriftState WeatherDrift[WEATHER_VIEWPORTS] = {};
  double SnowPhase[WEATHER_VIEWPORTS] = {};  // radians
  // The looping weather sound of each viewport (0 = none).
  uint32_t WeatherVoices[WEATHER_VIEWPORTS] = {};
  // 1 while the viewport's car is inside the weather zone.
  int32_t RainZoneFlags[WEATHER_VIEWPORTS] = {};
  int32_t WeatherLastDropUpdate = 0;  // whole ticks of the race clock
};
extern EffectPoolState effectPoolState;
inline auto& EffectRecords = effectPoolState.EffectRecords;
inline auto& EffectHandles = effectPoolState.EffectHandles;
inline auto& SkidMarkHandles = effectPoolState.SkidMarkHandles;
inline auto& SkidMarkNextFree = effectPoolState.SkidMarkNextFree;
inline auto& WeatherKind = effectPoolState.WeatherKind;
inline auto& WeatherFrameCounter = effectPoolState.WeatherFrameCounter;
inline auto& WeatherDropMesh = effectPoolState.WeatherDropMesh;
inline auto& WeatherHandles = effectPoolState.WeatherHandles;
inline auto& WeatherDrift = effectPoolState.WeatherDrift;
inline auto& SnowPhase = effectPoolState.SnowPhase;
inline auto& WeatherVoices = effectPoolState.WeatherVoices;
inline auto& RainZoneFlags = effectPoolState.RainZoneFlags;
inline auto& WeatherLastDropUpdate = effectPoolState.WeatherLastDropUpdate;
