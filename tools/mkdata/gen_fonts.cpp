// The demo fonts: the eight start-up fonts and the nine race fonts, drawn here from a small
// 5 x 9 pattern set (two rows above the letters for the accents that a..j stand for), plus the
// race's fixed bitmap font that its text blit draws with. Glyph sets stay small: every font's glyphs share
// the 2000 sprites, so the race fonts hold only what times, places and speeds need.
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/palette.h"
#include "datakit/qft.h"
#include "datakit/textfont.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/glyphs.h"

namespace {

using mkdata::Pattern;
using mkdata::kPatternCount;
using mkdata::kPatterns;

int patternWidth(const Pattern& p) {
  if (p.code == ' ') return 3;
  size_t w = 1;
  for (const char* r : p.rows) w = std::max(w, std::string(r).size());
  return static_cast<int>(w);
}

bool ink(const Pattern& p, int x, int y) {
  const std::string r = p.rows[y];
  return x < static_cast<int>(r.size()) && r[x] == '#';
}

// Ink in `fill` with its lower half in `lower`, a drop shadow of one scaled pixel in `shadow`
// (0 = none). All colours are 16 or above: the overlay copies leave 0..5 out and draw 6..15 as
// fixed greys.
struct Style {
  const char* path;
  int scale;
  uint8_t fill, lower, shadow;
  bool digitsOnly;  // the race fonts print times, places and speeds only
  // The menu fonts keep their accents one pixel high, so that a text's letters end inside its
  // panel row and the next row's top edge does not cross them.
  bool flatAccents = false;
};

datakit::QftFont makeFont(const Style& s) {
  datakit::QftFont f;
  const int pad = s.shadow ? s.scale : 0;
  // Pattern rows 0 and 1 hold the accents, 2..8 the letters.
  const int accent = s.flatAccents ? 1 : s.scale;
  auto rowTop = [&](int y) { return y < 2 ? y * accent : 2 * accent + (y - 2) * s.scale; };
  auto rowHeight = [&](int y) { return y < 2 ? accent : s.scale; };
  f.height = static_cast<int16_t>(rowTop(9) + pad);
  int16_t cell = 0;
  for (size_t pi = 0; pi < kPatternCount; ++pi) {
    const Pattern& p = kPatterns[pi];
    const bool digit = (p.code >= '0' && p.code <= '9') || p.code == ' ' || p.code == '.' || p.code == ':' ||
                       p.code == '-' || p.code == '/';
    if (s.digitsOnly && !digit) continue;
    const int w = patternWidth(p) * s.scale + pad;
    datakit::QftGlyph g{static_cast<uint8_t>(p.code), static_cast<int16_t>(w),
                        std::vector<uint8_t>(static_cast<size_t>(w) * f.height, 0)};
    auto put = [&](int x, int y, uint8_t c) { g.pixels[static_cast<size_t>(y) * w + x] = c; };
    for (int pass = s.shadow ? 0 : 1; pass < 2; ++pass)
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < patternWidth(p); ++x) {
          if (!ink(p, x, y)) continue;
          const int off = pass == 0 ? pad : 0;  // the shadow first, the ink over it
          const uint8_t c = pass == 0 ? s.shadow : y >= 6 ? s.lower : s.fill;
          for (int dy = 0; dy < rowHeight(y); ++dy)
            for (int dx = 0; dx < s.scale; ++dx) put(x * s.scale + dx + off, rowTop(y) + dy + off, c);
        }
    cell = std::max<int16_t>(cell, static_cast<int16_t>(w));
    f.glyphs.push_back(std::move(g));
  }
  f.cellWidth = cell;
  return f;
}

constexpr uint8_t kShadow = datakit::kPalFontShadow;
constexpr uint8_t role(int k) { return datakit::kPalFontRole[k]; }
constexpr uint8_t kTime = datakit::kPalFontTime, kPos = datakit::kPalFontPosition, kSpeed = datakit::kPalFontSpeed;

// Colours by role from the palette plan, the same entries in the menus' and the races' palettes.
const Style kStyles[] = {
    {"marvolin\\data\\red_dark.qft", 2, role(0), uint8_t(role(0) + 1), kShadow, false, true},
    {"marvolin\\data\\red_lite.qft", 2, role(1), uint8_t(role(1) + 1), kShadow, false, true},
    {"marvolin\\data\\bluedark.qft", 2, role(2), uint8_t(role(2) + 1), kShadow, false, true},
    {"marvolin\\data\\bluelite.qft", 2, role(3), uint8_t(role(3) + 1), kShadow, false, true},
    {"marvolin\\data\\red_grey.qft", 2, role(4), uint8_t(role(4) + 1), kShadow, false, true},
    {"marvolin\\data\\bluegrey.qft", 2, role(5), uint8_t(role(5) + 1), kShadow, false, true},
    {"FONTS\\mini.qft", 1, datakit::kPalFontMini, datakit::kPalFontMini, kShadow, false},
    {"FONTS\\small.qft", 1, datakit::kPalFontSmall, uint8_t(datakit::kPalFontSmall + 1), kShadow, false},
    {"FONTS\\yellow_s.qft", 1, kTime, uint8_t(kTime + 1), kShadow, true},
    {"FONTS\\pos_s.qft", 1, kPos, uint8_t(kPos + 1), kShadow, true},
    {"FONTS\\speed_s.qft", 1, kSpeed, uint8_t(kSpeed + 1), kShadow, true},
    // The HUD's rows leave the normal panel's texts 13 rows and the high panel's 26.
    {"FONTS\\yellow.qft", 1, kTime, uint8_t(kTime + 1), kShadow, true},
    {"FONTS\\pos.qft", 1, kPos, uint8_t(kPos + 1), kShadow, true},
    {"FONTS\\speed.qft", 1, kSpeed, uint8_t(kSpeed + 1), kShadow, true},
    {"FONTS\\yellow_h.qft", 2, kTime, uint8_t(kTime + 1), kShadow, true},
    {"FONTS\\pos_h.qft", 2, kPos, uint8_t(kPos + 1), kShadow, true},
    {"FONTS\\speed_h.qft", 2, kSpeed, uint8_t(kSpeed + 1), kShadow, true},
};

// The race's fixed bitmap font: the patterns in colour 15, one pixel between glyphs.
std::vector<uint8_t> raceTextFont() {
  datakit::TextFont f;
  f.height = 9;
  f.advance = 1;
  for (auto& g : f.glyphOf) g = -1;
  for (size_t pi = 0; pi < kPatternCount; ++pi) {
    const Pattern& p = kPatterns[pi];
    const int w = patternWidth(p);
    datakit::TextFontGlyph g;
    g.width = static_cast<int8_t>(w);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < w; ++x) g.pixels.push_back(ink(p, x, y) ? 15 : 0);
    f.glyphOf[static_cast<unsigned char>(p.code)] = static_cast<int8_t>(f.glyphs.size());
    f.glyphs.push_back(std::move(g));
  }
  return datakit::writeTextFont(f);
}

bool generateFonts(const std::string& root) {
  for (const Style& s : kStyles) {
    if (!datakit::writeFile(mkdata::hostPath(root, s.path), datakit::writeQft(makeFont(s)))) {
      std::fprintf(stderr, "fonts: cannot write %s\n", s.path);
      return false;
    }
  }
  return datakit::writeFile(mkdata::hostPath(root, "FONTS\\VANTREL.FNT"), raceTextFont());
}

}  // namespace

QX_MKDATA_GENERATOR("fonts", 40, generateFonts);
