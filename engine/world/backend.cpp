// Glide back end: texture pages and the draw-list executor with its primitive routines. Every
// routine sets the whole Glide state it needs before it draws; nothing is cached.
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "engine/world/world_local.h"
#include "platform/glide/glide.h"

// Palette index to 3-3-2 colour byte. texBuildRgb332 fills it and texUploadPage reads it when the
// card takes no paletted textures.
uint8_t Rgb332Table[256];

namespace {
// Scratch for one converted 256 x 256 page; each converting upload overwrites it.
uint8_t g_convert[65536];

// Executor clip values: pixels (inclusive) and 24.8.
int32_t g_clipX0, g_clipY0, g_clipX1, g_clipY1;
// The 24.8 limits mark the left and top edges of the last pixel: with clipX1 at 639 the limit is
// 163584, so a point at 639.5 (163712) counts as outside.
int32_t g_clipX0f, g_clipY0f, g_clipX1f, g_clipY1f;

// Turns 24.8 into float pixels snapped down to sixteenths: the shift drops the low four bits and
// 0.0625 scales the rest. 424 (1.65625 pixels) becomes 26 and then 1.625.
inline float pixel(int64_t v) { return float(v >> 4) * 0.0625f; }

inline bool inside(int64_t x, int64_t y) {
  return x >= g_clipX0f && x <= g_clipX1f && y >= g_clipY0f && y <= g_clipY1f;
}

GrVertex vertexAt(int64_t x, int64_t y) {
  GrVertex v{};
  v.x = pixel(x);
  v.y = pixel(y);
  v.oow = 1.0f;
  v.tmuvtx[0].oow = 1.0f;
  return v;
}

void blendOpaque() { grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO); }
void blendTranslucent() {
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
}
void blendAdditive() { grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO); }
// The source colour sets how much of the screen is removed and adds nothing itself: a white texel
// turns the pixel black, a black texel leaves it unchanged.
void blendShadow() {
  grAlphaBlendFunction(GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR, GR_BLEND_ONE, GR_BLEND_ZERO);
}

inline bool validTexture(DrawWord id) { return id >= 0 && id <= 255; }

void useTexture(DrawWord id) {
  guTexSource(static_cast<GrMipMapId_t>(id));
  grTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
  guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
}

// Texels of palette colour 0 are left out while the key is on. The key is global Glide state, so
// the routines that turn it on end with chromaOff, or later textures would lose pixels of that
// colour.
void chromaOn() {
  grChromakeyValue(PaletteRgb32[0]);
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
}
void chromaOff() { grChromakeyMode(GR_CHROMAKEY_DISABLE); }

void setRgb(GrVertex& v, float r, float g, float b) {
  v.r = r;
  v.g = g;
  v.b = b;
  v.a = 255.0f;
}

// The look of a primitive whose texture is missing: red, green and blue corners.
void untexturedLook(GrVertex* v[3]) {
  guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
  setRgb(*v[0], 255, 0, 0);
  setRgb(*v[1], 0, 255, 0);
  setRgb(*v[2], 0, 0, 255);
}

void drawClear(uint32_t colour) { grBufferClear(colour, 255, 0xFFFF); }

void drawPoint(int64_t x, int64_t y, uint32_t colour) {
  if (!inside(x, y)) return;
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  blendOpaque();
  grConstantColorValue(colour);
  GrVertex v = vertexAt(x, y);
  grAADrawPoint(&v);
}

void drawShadedPoint(int64_t x, int64_t y, uint32_t colour) {
  if (!inside(x, y)) return;
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  blendTranslucent();
  guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
  grConstantColorValue(colour);
  GrVertex v = vertexAt(x, y);
  grAADrawPoint(&v);
}

void drawLine(int64_t xa, int64_t ya, int64_t xb, int64_t yb, uint32_t colour) {
  // A line is drawn only with both ends inside; one that crosses the clip edge is dropped whole,
  // not shortened.
  if (!inside(xa, ya) || !inside(xb, yb)) return;
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  blendOpaque();
  grConstantColorValue(colour);
  GrVertex a = vertexAt(xa, ya), b = vertexAt(xb, yb);
  grAADrawLine(&a, &b);
}

