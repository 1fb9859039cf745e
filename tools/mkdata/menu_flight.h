// The menus' backdrop data: the art of the menu texture file (16 pages) and the backdrop
// animation, a slow looping flight along a valley compiled frame by frame from a small 3D scene
// (terrain, lake, waterfall, forest, road, lamps, smoke) into a 2D vector animation.
#pragma once
#include <cstdint>
#include <vector>

#include "datakit/col.h"
#include "datakit/psq.h"

namespace mkdata {

constexpr int kMenuFlightPeriod = 339;  // frames of one loop; the file holds one more (= frame 0)
constexpr int kMenuFlightFrames = kMenuFlightPeriod + 1;

// CANADA.TEX: 16 pages in the given palette. Keyed cells hold art with colour-0 gaps; page 5's
// cells 5..8 a pattern the level's tile patch replaces.
std::vector<uint8_t> menuTexturePages(const datakit::Palette& palette);

struct MenuFlight {
  std::vector<uint8_t> file;  // the animation
  int frames = 0;
  std::vector<datakit::PsqEntry> playList;
  size_t largestFramePayload = 0;
};
MenuFlight buildMenuFlight(const datakit::Palette& palette);

}  // namespace mkdata
