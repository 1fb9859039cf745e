/*
 * Runs the demo-effects program headless in a temporary copy of the demo tree and judges it by the
 * files it leaves there. One case repeats a stress run and compares the two pool reports, then
 * checks limits line by line; the other expects one picture for each named effect.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

class EffectsDemo : public ::testing::Test {
 protected:
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
  qxtest::Run run(const std::string& args) {
    return qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-effects", "--headless --no-raster " + args);
  }
};

// The number after `key` on a report line.
long long field(const std::string& line, const std::string& key) {
  // The spaces around the key keep it from matching inside a longer word. In "t 1 busy 37" the
  // match is at 3, so the number starts at 3 + 4 + 2 = 9. A missing key gives -1, which fails the
  // clamped check below.
  const size_t at = line.find(" " + key + " ");
  return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 2);
}

TEST_F(EffectsDemo, AMinuteOfStressStaysInsideThePoolAndRepeatsExactly) {
  const qxtest::Run a = run("--stress --cars 8 --seconds 60 --out a");
  ASSERT_EQ(a.code, 0) << a.out << a.err;
  const qxtest::Run b = run("--stress --cars 8 --seconds 60 --out b");
  ASSERT_EQ(b.code, 0) << b.out << b.err;
  const std::string report = data.read("a_pool.txt");
  EXPECT_EQ(report, data.read("b_pool.txt"));
  std::istringstream in(report);
  int lines = 0;
  long long peak = 0, last = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_LE(field(line, "busy"), 200) << line;
    EXPECT_EQ(field(line, "clamped"), 0) << line;
    EXPECT_NE(line.find(" 3:0 "), std::string::npos) << line;
    peak = std::max(peak, field(line, "peak"));
    // Overwritten on each line, so the final line's count is what must exceed 1000, while peak
    // keeps the largest value.
    last = field(line, "spawns");
  }
  EXPECT_EQ(lines, 60);
  EXPECT_LE(peak, 200);
  EXPECT_GT(last, 1000);
}

TEST_F(EffectsDemo, EveryTriggerWritesItsPicture) {
  const qxtest::Run r = run("--track 4 --mode 3 --out fx");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  for (const char* kind : {"turbo_burst", "turbo_flames", "skid_code0", "skid_code6", "sparks", "spray", "landing", "dust", "explosion_8",
                           "explosion_62", "sinking_8", "wreck3_24", "elimination", "lightning_age0",
                           "lightning_age5"}) {
    // Drawn under no-raster too: the scene, not the cleared frame.
    const std::string name = std::string("fx_") + kind + ".png";
    EXPECT_TRUE(data.exists(name)) << kind << "\n" << r.out;
    // The most frequent colour must fill under three quarters of the picture, so a single-colour
    // image fails.
    EXPECT_LT(qxtest::commonestColourShare(qxtest::readPngFile(data.file(name))), 0.75) << name;
  }
  EXPECT_NE(r.out.find("demo-effects: lightning at race frame"), std::string::npos) << r.out;
}

}  // namespace