void drawBrightLine(int64_t xa, int64_t ya, int64_t xb, int64_t yb, uint32_t ca, uint32_t cb) {
  if (!inside(xa, ya) || !inside(xb, yb)) return;
  guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
  guAlphaSource(GR_ALPHASOURCE_ITERATED_ALPHA);
  blendAdditive();
  GrVertex a = vertexAt(xa, ya), b = vertexAt(xb, yb);
  setRgb(a, float((ca >> 16) & 0xFF), float((ca >> 8) & 0xFF), float(ca & 0xFF));
  setRgb(b, float((cb >> 16) & 0xFF), float((cb >> 8) & 0xFF), float(cb & 0xFF));
  // Has to follow setRgb, which puts alpha at 255; 128 lets the additive blend add about half of
  // the line's colour.
  a.a = b.a = 128.0f;
  grAADrawLine(&a, &b);
}

enum class FlatKind { Opaque, Translucent, Additive };

void drawFlat(const int64_t xy[6], uint32_t colour, FlatKind kind) {
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  if (kind == FlatKind::Opaque) {
    blendOpaque();
  } else {
    if (kind == FlatKind::Translucent) blendTranslucent();
    else blendAdditive();
    guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
  }
  grConstantColorValue(colour);
  GrVertex a = vertexAt(xy[0], xy[1]), b = vertexAt(xy[2], xy[3]), c = vertexAt(xy[4], xy[5]);
  guDrawTriangleWithClip(&a, &b, &c);
}

// Corner k of a textured command: {x, y, depth, s, t} with the offsets added to x and y.
GrVertex texturedCorner(const DrawWord* c, int64_t ox, int64_t oy, bool perspective) {
  GrVertex v = vertexAt(c[0] + ox, c[1] + oy);
  float s = pixel(c[3]), t = pixel(c[4]);
  float oow = 1.0f;
  if (perspective) {
    // Depths from the world pass are at least 1; a list from elsewhere must not divide by 0.
    int64_t d = c[2] < 1 ? 1 : c[2];
    // Nearer corners get a larger oow: depth 256 gives 1, depth 512 gives 0.5. The s and t below
    // are multiplied by it because Glide interpolates them already divided by w.
    oow = 256.0f / float(d);
  }
  v.oow = oow;
  v.tmuvtx[0].oow = oow;
  v.tmuvtx[0].sow = s * oow;
  v.tmuvtx[0].tow = t * oow;
  return v;
}

}  // namespace

// Word 0 is the type, the corners start at words 1, 6 and 11, and the texture id follows at word
// 16. Types below 100 use the corner depths; from 100 up the depth is ignored and the texture is
// mapped affinely.
void drawTexturedCorners(const DrawWord* cmd, int64_t ox, int64_t oy, GrVertex* out) {
  bool perspective = cmd[0] < 100;
  for (int k = 0; k < 3; ++k) out[k] = texturedCorner(cmd + 1 + 5 * k, ox, oy, perspective);
}

