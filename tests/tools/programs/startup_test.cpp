// demo-startup from the outside: headless it leaves its pictures and the screenshot; in a window
// (SDL's dummy driver) closing the window ends it cleanly.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

struct Startup : ::testing::Test {
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
};

TEST_F(Startup, HeadlessItWritesItsPicturesAndTheScreenshot) {
  qxtest::Run r = qxtest::runIn(data, "SDL_AUDIODRIVER=dummy", "demo-startup", "--headless");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  for (const char* f : {"startup_clip1.png", "startup_clip6.png", "startup_panels.png", "VNT0.TGA"})
    EXPECT_TRUE(data.exists(f)) << f;
  EXPECT_EQ(data.read("VNT0.TGA").size(), 18u + 768 + 640 * 480);
  EXPECT_EQ(qxtest::runIn(data, "", "demo-startup", "--bogus").code, 2);
}

TEST_F(Startup, ClosingTheWindowEndsIt) {
  data.write("close.txt", "400 close\n");
  qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-startup",
                                "--window --script close.txt");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("demo-startup: ended (the window was closed)\n"), std::string::npos) << r.out;
}

}  // namespace
