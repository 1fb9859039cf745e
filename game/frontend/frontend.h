// The front end as the game frame calls it (FrontEndEnter, FrontEndFrame, FrontEndShutdown, in
// fe_state.h with the state they share), and its quick start: when the command line names any
// race choice, the first entry commits the record as given and starts the race at once, and the
// entry after that race quits.
#pragma once
#include <cstdint>

#include "game/frontend/fe_state.h"
#include "game/frontend/race_setup.h"

// The menu choices turned into the race fields for one local player (no second player, no
// network): the grid, the names, gearboxes and kinds, the track, view size, car count, grid order
// and the network role 2.
void CommitLocalChoices(RaceSetupRecord& rec);

// Command-line choices of the quick start, -1 when not given: mode 0..3, track 0..6, car 0..10.
extern int32_t frontEndModeChoice;
extern int32_t frontEndTrackChoice;
extern int32_t frontEndCarChoice;
// Player 1's controls 0..3, gearbox 0/1 and auto-accelerate 0/1, -1 when not given.
extern int32_t frontEndControlsChoice;
extern int32_t frontEndGearboxChoice;
extern int32_t frontEndAutoAccelChoice;
// 1 = take the quick start even without a choice (tests of the game's life cycle).
extern int32_t frontEndQuickStart;
// The ghost car (record word 0x10) and obstacles (0x14) options 0/1, -1 when not given.
extern int32_t frontEndGhostChoice;
extern int32_t frontEndObstaclesChoice;
// Entries since program start (tests).
extern int32_t frontEndEntries;
// True when the quick start runs this program (any choice given, or frontEndQuickStart).
bool QuickStartWanted();
// The window closes while the front end runs: the menus keep the player's choices in the record
// (the quick start has written its record already), then the front end is shut down.
void FrontEndQuitNow();
