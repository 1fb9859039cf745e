// The demo fonts: the eight start-up fonts and the nine race fonts, drawn here from a small
// 5 x 9 pattern set (two rows above the letters for the accents that a..j stand for), plus the
// race's fixed bitmap font that its text blit draws with. Glyph sets stay small: every font's glyphs share
// the 2000 sprites, so the race fonts hold only what times, places and speeds need.
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/qft.h"
#include "datakit/textfont.h"
#include "tools/mkdata/generators.h"

namespace {

struct Pattern {
  char code;
  const char* rows[9];
};

// '#' is ink. Letters sit in rows 2..8.
const Pattern kPatterns[] = {
    {'0', {"", "", ".###.", "#..##", "#.#.#", "#.#.#", "#.#.#", "##..#", ".###."}},
    {'1', {"", "", "..#", ".##", "#.#", "..#", "..#", "..#", "###"}},
    {'2', {"", "", ".###.", "#...#", "....#", "..##.", ".#...", "#....", "#####"}},
    {'3', {"", "", "####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
    {'4', {"", "", "...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"", "", "#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"", "", ".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"", "", "#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {"", "", ".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {"", "", ".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},
    {'A', {"", "", ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"", "", "####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {"", "", ".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"", "", "####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"", "", "#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"", "", "#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {"", "", ".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"", "", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"", "", "###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"", "", "..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"", "", "#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"", "", "#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"", "", "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"", "", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {"", "", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"", "", "####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {"", "", ".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"", "", "####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {"", "", ".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"", "", "#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"", "", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"", "", "#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"", "", "#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"", "", "#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"", "", "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"", "", "#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    // Stand-ins: a Å, b Ä, c Ö, d Ø, e Ó, f Ñ, g É, h Ü, i ¿, j ¡.
    {'a', {"..#..", ".#.#.", "..#..", ".###.", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'b', {".#.#.", "", ".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'c', {".#.#.", "", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'d', {"", "", ".###.", "#..##", "#..##", "#.#.#", "##..#", "##..#", ".###."}},
    {'e', {"...#.", "..#..", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'f', {".#.#.", "#.#..", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'g', {"...#.", "..#..", "#####", "#....", "####.", "#....", "#....", "#....", "#####"}},
    {'h', {".#.#.", "", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'i', {"", "", "..#..", "", "..#..", "..#..", ".#...", "#...#", ".###."}},
    {'j', {"", "", "#", "", "#", "#", "#", "#", "#"}},
    {'.', {"", "", "", "", "", "", "", "", "#"}},
    {',', {"", "", "", "", "", "", "", ".#", "#."}},
    {':', {"", "", "", "#", "", "", "", "#", ""}},
    {'!', {"", "", "#", "#", "#", "#", "#", "", "#"}},
    {'?', {"", "", ".###.", "#...#", "....#", "...#.", "..#..", "", "..#.."}},
    {'-', {"", "", "", "", "", "####", "", "", ""}},
    {'/', {"", "", "....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
    {'(', {"", "", ".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {')', {"", "", "#.", ".#", ".#", ".#", ".#", ".#", "#."}},
    {'\'', {"", "", "#", "#", "", "", "", "", ""}},
    {'\xB4', {"", ".#", "#.", "", "", "", "", "", ""}},  // the acute accent of a German footer
    {'%', {"", "", "##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
    {'+', {"", "", "", "..#..", "..#..", "#####", "..#..", "..#..", ""}},
    // What the menus' texts and key names add.
    {'|', {"", "", "#", "#", "#", "#", "#", "#", "#"}},
    {';', {"", "", "", ".#", "", "", "", ".#", "#."}},
    {'*', {"", "", "", "#.#.#", ".###.", "#####", ".###.", "#.#.#", ""}},
    {'^', {"", "", "..#..", ".#.#.", "#...#", "", "", "", ""}},
    {'_', {"", "", "", "", "", "", "", "", "#####"}},
    {'@', {"", "", ".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###."}},
    {'=', {"", "", "", "", "####", "", "####", "", ""}},
    {'\xD3', {"...#.", "..#..", ".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {' ', {"", "", "", "", "", "", "", "", ""}},
};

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
// (0 = none). All colours are 16 or above.
struct Style {
  const char* path;
  int scale;
  uint8_t fill, lower, shadow;
  bool digitsOnly;  // the race fonts print times, places and speeds only
};

datakit::QftFont makeFont(const Style& s) {
  datakit::QftFont f;
  const int pad = s.shadow ? s.scale : 0;
  f.height = static_cast<int16_t>(9 * s.scale + pad);
  int16_t cell = 0;
  for (const Pattern& p : kPatterns) {
    const bool digit = (p.code >= '0' && p.code <= '9') || p.code == ' ' || p.code == '.' || p.code == ':' ||
                       p.code == '-' || p.code == '/';
    if (s.digitsOnly && !digit) continue;
    const int w = patternWidth(p) * s.scale + pad;
    datakit::QftGlyph g{static_cast<uint8_t>(p.code), static_cast<int16_t>(w),
                        std::vector<uint8_t>(static_cast<size_t>(w) * f.height, 0)};
    auto put = [&](int x, int y, uint8_t c) { g.pixels[static_cast<size_t>(y) * w + x] = c; };
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < patternWidth(p); ++x) {
        if (!ink(p, x, y)) continue;
        for (int dy = 0; dy < s.scale; ++dy)
          for (int dx = 0; dx < s.scale; ++dx) {
            if (s.shadow) put(x * s.scale + dx + pad, y * s.scale + dy + pad, s.shadow);
          }
      }
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < patternWidth(p); ++x) {
        if (!ink(p, x, y)) continue;
        for (int dy = 0; dy < s.scale; ++dy)
          for (int dx = 0; dx < s.scale; ++dx) put(x * s.scale + dx, y * s.scale + dy, y >= 6 ? s.lower : s.fill);
      }
    cell = std::max<int16_t>(cell, static_cast<int16_t>(w));
    f.glyphs.push_back(std::move(g));
  }
  f.cellWidth = cell;
  return f;
}

const Style kStyles[] = {
    {"marvolin\\data\\red_dark.qft", 2, 40, 41, 16, false},
    {"marvolin\\data\\red_lite.qft", 2, 42, 43, 16, false},
    {"marvolin\\data\\bluedark.qft", 2, 44, 45, 16, false},
    {"marvolin\\data\\bluelite.qft", 2, 46, 47, 16, false},
    {"marvolin\\data\\red_grey.qft", 2, 48, 49, 16, false},
    {"marvolin\\data\\bluegrey.qft", 2, 50, 51, 16, false},
    {"FONTS\\mini.qft", 1, 52, 52, 0, false},
    {"FONTS\\small.qft", 1, 53, 54, 16, false},
    {"FONTS\\yellow_s.qft", 1, 56, 57, 16, true},
    {"FONTS\\pos_s.qft", 1, 58, 59, 16, true},
    {"FONTS\\speed_s.qft", 1, 60, 61, 16, true},
    // The HUD's rows leave the normal panel's texts 13 rows and the high panel's 26.
    {"FONTS\\yellow.qft", 1, 56, 57, 16, true},
    {"FONTS\\pos.qft", 1, 58, 59, 16, true},
    {"FONTS\\speed.qft", 1, 60, 61, 16, true},
    {"FONTS\\yellow_h.qft", 2, 56, 57, 16, true},
    {"FONTS\\pos_h.qft", 2, 58, 59, 16, true},
    {"FONTS\\speed_h.qft", 2, 60, 61, 16, true},
};

// The race's fixed bitmap font: the patterns in colour 15, one pixel between glyphs.
std::vector<uint8_t> raceTextFont() {
  datakit::TextFont f;
  f.height = 9;
  f.advance = 1;
  for (auto& g : f.glyphOf) g = -1;
  for (const Pattern& p : kPatterns) {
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
