// The demo data tree's sound banks load through the engine as the front end and the race load them.
#include "tests/engine/sound/sound_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/file.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/demo_tree.h"
#include "tests/support/guards.h"

namespace {

TEST(DemoData, EveryBankOfTheRaceAndTheFrontEndLoads) {
  const std::string tree = qxtest::demoTree();
  ASSERT_FALSE(tree.empty());
  qxtest::DataRoot root(tree);
  sampleBankReset();
  // Declared after the data root, so it runs first when the test ends, and it runs even when an
  // ASSERT returns early.
  qxtest::OnExit freeBanks([] { sampleFreeAllBanks(); });
  ASSERT_EQ(sampleLoadBank("marvolin\\data\\sound\\", 0), 1u);
  // These four samples are checked before the loop below, because ROLL is then loaded into the
  // same bank 0, program 0.
  for (int s = 0; s < 4; ++s) EXPECT_NE(sampleFind(0, 0, s), nullptr) << s;
  const char* general[5] = {"ROLL", "SKID", "COLL", "BOOST", "DIV"};
  for (int p = 0; p < 5; ++p) {
    ASSERT_EQ(sampleLoadProgram((std::string("GENERAL\\SOUND\\") + general[p]).c_str(), 0, p), 1u);
    for (int s = 0; s < 16; ++s) EXPECT_NE(sampleFind(0, p, s), nullptr) << p << " " << s;
  }
  for (const char* t : {"CANADA\\", "USA\\", "CARIB\\", "BRAZIL\\", "AUSTRIA\\", "ICELAND\\", "JAPAN\\"}) {
    // Each track loads into bank 1, program 0 in place of the one before, so its samples are
    // checked inside the loop.
    ASSERT_EQ(sampleLoadProgram((std::string("LEVELS\\") + t + "SOUND").c_str(), 1, 0), 1u) << t;
    for (int s = 0; s < 3; ++s) EXPECT_NE(sampleFind(1, 0, s), nullptr) << t << s;
  }
  const char* models[11] = {"COMPACT", "ROADSTER", "OFFROAD", "COP", "MUSCLE", "SCHOOL",
                            "VAN", "BUBBLE", "TRUCK", "PICKUP", "STOCKCAR"};
  for (int i = 0; i < 11; ++i) {
    std::string d = std::string("CARS\\") + models[i] + "\\SOUND";
    // The cars each get a program of their own in bank 2, so all eleven are loaded side by side by
    // the end.
    ASSERT_EQ(sampleLoadProgram(d.c_str(), 2, i), 1u) << models[i];
    EXPECT_NE(sampleFind(2, i, 0), nullptr) << models[i];
    EXPECT_NE(sampleFind(2, i, 1), nullptr) << models[i];
    EXPECT_EQ(fileSize((d + "\\ENGINE.INF").c_str()), 800u) << models[i];
  }
}

}  // namespace
