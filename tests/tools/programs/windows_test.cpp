// Windows from the outside: each demo's window closed by the window system (SDL's dummy video
// driver) ends the program cleanly, and where SDL can only fall back to a driver that shows
// nothing, every program runs headless, says so and leaves its files.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Windows : ::testing::Test {
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
};

TEST_F(Windows, ClosingEachDemoWindowEndsItCleanly) {
  data.write("close.txt", "400 close\n");
  for (const char* demo : {"demo-display", "demo-worldview", "demo-fonts", "demo-input"}) {
    qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", demo,
                                  "--window --script close.txt");
    EXPECT_EQ(r.code, 0) << demo << "\n" << r.out << r.err;
    EXPECT_TRUE(has(r.out, std::string(demo) + ": in a window (video driver dummy)\n")) << r.out;
    EXPECT_TRUE(has(r.out, std::string(demo) + ": ended (the window was closed)\n")) << demo << "\n" << r.out;
  }
}

TEST_F(Windows, AStaleDisplayGivesHeadlessRunsWithTheirFiles) {
  // What SDL is left with when the display named cannot be reached.
  const std::string stale = "DISPLAY=:987 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy";
  struct Case {
    const char* program;
    const char* file;  // what the headless run leaves
  } cases[] = {
      {"skidora", "Default.fil"},        {"demo-display", "display.png"},
      {"demo-worldview", "worldview_07.png"}, {"demo-fonts", "fonts_demo.bmp"},
      {"demo-input", "demo-input.txt"},
  };
  for (const Case& c : cases) {
    qxtest::Run r = qxtest::runIn(data, stale, c.program, "");
    EXPECT_EQ(r.code, 0) << c.program << "\n" << r.out << r.err;
    EXPECT_TRUE(has(r.out, std::string(c.program) + ": headless (no video driver that shows windows)\n"))
        << c.program << "\n" << r.out;
    EXPECT_TRUE(data.exists(c.file)) << c.program;
  }
  EXPECT_TRUE(has(data.read("Default.fil"), "Average framerate:")) << "the headless frame limit ended it";
}

// demo-menus only writes pictures: with a display there it says why it runs headless.
TEST_F(Windows, DemoMenusSaysWhyItIsHeadlessWithADisplay) {
  qxtest::Run r = qxtest::runIn(data, "DISPLAY=:987 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy", "demo-menus",
                                "--language 5 --out pictures");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out.rfind("demo-menus: headless (it writes pictures and opens no window)\n", 0), 0u) << r.out;
}

// demo-lap says nothing of its backend, but it too runs headless there, not in a window nobody sees.
TEST_F(Windows, AStaleDisplayGivesDemoLapItsPicture) {
  qxtest::Run r =
      qxtest::runIn(data, "DISPLAY=:987 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy", "demo-lap", "--laps 1");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(data.exists("lap.png")) << r.out;
}

}  // namespace
