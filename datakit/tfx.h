// .TFX tile patches and effect pages: 64 x 64 tiles laid out like texture pages (256-byte rows,
// four tiles across a 64-row band, sixteen to a page). Tile n starts at byte
// (n & ~3) * 4096 + (n % 4) * 64.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

constexpr size_t kTileBytes = 64 * 64;
using Tile = std::vector<uint8_t>;  // 64 rows of 64 bytes

size_t tileOffset(size_t tile);
// Tiles 0..n-1 in whole bands (the file ends after the band of the last tile).
std::vector<uint8_t> tfxFile(const std::vector<Tile>& tiles);
// Copies tile src of a page image into tile dst of another (the loader's patch step).
void copyTile(std::vector<uint8_t>& dstPages, size_t dst, const std::vector<uint8_t>& srcPages, size_t src);

}  // namespace datakit
