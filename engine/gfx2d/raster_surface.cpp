// The blitter and rasterizers on the 2D-operation table's current surface.
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/raster.h"

namespace {
// Built afresh for each draw, so between gfx2dLockLfb and gfx2dUnlockLfb it picks up the back
// buffer's pointer, pitch and trimmed clip.
RasterTarget currentTarget(bool direct) {
  const Gfx2dSurface& s = gfx2dSurface;
  return RasterTarget{s.pixels, s.pitch, s.clipX0, s.clipY0, s.clipX1, s.clipY1,
                      direct ? PaletteRgb565 : nullptr};
}
}  // namespace

void qx_geSprite(const SpriteBlitRecord* record) {
  // gfx2dBlitSprite tests the same flag before locking, so 16-bit writes go with the locked 565
  // buffer.
  if (record) qx_geSprite(currentTarget(gfxDirectFrameBuffer == 1), *record);
}

// Triangle lists are always filled into the 8-bit surface.
void rasterTriTransparent(const RasterTriangle* tri) {
  // The pixel pointer is tested here because the triangle filler does not test it.
  if (tri && gfx2dSurface.pixels) rasterTriTransparent(currentTarget(false), *tri);
}
void rasterTriTransparentClip(const RasterTriangle* tri) {
  if (tri && gfx2dSurface.pixels) rasterTriTransparentClip(currentTarget(false), *tri);
}
void rasterTriPlain(const RasterTriangle* tri) {
  if (tri && gfx2dSurface.pixels) rasterTriPlain(currentTarget(false), *tri);
}
void rasterTriPlainClip(const RasterTriangle* tri) {
  if (tri && gfx2dSurface.pixels) rasterTriPlainClip(currentTarget(false), *tri);
}
