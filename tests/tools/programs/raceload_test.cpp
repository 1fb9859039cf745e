// demo-raceload from the outside: headless it leaves one picture per presented frame and its
// report, the same bytes on every run; in a window (SDL's dummy driver) closing it ends it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct RaceLoad : ::testing::Test {
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
};

TEST_F(RaceLoad, HeadlessItWritesEveryFrameAndTheReportTheSameEachRun) {
  qxtest::Run r = qxtest::runIn(data, "SDL_AUDIODRIVER=dummy", "demo-raceload", "--headless 3");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::string report = data.read("raceload.txt");
  for (const char* line : {"track 3 BRAZIL\\BRAZIL LOST RUINS\n", "file LEVELS\\BRAZIL\\BRAZIL.COL 776\n",
                           "file CARS\\CARS.TEX 458752\n", "texture slot 1 offset ", "sections per lap ",
                           "forks ", "panel size 2 (view size 0, split screen 0)\n", "panel sprites 97 of 97\n",
                           // Every sprite of every size shows something (the HUD's pictures are drawn).
                           "panel size 0: 97 of 97 sprites drawn\n", "panel size 1: 97 of 97 sprites drawn\n",
                           "panel size 2: 97 of 97 sprites drawn\n"})
    EXPECT_TRUE(has(report, line)) << line << "\n" << report;
  // Load step 1 presents at 0, 18, 25 and 30, step 2 six times, step 3 seven times, and more.
  const size_t at = report.find("frames presented ");
  ASSERT_NE(at, std::string::npos);
  const int frames = std::stoi(report.substr(at + 17));
  EXPECT_GE(frames, 17);
  for (int i = 0; i < frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "raceload_3_%02d.png", i);
    EXPECT_TRUE(data.exists(name)) << name;
  }
  const std::string first = data.read("raceload_3_00.png"), last = data.read("raceload_3_" + std::to_string(frames - 1) + ".png");
  EXPECT_NE(first, last) << "the bar moves";
  ASSERT_EQ(qxtest::runIn(data, "SDL_AUDIODRIVER=dummy", "demo-raceload", "--headless 3").code, 0);
  EXPECT_EQ(data.read("raceload.txt"), report);
  EXPECT_EQ(data.read("raceload_3_00.png"), first);
  EXPECT_EQ(data.read("raceload_3_" + std::to_string(frames - 1) + ".png"), last);
}

TEST_F(RaceLoad, BadTrackIsRefusedAndClosingTheWindowEndsIt) {
  for (const char* args : {"7", "1 2", "x"}) {
    qxtest::Run r = qxtest::runIn(data, "", "demo-raceload", args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_TRUE(has(r.err, "usage: demo-raceload")) << r.err;
  }
  data.write("close.txt", "400 close\n");
  qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-raceload",
                                "--window --script close.txt");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "demo-raceload: ended (the window was closed)\n")) << r.out;
}

}  // namespace
