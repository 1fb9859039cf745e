// The seven demo tracks as descriptions for the track generator, and the names the data tree
// uses for them.
#pragma once
#include <vector>

#include "datakit/track.h"

namespace mkdata {

extern const char* const kTrackNames[7];
std::vector<datakit::TrackPlan> demoTracks();

}  // namespace mkdata
