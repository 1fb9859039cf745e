// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/flow/race_loader.h"
#include "game/flow/shell.h"
#include "game/sim/ground.h"
#include "game/flow/utils.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"

#define SEAM __attribute__((weak))

// Leaving frees what the loader took, so that races load again: the ground grid names world
// objects, the world and the sound go before the race group.
SEAM void LeaveRace() {
  SurfaceGridFree();
  worldFree();
  sndExit();
  FreeRaceFiles();
}

SEAM void PrepareAnimPaths() {}
SEAM void InitComputerDrivers() {}
SEAM void ClearDriveControls() {}
SEAM void LayoutPanel() {}
SEAM void SelectViewLayout() {}

SEAM void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReadyBarrier(NetSession*) {}
SEAM void netStartBarrier(NetSession*) {}

SEAM void DrawPauseMenu() {}
SEAM void DrawConfirmBox() {}
// The results pages draw nothing yet; leaving through the iris still ends the race.
SEAM void DrawRaceResults() {}
SEAM void RaceResults() {}
// No rain falls until the weather lands.
SEAM int32_t RainStrength() { return 0; }

// The panel layout's tables and sprite groups, until the layout lands: no sprites, the high
// panel's rows.
#include "game/flow/hud_panel.h"
SEAM int32_t PanelSize = 2;
SEAM extern const int32_t HudOffsets[3][8] = {
    {15, 32, 42, 52, 4, -20, -18, -11}, {20, 46, 59, 72, 8, -40, -44, -29}, {40, 98, 124, 150, 16, -80, -88, -56}};
SEAM extern const int32_t HudPositions[3][28] = {
    {24, 4, -27, -13, -37, -41, -32, -27, -19, -24, -16, 1, 12, -12, -70, -12, -78, -10, -44, -6, 14, -101, 14, -50, 96, 30, -197, 1},
    {33, 8, -55, -28, -73, -88, -69, -62, -43, -56, -37, 3, 26, -23, -130, -23, -150, -19, -79, -7, 14, -101, 14, -50, 96, 30, -176, 1},
    {66, 12, -110, -56, -146, -176, -138, -125, -87, -110, -72, 6, 52, -46, -260, -46, -304, -38, -156, -10, 28, -202, 28, -50, 96, 60, -352, 2}};
SEAM extern const int32_t PanelRects[3][36][4] = {};
SEAM SpriteRecord* PanelTop[5] = {};
SEAM SpriteRecord* PanelRow[9] = {};
SEAM SpriteRecord* PanelTriple[3] = {};
SEAM SpriteRecord* PanelFrames[4] = {};
SEAM SpriteRecord* PanelSigns[16] = {};
SEAM SpriteRecord* PanelSmallTiles[10] = {};
SEAM SpriteRecord* PanelTinyTiles[12] = {};
SEAM SpriteRecord* PanelBar[1] = {};
SEAM SpriteRecord* PanelBarHigh[1] = {};
SEAM SpriteRecord* PanelMark[1] = {};
SEAM SpriteRecord* SystemDials[3] = {};
