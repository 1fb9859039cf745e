// The handlers of the effects that own a scene object: sprites, points, debris, the bolt and the
// splash quad. Each keeps its whole state in its record and builds its mesh on its first tick.
#include <cmath>

#include "game/sim/effect_handlers.h"
#include "engine/gfx2d/display.h"
#include "game/sim/cell_attributes.h"
#include "game/sim/effect_common.h"
#include "game/sim/sprite_cell.h"
#include "game/sim/view_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"

using fx::add;
using fx::mul;
using fx::r;

namespace {

// Sprite mesh: one vertex, one sprite record (type, vertex, left, top, right, bottom, alpha, x
// size, y size).
constexpr int SPRITE_TYPE = 5, SPRITE_RECT = 7, SPRITE_ALPHA = 11, SPRITE_XSIZE = 12, SPRITE_YSIZE = 13;

// Leaves the rectangle and size at zero, so a caller has to fill them through setRect and the size
// words before the sprite can show anything. The vertex takes words 2-4 and the record words 5-13.
void buildSprite(Mesh* m, int32_t x, int32_t y, int32_t z, int32_t drawKind, int32_t alpha) {
  m[0] = 1, m[1] = 1;
  m[2] = uint32_t(x), m[3] = uint32_t(y), m[4] = uint32_t(z);
  m[SPRITE_TYPE] = uint32_t(drawKind);
  m[6] = 0;
  for (int k = 0; k < 4; ++k) m[SPRITE_RECT + k] = 0;
  m[SPRITE_ALPHA] = uint32_t(alpha);
  m[SPRITE_XSIZE] = m[SPRITE_YSIZE] = 0;
}

// Texture coordinates carry 8 fraction bits: a left edge of 33 is stored as 8448.
void setRect(Mesh* m, const FrameRect& f) {
  m[SPRITE_RECT] = uint32_t(f.left) << 8;
  m[SPRITE_RECT + 1] = uint32_t(f.top) << 8;
  m[SPRITE_RECT + 2] = uint32_t(f.right) << 8;
  m[SPRITE_RECT + 3] = uint32_t(f.bottom) << 8;
}

// Size is in 1024ths. Dividing each factor by 32 takes out the 1024 while keeping the product
// small: 51200 / 32 = 1600, and with the scale's own 32 that is 50 times the scale. Size changes
// below 32 are lost.
void setSize(Mesh* m, int32_t size) {
  m[SPRITE_XSIZE] = uint32_t(mul(SpriteScaleX / 32, size / 32));
  m[SPRITE_YSIZE] = uint32_t(mul(SpriteScaleY / 32, size / 32));
}

// Draw kind and alpha that the first frame's cell gives a sprite for its whole life.
void cellLook(int32_t set, const FrameRect& f, int32_t* drawKind, int32_t* alpha) {
  const int32_t cell = set == 2 ? SpriteCellIndex(f.left, f.top, 0) : scriptCellIndex(f.left, f.top, 0);
  // The mask keeps the cell within its set's 16 entries. An index outside the table reads
  // attribute 0, which means draw kind 7 and alpha 0; an entry of 0x8004 would mean kind 26 and
  // alpha 128.
  const int32_t index = set * 16 + (cell & 15);
  const uint16_t a = index >= 0 && index < CELL_ATTRIBUTE_SETS * CELLS_PER_PAGE ? CellAttributeTable[index] : 0;
  const int low = a & 0xff;
  *drawKind = low == 4 ? 26 : low == 5 ? 27 : 7;
  *alpha = a >> 8;
}

void setMesh(int32_t slot, const Mesh* mesh, int32_t kind, int32_t param1, int32_t radius) {
  if (ObjectHandle* h = fx::handleOf(slot); h && h->object) QU_SETOBJECTMESH(h, mesh, kind, param1, 0, radius, 0);
}

// Word 0 holds the effect's type, so this write is what gives the record up. The other words keep
// their last values.
void end(EffectRecord& e, int32_t slot) {
  fx::hide(fx::handleOf(slot));
  e.w[0] = EFFECT_FREE;
}

// Age + 1 and the end test; true when the effect has ended.
bool ageOut(EffectRecord& e, int32_t slot, int ageWord, int lifeWord) {
  // The callers draw first and age afterwards, so a life of n runs for n ticks, and a life of 0 or
  // 1 both end on the first. The object placed in the final tick is hidden again in that same
  // tick.
  e.w[ageWord] = add(e.w[ageWord], 1);
  if (e.w[ageWord] >= e.w[lifeWord]) {
    end(e, slot);
    return true;
  }
  return false;
}

// Drag is the share of speed kept, in 1024ths: 1024 keeps all of it, and 993 turns 1000 into 969.
// Truncation toward zero lets a slow drift come to rest.
int32_t floatDrag(int32_t v, int32_t drag) { return TruncInt(v * (drag / 1024.0)); }
int32_t intDrag(int32_t v, int32_t drag) { return fx::sat(int64_t(v) * drag / 1024); }

// Words 1-8: position, velocity, drag, gravity.
void integrate(EffectRecord& e, bool floatingDrag) {
  // The position moves by the old velocity before drag and gravity change it. Drag works on the
  // two horizontal components only, gravity on the vertical one only. Callers pose the object
  // before this step, so the first tick shows the spawn position.
  int32_t* w = e.w;
  w[1] = add(w[1], w[4]), w[2] = add(w[2], w[5]), w[3] = add(w[3], w[6]);
  w[4] = floatingDrag ? floatDrag(w[4], w[7]) : intDrag(w[4], w[7]);
  w[5] = add(w[5], w[8]);
  w[6] = floatingDrag ? floatDrag(w[6], w[7]) : intDrag(w[6], w[7]);
}

void poseAt(int32_t slot, const EffectRecord& e, int32_t a1, int32_t a2, int32_t a3) {
  fx::setPose(fx::handleOf(slot), e.w[1] / 1024, e.w[2] / 1024, e.w[3] / 1024, a1, a2, a3);
}

// Type 1 and type 4 share everything but the vertex, the alpha, the angles, the drag and the
// place of age and life.
void moveSprite(EffectRecord& e, int32_t slot, bool plain) {
  int32_t* w = e.w;
  Mesh* m = fx::bufferOf(slot);
  // The plain form has no vertex or angle words, so its age and life sit at 15 and 16, where the
  // other form keeps its vertex. A request has to follow the layout of its own type.
  const int ageWord = plain ? 15 : 21, lifeWord = plain ? 16 : 22;
  const FrameRect& f = FrameAt(w[14], w[10]);
  if (w[ageWord] == 0) {
    int32_t kind, alpha;
    cellLook(w[9], f, &kind, &alpha);
    if (plain)
      buildSprite(m, 0, 0, 0, kind, alpha);
    else
      buildSprite(m, w[15], w[16], w[17], kind, alpha);
    setMesh(slot, m, w[9], 200, 20);
  }
  setRect(m, f);
  setSize(m, w[12]);
  // Replaces the alpha that the cell gave on the first tick, so plain sprites take only their draw
  // kind from the cell table.
  if (plain) m[SPRITE_ALPHA] = 127;
  if (plain)
    poseAt(slot, e, 0, 0, 0);
  else
    poseAt(slot, e, w[18], w[19], w[20]);
  fx::placeOrMove(fx::handleOf(slot), "TRAN SPRITE");
  integrate(e, plain);
  w[10] = add(w[10], w[11]);
  w[12] = add(w[12], w[13]);
  ageOut(e, slot, ageWord, lifeWord);
}

// Point meshes: `count` vertices with one point record each (type, vertex, colour).
void buildPoints(Mesh* m, const int32_t (*v)[3], int count, int32_t pointKind, int32_t colour) {
  // The point records follow directly after the vertices. With 4 points the vertices fill words
  // 2-13 and the records start at word 14.
  m[0] = uint32_t(count), m[1] = uint32_t(count);
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) m[2 + 3 * i + k] = uint32_t(v[i][k]);
  Mesh* p = m + 2 + 3 * count;
  for (int i = 0; i < count; ++i) {
    p[3 * i] = uint32_t(pointKind + 1);
    p[3 * i + 1] = uint32_t(i);
    p[3 * i + 2] = uint32_t(colour);
  }
}
// Repeats the offsets of buildPoints, and both must change together: with 4 points the colours are
// words 16, 19, 22 and 25.
void setPointColours(Mesh* m, int count, int32_t colour) {
  for (int i = 0; i < count; ++i) m[2 + 3 * count + 3 * i + 2] = uint32_t(colour);
}