namespace {
void drawTextured(const DrawWord* cmd, int64_t ox, int64_t oy) {
  int type = static_cast<int>(cmd[0]);
  int base = type < 100 ? type : type - 100;
  GrVertex corners[3];
  drawTexturedCorners(cmd, ox, oy, corners);
  GrVertex &a = corners[0], &b = corners[1], &c = corners[2];
  GrVertex* v[3] = {&a, &b, &c};
  DrawWord id = cmd[16];
  bool valid = validTexture(id);
  switch (base) {
    case 17:
      blendOpaque();
      if (valid) useTexture(id);
      else untexturedLook(v);
      guDrawTriangleWithClip(&a, &b, &c);
      return;
    case 18:
      blendOpaque();
      if (valid) {
        useTexture(id);
        chromaOn();
      } else {
        untexturedLook(v);
      }
      break;
    case 19:
    case 24:
      if (valid) {
        if (base == 19) blendTranslucent();
        else blendAdditive();
        guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
        // The top byte is the alpha: 127 of 255 is about half for translucent, 63 about a quarter
        // for additive.
        grConstantColorValue(base == 19 ? 0x7F000000u : 0x3F000000u);
        useTexture(id);
        chromaOn();
      } else {
        untexturedLook(v);
      }
      break;
    default:
      return;
  }
  guDrawTriangleWithClip(&a, &b, &c);
  chromaOff();
}

void drawSprite(int type, const DrawWord* size, const DrawWord* matrix, int64_t x, int64_t y) {
  if (!size || !matrix) return;
  // Half extents in 24.8, taken from matrix entries 0 and 3 alone, so the sprite stays upright.
  // With size[0] at 4096 and matrix[0] at 65536, hw is 16 * 256 = 4096, or 16 pixels each side of
  // x.
  int64_t hw = (size[0] >> 8) * (matrix[0] >> 8);
  int64_t hh = (size[1] >> 8) * (matrix[3] >> 8);
  DrawWord left = size[2], top = size[3], right = size[4], bottom = size[5], id = size[6];
  uint32_t alpha = static_cast<uint32_t>(size[7]) & 0xFF;
  auto corner = [](int64_t cx, int64_t cy, DrawWord s, DrawWord t) {
    GrVertex v = vertexAt(cx, cy);
    v.tmuvtx[0].sow = pixel(s);
    v.tmuvtx[0].tow = pixel(t);
    return v;
  };
  GrVertex tl = corner(x - hw, y - hh, left, top);
  GrVertex tr = corner(x + hw, y - hh, right, top);
  GrVertex br = corner(x + hw, y + hh, right, bottom);
  GrVertex bl = corner(x - hw, y + hh, left, bottom);
  if (validTexture(id)) {
    if (type == DRAW_SPRITE) blendTranslucent();
    else if (type == DRAW_ADDITIVE_SPRITE) blendAdditive();
    else blendShadow();
    guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
    grConstantColorValue(alpha << 24);
    useTexture(id);
    chromaOn();
  } else {
    GrVertex* v[3] = {&tl, &tr, &bl};
    untexturedLook(v);
    setRgb(br, 255, 255, 255);
  }
  guDrawTriangleWithClip(&tl, &bl, &br);
  guDrawTriangleWithClip(&tl, &tr, &br);
  chromaOff();
}

// Only indices 32 to 63 give a colour; for the rest *draw is false and the caller skips the
// primitive. Remapping comes before the range test, so 92 becomes 36 and is drawn. The 32 indices
// are squeezed into palette entries 229 to 252: 36 gives 229 + 12 / 4 = 232.
uint32_t translucentColour(DrawWord word, bool remap, bool* draw) {
  int k = static_cast<int>(word & 0xFF);
  if (remap) {
    if (k == 38) k = 32;
    else if (k == 42) k = 34;
    else if (k == 92) k = 36;
  }
  *draw = k >= 32 && k <= 63;
  if (!*draw) return 0;
  return PaletteRgb32[229 + (3 * (k - 32)) / 4] | 0x7F000000u;
}
}  // namespace

// Frees the whole texture memory at once, so ids from earlier uploads stop being valid and their
// pages must be uploaded again.
void worldTexMemReset() { guTexMemReset(); }

// Keeps the top three bits of red and green and the top two of blue: (255, 128, 64) gives 0xE0 +
// 0x10 + 0x01 = 0xF1. Run it before uploading to a card without palettes; pages already converted
// keep their old colours.
void texBuildRgb332(const uint8_t* palette) {
  for (int i = 0; i < 256; ++i) {
    uint8_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
    Rgb332Table[i] = static_cast<uint8_t>((r & 0xE0) + ((g >> 3) & 0x1C) + (b >> 6));
  }
}

// Expects 65536 palette indices. Returns the Glide texture id, or -1 when Glide gives no room for
// the page; validTexture rejects -1, so such primitives show the corner colours.
int32_t texUploadPage(const uint8_t* pixels) {
  const void* data = pixels;
  GrTextureFormat_t format = GR_TEXFMT_P_8;
  if (gfxPalettedTextures == 0) {
    for (int i = 0; i < 65536; ++i) g_convert[i] = Rgb332Table[pixels[i]];
    data = g_convert;
    format = GR_TEXFMT_RGB_332;
  }
  GrMipMapId_t id = guTexAllocateMemory(GR_TMU0, GR_MIPMAPLEVELMASK_BOTH, 256, 256, format, GR_MIPMAP_DISABLE,
                                        GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1, GR_TEXTURECLAMP_WRAP,
                                        GR_TEXTURECLAMP_WRAP, GR_TEXTUREFILTER_BILINEAR,
                                        GR_TEXTUREFILTER_BILINEAR, 0.0f, FXFALSE);
  if (id == GR_NULL_MIPMAP_HANDLE) return -1;
  guTexDownloadMipMap(id, data, nullptr);
  return static_cast<int32_t>(id);
}

int gmInit(int32_t, int32_t, int32_t) { return 0; }

