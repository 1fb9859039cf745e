// The game's hooks, watched around each test (tests/support/state_check.h). Its records are not:
// each fixture puts the records it uses back to their program-start values as it starts
// (raceState = RaceState{}), and the calls a test makes write them.
#include <type_traits>

#include "game/frontend/fe_common.h"
#include "game/frontend/menu.h"
#include "game/frontend/page_input.h"
#include "game/net/net_protocol.h"
#include "game/program/game.h"
#include "game/program/race_start.h"
#include "game/program/shell.h"
#include "game/sim/effect_update.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/state/utils.h"
#include "game/view/panels.h"
#include "game/view/race_view.h"
#include "tests/support/state_check.h"

namespace {

#define QX_WATCH(object)                                                  \
  static_assert(std::is_trivially_copyable_v<decltype(object)>, #object); \
  qxtest::watchBytes(#object, &object, sizeof object)

const bool watching = [] {
  QX_WATCH(gameExitHooks);
  QX_WATCH(gameFrameHooks);
  QX_WATCH(raceStartHooks);
  QX_WATCH(shellHooks);
  QX_WATCH(raceStepHooks);
  QX_WATCH(raceLogicHooks);
  QX_WATCH(effectUpdateHooks);
  QX_WATCH(raceFrameHooks);
  QX_WATCH(netProtocolHooks);
  QX_WATCH(menuClock);
  QX_WATCH(frontEndAllocate);
  QX_WATCH(frontEndClock);
  QX_WATCH(frontEndReopenDisplay);
  QX_WATCH(panelAllocate);
  // The finish aid, which a test turns on for its own race.
  QX_WATCH(finishAtTime);
  QX_WATCH(finishAtPlace);
  return true;
}();

}  // namespace
