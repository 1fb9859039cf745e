// Neutral stand-ins for the race-simulation parts still to come. Weak, so that tests link
// recording fakes in their place.
#include "game/sim/seams.h"

#include "game/sim/ghost.h"
#include "game/state/race_state.h"
#include "game/sim/race_step.h"
#include "game/sim/computer_driver.h"
#include "game/state/records.h"

#define SEAM __attribute__((weak))

int32_t GhostRecordingFull = 0;
int32_t resultsOutHandled = 0;
