// The system picture's own art that the menus and the result pages show: the title, the two
// credits logos, the car thumbnails and the screen corners. Every colour is one that the plan
// gives the same value in every palette, as the picture is drawn in the menus' and the races'.
#pragma once
#include "datakit/carset.h"
#include "datakit/pic.h"

namespace mkdata {

// The game's title in the w x h rectangle at (x, y), its middle at column x + centre (where the
// sprite's origin puts the screen's middle).
void drawTitle(datakit::Picture& p, int x, int y, int w, int h, int centre);
// Credits logo A (253 x 58) and B (126 x 106).
void drawCreditsLogoA(datakit::Picture& p, int x, int y);
void drawCreditsLogoB(datakit::Picture& p, int x, int y);
// Twelve 51 x 44 thumbnails, four to a row from (x, y): models 0..10 and the ghost car.
void drawCarThumbnails(datakit::Picture& p, int x, int y, const datakit::CarSet& set);
// A 20 x 20 corner bracket for the corner it belongs to.
void drawCorner(datakit::Picture& p, int x, int y, bool right, bool bottom);

}  // namespace mkdata
