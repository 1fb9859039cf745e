// The car set: CARS.PLC, CARS.MSH and CARS.TEX (six pages) for the eleven car models. Placement
// kind 10 m is the body of model m, kinds 10 m + 1 + w its wheels w (0, 1 front, 2, 3 rear); +x
// is forward, bodies stand on y 0 (y down) within x +-76 and z +-45, wheels are built around
// (0, -r, 0). Every primitive is a 44-byte textured triangle.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datakit {

extern const char* const kCarModels[11];
constexpr int kCarPages = 6;

struct CarModelInfo {
  int bodyWords, wheelWords[4];  // mesh sizes in 32-bit words
  int wheelRadius;
  int minX, maxX, minZ, maxZ, minY, maxY;
};

struct CarSet {
  std::map<std::string, std::vector<uint8_t>> files;  // "PLC", "MSH", "TEX"
  std::vector<CarModelInfo> models;
};

// The race's cars; `magnify` draws them larger for a close look (the menus' turntable).
CarSet buildCarSet(double magnify = 1.0);

}  // namespace datakit
