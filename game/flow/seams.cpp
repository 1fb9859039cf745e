// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "game/flow/race_start.h"
#include "game/flow/race_view.h"

#include "engine/sound/sound.h"
#include "game/flow/race_loader.h"
#include "game/flow/shell.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"

#define SEAM __attribute__((weak))

// Leaving frees what the loader took, so that races load again.
SEAM void LeaveRace() { FreeRaceFiles(); }

SEAM void CreateCars() { AssignComputerCars(); }
SEAM void CreateChaseCameras() {}
SEAM void LoadRaceSounds() {}
SEAM void CreateWorld() {}
SEAM void PrepareAnimPaths() {}
SEAM void InitComputerDrivers() {}
SEAM void CreateEffectPool() {}
SEAM void LayoutPanel() {}
SEAM void ResetRaceState() {}
SEAM void StartPlacementAnimations() {}
SEAM void LoadGhost() {}
SEAM void RestoreGamePalette() {}

SEAM void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReadyBarrier(NetSession*) {}
SEAM void netStartBarrier(NetSession*) {}

SEAM void BuildLightConeMask() {}
// The clock and the cars' times; the lap record comes with the race set-up.
SEAM void ResetRaceClock() {
  for (int32_t i = 0; CarRecords && i < carCount; ++i) {
    CarRecords[i].raceTime = 0;
    for (double& t : CarRecords[i].lapTimes) t = 0;
    CarRecords[i].lastLapTime = 0;
  }
  clockOrigin = static_cast<int32_t>(appClock);
}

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
SEAM void SelectViewLayout() {}
SEAM void RelayoutPanel() {}

// Values the race set-up owns, until it lands.
SEAM int32_t viewedCar = 0;
SEAM uint32_t GhostVoice = 0;
