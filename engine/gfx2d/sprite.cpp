#include "engine/gfx2d/sprite.h"

#include "engine/gfx2d/imagestore.h"

namespace {
SpriteRecord g_sprites[SPRITE_POOL_SIZE];
SpriteRecord* g_freeStack[SPRITE_POOL_SIZE];
int g_freeTop = 0;  // records on the stack
ImageRecord g_scratch;

void fillScratch(const SpriteDesc& d) {
  imageDescriptor(&g_scratch, 0);  // the default record
  g_scratch.name = nullptr;
  g_scratch.width = d.width;
  g_scratch.height = d.height;
  g_scratch.spare = d.spare;
  g_scratch.pixels = const_cast<uint8_t*>(d.pixels);  // only read: the store copies them
  g_scratch.pitch = d.pitch;
}

// A handle that is not one of the pool's records is refused rather than written through.
bool inPool(const SpriteRecord* s) {
  return s >= g_sprites && s < g_sprites + SPRITE_POOL_SIZE;
}
}  // namespace

int spritePoolInit() {
  // First record deepest, so records come out from the last towards the first.
  for (int i = 0; i < SPRITE_POOL_SIZE; ++i) {
    g_sprites[i] = SpriteRecord{};
    g_freeStack[i] = &g_sprites[i];
  }
  g_freeTop = SPRITE_POOL_SIZE;
  imageDescriptor(&g_scratch, 0);
  return 1;
}

SpriteRecord* spriteCreate(const SpriteDesc* desc, SpriteRecord* sprite) {
  if (!desc && !sprite) return nullptr;
  if (!sprite) {
    if (g_freeTop == 0) return nullptr;
    SpriteRecord* s = g_freeStack[--g_freeTop];
    s->imageId = 0;
    fillScratch(*desc);
    s->imageId = imageRegister(&g_scratch, 0);
    s->originX = desc->originX;
    s->originY = desc->originY;
    return s;
  }
  if (!inPool(sprite) || sprite->imageId == 0) return nullptr;
  if (!desc) {
    imageRegister(nullptr, sprite->imageId);
    sprite->imageId = 0;
    g_freeStack[g_freeTop++] = sprite;
    return nullptr;
  }
  fillScratch(*desc);
  imageRegister(&g_scratch, sprite->imageId);
  sprite->originX = desc->originX;
  sprite->originY = desc->originY;
  return sprite;
}

int spritePoolFree() { return g_freeTop; }
