// Software 2D drawing: the sprite blitter (straight copies in 8 or 16 bits, transformed sprites as
// two triangles) and the affine texture rasterizer over 256 x 256 image pages. Texel (u, v) of a
// page lies at page base + v * 256 + u; texel coordinates wrap at 256, so no span leaves its page.
#pragma once
#include <cstdint>

#include "engine/gfx2d/ops2d.h"

// Where one draw lands. With palette565 set the pixels are 16-bit RGB565: texels 16 and above go
// through the palette, 6..15 through the low-colour table, 0..5 leave the pixel.
struct RasterTarget {
  uint8_t* pixels;
  int32_t pitch;                          // bytes
  int32_t clipX0, clipY0, clipX1, clipY1;  // pixels; x1, y1 exclusive
  const uint16_t* palette565;             // null: 8-bit pixels
};

// One triangle of an image page: corners on the screen and in the page.
struct RasterTriangle {
  int32_t unused;
  int32_t x0, y0, x1, y1, x2, y2;   // screen, 24.8
  int32_t u0, v0, u1, v1, u2, v2;   // texture, 24.8
  uintptr_t pageBase;
  const uint8_t* colourTable;       // transparent family only
};

// The RGB565 values of colour indices 6..15 in 16-bit drawing.
extern const uint16_t rasterLowColours[10];

// Set-up, run when the 2D-operation table is built: the edge buffers of both families.
void qx_geInitSprite();
void rasterInitTransparent();
void rasterInitPlain();

// The blitter on the current 2D surface (16-bit while gfxDirectFrameBuffer is 1).
void qx_geSprite(const SpriteBlitRecord* record);
// The same on an explicit target.
void qx_geSprite(const RasterTarget& target, const SpriteBlitRecord& record);
// An image the store keeps outside its pages (one too large for a page keeps its caller's pixels)
// can only be drawn straight, and only when its rows lie 256 bytes apart as a page's do: the
// sprite path names those bytes, [first, end), around the one draw (null, null clears them).
void rasterSetLooseImage(const uint8_t* first, const uint8_t* end);
void straightSprite(const RasterTarget& target, const SpriteBlitRecord& record);
void straightSprite2(const RasterTarget& target, const SpriteBlitRecord& record);
void qx_gm_Sprite(const RasterTarget& target, const SpritePos& pos, const SpriteGeometry& geometry,
                  const SpriteMatrix& matrix);

// Triangle fills on the current 2D surface and clip. The fast forms hand a triangle that is not
// wholly inside the clip to the clipped forms; both give the same pixels inside the clip.
void rasterTriTransparent(const RasterTriangle* tri);
void rasterTriTransparentClip(const RasterTriangle* tri);
void rasterTriPlain(const RasterTriangle* tri);
void rasterTriPlainClip(const RasterTriangle* tri);
// The same on an explicit target.
void rasterTriTransparent(const RasterTarget& target, const RasterTriangle& tri);
void rasterTriTransparentClip(const RasterTarget& target, const RasterTriangle& tri);
void rasterTriPlain(const RasterTarget& target, const RasterTriangle& tri);
void rasterTriPlainClip(const RasterTarget& target, const RasterTriangle& tri);

// ((xa - xb) * 256) / (ya - yb); for ya = yb 0x80010000 when xa > xb, else 0x7FFF0000.
int32_t rasterEdgeSlope(int32_t xa, int32_t ya, int32_t xb, int32_t yb);
