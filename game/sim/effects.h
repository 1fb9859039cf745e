// The effects as their callers use them: this header declares nothing of its own and gathers
// the headers of the files that define them.
#pragma once

#include "game/sim/effect_handlers.h"
#include "game/sim/effect_spawn.h"
#include "game/sim/effect_tables.h"
#include "game/sim/effect_update.h"
#include "game/sim/exhaust_smoke.h"
#include "game/sim/skid_marks.h"
#include "game/sim/turbo_effects.h"
#include "game/sim/wheel_emitters.h"
#include "game/sim/wreck_controllers.h"