void movePlot(EffectRecord& e, int32_t slot, bool super) {
  int32_t* w = e.w;
  Mesh* m = fx::bufferOf(slot);
  static constexpr int32_t kOne[1][3] = {{0, 0, 0}};
  static constexpr int32_t kSquare[4][3] = {{10, 0, 10}, {-10, 0, 10}, {10, 0, -10}, {-10, 0, -10}};
  const int count = super ? 4 : 1;
  const int ageWord = super ? 18 : 12, lifeWord = super ? 19 : 13;
  // Colour is kept in 1024ths so that it can fade in fractions. A lightning spark starting at
  // 15360 shows 15, and after one step of -614 it shows 14.
  const int32_t colour = w[9] / 1024;
  if (w[ageWord] == 0) {
    const int32_t kind = w[11] == 1 ? 1 : 0;
    buildPoints(m, super ? kSquare : kOne, count, kind, colour);
    setMesh(slot, m, 0, 200, 0);
  }
  setPointColours(m, count, colour);
  if (super)
    poseAt(slot, e, w[12] / 1024, w[13] / 1024, w[14] / 1024);
  else
    poseAt(slot, e, 0, 0, 0);
  fx::placeOrMove(fx::handleOf(slot), super ? "SUPER PLOT" : "HANDLE PLOT");
  integrate(e, true);
  if (super)
    for (int k = 0; k < 3; ++k) w[12 + k] = add(w[12 + k], w[15 + k]);
  ageOut(e, slot, ageWord, lifeWord);
  w[9] = add(w[9], w[10]);
}

