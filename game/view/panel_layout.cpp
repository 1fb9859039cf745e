/*
 * Chooses one of three panel sizes from the view size and the split-screen flag, then cuts the
 * heads-up display's sprites out of the loaded pictures. The choice is kept in PanelSize; the
 * current pictures and table rows are set from it, and the cutters read through those.
 * Size-dependent groups are cut again into the handles they already have, while the other groups
 * get new handles on each cut, so a full layout must free the old sprites first. A change of view
 * size during a race takes SelectViewLayout first and RelayoutPanel second.
 */
#include "game/view/panel_layout.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"

// Entries are x, y, width, height, found by the literal indices in cutSizedGroups, so their order
// is fixed. 0 to 3, 26 and 27 to 29 lie in picture A, 4 to 12 in picture B, 33 in the normal panel
// picture and 34 in the signs picture. Entries 33 and 34 give only the first tile of a set; the
// rest are reached by stepping its width or height.
const PanelRect PanelRects[PANEL_SIZES][PANEL_RECTS] = {
    // small
    {
        {0, 0, 55, 8}, {0, 8, 42, 8}, {0, 16, 23, 8}, {0, 24, 41, 33}, {0, 57, 13, 22}, {13, 57, 13, 22},
        {26, 57, 13, 22}, {39, 57, 13, 22}, {52, 57, 13, 22}, {65, 57, 13, 22}, {78, 57, 13, 22}, {91, 57, 13, 22},
        {104, 57, 13, 22}, {0, 75, 24, 22}, {54, 0, 16, 16}, {70, 0, 16, 16}, {86, 0, 16, 16}, {102, 0, 16, 16},
        {118, 0, 16, 16}, {54, 16, 16, 16}, {70, 16, 16, 16}, {86, 16, 16, 16}, {54, 32, 16, 16}, {70, 32, 16, 16},
        {86, 32, 16, 16}, {102, 32, 16, 16}, {0, 79, 8, 8}, {21, 89, 10, 29}, {21, 79, 10, 10}, {31, 79, 10, 10},
        {21, 89, 10, 29}, {0, 87, 7, 9}, {0, 0, 1, 1}, {123, 139, 104, 33}, {0, 0, 14, 14}, {127, 0, 20, 18},
    },
    // normal
    {
        {0, 0, 83, 12}, {0, 12, 70, 12}, {0, 24, 27, 12}, {0, 36, 78, 64}, {0, 100, 22, 39}, {22, 100, 22, 39},
        {44, 100, 22, 39}, {66, 100, 22, 39}, {88, 100, 22, 39}, {110, 100, 22, 39}, {132, 100, 22, 39}, {154, 100, 22, 39},
        {176, 100, 22, 39}, {0, 139, 46, 44}, {83, 0, 32, 32}, {115, 0, 32, 32}, {147, 0, 32, 32}, {179, 0, 32, 32},
        {211, 0, 32, 32}, {104, 32, 32, 32}, {136, 32, 32, 32}, {168, 32, 32, 32}, {104, 64, 32, 32}, {136, 64, 32, 32},
        {168, 64, 32, 32}, {200, 64, 32, 32}, {109, 139, 14, 14}, {46, 159, 21, 58}, {46, 139, 21, 20}, {88, 139, 21, 20},
        {0, 139, 9, 100}, {9, 139, 12, 17}, {9, 207, 10, 19}, {123, 139, 104, 33}, {0, 0, 28, 28}, {127, 0, 20, 18},
    },
    // high
    {
        {0, 0, 161, 24}, {0, 24, 129, 24}, {0, 48, 64, 24}, {0, 72, 157, 130}, {0, 56, 45, 76}, {45, 56, 45, 76},
        {90, 56, 45, 76}, {135, 56, 45, 76}, {180, 56, 45, 76}, {0, 132, 45, 76}, {45, 132, 45, 76}, {90, 132, 45, 76},
        {135, 132, 45, 76}, {0, 139, 46, 44}, {83, 0, 32, 32}, {115, 0, 32, 32}, {147, 0, 32, 32}, {179, 0, 32, 32},
        {211, 0, 32, 32}, {104, 32, 32, 32}, {136, 32, 32, 32}, {168, 32, 32, 32}, {104, 64, 32, 32}, {136, 64, 32, 32},
        {168, 64, 32, 32}, {200, 64, 32, 32}, {0, 202, 29, 29}, {161, 88, 45, 111}, {161, 0, 45, 44}, {161, 44, 45, 44},
        {0, 139, 9, 100}, {9, 139, 12, 17}, {9, 207, 10, 19}, {123, 139, 104, 33}, {0, 0, 56, 56}, {83, 0, 44, 38},
    },
};

