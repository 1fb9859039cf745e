// The stand-in life cycle under the real shell: frames, the end it asks for and its log.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/flow/game.h"
#include "game/flow/shell.h"
#include "platform/win32/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"

namespace {
struct GameTest : ::testing::Test {
  qxtest::TempDir dir;
  void SetUp() override {
    fsSetRoot(dir.path());
    win32Configure(Win32Config{});
    appResetState();
  }
  void TearDown() override {
    engineExit();
    logClose();
    logToFile = 0;
    gameFrameLimit = 0;
    fsSetRoot(".");
  }
  int run() {
    char cmd[1] = {0};
    return WinMain(GetModuleHandleA(nullptr), nullptr, cmd, SW_SHOWNORMAL);
  }
};
}  // namespace

TEST_F(GameTest, RunsTheGivenFramesAndLogsLikeTheGame) {
  gameFrameLimit = 36;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(gameFramesRun, 36);
  EXPECT_EQ(AppState, 2);
  // One empty peek per frame: 27.778 ms of virtual time, 35 or 36 frames a second.
  EXPECT_EQ(dir.read("Default.fil"),
            "Skidora version 6.53 initiated\n"
            "Vantrel has been shutdown normaly. Average framerate:35\n");
  EXPECT_EQ(logPrintf("x\n"), 0);
}

TEST_F(GameTest, ClosedWindowLeavesACompleteLogWithoutTheShutdownLine) {
  std::string err;
  ASSERT_TRUE(win32LoadScript("100 close\n", &err)) << err;
  EXPECT_EQ(run(), 0);
  EXPECT_GT(gameFramesRun, 0);
  EXPECT_EQ(dir.read("Default.fil"), "Skidora version 6.53 initiated\n");
}