constexpr int32_t kFullTurn = 3686400;  // tenths of a degree x 1024

// Corrects by one turn only, which is enough while a step is shorter than a full turn: 3687424
// becomes 1024. Exactly one full turn is left as it is.
int32_t wrapOnce(int32_t a) {
  if (a > kFullTurn) a -= kFullTurn;
  if (a < 0) a += kFullTurn;
  return a;
}

// Word 17 chooses the trail, and values other than 0 and 1 leave none. Each request lists the new
// record's words in order, as moveSprite reads them: drag 1024 and gravity 0 keep the speed
// constant, and the last number is the life in word 22.
void flyingTrail(const EffectRecord& e) {
  const int32_t* w = e.w;
  if (w[17] == 0) {
    if (!(r() > 0.85)) return;
    fx::request({EFFECT_TRAN_SPRITE, w[1], w[2], w[3], 0, 1, 0, 1024, 0, add(w[16], 4), 0, 409, 51200, 2048,
                 UpperCellFramesB, 0, 0, 0, 0, 0, 0, 0, 19});
    SpawnEffectObject(EffectRequest);
  } else if (w[17] == 1) {
    if (!(r() > 0.85)) return;
    const int32_t vy = TruncInt((r() + 1) * 1024);
    fx::request({EFFECT_TRAN_SPRITE, w[1], w[2], w[3], 0, vy, 0, 1024, 0, 7, 0, 256, 51200, 2048, AllCellFramesB, 0,
                 0, 0, 0, 0, 0, 0, 28});
    // The sound needs a sprite that was really spawned and then a draw below 1/12, so it
    // accompanies just a few of them.
    if (SpawnEffectObject(EffectRequest) >= 0 && r() * 24 < 2)
      PlayPositionedSound(0, 2, 8, 0, 0x4000, 0, 0, float(w[1] / 1024), float(w[3] / 1024));
  }
}

