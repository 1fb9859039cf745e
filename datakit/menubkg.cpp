/*
 * Lays the panel tiles into a zero-filled buffer at fixed offsets, flipping each vertically
 * through putTile, then appends the gradient.
 */
#include "datakit/menubkg.h"

#include "datakit/bytes.h"

namespace datakit {

namespace {
void putTile(Bytes& b, size_t at, const PanelTile& t, int width) {
  // A tile with any other pixel count is skipped whole, which keeps the reads within its pixels.
  if (t.pixels.size() != size_t(width) * 19) return;
  for (int stored = 0; stored < 19; ++stored) {
    const int screenRow = 18 - stored;  // the first stored row is the lowest on screen
    for (int x = 0; x < width; ++x) b.data[at + size_t(stored) * width + x] = t.pixels[size_t(screenRow) * width + x];
  }
}
}  // namespace

std::vector<uint8_t> writeMenuBkg(const MenuBkg& tiles) {
  Bytes b;
  b.zeros(kMenuBkgBytes);
  for (int i = 0; i < 4; ++i) putTile(b, size_t(i) * 304, tiles.corners[i], 16);
  // Starting at k = 2 skips the 1216 bytes the four corners occupy (4 * 304).
  for (int k = 2; k <= 59; ++k) putTile(b, size_t(k) * 608, tiles.joins[k - 2], 32);
  for (int i = 0; i < 4; ++i) putTile(b, 36480 + size_t(i) * 304, tiles.inner[i], 16);
  for (int i = 0; i < 24; ++i) b.data[37696 + i] = tiles.gradient[i];
  return b.data;
}

}  // namespace datakit
