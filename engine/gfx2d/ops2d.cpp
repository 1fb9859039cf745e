// The 20-slot 2D-operation table, the 2D surface and clip, and the sprite drawing path.
#include "engine/gfx2d/ops2d.h"
#include <cmath>
#include <cstdint>
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/raster.h"
#include "engine/gfx2d/sprite.h"
#include "platform/glide/glide.h"

Gfx2dSurface gfx2dSurface;
int32_t gfxDirectFrameBuffer = 1;
// While this is null, 8-bit straight copies write the texel itself and skip colour 0.
const uint8_t* gfx2dColourTable = nullptr;
Gfx2dTable gfx2dTable;

namespace {

constexpr int kBufferWidth = 640;
constexpr int kBufferHeight = 480;

// Keeps the pixel clip and its 24.8 copy in step, so clip changes go through here; x1 = 640 also
// stores 163840. The caller checks the range.
void setClipFields(int x0, int y0, int x1, int y1) {
  Gfx2dSurface& s = gfx2dSurface;
  s.clipX0 = x0;
  s.clipY0 = y0;
  s.clipX1 = x1;
  s.clipY1 = y1;
  s.clipX0f = x0 * 256;
  s.clipY0f = y0 * 256;
  s.clipX1f = x1 * 256;
  s.clipY1f = y1 * 256;
}

struct SavedSurface {
  uint8_t* pixels;
  int32_t pitch;
  int32_t clip[4];
};
// There is one slot, so each lock must be undone before the next: a second lock would save the
// back buffer's pointer over the caller's surface.
SavedSurface saved;

// The tests are negated so that NaN, which fails any comparison, gives INT32_MIN; casting NaN or
// an out-of-range double directly would be undefined.
int32_t truncToI32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

int gfx2dHook() { return 1; }
int stubReturnZero() { return 0; }
void gfxListHook(uintptr_t) {}

int gfxBuild2DTable() {
  Gfx2dTable& t = gfx2dTable;
  t = Gfx2dTable{};
  t.open = gfx2dHook;
  t.close = gfx2dHook;
  t.hook2 = gfx2dHook;
  t.stub3 = stubReturnZero;
  t.setScreen = gfx2dSetScreen;
  t.setClip = gfx2dSetClip;
  t.drawList = gfx2dDrawList;
  t.drawSprite = gfx2dDrawSprite;
  t.spriteCreate = spriteCreate;
  t.imageCopy = imageCopy;
  t.imageRegister = imageRegister;
  t.imageFreeCopy = imageFreeCopy;
  t.imageDescriptor = imageDescriptor;
  t.stub17 = stubReturnZero;
  t.setScreenInfo = gfx2dSetScreenInfo;
  t.getScreenInfo = gfx2dGetScreenInfo;
  qx_geInitSprite();
  // Resets every sprite record and refills the free stack, so rebuilding the table invalidates
  // sprites handed out earlier.
  spritePoolInit();
  return 1;
}

int gfx2dSetScreen(uint8_t* pixels, int pitch, int width, int height, int bits) {
  Gfx2dSurface& s = gfx2dSurface;
  s.pixels = pixels;
  s.pitch = pitch;
  s.width = width;
  s.height = height;
  s.bits = bits;
  setClipFields(0, 0, width, height);
  return 1;
}

// Refuses a clip that is empty or leaves the surface, rather than trimming it, and keeps the
// previous one. On a 640 x 480 surface (0, 0, 640, 480) passes, while (10, 0, 10, 480) returns 0.
int gfx2dSetClip(int x0, int y0, int x1, int y1) {
  const Gfx2dSurface& s = gfx2dSurface;
  if (!(0 <= x0 && x0 < x1 && x1 <= s.width && 0 <= y0 && y0 < y1 && y1 <= s.height)) return 0;
  setClipFields(x0, y0, x1, y1);
  return 1;
}

int gfx2dGetScreenInfo(ScreenInfo* info) {
  if (!info) return 0;
  const Gfx2dSurface& s = gfx2dSurface;
  *info = ScreenInfo{s.width, s.height, s.bits, s.clipX0, s.clipY0, s.clipX1, s.clipY1,
                     s.pitch, 3, s.pixels};
  return 1;
}

int gfx2dSetScreenInfo(const ScreenInfo* info) {
  if (!info) return 0;
  // The surface goes first because it resets the clip and supplies the bounds the new clip is
  // tested against. If that clip is refused, the full surface stays in force and the result is
  // still 1.
  gfx2dSetScreen(info->pixels, info->pitch, info->width, info->height, info->bits);
  gfx2dSetClip(info->clipX0, info->clipY0, info->clipX1, info->clipY1);
  return 1;
}

SpriteMatrix gfx2dMatrix(const SpriteTransform& t) {
  // Cosine and sine in single precision: the sine of the float nearest pi/2 must come out as
  // exactly 1. The products are exact, so that truncation is not undone by a float rounding up.
  const double s = truncToI32(static_cast<double>(t.scale) * 65536.0);
  const float c = std::cos(t.angle), n = std::sin(t.angle);
  // Scale 1.5 at angle 0 gives s = 98304 and the matrix {98304, 0, 0, 98304}.
  const int32_t mc = truncToI32(static_cast<double>(c) * s), ms = truncToI32(static_cast<double>(n) * s);
  return SpriteMatrix{mc, ms, ms, mc};
}

int gfx2dDrawSprite(SpriteRecord* sprite, const SpritePos* pos, const SpriteTransform* transform) {
  if (!sprite || !pos) return 1;
  SpriteMatrix matrix{};
  SpriteDrawRecord record{pos, sprite, nullptr};
  if (transform) {
    matrix = gfx2dMatrix(*transform);
    record.matrix = &matrix;
  }
  gfx2dBlitSprite(&record);
  return 1;
}

void gfx2dBlitSprite(const SpriteDrawRecord* record) {
  ImageRecord image{};
  imageDescriptor(&image, record->sprite->imageId);
  // An empty image (a released id, the default record) has nothing to draw.
  if (!image.pixels || image.width <= 0 || image.height <= 0) return;
  const uintptr_t address = reinterpret_cast<uintptr_t>(image.pixels);
  SpriteGeometry geometry{};
  geometry.originX = record->sprite->originX;
  geometry.originY = record->sprite->originY;
  // The pixel address itself encodes the place in the page: the low byte is the column, the next
  // byte the row. An address ending in 0x5678 gives left = 0x7800 (column 120), top = 0x5600 (row
  // 86) and a page base ending in 0x0000.
  geometry.left = static_cast<int32_t>((address & 0xFF) << 8);
  geometry.top = static_cast<int32_t>(address & 0xFF00);
  geometry.right = geometry.left + image.width * 256;
  geometry.bottom = geometry.top + image.height * 256;
  geometry.pageBase = address & ~static_cast<uintptr_t>(0xFFFF);
  geometry.colourTable = gfx2dColourTable;
  const SpriteBlitRecord blit{4, record->pos, &geometry, record->matrix};
  // An image too large for a page stays in its caller's pixels; laid out at the page pitch
  // (the panel pictures 256 wide) it is drawn from there.
  const bool loose = image.height > IMAGE_PAGE_SIDE && image.width <= IMAGE_PAGE_SIDE && image.pitch == 256;
  // The end is the last row's start plus the width, so the padding after the final row is not
  // claimed: 200 x 480 pixels span 479 * 256 + 200 = 122824 bytes.
  if (loose) rasterSetLooseImage(image.pixels, image.pixels + (image.height - 1) * 256 + image.width);
  if (gfxDirectFrameBuffer == 1) {
    // If the lock fails the sprite is skipped, but control still reaches the clearing of the loose
    // image below.
    if (gfx2dLockLfb()) {
      qx_geSprite(&blit);
      gfx2dUnlockLfb();
    }
  } else {
    qx_geSprite(&blit);
  }
  if (loose) rasterSetLooseImage(nullptr, nullptr);
}

int gfx2dLockLfb() {
  GrLfbInfo_t info{};
  info.size = sizeof info;
  if (!grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                 GR_ORIGIN_UPPER_LEFT, FXFALSE, &info))
    return 0;
  Gfx2dSurface& s = gfx2dSurface;
  // Must be saved before the pointer and pitch are redirected; gfx2dUnlockLfb restores from this
  // copy.
  saved = SavedSurface{s.pixels, s.pitch, {s.clipX0, s.clipY0, s.clipX1, s.clipY1}};
  s.pixels = static_cast<uint8_t*>(info.lfbPtr);
  s.pitch = static_cast<int32_t>(info.strideInBytes);
  // The clip is kept, but never reaches beyond the colour buffer: the 8-bit surface the game
  // last set may be larger than 640 x 480.
  int x0 = s.clipX0 < 0 ? 0 : s.clipX0, y0 = s.clipY0 < 0 ? 0 : s.clipY0;
  int x1 = s.clipX1 > kBufferWidth ? kBufferWidth : s.clipX1;
  int y1 = s.clipY1 > kBufferHeight ? kBufferHeight : s.clipY1;
  // A clip wholly outside the buffer becomes empty, not inverted: x 700 to 800 is first cut to 700
  // to 640, then x1 is raised to 700. gfx2dSetClip would refuse such a clip, so the fields are set
  // directly.
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  setClipFields(x0, y0, x1, y1);
  return 1;
}

