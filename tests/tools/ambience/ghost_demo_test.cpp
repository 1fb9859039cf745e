// demo-ghost in a fresh demo tree: run 1's car is the file's sample behind the trace line's
// sample index, run 2's ghost is the sample at it; reruns are identical; a closed window ends it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

struct Sample {
  int16_t v[7];
};

// The heading as the recorder wraps it, into [0, 2 pi).
double wrapped(double a) {
  while (a < 0) a += 2 * kPi;
  while (a >= 2 * kPi) a -= 2 * kPi;
  return a;
}

std::vector<Sample> samples(const std::string& file) {
  std::vector<Sample> out;
  if (file.size() != 302412) return out;
  for (size_t k = 0; k < 21600; ++k) {
    Sample s{};
    for (int w = 0; w < 7; ++w) {
      const size_t at = 10 + 14 * k + 2 * size_t(w);
      s.v[w] = int16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
    }
    out.push_back(s);
  }
  return out;
}

struct Line {
  int run = 0;
  double x = 0, z = 0, heading = 0;
  double exactX = 0, exactZ = 0;
  int index = -1;
  bool ghost = false;
  int gx = 0, gy = 0, gz = 0, ga[3] = {};
};

std::vector<Line> parse(const std::string& text) {
  std::vector<Line> out;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) {
    Line l;
    char heading[64];
    int frame;
    if (std::sscanf(s.c_str(), "run %d (%lf %lf): %d | %lf %lf %63s", &l.run, &l.exactX, &l.exactZ, &frame, &l.x, &l.z,
                    heading) != 7)
      continue;
    l.heading = std::strtod(heading, nullptr);
    const size_t world = s.find(" || ");
    if (world == std::string::npos) continue;
    int f0, f1, d0, d1;
    if (std::sscanf(s.c_str() + world, " || %d %d %d %d %d", &f0, &f1, &d0, &d1, &l.index) != 5) continue;
    const size_t pose = s.find(" | ", world + 4);
    if (pose != std::string::npos)
      l.ghost = std::sscanf(s.c_str() + pose, " | %d %d %d %d %d %d", &l.gx, &l.gy, &l.gz, &l.ga[0], &l.ga[1],
                            &l.ga[2]) == 6;
    out.push_back(l);
  }
  return out;
}

std::string runDemo(qxtest::TempDir& data) {
  qxtest::copyDemoTree(data);
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-ghost",
                                      "--headless --no-raster --seconds 10");
  EXPECT_EQ(r.code, 0) << r.out << data.read(".stderr");
  EXPECT_NE(r.out.find("wrote ghost_01.png"), std::string::npos) << r.out;
  // Drawn under no-raster too: the race, not the cleared frame.
  EXPECT_LT(qxtest::commonestColourShare(qxtest::readPngFile(data.file("ghost_01.png"))), 0.75);
  return data.read("ghost.txt");
}

TEST(GhostDemo, TheGhostReplaysRunOne) {
  qxtest::TempDir data;
  const std::string trace = runDemo(data);
  const std::vector<Sample> file = samples(data.read("GHOSTS/MOOSEJAW.GST"));
  ASSERT_EQ(file.size(), 21600u);
  const std::vector<Line> lines = parse(trace);
  int first = 0, second = 0, ghosts = 0;
  for (const Line& l : lines) {
    ASSERT_GE(l.index, 0);
    ASSERT_LT(l.index, 21600);
    if (l.run == 1) {
      ++first;
      if (l.index == 0) continue;
      const Sample& s = file[size_t(l.index - 1)];
      // The exact position: the trace's three places can round 0.9996 up to a whole unit.
      EXPECT_NEAR(l.exactX, l.x, 0.0005);
      EXPECT_NEAR(l.exactZ, l.z, 0.0005);
      EXPECT_EQ(s.v[0], int(std::trunc(l.exactX - 25600))) << l.index;
      EXPECT_EQ(s.v[2], int(std::trunc(l.exactZ - 25600))) << l.index;
      EXPECT_EQ(s.v[4], int(std::trunc(wrapped(l.heading) * 1024))) << l.index;
    } else {
      ++second;
      if (!l.ghost) continue;
      ++ghosts;
      const Sample& s = file[size_t(l.index)];
      EXPECT_EQ(l.gx, s.v[0] + 25600) << l.index;
      EXPECT_EQ(l.gz, s.v[2] + 25600) << l.index;
      EXPECT_EQ(l.ga[1], int(std::trunc(s.v[4] / 1024.0 * 1800 / kPi))) << l.index;
    }
  }
  EXPECT_GT(first, 100);
  EXPECT_GT(second, 100);
  EXPECT_GT(ghosts, second / 2);
  // The car waited: at the last line the ghost is ahead of it.
  ASSERT_FALSE(lines.empty());
  const Line& last = lines.back();
  EXPECT_EQ(last.run, 2);
  EXPECT_GT(std::hypot(last.gx - last.x, last.gz - last.z), 100);

  qxtest::TempDir again;
  EXPECT_EQ(runDemo(again), trace);
}

// Closing the window in run 1 ends the demo as the user wants: no failure, and no run 2 after it.
TEST(GhostDemo, ClosingTheWindowEndsItCleanly) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  data.write("close.txt", "1500 close\n");
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-ghost",
                                      "--window --no-raster --seconds 10 --script close.txt");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("demo-ghost: ended (the window was closed)\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("failed"), std::string::npos) << r.err;
  EXPECT_EQ(data.read("ghost.txt").find("run 2"), std::string::npos) << "run 2 started after the close";
}

}  // namespace