constexpr int32_t kBoltColour = 251;

}  // namespace

void MoveTranSprite(EffectRecord& e, int32_t slot) { moveSprite(e, slot, false); }
void MovePlainSprite(EffectRecord& e, int32_t slot) { moveSprite(e, slot, true); }
void MoveHandlePlot(EffectRecord& e, int32_t slot) { movePlot(e, slot, false); }
void MoveSuperPlot(EffectRecord& e, int32_t slot) { movePlot(e, slot, true); }

void MoveCarSparkle(EffectRecord& e, int32_t slot) {
  int32_t* w = e.w;
  // Word 1 is a car number here, not a coordinate. It indexes CarRecords below, so it is checked
  // on every tick and the effect ends when the car is not in the race.
  if (!fx::raceCar(w[1])) {
    end(e, slot);
    return;
  }
  Mesh* m = fx::bufferOf(slot);
  if (w[8] == 0) {
    buildSprite(m, 0, 0, 0, 7, 0);
    setRect(m, FrameRect{33, 84, 66, 117});
    m[SPRITE_XSIZE] = uint32_t(mul(SpriteScaleX, 150));
    m[SPRITE_YSIZE] = uint32_t(mul(SpriteScaleY, 150));
    setMesh(slot, m, 2, 200, 20);
  }
  // Fades by 8 per tick from 250 and stops at 50, which it reaches at age 25. The 64-bit product
  // keeps a very large age from overflowing.
  const int64_t fade = 250 - 8 * int64_t(w[8]);
  const int32_t alpha = fade < 50 ? 50 : int32_t(fade);
  m[SPRITE_ALPHA] = uint32_t(alpha);
  int32_t a[3];
  for (int k = 0; k < 3; ++k) {
    // These angles are degrees in 1024ths, so a turn is 368640. The remainder keeps the sign of a
    // negative value, hence the added turn. The result is in tenths of a degree: 92160 gives 900.
    int32_t v = w[2 + k] % 368640;
    if (v < 0) v += 368640;
    w[2 + k] = v;
    a[k] = TruncInt(v * 10 / 1024.0);
  }
  const CarRecord& c = CarRecords[w[1]];
  fx::setPose(fx::handleOf(slot), TruncInt(c.x), TruncInt(c.y), TruncInt(c.z), a[0], a[1], a[2]);
  fx::placeOrMove(fx::handleOf(slot), "TRAN SPRITE");
  if (ageOut(e, slot, 8, 9)) return;
  for (int k = 0; k < 3; ++k) w[2 + k] = add(w[2 + k], w[5 + k]);
}

void MoveFlyingParts(EffectRecord& e, int32_t slot) {
  int32_t* w = e.w;
  Mesh* m = fx::bufferOf(slot);
  if (w[18] == 0) {
    const int32_t v0x = TruncInt(8 + 5 * r());
    const int32_t v1x = -TruncInt(4 + 5 * r()), v1z = -TruncInt(4 + 5 * r());
    const int32_t v2x = -TruncInt(4 + 5 * r()), v2z = TruncInt(4 + 5 * r());
    const int32_t verts[9] = {v0x, 0, 0, v1x, 0, v1z, v2x, 0, v2z};
    m[0] = 3, m[1] = 2;
    for (int k = 0; k < 9; ++k) m[2 + k] = uint32_t(verts[k]);
    // The same triangle twice with opposite corner order, so that the part has a face on both
    // sides while it tumbles. The records start at word 11, after three vertices.
    const uint32_t tris[10] = {15, 0, 1, 2, uint32_t(w[15]), 15, 0, 2, 1, uint32_t(w[15])};
    for (int k = 0; k < 10; ++k) m[11 + k] = tris[k];
    setMesh(slot, m, 0, 200, 0);
  }
  flyingTrail(e);
  for (int k = 0; k < 3; ++k) w[9 + k] = wrapOnce(add(w[9 + k], w[12 + k]));
  poseAt(slot, e, w[9] / 1024, w[10] / 1024, w[11] / 1024);
  fx::placeOrMove(fx::handleOf(slot), "FLYING PARTS");
  integrate(e, true);
  ageOut(e, slot, 18, 19);
}

