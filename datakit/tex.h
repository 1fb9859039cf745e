// .TEX texture files: pages of 256 x 256 palette indices, row 0 first, pages back to back.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace datakit {

constexpr size_t TEX_PAGE_BYTES = 65536;

// One page from a pixel function of (x, y).
std::vector<uint8_t> texPage(const std::function<uint8_t(int x, int y)>& pixel);
std::vector<uint8_t> texPageFilled(uint8_t index);
// Pages back to back (each must be 65536 bytes).
std::vector<uint8_t> texFile(const std::vector<std::vector<uint8_t>>& pages);

}  // namespace datakit
