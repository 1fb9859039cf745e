// The ground grid: which ground triangle lies under a point. The .SRF file files the spans of the
// level's ground triangles into the cells of a regular x-z grid; a query scans one cell and picks
// one hit by height distance and surface code.
#pragma once
#include <cstdint>

#include "engine/world/world.h"
#include "game/state/records.h"

// The file's cell and span records, parsed into typed arrays (offsets become indexes).
struct GroundSpan {
  int32_t apexX, apexZ;
  int32_t slope1, slope2;  // change of x per unit of z, 16.16; slope1 is the left edge
  int16_t extent;          // z extent from the apex: >= 0 rising, <= 0 falling
  uint16_t primitive;      // word index of the ground primitive in the owner's mesh
  WorldObject* owner;
};
struct GroundCell {
  uint32_t rising, falling;  // first entry of each list in its area
  uint16_t fallingCount, risingCount;
};
struct GroundHitEntry {
  WorldObject* owner;
  const uint32_t* primitive;
};

constexpr int GROUND_HEADER_BYTES = 36;
constexpr int GROUND_MAX_HITS = 50;

// Loads and checks the grid; 1, or 0 after logging "Error while loading %s\n" (no grid then).
// pool is the world object pool the owners name (42 bytes a slot in the file); poolSlots < 0
// takes worldObjectPoolSize.
int SurfaceGridLoad(const char* path, WorldObject* pool, int32_t poolSlots = -1);
void SurfaceGridFree();
// The static result; code -1 when no span holds the point (or no grid, or outside it), the other
// words then keep the previous query's values.
GroundHit* SurfaceHeightAt(int32_t x, int32_t y, int32_t z);
int32_t SurfaceMeanHeight(const GroundHitEntry* hit, int32_t x, int32_t z);
GroundHitEntry* aListScanner(const uint32_t* list, uint32_t count, int32_t x, int32_t z, GroundHitEntry* out);
GroundHitEntry* vListScanner(const uint32_t* list, uint32_t count, int32_t x, int32_t z, GroundHitEntry* out);

// Plane height of a hit at (px, pz), y down (the ground height is its negation).
double GroundPlaneHeight(const GroundHit& hit, double px, double pz);

// Grid state, for tests and tools.
bool SurfaceGridLoaded();
int32_t SurfaceGridHeader(int word);
