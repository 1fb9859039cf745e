// demo-ambience in a fresh demo tree: track 0's rain, strike and zone's end with the water in
// view; a standing car's camera frames the train at two scenery ticks and the lava is in view in
// its pictures; with --tv, after car 0's finish, the race's TV
// cameras look at the animated surface (its on-screen pixels change from one step to the next far
// more than the rest of the picture, where the camera stands nearly still) and at the train
// (wholly in the frame at two scenery ticks, its keyframe moving on).
// GCC 12 warns, wrongly, that std::regex's compiler moves an uninitialised std::function at -O2;
// the state of the warning at the library's own lines is what counts, so this stands above them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_tree.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

constexpr int kInView = 2000;  // pixels of the surface a camera must cover to count as seeing it

class AmbienceViews : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new qxtest::TempDir;
    qxtest::copyDemoTree(*data_);
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }
  static std::string run(int track, bool tv = true) {
    const qxtest::Run r = qxtest::runIn(*data_, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-ambience",
                                        std::string("--headless ") + (tv ? "--tv " : "") + "--track " +
                                            std::to_string(track));
    EXPECT_EQ(r.code, 0) << r.out << data_->read(".stderr");
    if (tv) {
      EXPECT_NE(r.out.find("car 0 finished: the TV cameras"), std::string::npos) << r.out;
    }
    return r.out;
  }
  static qxtest::TempDir* data_;
};
qxtest::TempDir* AmbienceViews::data_ = nullptr;

struct Survey {
  int cameras = 0, bestPixels = 0, trainSeen = 0;
};

Survey survey(const std::string& out) {
  Survey s;
  const std::regex line(R"(TV camera (\d): (\d+) surface triangles over (\d+) pixels; path object (\d+) of (\d+))");
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    ++s.cameras;
    s.bestPixels = std::max(s.bestPixels, std::stoi((*it)[3]));
    s.trainSeen = std::max(s.trainSeen, std::stoi((*it)[4]));
  }
  return s;
}

// Both train lines: the same object, wholly in the frame, at least 18 keyframes on.
void expectFramedTrain(const std::string& out, const std::regex& shot) {
  std::vector<std::smatch> shots;
  for (std::sregex_iterator it(out.begin(), out.end(), shot), end; it != end; ++it) shots.push_back(*it);
  ASSERT_EQ(shots.size(), 2u) << out;
  for (const std::smatch& m : shots) {
    EXPECT_GT(std::stoi(m[5]), 0) << out;
    EXPECT_EQ(m[4], m[5]) << "the train leaves the frame: " << m[0];
  }
  EXPECT_EQ(shots[0][1], shots[1][1]);
  EXPECT_GE(std::stoi(shots[1][2]), std::stoi(shots[0][2]) + 18) << out;
}

// The train's loop lies inside the start bend where a TV camera frames it (checked with the TV
// cameras); from a standing car it is only seen moving on along its loop.
TEST_F(AmbienceViews, FromAStandingCarTheTrainMovesOnAndTheLavaIsInView) {
  const std::string train = run(1, false);
  const std::regex shot(R"(clock \d+: train \(placement (\d+)\) at keyframe (\d+) of (\d+): )");
  std::vector<std::smatch> shots;
  for (std::sregex_iterator it(train.begin(), train.end(), shot), end; it != end; ++it) shots.push_back(*it);
  ASSERT_EQ(shots.size(), 2u) << train;
  EXPECT_EQ(shots[0][1], shots[1][1]);
  EXPECT_GE(std::stoi(shots[1][2]), std::stoi(shots[0][2]) + 18) << train;
  EXPECT_NE(data_->read("ambience_1_train_a.png"), data_->read("ambience_1_train_b.png"));
  const std::string lava = run(5, false);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(lava, m, std::regex(R"(animated surface at step \d+ of 4 frames \((\d+) pixels of it in view\))")))
      << lava;
  EXPECT_GE(std::stoi(m[1]), kInView) << lava;
  EXPECT_NE(lava.find("wrote ambience_5_surface_again.png"), std::string::npos) << lava;
}

