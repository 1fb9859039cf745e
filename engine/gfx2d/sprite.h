// Sprite pool: 2000 sprite records, each naming a registered image and an origin. Callers hold
// the record's address as the sprite handle.
#pragma once
#include <cstdint>

constexpr int SPRITE_POOL_SIZE = 2000;

// Eight words given by the caller; the pointer words are pointer-sized.
struct SpriteDesc {
  const char* name;  // ignored by sprite creation
  int32_t width;
  int32_t height;
  int32_t spare;          // copied through
  const uint8_t* pixels;  // 8-bit, colour 0 transparent when drawn
  int32_t pitch;
  int32_t originX;  // 24.8, subtracted from the draw position
  int32_t originY;
};

struct SpriteRecord {
  int32_t imageId;  // 0 = none (a free record)
  int32_t originX;  // 24.8
  int32_t originY;
};

// Fills the free stack with every record. Returns 1.
int spritePoolInit();
// (desc, null): create (null when the pool is empty); (null, sprite): free, returns null;
// (desc, sprite): replace the sprite's image, returns the sprite (null when it has no image).
SpriteRecord* spriteCreate(const SpriteDesc* desc, SpriteRecord* sprite);

// Records left on the free stack (tests and tools).
int spritePoolFree();
