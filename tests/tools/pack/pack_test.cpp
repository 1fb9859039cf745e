// The pack race on every demo track: all six cars finish, the five computer cars three laps close
// together, none stands still for long, and runs repeat exactly, with or without pixels; the
// pictures show the race (under no-raster their two frames alone are drawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

struct Row {
  int car, model, place;
  std::string driver;
  double lap[3], total;
  int restarts, backOuts, zones;
  double still;
};

std::vector<Row> parse(const std::string& table) {
  std::vector<Row> rows;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    Row r{};
    char driver[16];
    if (std::sscanf(line.c_str(), "%d %d %15s %d %lf %lf %lf %lf %d %d %d %lf", &r.car, &r.model, driver, &r.place,
                    &r.lap[0], &r.lap[1], &r.lap[2], &r.total, &r.restarts, &r.backOuts, &r.zones, &r.still) == 12) {
      r.driver = driver;
      rows.push_back(r);
    }
  }
  return rows;
}

class Pack : public ::testing::TestWithParam<int> {};

// A picture of the race drawn, not of a cleared frame.
void expectScene(const qxtest::TempDir& data, const std::string& name) {
  EXPECT_LT(qxtest::commonestColourShare(qxtest::readPngFile(data.file(name))), 0.75) << name;
}

TEST_P(Pack, EveryCarFinishesTheComputerCarsCloseTogetherAndRunsRepeat) {
  const int track = GetParam();
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  const std::string args = "--headless --track " + std::to_string(track) + " --out pack";
  qxtest::Run fast = qxtest::runIn(data, "", "demo-pack", args + " --no-raster --race-trace fast.txt");
  ASSERT_EQ(fast.code, 0) << fast.out << fast.err;
  const std::string table = data.read("pack.txt");
  expectScene(data, "pack_grid.png");
  expectScene(data, "pack_mid.png");
  std::vector<Row> rows = parse(table);
  ASSERT_EQ(rows.size(), 6u) << table;
  // The middle of the computer field: a car that breaks away in front (past the end of its gear's
  // curve its torque builds up, which frees the least handicapped models in cup 0) says nothing of
  // the cars behind; one lost or stuck car falls behind the middle.
  std::vector<double> totals;
  for (const Row& r : rows)
    if (r.driver == "computer") totals.push_back(r.total);
  ASSERT_EQ(totals.size(), 5u) << table;
  std::sort(totals.begin(), totals.end());
  const double middle = totals[2];
  for (const Row& r : rows) {
    EXPECT_GT(r.place, 0) << "car " << r.car << "\n" << table;
    for (double l : r.lap) EXPECT_GT(l, 0.0) << "car " << r.car << "\n" << table;
    // Car 0 drives on the player's all-zero driver record: slower, but it finishes.
    if (r.driver != "computer") continue;
    EXPECT_LE(r.total, 1.2 * middle) << "car " << r.car << "\n" << table;
    const double best = std::min({r.lap[0], r.lap[1], r.lap[2]});
    if (r.restarts == 0) {
      for (double l : r.lap) EXPECT_LE(l, 2 * best) << "car " << r.car << "\n" << table;
    }
    EXPECT_LT(r.still, 8.0) << "car " << r.car << "\n" << table;
  }
  // The same race drawn: the same table and trace, and the two pictures.
  qxtest::Run drawn = qxtest::runIn(data, "", "demo-pack", args + " --race-trace drawn.txt");
  ASSERT_EQ(drawn.code, 0) << drawn.err;
  EXPECT_EQ(data.read("pack.txt"), table);
  EXPECT_TRUE(data.read("fast.txt") == data.read("drawn.txt"));
  EXPECT_TRUE(data.exists("pack_grid.png"));
  EXPECT_TRUE(data.exists("pack_mid.png"));
  expectScene(data, "pack_grid.png");
  expectScene(data, "pack_mid.png");
}

INSTANTIATE_TEST_SUITE_P(Tracks, Pack, ::testing::Range(0, 7));

}  // namespace
