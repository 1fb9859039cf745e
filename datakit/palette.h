// The palette plan shared by every track: indices that the race, the fonts and the shared art use
// mean the same colour on every track; 64 and up (less the fixed ones) are the track's own ramps.
//   0        the key colour (black), never repeated elsewhere
//   1..15    greys; the shade table's diagonal turns them into a spark ramp
//   16       font white; 17..31 car livery ramps (5 hues x 3)
//   32..39   reds and oranges (effects); 38 skid grey
//   40..63   the shadow, ghost and effect grey ramp; 42 skid dark
//   64..85   the fonts' colours (kPalFont*)
//   92, 196, 215, 244, 251   fixed: skid, needle, effect and HUD colours
//   229, 230, 232, 235   fixed: what translucent triangles of colours 38, 42, 92 (skid marks) and 40
//            (car shadows) draw in, dark so that both darken any road
//   180, 187..190, 192..195, 213, 214, 245, 253   the framed panels' colours (kPalPanel*)
// A track's own ramps: eight ramps of about 18 steps over the remaining indices.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "datakit/col.h"

namespace datakit {

struct TrackColours {
  Rgb ramps[8];  // the brightest colour of each of the track's eight ramps
};

// Fixed indices of the plan.
constexpr uint8_t kPalKey = 0, kPalWhite = 16, kPalSkidGrey = 38, kPalSkidDark = 42, kPalSkid = 92;
constexpr uint8_t kPalSkidMark = 229, kPalSkidMarkDark = 230, kPalSkidMarkBrown = 232, kPalShadow = 235;
constexpr uint8_t kPalFixed[9] = {92, 196, 215, 229, 230, 232, 235, 244, 251};

// The fonts: each has a fill colour (upper rows) and a lower-half colour at fill + 1. The six
// menu fonts by role: 0 red dark, 1 red light, 2 blue dark, 3 blue light, 4 red grey, 5 blue grey.
constexpr uint8_t kPalFontRole[6] = {64, 66, 68, 70, 72, 74};
constexpr uint8_t kPalFontShadow = 76;
// The race's time, position and speed fonts.
constexpr uint8_t kPalFontTime = 77, kPalFontPosition = 79, kPalFontSpeed = 81;
constexpr uint8_t kPalFontMini = 83, kPalFontSmall = 84;

// The framed panels: the colours the highlight table remaps and their targets. Frame lines
// outside in: kPalPanelOutline, kPalPanelLine, kPalPanelInner; the body from its rim down.
constexpr uint8_t kPalPanelOutline = 253, kPalPanelLine = 192, kPalPanelInner = 194;
constexpr uint8_t kPalPanelBody[4] = {195, 213, 214, 193};
constexpr uint8_t kPalPanelColours[15] = {180, 187, 188, 189, 190, 192, 193, 194, 195, 196, 213, 214, 244, 245, 253};

bool paletteIndexShared(int index);
// The index of step s (0 dark .. steps-1 bright) of the track's ramp r (0..7).
uint8_t rampIndex(int ramp, int step);
int rampSteps(int ramp);

Palette planPalette(const TrackColours& colours);
// The fonts' and panels' entries of the plan, the same in every palette.
void setSharedRoleColours(Palette& p);

// Nearest palette index (1..255, never the key) to a colour; a cache makes repeated look-ups cheap.
class NearestColour {
 public:
  explicit NearestColour(const Palette& p);
  uint8_t operator()(int r, int g, int b);

 private:
  const Palette& pal_;
  std::vector<int16_t> cache_;  // 5:6:5 colour -> index + 1
};

// .SHD: row r, column c = the nearest colour to c shaded toward r; the diagonal 1..15 a spark ramp.
std::vector<uint8_t> planShadeTable(const Palette& p);
// .TAB: row 0 keeps, rows 6..15 darken (6 slightly .. 15 to near black), every other row r
// replaces with r.
std::vector<uint8_t> planColourTable(const Palette& p);
// .PAN: row 0 keeps the column, other rows the half blend of row and column colour.
std::vector<uint8_t> planPanTable(const Palette& p);

}  // namespace datakit
