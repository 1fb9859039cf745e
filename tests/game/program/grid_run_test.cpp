// Six cars off the grid of every track, in a championship, a single race and the pursue mode:
// with the accelerator held from before the green, car 0 leaves the grid and follows the road;
// left alone it stands until another car runs into it (alone, in a time trial, for good).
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

// Every car's position on every trace line.
std::vector<std::vector<std::pair<double, double>>> positions(const std::string& trace) {
  std::vector<std::vector<std::pair<double, double>>> out;
  std::istringstream in(trace);
  for (std::string l; std::getline(in, l);) {
    if (l.find('|') == std::string::npos || l.rfind("results", 0) == 0) continue;
    std::vector<std::pair<double, double>> cars;
    std::istringstream groups(l);
    std::string g;
    std::getline(groups, g, '|');  // the frame
    while (std::getline(groups, g, '|') && g.find_first_not_of(' ') != std::string::npos) {
      std::istringstream f(g);
      double x = 0, z = 0;
      if (f >> x >> z) cars.emplace_back(x, z);
    }
    out.push_back(cars);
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

// No key at all: car 0 gets no drive of its own. The computer cars fire their turbos at the green
// and look out only for the nearest car, which is the one beside them, so the car behind may run
// into a car left standing and push it; until one does, car 0 stands.
TEST_P(Grid, NoKeyStandsUntilAnotherCarRunsIntoIt) {
  const auto [mode, track] = GetParam();
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  const std::string args = "--headless --no-raster --mode " + std::to_string(mode) + " --track " +
                           std::to_string(track) + " --frames 330 --race-trace t.txt";
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", args);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<Car0> cars = car0(data.read("t.txt"));
  const auto all = positions(data.read("t.txt"));
  ASSERT_EQ(all.size(), cars.size());
  ASSERT_GT(cars.size(), 300u);
  ASSERT_EQ(all[0].size(), 6u);
  for (size_t f = 0; f < cars.size(); ++f) {
    if (cars[f].speed < 1.0) continue;
    // The first frame car 0 moves: some car has closed in on it since the grid.
    bool hit = false;
    for (size_t j = 1; j < all[f].size(); ++j) {
      const double start = std::hypot(all[0][j].first - all[0][0].first, all[0][j].second - all[0][0].second);
      const double now = std::hypot(all[f][j].first - all[f][0].first, all[f][j].second - all[f][0].second);
      hit = hit || (now < 125.0 && now < start - 20.0);
    }
    EXPECT_TRUE(hit) << "car 0 drives off by itself at frame " << f << " (" << cars[f].speed << " km/h)";
    return;
  }
}

// Alone on the track (a time trial), a car left alone stands for the whole run.
TEST(Grid, AloneALeftCarStands) {
  for (int track = 0; track < 7; ++track) {
    qxtest::TempDir data;
    qxtest::copyDemoTree(data);
    const std::string args = "--headless --no-raster --mode 2 --track " + std::to_string(track) +
                             " --frames 330 --race-trace t.txt";
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<Car0> cars = car0(data.read("t.txt"));
    ASSERT_GT(cars.size(), 300u);
    for (const Car0& c : cars) ASSERT_LT(c.speed, 1.0) << "track " << track;
  }
}

INSTANTIATE_TEST_SUITE_P(ModesAndTracks, Grid,
                         ::testing::Combine(::testing::Values(0, 1, 3), ::testing::Range(0, 7)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& p) {
                           return "mode" + std::to_string(std::get<0>(p.param)) + "_track" +
                                  std::to_string(std::get<1>(p.param));
                         });

}  // namespace
