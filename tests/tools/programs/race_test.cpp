// demo-race from the outside: headless it writes the picture of every phase, the same bytes on
// every run whatever the number of drawing threads; in a window (SDL's dummy driver) closing it
// ends it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct RaceDemo : ::testing::Test {
  // Both runs of a test share this folder, so the second one writes its pictures under the same
  // names as the first.
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
};

TEST_F(RaceDemo, HeadlessItWritesEveryPhaseTheSameEachRun) {
  const char* args = "--headless --track 0 --cars 4 --out race --finish-at 8 --frames 700";
  // One drawing thread here and eight in the second run, with the same arguments: the pictures
  // must not depend on how the work is shared out.
  qxtest::Run r = qxtest::runIn(data, "SDL_AUDIODRIVER=dummy QX_GLIDE_THREADS=1", "demo-race", args);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The comparisons below go by position: 2 is racing and 3 split, 5 finish and 6 tv, 7 results, 8
  // pause, 9 confirm. Reordering this list means changing those numbers.
  const char* const shots[] = {"iris", "lights", "racing", "split", "size3", "finish", "tv", "results", "pause", "confirm"};
  std::vector<std::string> first;
  for (const char* s : shots) {
    const std::string name = std::string("race_") + s + ".png";
    EXPECT_TRUE(has(r.out, "demo-race: wrote " + name)) << r.out;
    // This stops the test at a missing picture, so first stays in step with shots and the indexes
    // below stay within it.
    ASSERT_TRUE(data.exists(name)) << name;
    first.push_back(data.read(name));
  }
  EXPECT_NE(first[2], first[3]) << "split screen differs from the full view";
  EXPECT_NE(first[5], first[6]) << "the TV camera moved the view";
  EXPECT_NE(first[7], first[8]) << "the pause menu shows over the results";
  EXPECT_NE(first[8], first[9]) << "the quit question replaces the pause menu";
  ASSERT_EQ(qxtest::runIn(data, "SDL_AUDIODRIVER=dummy QX_GLIDE_THREADS=8", "demo-race", args).code, 0);
  // The first run's bytes were kept in memory, since the second run reuses the file names.
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(data.read(std::string("race_") + shots[i] + ".png"), first[i]) << shots[i];
}

TEST_F(RaceDemo, BadOptionsAreRefusedAndClosingTheWindowEndsIt) {
  // Two numbers beyond their range (a track goes from 0 to 6) and a stray argument.
  for (const char* args : {"--cars 9", "--track 7", "x"}) {
    qxtest::Run r = qxtest::runIn(data, "", "demo-race", args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_TRUE(has(r.err, "usage: demo-race")) << r.err;
  }
  data.write("close.txt", "600 close\n");
  qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-race",
                                "--window --script close.txt");
  // Closing the window is a normal end, so the status is 0.
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "demo-race: ended (the window was closed)\n")) << r.out;
}

}  // namespace
