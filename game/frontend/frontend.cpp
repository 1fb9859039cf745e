/*
 * Sends the front end's enter, frame, shutdown and quit calls either to the menus or to a quick
 * start that skips them. FrontEndEnter decides once and keeps the answer in g_quickEntry, so it
 * must run before the other calls. The quick start does its work in one frame: it loads the setup
 * record, completes it through CommitLocalChoices, lays the given choices over it, saves it and
 * asks for the race.
 */
#include "game/frontend/frontend.h"

#include <cstring>

#include "engine/core/log.h"
#include "game/frontend/fe_shell.h"
#include "game/frontend/settings.h"
#include "game/state/race_state.h"

constinit QuickStartState quickStartState;

namespace {
bool g_entered = false;  // a frame of this entry has run
bool g_quickEntry = false;  // this entry runs the quick start
}

bool QuickStartWanted() {
  return frontEndQuickStart || frontEndModeChoice >= 0 || frontEndTrackChoice >= 0 ||
         frontEndCarChoice >= 0 || frontEndControlsChoice >= 0 || frontEndGearboxChoice >= 0 ||
         frontEndAutoAccelChoice >= 0 || frontEndGhostChoice >= 0 || frontEndObstaclesChoice >= 0;
}

int FrontEndEnter() {
  g_entered = false;
  g_quickEntry = QuickStartWanted();
  if (g_quickEntry) return 1;
  return MenusEnter();
}

int FrontEndShutdown() { return g_quickEntry ? 1 : MenusShutdown(); }

void FrontEndQuitNow() {
  if (!g_quickEntry) MenusQuitNow();
  FrontEndShutdown();
}

void CommitLocalChoices(RaceSetupRecord& r) {
  RebuildSelectableCars(r);
  // The list must be rebuilt first, because carChoice[0] is an index into it.
  r.gridModel[0] = SelectableCars[r.carChoice[0]];
  r.gridModel[1] = 1;
  for (int i = 2; i < GRID_SLOTS; ++i) r.gridModel[i] = i;
  for (int i = 1; i < GRID_SLOTS; ++i) {
    // Cleared first, so the name is zero after its four code bytes.
    std::memset(r.gridName[i], 0, NAME_BYTES);
    std::memcpy(r.gridName[i], CarModelCodes[r.gridModel[i]], 4);
  }
  for (int i = 1; i < GRID_SLOTS; ++i) r.gridGearbox[i] = 1;
  r.gridKind[0] = 0;
  for (int i = 1; i < GRID_SLOTS; ++i) r.gridKind[i] = 1;
  // Mode 0 fixes the track at 0; the others take the track page's item.
  r.track = r.gameMode != 0 ? r.pageItem[6] : 0;
  r.viewSize = 3 - r.viewSizeMenu;
  r.carCount = r.gameMode == 2 ? 1 : 6;
  for (int i = 0; i < GRID_SLOTS; ++i) r.gridOrder[i] = i;
  r.reserved58F = 0;
  r.netRole = NET_ROLE_LOCAL;
  netSession.role = NET_ROLE_LOCAL;
}

int FrontEndFrame() { return g_quickEntry ? QuickStartFrame() : MenusFrame(); }

// The quick start: the record as the command line gives it, the race at once; the entry after
// the race quits.
int QuickStartFrame() {
  // Later frames of the same entry only report that the front end is still running.
  if (g_entered) return 1;
  g_entered = true;
  ++frontEndEntries;
  RaceSetupRecord& r = frontEndSetup;
  LoadFrontEndSetup();
  // The mode comes first: the car count follows from it.
  if (frontEndEntries == 1 && frontEndModeChoice >= 0) r.gameMode = frontEndModeChoice;
  CommitLocalChoices(r);
  if (frontEndEntries > 1) {
    SaveRaceSetupFile(r);
    return 3;
  }
  // These must follow CommitLocalChoices, which sets the track and gridModel[0] and would
  // overwrite them. A negative choice keeps the record's value.
  if (frontEndTrackChoice >= 0) r.track = frontEndTrackChoice;
  if (frontEndCarChoice >= 0) r.gridModel[0] = frontEndCarChoice;
  if (frontEndControlsChoice >= 0) r.controls[0] = frontEndControlsChoice;
  if (frontEndGearboxChoice >= 0) r.gridGearbox[0] = frontEndGearboxChoice;
  if (frontEndAutoAccelChoice >= 0) r.autoAccel[0] = frontEndAutoAccelChoice;
  if (frontEndGhostChoice >= 0) r.ghostCar = frontEndGhostChoice;
  if (frontEndObstaclesChoice >= 0) r.obstacles = frontEndObstaclesChoice;
  SaveRaceSetupFile(r);
  logPrintf("Front end stand-in: mode %d, track %d, car %d, %d cars\n", r.gameMode, r.track,
            r.gridModel[0], r.carCount);
  return 2;
}