const int32_t HudOffsets[PANEL_SIZES][HUD_OFFSETS] = {
    {15, 32, 42, 52, 4, -20, -18, -11},
    {20, 46, 59, 72, 8, -40, -44, -29},
    {40, 98, 124, 150, 16, -80, -88, -56},
};

const int32_t HudPositions[PANEL_SIZES][HUD_POSITIONS] = {
    {24, 4, -27, -13, -37, -41, -32, -27, -19, -24, -16, 1, 12, -12,
     -70, -12, -78, -10, -44, -6, 14, -101, 14, -50, 96, 30, -197, 1},
    {33, 8, -55, -28, -73, -88, -69, -62, -43, -56, -37, 3, 26, -23,
     -130, -23, -150, -19, -79, -7, 14, -101, 14, -50, 96, 30, -176, 1},
    {66, 12, -110, -56, -146, -176, -138, -125, -87, -110, -72, 6, 52, -46,
     -260, -46, -304, -38, -156, -10, 28, -202, 28, -50, 96, 60, -352, 2},
};

int32_t PanelSize = 1;
int32_t HudStyle = 7;
// The three row pointers start on row 1 to agree with PanelSize = 1, so they are valid before the
// first layout.
const PanelRect* currentPanelRects = PanelRects[1];
const int32_t* currentHudOffsets = HudOffsets[1];
const int32_t* currentHudPositions = HudPositions[1];
PanelPicture panelPictureA{}, panelPictureB{}, signsPicture{};
PanelSpriteGroups PanelSprites{};