// Track 0 from outside the rain through a strike to after the zone, the water in view on the
// way; a rerun says the same.
TEST_F(AmbienceViews, RainStrikeAndTheZonesEnd) {
  const std::string out = run(0, false);
  const auto at = [&](const std::string& text) { return out.find(text); };
  ASSERT_NE(at("outside the rain: zone flag 0, rain strength 0"), std::string::npos) << out;
  std::smatch rain, after, water;
  ASSERT_TRUE(std::regex_search(out, rain, std::regex(R"(full rain: zone flag 1, strength 100, palette 100 = ([0-9a-f]{6}))")))
      << out;
  ASSERT_NE(at("lightning strikes"), std::string::npos) << out;
  EXPECT_GT(at("the frame after the first strike"), at("lightning strikes"));
  ASSERT_TRUE(std::regex_search(out, after, std::regex(R"(after the zone: zone flag 0, drops gone, palette 100 = ([0-9a-f]{6}))")))
      << out;
  EXPECT_NE(rain[1], after[1]);  // darkened in the rain, back after it
  EXPECT_GT(at("after the zone"), at("the frame after the first strike"));
  ASSERT_TRUE(std::regex_search(out, water, std::regex(R"(animated surface at step \d+ of 4 frames \((\d+) pixels of it in view\))")))
      << out;
  EXPECT_GE(std::stoi(water[1]), kInView);
  for (const char* name : {"outside", "rain", "strike", "after", "surface_a", "surface_b", "surface_again"})
    EXPECT_FALSE(data_->read(std::string("ambience_0_") + name + ".png").empty()) << name;
  EXPECT_NE(data_->read("ambience_0_rain.png"), data_->read("ambience_0_strike.png"));
  EXPECT_EQ(run(0, false), out);
}

class SurfaceTracks : public AmbienceViews, public ::testing::WithParamInterface<int> {};

TEST_P(SurfaceTracks, TheSurfaceStepsInTheTvCamerasView) {
  const std::string out = run(GetParam());
  const Survey s = survey(out);
  EXPECT_EQ(s.cameras, 3) << out;
  ASSERT_GE(s.bestPixels, kInView) << "no TV camera of track " << GetParam() << " sees the animated surface: the "
                                    << "track data must put it in one's view\n" << out;
  std::smatch m;
  const std::regex changed(R"(animated surface at step \d+: ([0-9.]+)% of its (\d+) pixels changed, ([0-9.]+)% of the rest)");
  ASSERT_TRUE(std::regex_search(out, m, changed)) << out;
  const double inside = std::stod(m[1]), rest = std::stod(m[3]);
  EXPECT_GE(std::stoi(m[2]), kInView);
  EXPECT_GT(inside, 40.0) << out;
  EXPECT_GT(inside, 3 * rest) << out;
}
// Track 0's water and track 5's lava; track 2's lake lies in its second TV camera's view.
INSTANTIATE_TEST_SUITE_P(WaterAndLava, SurfaceTracks, ::testing::Values(0, 2, 5));

TEST_F(AmbienceViews, TheTrainIsFramedAtTwoSceneryTicks) {
  const std::string out = run(1);
  const Survey s = survey(out);
  EXPECT_EQ(s.cameras, 3) << out;
  ASSERT_GT(s.trainSeen, 0) << "no TV camera of track 1 sees the train: the track data must run its path through "
                            << "one's view\n" << out;
  expectFramedTrain(out, std::regex(R"(path object \(placement (\d+)\) at keyframe (\d+) of (\d+): .*; (\d+) of (\d+) vertices in frame)"));
  EXPECT_NE(data_->read("ambience_1_tv_train_a.png"), data_->read("ambience_1_tv_train_b.png"));
}

}  // namespace
