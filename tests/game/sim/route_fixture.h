// A straight test road for the computer drivers and the restart: one road piece per section along
// +x (200 units apart), each a 200 x 200 square of two road triangles whose far edge is the route
// gate, with its route file written beside the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/tri.h"
#include "engine/core/file.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"

struct RoadPiece {
  std::vector<int32_t> verts;  // x, y (down), z triples
  std::vector<uint32_t> tris;  // code, a, b, c
};

// A square piece: vertices 0..3 = (-100,-100) (100,-100) (100,100) (-100,100) in x, z.
inline RoadPiece squarePiece(int32_t code = 0, int32_t y = 0) {
  return {{-100, y, -100, 100, y, -100, 100, y, 100, -100, y, 100},
          {uint32_t(code), 0, 1, 2, uint32_t(code), 0, 2, 3}};
}

class RouteTrack {
 public:
  std::vector<uint32_t> image;
  std::vector<PlacementRecord> placements;
  std::vector<PlacementTypeRow> types;
  std::vector<PlacementSection> placementSections;
  std::vector<SectionRow> rows;
  std::vector<datakit::RouteRecord> routes;
  std::string triPath;

  // n sections on a straight road; piece i's far gate is vertices 1 (p1) and 2 (p2).
  void straight(int n) {
    for (int i = 0; i < n; ++i) add(squarePiece(), 200 * i, 0, 0, datakit::RouteRecord{true, 0, 1, 2, 0});
    rows.assign(size_t(n), SectionRow{});
    for (int i = 0; i < n; ++i) rows[size_t(i)] = {i, 0.0, -1, 0.0};
  }
  int add(const RoadPiece& p, int32_t x, int32_t y, int32_t z, datakit::RouteRecord r) {
    PlacementRecord rec{uint32_t(image.size()), 2, x, y, z};
    image.push_back(uint32_t(p.verts.size() / 3));
    image.push_back(uint32_t(p.tris.size() / 4));
    for (int32_t v : p.verts) image.push_back(uint32_t(v));
    for (size_t t = 0; t + 3 < p.tris.size(); t += 4) {
      image.push_back(p.tris[t] << 16 | 17);
      for (int k = 1; k <= 3; ++k) image.push_back(p.tris[t + size_t(k)]);
      for (int k = 0; k < 7; ++k) image.push_back(0);
    }
    placements.push_back(rec);
    types.push_back({0, 0, 0});
    routes.push_back(r);
    return int(placements.size()) - 1;
  }
  // Publishes the track to the race globals and writes LEVELS/T/T.TRI (or the bytes given).
  void install(const std::vector<uint8_t>* triBytes = nullptr) {
    levelMeshFile.data = reinterpret_cast<uint8_t*>(image.data());
    levelMeshFile.size = uint32_t(image.size() * 4);
    Placements = levelPlacements = placements.data();
    placementCount = levelPlacementCount = int32_t(placements.size());
    PlacementTypeFields = types.data();
    placementSections.assign(MAX_PLACEMENTS, PlacementSection{10000, 0.0});
    for (size_t i = 0; i < rows.size(); ++i) {
      placementSections[size_t(rows[i].marker)].section = int32_t(i);
      if (rows[i].alternativeMarker >= 0) placementSections[size_t(rows[i].alternativeMarker)].section = -int32_t(i);
    }
    PlacementSections = placementSections.data();
    SectionTable = rows.data();
    SectionsPerLap = int32_t(rows.size());
    // One folder per test: the cases of one program may run side by side in its folder.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string full = std::string(info->test_suite_name()) + "." + info->name();
    char name[10];
    std::snprintf(name, sizeof name, "T%08X", unsigned(std::hash<std::string>{}(full) & 0xFFFFFFFFu));
    std::snprintf(trackDirectory, sizeof trackDirectory, "%s\\", name);
    std::snprintf(trackBaseName, sizeof trackBaseName, "%s", name);
    std::filesystem::create_directories(std::string("LEVELS/") + name);
    triPath = std::string("LEVELS\\") + name + "\\" + name + ".TRI";
    const std::string host = std::string("LEVELS/") + name + "/" + name + ".TRI";
    const std::vector<uint8_t> bytes = triBytes ? *triBytes : datakit::triFile(routes);
    std::filesystem::remove(host);
    if (!bytes.empty()) { ASSERT_EQ(fileSave(triPath.c_str(), bytes.data(), uint32_t(bytes.size())), 1); }
  }
  // The level files' and the sections' globals back to their start values.
  static void uninstall() {
    levelFilesState = LevelFilesState{};
    sectionsState = SectionsState{};
  }
};
