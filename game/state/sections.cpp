// The track's placements and section table; the loader fills them, null outside a race.
#include "game/state/sections.h"

PlacementRecord* Placements = nullptr;
int32_t placementCount = 0;
PlacementTypeRow* PlacementTypeFields = nullptr;
PlacementSection* PlacementSections = nullptr;
SectionRow* SectionTable = nullptr;
int32_t SectionsPerLap = 0;
