// Computer drivers: the routes along the track's sections, one driver record per car, and the
// decision that steers a car which drives itself.
#pragma once
#include <cstdint>

// A lane entry of a route list is a RoutePoint or a gap marker (a record of `gap` 1 alone).
struct RoutePoint {
  uint8_t gap;
  int8_t surface;
  int32_t p1[3];
  int32_t p2[3];
  int32_t gateA[2];
  int32_t gateB[2];
  float heading;
  uint8_t kind;
};

struct ComputerDriverRecord {
  double pace;
  double caution;
  double urge;
  double boldness;
  double awareness;
  double cornerWeight;
  double hillWeight;
  double sideRatio;
  int32_t stuckTicks;
  int16_t plannedLane;
  int16_t forkLaneFixed;
  int32_t lastSection;
  double forkDraw;
  double lastSteer;
};

constexpr int DRIVER_TRAIT_COLUMNS = 7;
// Per car model: pace, caution, urge, boldness, awareness, cornerWeight, hillWeight.
extern double DriverTraits[11][DRIVER_TRAIT_COLUMNS];

extern ComputerDriverRecord* ComputerDrivers;  // carCount rows while a race runs
// Per section the start of its list: lane 0 entry, lane 1 entry or null, null.
extern RoutePoint*** RouteLists;

struct RouteNode {
  int16_t section;
  int16_t lane;
};
RouteNode FindRouteNode(int16_t section, int16_t lane, int16_t step);

// Builds the routes and one driver record per car (load step 3); FreeComputerDrivers frees them.
void InitComputerDrivers();
int32_t FreeComputerDrivers();
void UpdateComputerDriver(int32_t car);