void drawListExecute(const ViewRecord* view) {
  if (!view || !view->drawList) return;
  const int64_t ox = int64_t(view->xOffset) * 256, oy = int64_t(view->yOffset) * 256;
  g_clipX0 = view->clipX0, g_clipY0 = view->clipY0, g_clipX1 = view->clipX1, g_clipY1 = view->clipY1;
  g_clipX0f = g_clipX0 * 256, g_clipY0f = g_clipY0 * 256, g_clipX1f = g_clipX1 * 256, g_clipY1f = g_clipY1 * 256;
  // Glide's upper clip limits are exclusive while clipX1 and clipY1 are inclusive, hence the + 1:
  // 319 is passed as 320.
  grClipWindow(FxU32(g_clipX0), FxU32(g_clipY0), FxU32(g_clipX1 + 1), FxU32(g_clipY1 + 1));
  // A null pointer ends the list, and commands are drawn in list order.
  for (DrawWord* const* p = view->drawList; *p; ++p) {
    const DrawWord* c = *p;
    switch (c[0]) {
      case DRAW_CLEAR:
        drawClear(PaletteRgb32[c[1] & 0xFF]);
        break;
      case DRAW_POINT:
        drawPoint(c[1] + ox, c[2] + oy, PaletteRgb32[c[3] & 0xFF]);
        break;
      case DRAW_SHADED_POINT: {
        // No shade table (the level's memory is gone): nothing to look the colour up in.
        const auto* shade = reinterpret_cast<const uint8_t*>(c[4]);
        if (!shade) break;
        // The table is read at k * 257, which is k * 256 + k, the diagonal of a table with rows of
        // 256 bytes: colour 2 reads byte 514. Colour 255 reads byte 65535, so the table needs
        // 65536 bytes.
        int k = static_cast<int>(c[3] & 0xFF);
        // Alpha 0x80 in the top byte, built unsigned (0x80 << 24 overflows a signed int).
        drawShadedPoint(c[1], c[2], PaletteRgb32[shade[k * 257]] | 0x80000000u);
        break;
      }
      case DRAW_SPRITE:
      case DRAW_ADDITIVE_SPRITE:
      case DRAW_SHADOW_SPRITE:
        // Words 1 and 2 hold addresses, not values, so both records must still exist when the list
        // is executed.
        drawSprite(static_cast<int>(c[0]), reinterpret_cast<const DrawWord*>(c[1]),
                   reinterpret_cast<const DrawWord*>(c[2]), c[3] + ox, c[4] + oy);
        break;
      case DRAW_LINE:
        drawLine(c[1] + ox, c[2] + oy, c[3] + ox, c[4] + oy, PaletteRgb32[c[5] & 0xFF]);
        break;
      case DRAW_BRIGHT_LINE:
        drawBrightLine(c[1] + ox, c[2] + oy, c[3] + ox, c[4] + oy, 0x0000FFu, 0xFFFFFFu);
        break;
      case DRAW_FLAT: {
        if ((c[7] & 0xFF) == 0) break;
        int64_t xy[6] = {c[1] + ox, c[2] + oy, c[3] + ox, c[4] + oy, c[5] + ox, c[6] + oy};
        drawFlat(xy, PaletteRgb32[c[7] & 0xFF], FlatKind::Opaque);
        break;
      }
      case DRAW_TRANSLUCENT:
      case DRAW_ADDITIVE: {
        bool draw;
        // The remap applies to translucent only: an additive 92 is out of range and is skipped.
        uint32_t colour = translucentColour(c[7], c[0] == DRAW_TRANSLUCENT, &draw);
        if (!draw) break;
        int64_t xy[6] = {c[1] + ox, c[2] + oy, c[3] + ox, c[4] + oy, c[5] + ox, c[6] + oy};
        drawFlat(xy, colour, c[0] == DRAW_TRANSLUCENT ? FlatKind::Translucent : FlatKind::Additive);
        break;
      }
      case DRAW_TEXTURED:
      case DRAW_KEYED:
      case DRAW_KEYED_TRANSLUCENT:
      case DRAW_KEYED_ADDITIVE:
      case DRAW_AFFINE:
      case DRAW_AFFINE_KEYED:
      case DRAW_AFFINE_KEYED_TRANSLUCENT:
      case DRAW_AFFINE_KEYED_ADDITIVE:
        drawTextured(c, ox, oy);
        break;
      default:
        break;
    }
  }
}
