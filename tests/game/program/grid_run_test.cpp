// Six cars off the grid of every track, in a championship, a single race and the pursue mode:
// with the accelerator held from before the green, car 0 leaves the grid and follows the road.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/demo_tree.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

struct Car0 {
  double x, z, speed;
  int section;
};

// Car 0's group of every trace line.
std::vector<Car0> car0(const std::string& trace) {
  std::vector<Car0> out;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) {
    const size_t at = l.find('|');
    if (at == std::string::npos || l.rfind("results", 0) == 0) continue;
    std::istringstream f(l.substr(at + 1));
    Car0 c{};
    std::string heading, skip;
    f >> c.x >> c.z >> heading >> c.section;
    for (int k = 0; k < 6; ++k) f >> skip;  // quarter, laps, position, out, gear, revs
    f >> c.speed;
    if (f) out.push_back(c);
  }
  return out;
}

class Grid : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Grid, UpHeldLeavesTheGrid) {
  const auto [mode, track] = GetParam();
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  data.write("up.txt", "500 key 0xC8 down\n");
  const std::string args = "--headless --no-raster --mode " + std::to_string(mode) + " --track " +
                           std::to_string(track) + " --frames 330 --script up.txt --race-trace t.txt";
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", args);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Car0> cars = car0(data.read("t.txt"));
  ASSERT_GT(cars.size(), 300u);
  double fastest = 0, farthest = 0;
  std::set<int> sections;
  for (const Car0& c : cars) {
    fastest = std::max(fastest, c.speed);
    farthest = std::max(farthest, std::hypot(c.x - cars[0].x, c.z - cars[0].z));
    sections.insert(c.section);
  }
  EXPECT_GT(fastest, 60.0);
  EXPECT_GT(farthest, 600.0);
  EXPECT_GE(sections.size(), 4u) << "car 0 follows the road";
}

INSTANTIATE_TEST_SUITE_P(ModesAndTracks, Grid,
                         ::testing::Combine(::testing::Values(0, 1, 3), ::testing::Range(0, 7)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
                           return "mode" + std::to_string(std::get<0>(p.param)) + "_track" +
                                  std::to_string(std::get<1>(p.param));
                         });

}  // namespace