void MoveWaterSplash(EffectRecord& e, int32_t slot) {
  int32_t* w = e.w;
  Mesh* m = fx::bufferOf(slot);
  if (w[20] == 0) {
    m[0] = 4, m[1] = 2;
    // Words 1-12 hold the quad's four corners, so the position lives in words 15-17 and integrate,
    // which expects velocity there, cannot be used on this record.
    for (int k = 0; k < 12; ++k) m[2 + k] = uint32_t(w[1 + k]);
    const uint32_t idx[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int t = 0; t < 2; ++t) {
      Mesh* p = m + 14 + 11 * t;
      p[0] = 24;
      for (int k = 0; k < 3; ++k) p[1 + k] = idx[t][k];
      for (int k = 4; k < 10; ++k) p[k] = 0;
      p[10] = uint32_t(w[14]);
    }
    setMesh(slot, m, w[14], 200, 20);
  }
  fx::setPose(fx::handleOf(slot), w[15] / 1024, w[16] / 1024, w[17] / 1024, 0, 0, 0);
  fx::placeOrMove(fx::handleOf(slot), "WATER SPLASH");
  // The frame counter advances before the lookup, so the first tick already shows the start value
  // plus one step.
  w[18] = add(w[18], w[19]);
  const FrameRect& f = FrameAt(w[13], w[18]);
  const uint32_t L = uint32_t(f.left) << 8, T = uint32_t(f.top) << 8, R = uint32_t(f.right) << 8,
                 B = uint32_t(f.bottom) << 8;
  // Follows the corner order of idx: corner 0 is bottom left, 1 top left, 2 top right, 3 bottom
  // right. Changing one table without the other would distort the picture.
  const uint32_t st[2][6] = {{L, B, L, T, R, T}, {L, B, R, T, R, B}};
  for (int t = 0; t < 2; ++t)
    for (int k = 0; k < 6; ++k) m[14 + 11 * t + 4 + k] = st[t][k];
  ageOut(e, slot, 20, 21);
}

// ---------------------------------------------------------------- lightning
#define V(x, y, z) uint32_t(x), uint32_t(y), uint32_t(z)
#define T(a, b, c, col) 15u, a##u, b##u, c##u, col##u
// The two counts must match the lists: 17 vertices of 3 words and 22 triangles of 5 words make 163
// words with the counts themselves.
const Mesh LightningBoltMesh[LIGHTNING_BOLT_WORDS] = {
    17, 22,
    V(10, -920, 11), V(1, -187, 5), V(21, -212, 3), V(9, -172, 4), V(-9, -160, 6), V(-14, -921, 11),
    V(10, -920, -8), V(1, -187, -3), V(21, -212, -2), V(0, -1, 0), V(9, -172, -3), V(-9, -160, -5),
    V(-14, -921, -8), V(60, -16, 58), V(-61, -16, 58), V(60, -16, -63), V(-61, -16, -63),
    T(3, 9, 2, 251), T(3, 2, 1, 251), T(4, 3, 1, 251), T(5, 4, 1, 251), T(5, 1, 0, 251),
    T(0, 1, 7, 251), T(0, 7, 6, 251), T(1, 2, 8, 251), T(1, 8, 7, 251), T(2, 9, 8, 251),
    T(9, 3, 10, 251), T(3, 4, 11, 251), T(3, 11, 10, 251), T(4, 5, 12, 251), T(4, 12, 11, 251),
    T(8, 9, 10, 251), T(7, 8, 10, 251), T(7, 10, 11, 251), T(7, 11, 12, 251), T(6, 7, 12, 251),
    T(13, 15, 16, 0), T(13, 16, 14, 0),
};
#undef V
#undef T
// T pastes a suffix onto its arguments, so the table needs the bare number and cannot name the
// constant. A new bolt colour has to be entered in both places.
static_assert(kBoltColour == 251);

