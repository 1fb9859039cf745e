// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "game/flow/race_view.h"

#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/flow/race_loader.h"
#include "game/flow/shell.h"
#include "game/sim/ground.h"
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
SEAM void LayoutPanel() {}
SEAM void SelectViewLayout() {}
SEAM void RestoreGamePalette() {}

SEAM void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReadyBarrier(NetSession*) {}
SEAM void netStartBarrier(NetSession*) {}

SEAM void PlaceCarObjects(int32_t) {}
SEAM void UpdateChaseCamera() {}
SEAM void PresentFrame() {}
SEAM void DrawRaceFrame(double) {}
SEAM void DrawPauseMenu() {}
SEAM void DrawConfirmBox() {}
SEAM void UpdateWrongWay(int32_t, double) {}
SEAM int SetRaceGraphicsMode() { return 0; }
// The values the chase cameras start with.
SEAM void ChaseCameraProjection(int32_t, int32_t* xScale, int32_t* yScale, double* nearDistance) {
  *xScale = 200;
  *yScale = 164;
  *nearDistance = 25.0;
}

SEAM void SetupViewports() {}
SEAM void RelayoutPanel() {}

// The race picture's globals that the race start resets, until their owner defines them.
SEAM int32_t viewedCar = 0;
SEAM int32_t irisCloseCountdown = 100;
SEAM float swayPhase = 0.0f;
