// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "game/flow/race_loader.h"

#define SEAM __attribute__((weak))

// Leaving frees what the loader took, so that races load again.
SEAM void LeaveRace() { FreeRaceFiles(); }

SEAM void CreateCars() { AssignComputerCars(); }
SEAM void CreateChaseCameras() {}
SEAM void LoadRaceSounds() {}
SEAM void CreateWorld() {}
SEAM void PrepareAnimPaths() {}
SEAM void InitComputerDrivers() {}
SEAM void ClearDriveControls() {}
SEAM void CreateEffectPool() {}
SEAM void LayoutPanel() {}
SEAM void ResetRaceState() {}
SEAM void StartPlacementAnimations() {}
SEAM void LoadGhost() {}
SEAM void SetRaceGraphicsMode() {}
SEAM void RestoreGamePalette() {}
SEAM void SurfaceGridLoad(const char*) {}

SEAM void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReadyBarrier(NetSession*) {}
SEAM void netStartBarrier(NetSession*) {}

SEAM int32_t CarsInRace = 0;
SEAM void BuildLightConeMask() {}
SEAM void ResetRaceClock() {}

SEAM void PlaceCarObjects(int32_t) {}
SEAM void UpdateChaseCamera() {}
SEAM void PresentFrame() {}
SEAM void DrawRaceFrame(double) {}
SEAM void DrawPauseMenu() {}
SEAM void DrawConfirmBox() {}
SEAM void UpdateWrongWay(int32_t, double) {}
SEAM int32_t PostHudMessage(const char*, int32_t, int32_t, int32_t) { return -1; }
