// The front end as the game frame calls it. Until the menus exist this is a stand-in: the first
// entry of a run loads the record, commits one local player's choices (with the command line's
// mode, track and car), writes skd_win.mvl and starts the race; a later entry (the race was left)
// writes the record again and quits.
#pragma once
#include <cstdint>

#include "game/frontend/race_setup.h"

int FrontEndEnter();     // 1 when the menus are up
int FrontEndFrame();     // 1 or less while the menus run, 2 start the race, 3 quit
int FrontEndShutdown();  // 1

// The menu choices turned into the race fields for one local player (no second player, no
// network): the grid, the names, gearboxes and kinds, the track, view size, car count, grid order
// and the network role 2.
void CommitLocalChoices(RaceSetupRecord& rec);

// Command-line choices of the stand-in, -1 when not given: mode 0..3, track 0..6, car model 0..10.
extern int32_t frontEndModeChoice;
extern int32_t frontEndTrackChoice;
extern int32_t frontEndCarChoice;
// Player 1's controls 0..3, gearbox 0/1 and auto-accelerate 0/1, -1 when not given.
extern int32_t frontEndControlsChoice;
extern int32_t frontEndGearboxChoice;
extern int32_t frontEndAutoAccelChoice;
// The ghost car (record word 0x10) and obstacles (0x14) options 0/1, -1 when not given.
extern int32_t frontEndGhostChoice;
extern int32_t frontEndObstaclesChoice;
// Entries since program start (tests).
extern int32_t frontEndEntries;