// Call only after a successful lock, since it restores whatever was last saved.
void gfx2dUnlockLfb() {
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  Gfx2dSurface& s = gfx2dSurface;
  s.pixels = saved.pixels;
  s.pitch = saved.pitch;
  setClipFields(saved.clip[0], saved.clip[1], saved.clip[2], saved.clip[3]);
}

// The list is a run of groups, each a nonzero header, then pointers to triangle arrays, then 0; a
// 0 in place of a header ends it. {h, p, q, 0, 0} is one group with two arrays. Each array ends at
// a triangle whose a is null.
int gfx2dDrawList(const uintptr_t* list) {
  if (!list) return 1;
  for (uintptr_t header; (header = *list++) != 0;) {
    gfxListHook(header);
    for (uintptr_t word; (word = *list++) != 0;) {
      for (const Gfx2dTriangle* t = reinterpret_cast<const Gfx2dTriangle*>(word); t->a; ++t) {
        // An incomplete triangle is passed over without ending the array.
        if (!t->b || !t->c || !t->tex) continue;
        RasterTriangle tri{};
        tri.x0 = t->a->x;
        tri.y0 = t->a->y;
        tri.x1 = t->b->x;
        tri.y1 = t->b->y;
        tri.x2 = t->c->x;
        tri.y2 = t->c->y;
        tri.u0 = t->tex->s0;
        tri.v0 = t->tex->t0;
        tri.u1 = t->tex->s1;
        tri.v1 = t->tex->t1;
        tri.u2 = t->tex->s2;
        tri.v2 = t->tex->t2;
        tri.pageBase = t->tex->page;
        rasterTriPlain(&tri);
      }
    }
  }
  return 1;
}

// ---- Wrappers ----

int gfxSetScreen(uint8_t* pixels, int pitch, int width, int height, int bits) {
  return gfx2dTable.setScreen ? gfx2dTable.setScreen(pixels, pitch, width, height, bits) : 0;
}

int gfxSetClip(int x0, int y0, int x1, int y1) {
  return gfx2dTable.setClip ? gfx2dTable.setClip(x0, y0, x1, y1) : 0;
}

int gfxDrawSprite(SpriteRecord* sprite, const SpritePos* pos, const SpriteTransform* transform) {
  // 0 means the table has no entry; gfx2dDrawSprite itself returns 1 even when nothing is drawn.
  return gfx2dTable.drawSprite ? gfx2dTable.drawSprite(sprite, pos, transform) : 0;
}

SpriteRecord* gfxSpriteCreate(const SpriteDesc* desc, SpriteRecord* sprite) {
  return gfx2dTable.spriteCreate ? gfx2dTable.spriteCreate(desc, sprite) : nullptr;
}
