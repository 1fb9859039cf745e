// A closed ring of road pieces built in memory: road of code 0 between two code-90 bands, one
// piece per section, the ground grid over every triangle, and cars standing on the start piece.
// It stands in for the loader and world construction in the lap demo and the race benchmarks.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/world/world.h"
#include "game/state/records.h"

struct RingTrack {
  int32_t pieces = 40;
  int32_t radius = 2500;       // road centre line
  int32_t roadHalfWidth = 160;
  int32_t bandWidth = 100;
  int32_t roadCode = 0, bandCode = 90;
  int32_t centreX = 25600, centreZ = 25600;
  std::vector<std::vector<uint32_t>> meshes;  // words as a loaded .MSH holds them
  std::deque<ObjectHandle> handles;
  struct Point { double x, z; };
  std::vector<Point> markers;  // piece centres, by section
  // Wall-facing road edges of the whole track (world x1, z1, x2, z2), for pictures.
  std::vector<std::vector<double>> outline;
};

// Creates the world (grid and pool), the pieces and the ground grid (written to srfPath and
// loaded). false when a step fails.
bool RingTrackBuild(RingTrack& t, const std::string& srfPath);
// Allocates n cars on the start piece (zero-filled, then the start values) into the two given
// vectors and points the race-wide arrays at them.
void RingTrackCars(RingTrack& t, int n, std::vector<CarRecord>& cars, std::vector<BodyRecord>& bodies);
// Demo driver: aims at the marker `ahead` sections on and holds a speed; writes the body's drive
// force, steering and locked flag.
void RingTrackDrive(const RingTrack& t, int32_t car, double targetSpeed, int ahead = 2);
