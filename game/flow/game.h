// The game's life cycle as the shell calls it. For now a stand-in: it opens the log, runs frames
// (ending after a set number, as if the player had quit) and closes the log with the frame rate.
#pragma once
#include <cstdint>

int GameInit();   // 1
int GameFrame();  // 0; sets AppState to 2 when the program is to end
int GameExit();   // 0

// Frames to run before ending (0 = until the window is closed). Set by main().
extern int gameFrameLimit;
// Frames run since GameInit (tests).
extern int gameFramesRun;

constexpr double GAME_VERSION = 6.53;