namespace {

// By view size 0..3: full screen, split screen.
constexpr int32_t kSizeByView[4][2] = {{2, 1}, {1, 1}, {1, 1}, {1, 0}};

// Panel picture indices (LoadPanelPictures' order) and pitches per size: A, B, signs.
struct SizePictures {
  // Indices into both panelPictures and kPictureNames, which must stay in the same order. The
  // pitches are written out here because the bounds check and the pixel address in cut both depend
  // on them.
  int a, b, signs;
  int32_t panelPitch, signsPitch;
};
// Small and normal take A and B from one picture, high from two. The signs pitch has to hold four
// tiles side by side: 4 * 14 = 56, 4 * 28 = 112, and 4 * 56 = 224 within 256.
constexpr SizePictures kSizePictures[PANEL_SIZES] = {{0, 0, 4, 123, 56}, {1, 1, 5, 227, 112}, {2, 3, 6, 256, 256}};
constexpr int kNPangfx = 1, kHPan2 = 3, kPokal = 7;
const char* const kPictureNames[PANEL_PICTURES] = {"s_pangfx.pic", "n_pangfx.pic", "h_pan1.pic", "h_pan2.pic",
                                                   "s_signs.pic",  "n_signs.pic",  "h_signs.pic", "pokal.pic"};

struct Group {
  const char* name;
  SpriteRecord** sprites;
  int count;
};
PanelSpriteGroups& g = PanelSprites;
// FreePanelSprites finds the sprites through this table alone. A group added to PanelSpriteGroups
// needs an entry here with its exact array length, or its records are not given back.
const Group kGroups[] = {
    {"PanelTop", g.PanelTop, 5},           {"PanelRow", g.PanelRow, 9},
    {"PanelTriple", g.PanelTriple, 3},     {"PanelFrames", g.PanelFrames, 4},
    {"PanelSigns", g.PanelSigns, 16},      {"SystemColumn", g.SystemColumn, 6},
    {"SystemTiles", g.SystemTiles, 12},    {"PanelSmallTiles", g.PanelSmallTiles, 10},
    {"PanelTinyTiles", g.PanelTinyTiles, 12}, {"PanelBar", g.PanelBar, 1},
    {"PanelBarHigh", g.PanelBarHigh, 1},   {"PanelMark", g.PanelMark, 1},
    {"SystemBanner", g.SystemBanner, 1},   {"SystemIcon", g.SystemIcon, 1},
    {"SystemDials", g.SystemDials, 3},     {"TrophyRow0", g.TrophyRow0, 3},
    {"TrophyRow1", g.TrophyRow1, 3},       {"TrophyRow2", g.TrophyRow2, 3},
    {"TrophyRow3", g.TrophyRow3, 3},
};

PanelPicture racePicture(int index, int32_t pitch) {
  const RaceFileBlock& b = panelPictures[index];
  return PanelPicture{b.data, b.size, pitch, kPictureNames[index]};
}

PanelPicture systemPicture(const uint8_t* data, int32_t pitch, const char* name) {
  // The size comes from the memory block itself; a picture that was not loaded gets size 0 and
  // null data, which inside() refuses.
  return PanelPicture{data, data ? memBlockSize(MEM_DEFAULT_GROUP, data) : 0, pitch, name};
}

// Reads PanelSize but does not work it out, and leaves currentHudOffsets to SelectViewLayout. The
// clamp keeps the table index valid whatever PanelSize holds.
void selectSizeTables() {
  const int32_t s = std::clamp(PanelSize, 0, PANEL_SIZES - 1);
  const SizePictures& p = kSizePictures[s];
  panelPictureA = racePicture(p.a, p.panelPitch);
  panelPictureB = racePicture(p.b, p.panelPitch);
  signsPicture = racePicture(p.signs, p.signsPitch);
  currentPanelRects = PanelRects[s];
  currentHudPositions = HudPositions[s];
}

bool inside(const PanelPicture& pic, int32_t x, int32_t y, int32_t w, int32_t h) {
  // A rectangle wider than the rest of its row is refused, since its pixels would run on into the
  // next row. The sums are widened to 64 bits so that a large x cannot wrap past the test.
  if (!pic.data || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > pic.pitch) return false;
  // Offset just past the last pixel of the bottom row, not of a whole row. For the fourth
  // start-light tile (x 123, y 238, 104 x 33, pitch 227) that is the header plus 270 * 227 + 227 =
  // 61517 bytes.
  const int64_t end = int64_t(PIC_HEADER_BYTES) + int64_t(y + h - 1) * pic.pitch + x + w;
  return end <= int64_t(pic.size);
}

// Cuts one sprite, or gives `existing` a new image. A rectangle outside its picture, or a pool
// without a free record, leaves the handle as it was (null on a first cut) and is logged.
SpriteRecord* cut(const char* group, int index, const PanelPicture& pic, int32_t x, int32_t y, int32_t w,
                  int32_t h, int32_t originX, int32_t originY, SpriteRecord* existing) {
  if (!inside(pic, x, y, w, h)) {
    logPrintf("Panel sprite %s %d: (%d, %d, %d x %d) is outside %s\n", group, index, x, y, w, h, pic.name);
    return existing;
  }
  SpriteDesc desc{};
  desc.width = w;
  desc.height = h;
  desc.pixels = pic.data + PIC_HEADER_BYTES + size_t(y) * size_t(pic.pitch) + size_t(x);
  desc.pitch = pic.pitch;
  // Origins are 24.8 fixed point: 44 becomes 11264.
  desc.originX = originX * 256;
  desc.originY = originY * 256;
  SpriteRecord* s = gfxSpriteCreate(&desc, existing);
  if (!s) {
    logPrintf("Panel sprite %s %d: no free sprite\n", group, index);
    // Handing back the old handle keeps the caller's assignment from overwriting a live sprite
    // with null.
    return existing;
  }
  return s;
}

void cutRect(const char* group, SpriteRecord** out, int index, const PanelPicture& pic, const PanelRect& r) {
  // Passing the present handle as the one to reuse is what keeps handles the same over a re-cut;
  // on a first cut it is null and a new record is taken.
  out[index] = cut(group, index, pic, r.x, r.y, r.width, r.height, 0, 0, out[index]);
}

void cutSizedGroups() {
  const PanelRect* r = currentPanelRects;
  // The fifth top sprite sits apart from the others in the table, at entry 26.
  const int top[5] = {0, 1, 2, 3, 26};
  for (int i = 0; i < 5; ++i) cutRect("PanelTop", g.PanelTop, i, panelPictureA, r[top[i]]);
  // The nine entries need not lie in one line: at the high size five fill 5 * 45 = 225 of the 256
  // columns, and the other four are on a second line at y 132.
  for (int i = 0; i < 9; ++i) cutRect("PanelRow", g.PanelRow, i, panelPictureB, r[4 + i]);
  for (int i = 0; i < 3; ++i) cutRect("PanelTriple", g.PanelTriple, i, panelPictureA, r[27 + i]);
  // The start lights come from the normal panel picture whatever the size.
  const PanelPicture frames = racePicture(kNPangfx, 227);
  // Entry 33 is the same in all three sizes, as the picture does not change either. The four tiles
  // are stacked: y 139, 172, 205 and 238.
  const PanelRect& f = r[33];
  for (int k = 0; k < 4; ++k)
    g.PanelFrames[k] = cut("PanelFrames", k, frames, f.x, f.y + k * f.height, f.width, f.height, 0, 0, g.PanelFrames[k]);
  const PanelRect& c = r[34];
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      // Numbered row by row: sign 6 is row 1, column 2, which at the normal size is cut at x 56, y
      // 28.
      const int i = 4 * row + col;
      g.PanelSigns[i] = cut("PanelSigns", i, signsPicture, c.x + col * c.width, c.y + row * c.height, c.width,
                            c.height, 0, 0, g.PanelSigns[i]);
    }
}

