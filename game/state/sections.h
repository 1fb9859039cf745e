// The track's placements and its path (section table), built by the loader from the .PLC file.
#pragma once
#include <cstdint>

constexpr int MAX_PLACEMENTS = 1500;
constexpr int MAX_SECTIONS = 1500;

struct PlacementRecord {
  uint32_t meshOffset;  // words into the level's mesh image
  uint32_t type;        // the kind alone once decoded
  int32_t x, y, z;
};
struct PlacementTypeRow {
  uint32_t group, slope, spare;
};
struct PlacementSection {
  int32_t section;  // 10000 none; -s beside section s on a fork's second branch
  double heading;
};
struct SectionRow {
  int32_t marker;  // placement index
  double heading;
  int32_t alternativeMarker;  // -1 none
  double alternativeHeading;
};

extern PlacementRecord* Placements;
extern int32_t placementCount;
extern PlacementTypeRow* PlacementTypeFields;
extern PlacementSection* PlacementSections;  // MAX_PLACEMENTS rows
extern SectionRow* SectionTable;             // MAX_SECTIONS rows
extern int32_t SectionsPerLap;
