/*
 * Pages are built in memory and joined in input order, so page n starts at byte n x 65536.
 */
#include "datakit/tex.h"

#include <stdexcept>

namespace datakit {

std::vector<uint8_t> texPage(const std::function<uint8_t(int x, int y)>& pixel) {
  std::vector<uint8_t> p(TEX_PAGE_BYTES);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) p[size_t(y) * 256 + size_t(x)] = pixel(x, y);
  return p;
}

std::vector<uint8_t> texPageFilled(uint8_t index) { return std::vector<uint8_t>(TEX_PAGE_BYTES, index); }

std::vector<uint8_t> texFile(const std::vector<std::vector<uint8_t>>& pages) {
  std::vector<uint8_t> out;
  for (const auto& p : pages) {
    // A short page would shift the later ones, so a wrong size throws; an empty list gives an
    // empty file.
    if (p.size() != TEX_PAGE_BYTES) throw std::invalid_argument("texture page must be 65536 bytes");
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

}  // namespace datakit
