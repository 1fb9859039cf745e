// Neutral stand-ins for the front-end parts still to come. Weak, so that the real ones and tests'
// recording fakes take their place.
#include "game/frontend/seams.h"

#include "engine/gfx2d/display.h"

#define SEAM __attribute__((weak))

SEAM int32_t MenuPageInput(uint8_t, int8_t) { return 0; }
SEAM void MenuPageUpdate() {}
SEAM void ConfirmQuit(int32_t, int8_t) {}
SEAM void ConfirmStartRace(int32_t, int8_t) {}
SEAM void OpenNetworkGame(int32_t, int8_t) {}
SEAM void ConfirmRestoreSettings(int32_t, int8_t) {}
SEAM void ConfirmResetGhosts(int32_t, int8_t) {}
extern SEAM MenuCallback const MenuCallbacks[5] = {ConfirmQuit, ConfirmStartRace, OpenNetworkGame,
                                            ConfirmRestoreSettings, ConfirmResetGhosts};
// No menu sound: nothing to feed.
SEAM void PollMenuSound() {}
SEAM void FlipMenuScreen() { gfxShowFrame(&gfxScreenRecords[0]); }
SEAM int32_t soundOn = 0;
namespace {
// Every colour drawn as itself: [s * 256 + d] = s.
struct IdentityTable {
  uint8_t entries[65536];
  IdentityTable() {
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) entries[s * 256 + d] = uint8_t(s);
  }
};
IdentityTable g_identity;
}  // namespace
SEAM const uint8_t* MenuColourTable = g_identity.entries;
