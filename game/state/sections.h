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

// The track's tables in one record, so that a test puts them back at once (sectionsState =
// SectionsState{}); the code uses them by the names below.
struct SectionsState {
  PlacementRecord* Placements = nullptr;
  int32_t placementCount = 0;
  PlacementTypeRow* PlacementTypeFields = nullptr;
  PlacementSection* PlacementSections = nullptr;  // MAX_PLACEMENTS rows
  SectionRow* SectionTable = nullptr;             // MAX_SECTIONS rows
  int32_t SectionsPerLap = 0;
};
extern SectionsState sectionsState;
inline auto& Placements = sectionsState.Placements;
inline auto& placementCount = sectionsState.placementCount;
inline auto& PlacementTypeFields = sectionsState.PlacementTypeFields;
inline auto& PlacementSections = sectionsState.PlacementSections;
inline auto& SectionTable = sectionsState.SectionTable;
inline auto& SectionsPerLap = sectionsState.SectionsPerLap;
