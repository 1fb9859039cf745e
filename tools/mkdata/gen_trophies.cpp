// The trophy picture the championship pages cut their cups from: four rows (one per cup), three
// trophies a row (gold, silver, bronze for the first three standings), each row with its own count
// of rings on the cup so that the cups tell apart.
#include <string>

#include "datakit/bytes.h"
#include "datakit/pic.h"
#include "tools/mkdata/generators.h"

namespace {

uint8_t ramp(int hue, int level) { return static_cast<uint8_t>(16 + hue * 30 + level); }

void trophy(datakit::Picture& p, int x0, int y0, int w, int h, int hue, int rings) {
  const int cx = x0 + w / 2;
  for (int y = 0; y < h; ++y) {
    // Bowl in the upper half, stem, then the foot.
    int half = y < h / 2 ? w / 2 - 4 - (y * (w / 2 - 8)) / (h / 2) : y < h - 12 ? 3 : w / 2 - 6;
    if (half < 2) half = 2;
    for (int x = cx - half; x <= cx + half; ++x)
      if (x >= x0 && x < x0 + w) p.at(x, y0 + y) = ramp(hue, 8 + (x - cx + half) * 20 / (2 * half + 1));
  }
  for (int r = 0; r < rings; ++r)
    for (int x = x0 + 6; x < x0 + w - 6; ++x) p.at(x, y0 + 6 + 5 * r) = ramp(6, 29);
}

bool generateTrophies(const std::string& root) {
  datakit::Picture p(207, 426, 0);
  const int rowY[4] = {0, 103, 197, 333}, rowH[4] = {103, 94, 136, 93}, cellW[4] = {61, 61, 69, 61};
  const int hues[3] = {3, 6, 7};  // gold, silver, bronze
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 3; ++k) trophy(p, cellW[row] * k, rowY[row], cellW[row], rowH[row], hues[k], row + 1);
  return datakit::writeFile(mkdata::hostPath(root, "pokal.pic"), datakit::writePic(p));
}

}  // namespace

QX_MKDATA_GENERATOR("trophies", 58, generateTrophies);