// Every cut here passes a null handle and so takes a new record. Run over live sprites it would
// lose their handles, which is why RelayoutPanel leaves it out.
void cutFixedGroups() {
  const PanelPicture sys = systemPicture(SystemPicture, 256, "n_Sysgfx.pic");
  const PanelPicture sys2 = systemPicture(SystemPicture2, 242, "n_Sysg_2.pic");
  const PanelPicture pan = racePicture(kNPangfx, 227);
  const PanelPicture pan2 = racePicture(kHPan2, 256);
  const PanelPicture pokal = racePicture(kPokal, 207);
  for (int k = 0; k < 6; ++k) g.SystemColumn[k] = cut("SystemColumn", k, sys, 227, 80 + 24 * k, 29, 24, 0, 0, nullptr);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j)
      g.SystemTiles[4 * r + j] = cut("SystemTiles", 4 * r + j, sys, 51 * j, 44 * r, 51, 44, 0, 0, nullptr);
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 5; ++j)
      g.PanelSmallTiles[5 * r + j] = cut("PanelSmallTiles", 5 * r + j, pan, 83 + 24 * j, 23 * r, 24, 23, 0, 0, nullptr);
  // Here r steps across and j down.
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j)
      g.PanelTinyTiles[4 * r + j] = cut("PanelTinyTiles", 4 * r + j, pan, 9 + 12 * r, 139 + 17 * j, 12, 17, 0, 0, nullptr);
  g.PanelBar[0] = cut("PanelBar", 0, pan, 0, 139, 7, 120, 0, 0, nullptr);
  g.PanelBarHigh[0] = cut("PanelBarHigh", 0, pan2, 225, 0, 7, 300, 0, 0, nullptr);
  g.PanelMark[0] = cut("PanelMark", 0, pan, 33, 207, 17, 12, 0, 0, nullptr);
  g.SystemBanner[0] = cut("SystemBanner", 0, sys, 0, 190, 153, 50, 0, 0, nullptr);
  g.SystemIcon[0] = cut("SystemIcon", 0, sys, 204, 0, 28, 25, 0, 0, nullptr);
  const int dials[3][2] = {{153, 0}, {0, 88}, {89, 88}};
  // Origin 44, 42 is half of 89 x 84 rounded down, the middle of the dial. The trophies below
  // follow the same rule, such as 30, 51 for 61 x 103.
  for (int k = 0; k < 3; ++k) g.SystemDials[k] = cut("SystemDials", k, sys2, dials[k][0], dials[k][1], 89, 84, 44, 42, nullptr);
  for (int k = 0; k < 3; ++k) {
    g.TrophyRow0[k] = cut("TrophyRow0", k, pokal, 61 * k, 0, 61, 103, 30, 51, nullptr);
    g.TrophyRow1[k] = cut("TrophyRow1", k, pokal, 61 * k, 103, 61, 94, 30, 47, nullptr);
    // The trophy rows are stacked without gaps: 103 + 94 = 197 and 197 + 136 = 333. This one is
    // the widest and fills the pitch, 3 * 69 = 207.
    g.TrophyRow2[k] = cut("TrophyRow2", k, pokal, 69 * k, 197, 69, 136, 34, 68, nullptr);
    g.TrophyRow3[k] = cut("TrophyRow3", k, pokal, 61 * k, 333, 61, 93, 30, 46, nullptr);
  }
}

}  // namespace

void SelectViewLayout() {
  // View size 0 gives high on a full screen and normal when split; view size 3 gives normal, or
  // small when split. Values outside 0..3 are held to the nearest end.
  PanelSize = kSizeByView[std::clamp(viewSize, 0, 3)][raceSplitScreen ? 1 : 0];
  HudStyle = 7;
  currentHudOffsets = HudOffsets[PanelSize];
}

void LayoutPanel() {
  // A restart lays the panel out again: the earlier sprites go back to the pool first.
  FreePanelSprites();
  // The order matters: the size picks the tables and pictures, and the cutters read those. The
  // race and system pictures must be loaded by now, or each cut from them is refused and logged.
  SelectViewLayout();
  selectSizeTables();
  cutSizedGroups();
  cutFixedGroups();
}

void RelayoutPanel() {
  // PanelSize is taken as it stands, so SelectViewLayout has to run before this for a new view
  // size to show.
  selectSizeTables();
  cutSizedGroups();
}

void FreePanelSprites() {
  for (const Group& group : kGroups)
    for (int i = 0; i < group.count; ++i) {
      // A null description returns the record to the pool. Clearing the handle afterwards makes a
      // second call do nothing and lets the next layout start from null.
      if (group.sprites[i]) gfxSpriteCreate(nullptr, group.sprites[i]);
      group.sprites[i] = nullptr;
    }
}

// 37 size-dependent and 60 fixed handles make 97. Changing an array length stops the build until
// the constant follows; kGroups is not checked by this.
static_assert(sizeof(PanelSpriteGroups) == PANEL_SPRITE_COUNT * sizeof(SpriteRecord*));
