// The track's placements turned into the race's path: type words split into their fields, road
// pieces re-centred on their road surface, and the section table walked from the start line.
#pragma once
#include <cstdint>

#include "game/state/level_files.h"
#include "game/state/sections.h"

constexpr int32_t NO_SECTION = 10000;

// The records and globals are those of sections.h.

void DecodePlacementTypes();
// 0 when built; 1 after a line naming the .PLC and the placement when the track cannot be walked.
int BuildSectionTable();
// Heading from placement a to b in [0, 2pi).
double PlacementHeading(const PlacementRecord& a, const PlacementRecord& b);
void ForgetSections();
