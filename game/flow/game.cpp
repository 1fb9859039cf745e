/*
 * Counts frames and averages the frame rate from GameInit to GameExit. Each GameFrame adds the
 * whole-number rate of its clock step to a sum, which GameExit divides by the number of rated
 * frames.
 */
#include "game/flow/game.h"

#include "engine/core/log.h"
#include "game/flow/shell.h"

int gameFrameLimit = 0;
int gameFramesRun = 0;

namespace {
uint32_t g_lastClock = 0;
uint64_t g_rateSum = 0;
uint32_t g_ratedFrames = 0;
}  // namespace

int GameInit() {
  gameFramesRun = 0;
  g_lastClock = appClock;
  g_rateSum = 0;
  g_ratedFrames = 0;
  logOpen();
  logToConsole = 0;
  logToFile = 1;
  logPrintf("Skidora version %.2f initiated\n", GAME_VERSION);
  return 1;
}

int GameFrame() {
  ++gameFramesRun;
  uint32_t dt = appClock - g_lastClock;
  g_lastClock = appClock;
  // A zero step would divide by zero, so it counts as run but not rated; a step of 40 adds 25.
  if (dt > 0) {
    g_rateSum += 1000 / dt;
    ++g_ratedFrames;
  }
  if (gameFrameLimit > 0 && gameFramesRun >= gameFrameLimit) AppState = 2;
  return 0;
}

int GameExit() {
  logPrintf("Vantrel has been shutdown normaly. Average framerate:%d\n",
            static_cast<int>(g_rateSum / (g_ratedFrames ? g_ratedFrames : 1)));
  logClose();
  return 0;
}
