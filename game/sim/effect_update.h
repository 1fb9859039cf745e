// The per-tick update of the effect objects and the world steps that run after it.
#pragma once
#include <cstdint>

#include "game/sim/surface_anim.h"
#include "game/sim/trackside_tick.h"

// Runs every busy slot's handler, then the per-tick world steps; once per fixed tick.
void UpdateEffectObjects();
// The per-tick world steps the effect update runs after the handlers: the real ones unless a test
// records them.
struct EffectUpdateHooks {
  void (*StepSurfaceAnimations)() = ::StepSurfaceAnimations;
  void (*MoveCollisionObjects)() = ::MoveCollisionObjects;
  void (*UpdateAmbientSounds)() = ::UpdateAmbientSounds;
  void (*UpdateEffectEmitters)() = ::UpdateEffectEmitters;
  void (*UpdateZoneObjects)() = ::UpdateZoneObjects;
};
extern EffectUpdateHooks effectUpdateHooks;

// The track's surface-animation timer (ticks) and periods by track 0..6.
extern float SurfaceTimer;
extern const int32_t SurfaceAnimationPeriod[7];
