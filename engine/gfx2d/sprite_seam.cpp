// Placeholder of the sprite pool, image store and sprite blitter until they land: one image per
// 64 KB-aligned page, straight copies only (transformed sprites and triangle lists draw nothing).
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <vector>
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"

namespace {
// Must match SPRITE_POOL_SIZE in sprite.h, which this file does not include.
constexpr int kSprites = 2000;
SpriteRecord pool[kSprites];
// Indexed by image id. Entry 0 is a placeholder, so a registered image never has id 0 and an
// imageId of 0 can mark an unused sprite record.
std::vector<ImageRecord>& images = *new std::vector<ImageRecord>(1);  // outlives exit handlers

const uint16_t kLowColours[10] = {0xFFFF, 0xC618, 0x8410, 0x630C, 0xFFFF,
                                  0xC618, 0x8410, 0x630C, 0x4208, 0x3186};
}  // namespace

// spare2[0] holds the address of the page a slot owns, so the pages are freed before assign drops
// the slots that name them. Handles and ids given out earlier name no image afterwards.
int spritePoolInit() {
  for (SpriteRecord& s : pool) s = SpriteRecord{};
  for (ImageRecord& r : images)
    if (r.spare2[0]) free(reinterpret_cast<void*>(r.spare2[0]));
  images.assign(1, ImageRecord{});
  return 1;
}
void qx_geInitSprite() {}
void rasterTriPlain(const RasterTriangle*) {}

// Id 0 appends a slot and an existing id replaces that slot's image. A null record leaves the slot
// empty and returns 0; a negative id or one past the end returns 0 and changes nothing.
int imageRegister(const ImageRecord* record, int id) {
  if (id < 0) return 0;
  if (id == 0) {
    id = static_cast<int>(images.size());
    images.emplace_back();
  } else if (id >= static_cast<int>(images.size())) {
    return 0;
  }
  ImageRecord& slot = images[static_cast<size_t>(id)];
  if (slot.spare2[0]) free(reinterpret_cast<void*>(slot.spare2[0]));
  slot = ImageRecord{};
  if (!record) return 0;
  slot = *record;
  slot.name = nullptr;
  if (record->width >= 1 && record->width <= 256 && record->height >= 1 && record->height <= 256) {
    uint8_t* page = static_cast<uint8_t*>(aligned_alloc(65536, 65536));
    // The copy goes row by row because the source has its own pitch while the page always steps by
    // 256. A 256 by 256 image fills the 65536 bytes exactly.
    for (int y = 0; y < record->height; ++y)
      memcpy(page + y * 256, record->pixels + static_cast<std::ptrdiff_t>(y) * record->pitch,
             static_cast<size_t>(record->width));
    slot.pixels = page;
    slot.pitch = 256;
    slot.spare2[0] = reinterpret_cast<intptr_t>(page);
  }
  return id;
}

int imageDescriptor(ImageRecord* out, int id) {
  *out = id > 0 && id < static_cast<int>(images.size()) ? images[static_cast<size_t>(id)] : ImageRecord{};
  // The descriptor owns nothing: its pixels still point into the store's page, which is why
  // imageFreeCopy has nothing to release.
  out->nameCopy = out->pixelCopy = nullptr;
  return 1;
}
int imageCopy(ImageRecord* out, int id) { return imageDescriptor(out, id); }
int imageFreeCopy(ImageRecord*) { return 1; }

SpriteRecord* spriteCreate(const SpriteDesc* desc, SpriteRecord* sprite) {
  if (!desc) {
    if (sprite && sprite->imageId) {
      imageRegister(nullptr, sprite->imageId);
      sprite->imageId = 0;
    }
    return nullptr;
  }
  if (!sprite) {
    // The search runs from the top, so the first sprite after spritePoolInit is pool[1999].
    for (int i = kSprites - 1; i >= 0 && !sprite; --i)
      if (!pool[i].imageId) sprite = &pool[i];
    if (!sprite) return nullptr;
  } else if (!sprite->imageId) {
    return nullptr;
  }
  ImageRecord r{};
  r.width = desc->width;
  r.height = desc->height;
  r.spare = desc->spare;
  r.pixels = const_cast<uint8_t*>(desc->pixels);
  r.pitch = desc->pitch;
  // A fresh record passes id 0 and gets a new image; a sprite in use passes its own id, so its
  // image is replaced in place and the handle stays valid.
  sprite->imageId = imageRegister(&r, sprite->imageId);
  sprite->originX = desc->originX;
  sprite->originY = desc->originY;
  return sprite;
}

void qx_geSprite(const SpriteBlitRecord* rec) {
  if (rec->matrix) return;
  const SpriteGeometry& g = *rec->geometry;
  const Gfx2dSurface& s = gfx2dSurface;
  // A row number times 256 is also its byte offset in the page, so top is added unshifted. With
  // top 768 and left 1280 the first pixel is at 768 + 5, column 5 of row 3.
  const uint8_t* src = reinterpret_cast<const uint8_t*>(g.pageBase) + g.top + (g.left >> 8);
  int w = (g.right >> 8) - (g.left >> 8), h = (g.bottom >> 8) - (g.top >> 8);
  // The fractions are subtracted before the shift: position 2688 less origin 384 is 2304, which is
  // pixel 9.
  int x = (rec->pos->x - g.originX) >> 8, y = (rec->pos->y - g.originY) >> 8;
  for (int j = 0; j < h; ++j) {
    int dy = y + j;
    if (dy < s.clipY0 || dy >= s.clipY1) continue;
    for (int i = 0; i < w; ++i) {
      int dx = x + i;
      if (dx < s.clipX0 || dx >= s.clipX1) continue;
      uint8_t v = src[j * 256 + i];
      if (gfxDirectFrameBuffer == 1) {
        uint16_t* d = reinterpret_cast<uint16_t*>(s.pixels + static_cast<std::ptrdiff_t>(dy) * s.pitch) + dx;
        // Indices 6 to 15 take the ten fixed colours, 16 and up the palette, and 0 to 5 leave the
        // pixel as it was.
        if (v >= 16) *d = PaletteRgb565[v];
        else if (v >= 6) *d = kLowColours[v - 6];
      } else {
        // The table is indexed by source, then by the pixel already there: source 2 over 10 reads
        // entry 522. Without a table, index 0 is transparent.
        uint8_t* d = s.pixels + static_cast<std::ptrdiff_t>(dy) * s.pitch + dx;
        *d = g.colourTable ? g.colourTable[v * 256 + *d] : (v ? v : *d);
      }
    }
  }
}
