// Leaving the race: everything the race built is released in a fixed order and the race-setup
// record goes back to its file.
#include <cstdint>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/sim/computer_driver.h"
#include "game/sim/ghost.h"
#include "game/sim/ground.h"
#include "game/sim/positions.h"
#include "game/sim/surface_anim.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/race_end.h"
#include "game/view/screen.h"

namespace {
// The 640 x 480 screen: the 480000 bytes of the old full-screen clear ran past it.
void blankScreen() {
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  PresentOverlay();
}
}  // namespace

void LeaveRace() {
  if (SystemPalette) gfxSetPalette(SystemPalette + 8);
  blankScreen();
  cdStop();
  SurfaceGridFree();
  FreePanelSprites();
  FreeComputerDrivers();
  worldFree();
  sndExit();
  SaveRaceSetup();
  if (trackPicture) memFree(MEM_DEFAULT_GROUP, trackPicture);
  trackPicture = nullptr;
  trackPictureSize = 0;
  UnloadRaceFonts();
  ReleaseSurfaceAnimations();
  // Written whole once more: what the steps above changed in the copy goes to the file too.
  SaveRaceSetupFile(raceSetup);
  blankScreen();
  // The race group goes, and with it every block the race pointers name.
  FreeRaceFiles();
  GhostHandles = nullptr;
  GhostSamples = nullptr;
  HudMessages = nullptr;
}
