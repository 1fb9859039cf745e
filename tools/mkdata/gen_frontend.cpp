// The menus' own files: the menu palette and colour table, the car pictures (a side view per
// model in its colours, with its code), the seven track outlines in the sheet's order, and the
// car-selection frame.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/col.h"
#include "datakit/pic.h"
#include "datakit/tables.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/tracks.h"

namespace {

uint8_t ramp(int hue, int level) { return static_cast<uint8_t>(16 + (hue % 8) * 30 + level); }

const char* const kCodes[11] = {"COO", "BAN", "VAC", "ENF", "RED", "BUS", "MON", "BUG", "SMO", "VEG", "VNT"};

// 3 x 5 letters of the codes, '#' ink.
const char* glyph(char c) {
  switch (c) {
    case 'A': return ".#.#.####.##.#.";
    case 'B': return "##.#.###.#.###.";
    case 'C': return ".###..#..#...##";
    case 'D': return "##.#.##.##.###.";
    case 'E': return "####..###..####";
    case 'F': return "####..###..#...";
    case 'G': return ".###..#.##.#.##";
    case 'M': return "#.####.#.#.#.#.";
    case 'N': return "##.#.##.##.##.#";
    case 'O': return ".#.#.##.##.#.#.";
    case 'R': return "##.#.###.#.##.#";
    case 'S': return ".###...#...###.";
    case 'T': return "###.#..#..#..#.";
    case 'U': return "#.##.##.##.#.#.";
    case 'V': return "#.##.##.##.#.#.";
    default: return "...............";
  }
}

void text(datakit::Picture& p, int x, int y, const char* s, int scale, uint8_t colour) {
  for (; *s; ++s, x += 4 * scale) {
    const char* g = glyph(*s);
    for (int i = 0; i < 15 && g[i]; ++i)
      if (g[i] == '#')
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx) p.at(x + (i % 3) * scale + dx, y + (i / 3) * scale + dy) = colour;
  }
}

datakit::Picture carPictures() {
  datakit::Picture p(186, 671, 0);
  for (int m = 0; m < 11; ++m) {
    const int top = 61 * m;
    // Body, cabin and two wheels.
    for (int y = 0; y < 61; ++y)
      for (int x = 0; x < 186; ++x) {
        const bool body = y >= 26 && y < 46 && x >= 10 && x < 176;
        const bool cabin = y >= 10 && y < 26 && x >= 50 + y - 10 && x < 130 - (y - 10) / 2;
        if (body || cabin) p.at(x, top + y) = ramp(m, cabin ? 24 : 8 + (x + y) % 12);
      }
    for (int cx : {45, 141})
      for (int y = -12; y <= 12; ++y)
        for (int x = -12; x <= 12; ++x)
          if (x * x + y * y <= 144 && 46 + y < 61) p.at(cx + x, top + 46 + y) = ramp(6, x * x + y * y < 36 ? 20 : 4);
    text(p, 70, top + 29, kCodes[m], 3, ramp(6, 29));
  }
  return p;
}

// Seven outlines; sheet position k holds track kOrder[k].
datakit::Picture trackPictures() {
  const int kOrder[7] = {5, 0, 1, 2, 4, 6, 3};
  datakit::Picture p(115, 693, 0);
  for (int k = 0; k < 7; ++k) {
    const int t = kOrder[k];
    const int top = 99 * k;
    for (int i = 0; i < 720; ++i) {
      const double a = i * 3.14159265358979 / 360.0;
      const double r = 1.0 + 0.25 * std::sin((t + 2) * a) + 0.1 * std::cos((t + 3) * a);
      const int x = 57 + static_cast<int>(std::lround(40 * r * std::cos(a)));
      const int y = 49 + static_cast<int>(std::lround(34 * r * std::sin(a)));
      for (int d = 0; d < 3; ++d)
        if (x + d < 115 && y >= 0 && y < 99) p.at(x + d, top + y) = ramp(t, 20);
    }
    text(p, 4, top + 2, std::to_string(t + 1).c_str(), 2, ramp(6, 29));
  }
  return p;
}

datakit::Picture carSelectFrame() {
  datakit::Picture p(255, 74, 0);
  for (int b = 0; b < 4; ++b) p.frame(b, b, 255 - 2 * b, 74 - 2 * b, ramp(7, 10 + 5 * b));
  return p;
}

bool write(const std::string& root, const char* path, const std::vector<uint8_t>& bytes) {
  if (datakit::writeFile(mkdata::hostPath(root, path), bytes)) return true;
  std::fprintf(stderr, "front end: cannot write %s\n", path);
  return false;
}

bool generateFrontEnd(const std::string& root) {
  const std::vector<uint8_t> table =
      datakit::table256x256([](int s, int d) { return static_cast<uint8_t>(s == 0 ? d : s); });
  return write(root, "marvolin\\data\\menu.col", datakit::writeCol(mkdata::menuScenePalette())) &&
         write(root, "marvolin\\data\\menu.tab", table) &&
         write(root, "marvolin\\data\\bilar.pic", datakit::writePic(carPictures())) &&
         write(root, "marvolin\\data\\trk_spr.pic", datakit::writePic(trackPictures())) &&
         write(root, "marvolin\\data\\car_sel.pic", datakit::writePic(carSelectFrame()));
}

}  // namespace

QX_MKDATA_GENERATOR("front end", 60, generateFrontEnd);
