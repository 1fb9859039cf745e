// Neutral stand-ins for the flow parts still to come. Weak, so that the life-cycle tests link
// recording fakes in their place.
#include "game/flow/seams.h"

#include "engine/net/net.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/view/panel_layout.h"
#include "game/program/race_loader.h"
#include "game/program/shell.h"
#include "game/sim/computer_driver.h"
#include "game/sim/ground.h"
#include "game/state/utils.h"
#include "game/sim/race_step.h"
#include "game/state/records.h"
#include "game/sim/surface_anim.h"

#define SEAM __attribute__((weak))

