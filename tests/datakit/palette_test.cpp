// The palette plan: the fonts' and panels' entries mean the same colour in every palette, the
// dark and light font of a role stand a third of the brightness range apart, and the highlight
// table's targets are brighter than their sources.
#include <gtest/gtest.h>

#include "datakit/palette.h"

namespace {

double luma(datakit::Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

TEST(PalettePlan, SharedEntriesAreTheSameWhateverTheTrack) {
  const datakit::Palette a = datakit::planPalette({{{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 200, 30},
                                                     {30, 200, 200}, {200, 30, 200}, {120, 120, 120}, {240, 140, 40}}});
  const datakit::Palette b = datakit::planPalette({{{90, 90, 110}, {60, 80, 70}, {80, 80, 90}, {30, 40, 90},
                                                     {150, 150, 155}, {220, 230, 240}, {130, 130, 140}, {90, 140, 210}}});
  int shared = 0;
  for (int i = 0; i < 256; ++i)
    if (datakit::paletteIndexShared(i)) {
      ++shared;
      EXPECT_TRUE(a[size_t(i)].r == b[size_t(i)].r && a[size_t(i)].g == b[size_t(i)].g && a[size_t(i)].b == b[size_t(i)].b) << i;
    }
  for (uint8_t i : datakit::kPalPanelColours) EXPECT_TRUE(datakit::paletteIndexShared(i)) << int(i);
  EXPECT_GT(shared, 64);
  // The tracks' own entries are theirs: the two differ there.
  int own = 0;
  for (int i = 0; i < 256; ++i) own += !datakit::paletteIndexShared(i) && (a[size_t(i)].r != b[size_t(i)].r);
  EXPECT_GT(own, 100);
}

TEST(PalettePlan, FontRolesAndHighlightsStandApart) {
  const datakit::Palette p = datakit::planPalette({});
  // Label red dark / light and value blue dark / light, fill and lower half.
  for (int role : {0, 2})
    for (int half : {0, 1}) {
      const datakit::Rgb dark = p[datakit::kPalFontRole[role] + half], light = p[datakit::kPalFontRole[role + 1] + half];
      EXPECT_GE(luma(light) - luma(dark), 255.0 / 3) << "role " << role << " half " << half;
    }
  // Red roles are red, blue roles blue.
  EXPECT_GT(p[datakit::kPalFontRole[0]].r, p[datakit::kPalFontRole[0]].b + 100);
  EXPECT_GT(p[datakit::kPalFontRole[2]].b, p[datakit::kPalFontRole[2]].r + 100);
  // Text stands out on the bodies: the fill of every role is brighter than the body behind the
  // letters (below the rim).
  for (int role = 0; role < 6; ++role)
    for (int k = 1; k < 4; ++k)
      EXPECT_GT(luma(p[datakit::kPalFontRole[role]]) - luma(p[datakit::kPalPanelBody[k]]), 50) << role;
  static const uint8_t pairs[8][2] = {{193, 245}, {195, 189}, {196, 190}, {213, 180},
                                      {214, 187}, {253, 188}, {192, 189}, {194, 244}};
  for (const auto& [from, to] : pairs) EXPECT_GE(luma(p[to]) - luma(p[from]), 14) << int(from) << " -> " << int(to);
}

}  // namespace
