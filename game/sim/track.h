// Track queries over the engine's visible-object list: the road triangle or special zone under a
// point, the zone under a car, and the wall edges around a car.
#pragma once
#include <cstdint>

#include "game/state/records.h"

constexpr int ROAD_CANDIDATES = 10;
constexpr int WALL_SCRATCH = 800;

// Even-odd crossing rule in the x-z plane on mesh-local vertices.
bool PointInTriangle(const int32_t p1[3], const int32_t p2[3], const int32_t p3[3], int32_t px, int32_t pz);

// Uses the current car's surfaceFlag for its reach. The static RoadHit.
GroundHit* WalkRoadPolygons(int32_t x, int32_t y, int32_t z, int32_t allowance);
// Places the world camera over the car and gathers; the static ZoneHit.
GroundHit* FindSpecialZone(int32_t x, int32_t y, int32_t z, int32_t car);
int32_t GatherWallEdges(double (*out)[4], int32_t x, int32_t y, int32_t z, int32_t wide);

// The world camera over a car, as the zone search and the wall phase place it, then a gather.
void PlaceCameraOverCar(int32_t car);

extern GroundHit RoadHit;
extern GroundHit ZoneHit;
