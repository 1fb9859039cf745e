// Until the 2D-operation table is in, its sprite wrappers forward straight to the pool.
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"

__attribute__((weak)) SpriteRecord* gfxSpriteCreate(const SpriteDesc* desc, SpriteRecord* sprite) {
  return spriteCreate(desc, sprite);
}
__attribute__((weak)) int gfxDrawSprite(SpriteRecord*, const SpritePos*, const SpriteTransform*) { return 1; }
