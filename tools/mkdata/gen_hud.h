// The race's pictures that the HUD, the results and the championship pages cut their sprites from,
// drawn in the race palette's shared entries (the same colour on every track; datakit/palette.h).
#pragma once
#include "datakit/pic.h"

namespace mkdata {

// n_Sysgfx.pic's race rectangles: the six rank plaques (227, 80 + 24 k), the retry token (204, 0)
// and the failure banner (0, 190).
void drawSystemRaceParts(datakit::Picture& sysgfx);
// n_Sysg_2.pic: the place banners of places 1, 2, 3 at (153, 0), (0, 88), (89, 88), 89 x 84 each.
datakit::Picture placeBannerPicture();
// pokal.pic: four rows of trophies (one per cup), gold, silver and bronze in each.
datakit::Picture trophyPicture();

}  // namespace mkdata
