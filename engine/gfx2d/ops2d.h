// The 20-slot table of 2D operations, the 2D surface and clip, and the sprite drawing path
// (into the current 8-bit surface, or straight into the locked Glide back buffer).
#pragma once
#include <cstdint>

// Sprite and image records the drawing path reads; the sprite pool and image store own them.
struct SpriteDesc {
  const char* name;       // ignored by sprite creation
  int32_t width;
  int32_t height;
  int32_t spare;
  const uint8_t* pixels;  // 8-bit, colour 0 transparent
  int32_t pitch;
  int32_t originX;        // 24.8, subtracted from the draw position
  int32_t originY;
};

struct SpriteRecord {
  int32_t imageId;        // 0 = none
  int32_t originX;        // 24.8
  int32_t originY;
};

struct ImageRecord {
  char* name;
  int32_t width;
  int32_t height;
  int32_t spare;
  uint8_t* pixels;        // inside a 64 KB-aligned image page once stored
  int32_t pitch;          // 256 once stored
  void* nameCopy;         // owned copies made by imageCopy
  void* pixelCopy;
  intptr_t spare2[8];
};

// The 2D surface state the blitter and rasterizers read.
struct Gfx2dSurface {
  uint8_t* pixels;
  int32_t pitch;
  int32_t width, height;
  int32_t bits;
  int32_t clipX0, clipY0, clipX1, clipY1;          // x1, y1 exclusive
  int32_t clipX0f, clipY0f, clipX1f, clipY1f;      // the same in 24.8
};
extern Gfx2dSurface gfx2dSurface;

// Ten words, in order: width, height, bits, clip x0, y0, x1, y1, pitch, the constant 3, pixels.
struct ScreenInfo {
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t clipX0, clipY0, clipX1, clipY1;
  int32_t pitch;
  int32_t constant3;
  uint8_t* pixels;
};

// 1 = sprites go into the Glide back buffer as 16-bit pixels, 0 = into the current 2D surface.
extern int32_t gfxDirectFrameBuffer;
// The 64 KB colour-combination table of blended 8-bit sprite pixels, [s * 256 + d].
extern const uint8_t* gfx2dColourTable;

struct SpritePos { int32_t x, y; };               // 24.8
struct SpriteTransform { float scale, angle; };   // angle in radians
struct SpriteMatrix { int32_t m0, m1, m2, m3; };  // 16.16: x axis to (m0, m1), y axis to (m2, m3)

struct SpriteDrawRecord {
  const SpritePos* pos;
  SpriteRecord* sprite;
  const SpriteMatrix* matrix;  // null: straight copy
};

struct SpriteGeometry {
  int32_t originX, originY;   // 24.8
  int32_t left, top;          // 24.8 texel position of the image in its 256 x 256 page
  int32_t right, bottom;      // exclusive
  uintptr_t pageBase;         // image pixel address with its low 16 bits cleared
  const uint8_t* colourTable;
};

struct SpriteBlitRecord {
  int32_t constant4;          // not read by the blitter
  const SpritePos* pos;
  const SpriteGeometry* geometry;
  const SpriteMatrix* matrix;
};

// Triangle lists of gfx2dDrawList: corners {x, y} and the texture description, all 24.8.
struct Gfx2dTexDesc { uintptr_t page; int32_t unused; int32_t s0, t0, s1, t1, s2, t2; };
struct Gfx2dTriangle { const SpritePos* a; const SpritePos* b; const SpritePos* c; const Gfx2dTexDesc* tex; };

// The 2D-operation table, its 20 slots in order, each typed as its entry is, so that the compiler
// checks every entry and call; slots 9 to 12 stay empty.
struct Gfx2dTable {
  int (*open)();   // after the display opened (gfxOpen)
  int (*close)();  // after the display closed (gfxClose)
  int (*hook2)();
  int (*stub3)();
  int (*setScreen)(uint8_t* pixels, int pitch, int width, int height, int bits);
  int (*setClip)(int x0, int y0, int x1, int y1);
  int (*drawList)(const uintptr_t* list);
  int (*drawSprite)(SpriteRecord* sprite, const SpritePos* pos, const SpriteTransform* transform);
  SpriteRecord* (*spriteCreate)(const SpriteDesc* desc, SpriteRecord* sprite);
  int (*empty9)();
  int (*empty10)();
  int (*empty11)();
  int (*empty12)();
  int (*imageCopy)(ImageRecord* out, int32_t id);
  int32_t (*imageRegister)(const ImageRecord* record, int32_t id);
  int (*imageFreeCopy)(ImageRecord* copy);
  int (*imageDescriptor)(ImageRecord* out, int32_t id);
  int (*stub17)();
  int (*setScreenInfo)(const ScreenInfo* info);
  int (*getScreenInfo)(ScreenInfo* info);
  bool operator==(const Gfx2dTable&) const = default;
};
constexpr int kOps2dSlots = 20;
static_assert(sizeof(Gfx2dTable) == kOps2dSlots * sizeof(int (*)()));
extern Gfx2dTable gfx2dTable;

int gfxBuild2DTable();
int gfx2dHook();
// The empty operation of slots 3 and 17; returns 0.
int stubReturnZero();
int gfx2dSetScreen(uint8_t* pixels, int pitch, int width, int height, int bits);
int gfx2dSetClip(int x0, int y0, int x1, int y1);
int gfx2dDrawList(const uintptr_t* list);
int gfx2dDrawSprite(SpriteRecord* sprite, const SpritePos* pos, const SpriteTransform* transform);
int gfx2dSetScreenInfo(const ScreenInfo* info);
int gfx2dGetScreenInfo(ScreenInfo* info);
void gfx2dBlitSprite(const SpriteDrawRecord* record);
int gfx2dLockLfb();
void gfx2dUnlockLfb();
void gfxListHook(uintptr_t word);
SpriteMatrix gfx2dMatrix(const SpriteTransform& t);

// Wrappers the game calls.
int gfxSetScreen(uint8_t* pixels, int pitch, int width, int height, int bits);
int gfxSetClip(int x0, int y0, int x1, int y1);
int gfxDrawSprite(SpriteRecord* sprite, const SpritePos* pos, const SpriteTransform* transform);
SpriteRecord* gfxSpriteCreate(const SpriteDesc* desc, SpriteRecord* sprite);