namespace {

// The palette applies to the whole screen, so lightning tints it only when a single view is shown.
bool oneViewport() { return viewportCount == 1 && !SplitViewsShown(); }

// The track's own palette file goes before the level's. The colours start 8 bytes in, and without
// a source or a tinted result the current palette stays.
void flash(int32_t red, int32_t green, int32_t blue, double factor) {
  const uint8_t* pal = trackPaletteFile ? trackPaletteFile : levelColFile.data;
  if (!pal) return;
  if (const uint8_t* p = TintPalette(pal + 8, red, green, blue, factor, nullptr)) gfxSetPalette(p);
}

}  // namespace

// Several bolts can be alive at once, so the flag falls only when no record holds one. The ending
// bolt must already be freed, which ageOut does before MoveLightning calls this.
void LightningEnded() {
  for (int32_t i = 0; i < EFFECT_SLOTS; ++i)
    if (EffectRecords[i].w[0] == EFFECT_LIGHTNING) return;
  LightningActive = 0;
}

void LightningDimPalette() {
  if (oneViewport()) flash(34, 34, 49, 0.5);
}

void MoveLightning(EffectRecord& e, int32_t slot) {
  int32_t* w = e.w;
  if (w[5] == 0) {
    setMesh(slot, LightningBoltMesh, 0, 301, 100);
    const int32_t x = w[1], y = w[2], z = w[3];
    // Eight sparks start at the bolt's position with an upward speed of 3 to 6 units per tick, and
    // gravity of -153 / 1024 pulls them back during their 15 ticks.
    for (int i = 0; i < 8; ++i) {
      const int32_t vx = TruncInt((4 * r() - 4) * 1024);
      const int32_t vy = TruncInt((r() + 1) * 3 * 1024);
      const int32_t vz = TruncInt((4 * r() - 4) * 1024);
      const int32_t colour = TruncInt((15 - 5 * r()) * 1024);
      fx::request({EFFECT_HANDLE_PLOT, x, y, z, vx, vy, vz, 993, -153, colour, -614, 1, 0, 15});
      SpawnEffectObject(EffectRequest);
    }
    // Four sprites rise without slowing for 50 ticks, growing from size 100 by 4 per tick.
    for (int i = 0; i < 4; ++i) {
      const int32_t vy = TruncInt((1 + 3 * r()) * 1024);
      fx::request({EFFECT_TRAN_SPRITE, x, y, z, 0, vy, 0, 1024, 0, 5, 0, 153, 102400, 4096, UpperCellFramesB, 0, 0,
                   0, 0, 0, 0, 0, 50});
      SpawnEffectObject(EffectRequest);
    }
    LightningActive = 1;
  }
  // New angles are drawn on every tick, so the bolt jumps about its position instead of turning
  // smoothly.
  const int32_t a1 = TruncInt(50 * r()), a2 = TruncInt(3599 * r());
  poseAt(slot, e, a1, a2, 0);
  fx::placeOrMove(fx::handleOf(slot), "LIGHTENING");
  // The tint follows the bolt's age. From age 6 on nothing is set here, so the tint of age 5
  // remains.
  if (oneViewport()) {
    switch (w[5]) {
      case 0: flash(255, 255, 255, 0.4); break;
      case 1: flash(255, 255, 255, 0.8); break;
      case 2: flash(255, 255, 255, 0.4); break;
      case 3: flash(255, 255, 255, 0.0); break;
      case 4:
      case 5: flash(34, 34, 49, 0.5); break;
      default: break;
    }
  }
  if (ageOut(e, slot, 5, 6)) LightningEnded();
}
