// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#define SEAM __attribute__((weak))

SEAM void LoadStep1() {}
SEAM void LoadStep2() {}
SEAM void LoadStep3() {
  if (netSession.role != 3 && netSession.role != 4) netSession.phase = 4;
}
SEAM void LeaveRace() {}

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
