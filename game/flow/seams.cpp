// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/flow/panel_layout.h"
#include "game/flow/race_loader.h"
#include "game/flow/shell.h"
#include "game/sim/ground.h"
#include "game/flow/utils.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"
#include "game/sim/surface_anim.h"

#define SEAM __attribute__((weak))

// Leaving frees what the loader took, so that races load again: the ground grid names world
// objects, the world and the sound go before the race group.
SEAM void LeaveRace() {
  FreePanelSprites();
  ReleaseSurfaceAnimations();
  SurfaceGridFree();
  worldFree();
  sndExit();
  FreeRaceFiles();
}

SEAM void InitComputerDrivers() {}

SEAM void netSendCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReceiveCarStates(NetSession*, CarRecord*, BodyRecord*) {}
SEAM void netReadyBarrier(NetSession*) {}
SEAM void netStartBarrier(NetSession*) {}

SEAM void DrawPauseMenu() {}
SEAM void DrawConfirmBox() {}
// The results pages draw nothing yet; leaving through the iris still ends the race.
SEAM void DrawRaceResults() {}
SEAM void RaceResults() {}
