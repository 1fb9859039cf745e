// The seven demo tracks as descriptions for the track generator, and the names the data tree
// uses for them.
#pragma once
#include <vector>

#include "datakit/col.h"
#include "datakit/track.h"

namespace mkdata {

extern const char* const kTrackNames[7];
std::vector<datakit::TrackPlan> demoTracks();
// The menus' palette: the plan with CANADA's ramps, whose tiles and shade table the menu scene
// draws beside the cars and effect sheets.
datakit::Palette menuScenePalette();

}  // namespace mkdata
