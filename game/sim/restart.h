// Putting a car back on the road after a wreck or a fall, and the two look-ups the wreck
// controllers' settle shares with it so that both end at the same place.
#pragma once
#include <cstdint>

// Where a car on signed section s restarts: the section-table row, its marker placement and the
// car heading (the row's heading minus a quarter turn, in [0, 2 pi)).
struct RestartTarget {
  int32_t row;
  int32_t marker;
  double heading;
};
RestartTarget RestartTargetRow(int32_t section);

// Road centre of a marker placement in world coordinates (y up): the truncated mean of its road
// triangles' vertices. Falls back to all triangles, then to the placement's own position.
struct RoadCentre {
  int32_t x, y, z;
};
RoadCentre MarkerRoadCentre(int32_t marker);

// Restarts currentCar.
void RestartCar();
