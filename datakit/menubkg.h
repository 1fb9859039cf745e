// The framed-panel tile file (MenuBkg.dat, 37720 bytes, no header): four 16 x 19 outer corners,
// 58 join tiles of 32 x 19 (tile k at byte 608 k, k = 2..59), four 16 x 19 inner pieces and a
// 24-entry body gradient. Tiles are given here top row first and stored bottom row first.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

constexpr size_t kMenuBkgBytes = 37720;

struct PanelTile {
  int width = 0;                 // 16 or 32; rows are 19
  std::vector<uint8_t> pixels;   // width x 19, top row first; 0 transparent
};

struct MenuBkg {
  // Outer corners: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right (16 wide).
  std::array<PanelTile, 4> corners;
  // Join tiles k = 2..59 at index k - 2 (32 wide).
  std::array<PanelTile, 58> joins;
  // 0 inner top-left, 1 inner top-right, 2 narrower panel's left end, 3 its right end (16 wide).
  std::array<PanelTile, 4> inner;
  std::array<uint8_t, 24> gradient{};
};

// Every tile that is given must have its width; a missing one (no pixels) stays zero.
std::vector<uint8_t> writeMenuBkg(const MenuBkg& tiles);

}  // namespace datakit
