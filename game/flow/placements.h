// The track's placements turned into the race's path: type words split into their fields, road
// pieces re-centred on their road surface, and the section table walked from the start line.
#pragma once
#include <cstdint>

#include "game/flow/level_files.h"

struct PlacementTypeFields {
  uint32_t group;  // visibility group
  uint32_t slope;  // slope code (chase camera)
  uint32_t spare;
};
struct PlacementSection {
  int32_t section;  // 10000 no section; < 0 beside section -section on a fork's second branch
  double heading;
};
struct SectionTableRow {
  int32_t marker;
  double heading;
  int32_t alternativeMarker;   // -1 none, -2 first branch without partner yet
  double alternativeHeading;   // -1.0 none, -2.0 first branch without partner yet
};
constexpr int32_t NO_SECTION = 10000;

extern PlacementTypeFields* placementTypeFields;
extern PlacementSection* placementSections;  // MAX_PLACEMENTS rows
extern SectionTableRow* SectionTable;        // MAX_PLACEMENTS rows
extern int32_t SectionsPerLap;

void DecodePlacementTypes();
// 0 when built; 1 after a line naming the .PLC and the placement when the track cannot be walked.
int BuildSectionTable();
// Heading from placement a to b in [0, 2pi).
double PlacementHeading(const PlacementRecord& a, const PlacementRecord& b);
void ForgetSections();
