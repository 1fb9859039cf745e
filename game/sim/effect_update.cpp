// The per-tick pass over the effect pool, then the world steps that run on the same tick.
#include "game/sim/effect_update.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/surface_anim.h"
#include "game/sim/trackside.h"
#include "game/sim/trackside_tick.h"
#include "game/state/race_state.h"

float SurfaceTimer = 0.0f;  // carries over between races
const int32_t SurfaceAnimationPeriod[7] = {6, 20, 2, 4, 12, 9, 12};

namespace {

const EffectHandler Handlers[EFFECT_TYPES] = {
    nullptr,        MoveTranSprite, MoveHandlePlot,  MoveCarExplosion, MovePlainSprite, MoveFlyingParts,
    MoveLightning,  MoveCarSinking, MoveSuperPlot,   MoveWaterSplash,  MoveCarWreck3,   MoveCarSparkle,
};

}  // namespace

EffectUpdateHooks effectUpdateHooks;

void UpdateEffectObjects() {
  // A handler may spawn into a higher slot, which then runs in this same pass.
  for (int32_t slot = 0; slot < EFFECT_SLOTS; ++slot) {
    const int32_t type = EffectRecords[slot].w[0];
    if (type >= 1 && type <= 11) Handlers[type](EffectRecords[slot], slot);
  }
  if (raceTrack >= 0 && raceTrack < 7) {
    const float period = float(SurfaceAnimationPeriod[raceTrack]);
    SurfaceTimer += 1.0f;
    if (SurfaceTimer >= period) {
      effectUpdateHooks.StepSurfaceAnimations();
      while (SurfaceTimer >= period) SurfaceTimer -= period;
    }
  }
  if (CollisionObjectCount > 0) effectUpdateHooks.MoveCollisionObjects();
  if (AmbientSoundCount > 0) effectUpdateHooks.UpdateAmbientSounds();
  if (EffectEmitterCount > 0) effectUpdateHooks.UpdateEffectEmitters();
  if (ZoneObjectCount > 0) effectUpdateHooks.UpdateZoneObjects();
  if (raceMode == 3 && startCountdown < 0.0 && CarRecords) {
    for (int32_t i = 0; i < carCount; ++i) {
      const CarRecord& c = CarRecords[i];
      if (c.racePosition == CarsInRace && c.exploded == 0 && c.sunk == 0 && c.wrecked == 0 && c.out == 0)
        EmitStartSparks(i);
    }
  }
  AgeHudMessages();
}
