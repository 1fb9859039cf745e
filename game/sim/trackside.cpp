#include "game/sim/trackside.h"

CollisionObject* CollisionObjects = nullptr;
int32_t CollisionObjectCount = 0;
AmbientSound* AmbientSounds = nullptr;
int32_t AmbientSoundCount = 0;
EffectEmitter* EffectEmitters = nullptr;
int32_t EffectEmitterCount = 0;
ZoneObject* ZoneObjects = nullptr;
int32_t ZoneObjectCount = 0;
