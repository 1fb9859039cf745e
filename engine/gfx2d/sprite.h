// Sprite pool: 2000 sprite records, each naming a registered image and an origin. Callers hold
// the record's address as the sprite handle.
#pragma once
#include <cstdint>

#include "engine/gfx2d/ops2d.h"

constexpr int SPRITE_POOL_SIZE = 2000;

// SpriteDesc and SpriteRecord are declared with the 2D operations that read them.

// Fills the free stack with every record. Returns 1.
int spritePoolInit();
// (desc, null): create (null when the pool is empty); (null, sprite): free, returns null;
// (desc, sprite): replace the sprite's image, returns the sprite (null when it has no image).
SpriteRecord* spriteCreate(const SpriteDesc* desc, SpriteRecord* sprite);

// Records left on the free stack (tests and tools).
int spritePoolFree();
