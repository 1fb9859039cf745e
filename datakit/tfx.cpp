/*
 * Packing and patching both place tiles by one offset rule.
 */
#include "datakit/tfx.h"

#include <stdexcept>

namespace datakit {

// Tile 6 gives 4 x 4096 + 2 x 64 = 16512: second band, third across.
size_t tileOffset(size_t tile) { return (tile & ~size_t(3)) * 4096 + (tile % 4) * 64; }

std::vector<uint8_t> tfxFile(const std::vector<Tile>& tiles) {
  // Rounds up: 5 tiles take 2 bands, 32768 bytes, the unused places staying 0.
  size_t bands = (tiles.size() + 3) / 4;
  std::vector<uint8_t> out(bands * 16384, 0);
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (tiles[i].size() != kTileBytes) throw std::invalid_argument("a tile is 64 x 64 bytes");
    size_t at = tileOffset(i);
    for (size_t y = 0; y < 64; ++y)
      for (size_t x = 0; x < 64; ++x) out[at + y * 256 + x] = tiles[i][y * 64 + x];
  }
  return out;
}

void copyTile(std::vector<uint8_t>& dstPages, size_t dst, const std::vector<uint8_t>& srcPages, size_t src) {
  size_t d = tileOffset(dst), s = tileOffset(src);
  // The end of the tile's last row, 63 x 256 + 64, is checked in both images before any byte is
  // written.
  if (d + 63 * 256 + 64 > dstPages.size() || s + 63 * 256 + 64 > srcPages.size())
    throw std::out_of_range("tile outside its pages");
  for (size_t y = 0; y < 64; ++y)
    for (size_t x = 0; x < 64; ++x) dstPages[d + y * 256 + x] = srcPages[s + y * 256 + x];
}

}  // namespace datakit
