// The four lists of track-side objects that world construction builds from the placements and the
// race animates: movable obstacles, looping placement sounds, particle emitters and zones.
// Every row names its placement by index; its scene object is that row of PlacementHandles.
#pragma once
#include <cstdint>

// A movable obstacle (placement kinds 150-199).
struct CollisionObject {
  int32_t type;       // placement kind - 150: 0, 2, 3 or 4
  int32_t placement;  // placement index
  int32_t moving;     // 0 at rest, 1 moving
  double x, y, z;     // world units, y up
  double velX, velY, velZ;  // world units per tick
  double angleX, angleY, angleZ;  // tenths of a degree, [0, 3600)
  double spinX, spinY, spinZ;     // tenths of a degree per tick
  double contactVelX, contactVelZ;  // handed to and returned by the contact response
  double contactSpin;
  float mass;
  float inertia;
  float impact;     // result of the last contact response
  float puffPhase;  // ticks, types 0 and 4
  int32_t puffPeriod;
};
static_assert(sizeof(CollisionObject) == 160);

// A looping sound fixed to a placement (kinds 400-499 and the first kind 357).
struct AmbientSound {
  int32_t placement;
  uint32_t voice;  // VoiceHandle, started silent
};

// A placement that keeps puffing particles (kinds 350-359; kind 304 with obstacles on).
struct EffectEmitter {
  int32_t placement;
  int32_t kind;   // placement kind - 350 (0..9), -46 for kind 304
  int32_t timer;  // ticks
};

// A zone of the race rules (kinds 300-349).
struct ZoneObject {
  int32_t placement;
  int32_t code;   // the placement kind
  int32_t timer;
  int32_t state;
};

// The track-side lists in one record, so that a test puts them back at once (tracksideState =
// TracksideState{}); the code uses them by the names below.
struct TracksideState {
  // The lists (race group; null when empty) and their row counts.
  CollisionObject* CollisionObjects = nullptr;
  int32_t CollisionObjectCount = 0;
  AmbientSound* AmbientSounds = nullptr;
  int32_t AmbientSoundCount = 0;
  EffectEmitter* EffectEmitters = nullptr;
  int32_t EffectEmitterCount = 0;
  ZoneObject* ZoneObjects = nullptr;
  int32_t ZoneObjectCount = 0;
};
extern TracksideState tracksideState;
inline auto& CollisionObjects = tracksideState.CollisionObjects;
inline auto& CollisionObjectCount = tracksideState.CollisionObjectCount;
inline auto& AmbientSounds = tracksideState.AmbientSounds;
inline auto& AmbientSoundCount = tracksideState.AmbientSoundCount;
inline auto& EffectEmitters = tracksideState.EffectEmitters;
inline auto& EffectEmitterCount = tracksideState.EffectEmitterCount;
inline auto& ZoneObjects = tracksideState.ZoneObjects;
inline auto& ZoneObjectCount = tracksideState.ZoneObjectCount;

// The zone table as the race rules read it: zone i's object position, its placement's kind and
// its state.
int32_t ZoneCount();
void ZoneInfo(int32_t i, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state);
