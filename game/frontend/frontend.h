// The front end as the game frame calls it, and its quick start: when the command line names any
// race choice, the first entry commits the record as given and starts the race at once, and the
// entry after that race quits.
#pragma once
#include <cstdint>

#include "game/frontend/fe_state.h"
#include "game/state/race_setup.h"

int FrontEndEnter();     // 1, or 0 when the menus' memory cannot be had (the game then quits)
int FrontEndFrame();     // 1 run, 2 start the race, 3 quit (the record has been written)
int FrontEndShutdown();  // 1
// The quick start's frame: FrontEndFrame runs it instead of the menus' when the quick start took
// the entry.
int QuickStartFrame();

// The menu choices turned into the race fields for one local player (no second player, no
// network): the grid, the names, gearboxes and kinds, the track, view size, car count, grid order
// and the local network role (NET_ROLE_LOCAL).
void CommitLocalChoices(RaceSetupRecord& rec);

// The quick start's choices and the entry count in one record, so that a test puts them back at once
// (quickStartState = QuickStartState{}); the code uses them by the names below.
struct QuickStartState {
  // Command-line choices of the quick start, -1 when not given: mode 0..3, track 0..6, car 0..10.
  int32_t frontEndModeChoice = -1;
  int32_t frontEndTrackChoice = -1;
  int32_t frontEndCarChoice = -1;
  // Player 1's controls 0..3, gearbox 0/1 and auto-accelerate 0/1, -1 when not given.
  int32_t frontEndControlsChoice = -1;
  int32_t frontEndGearboxChoice = -1;
  int32_t frontEndAutoAccelChoice = -1;
  // 1 = take the quick start even without a choice (tests of the game's life cycle).
  int32_t frontEndQuickStart = 0;
  // The ghost car (record word 0x10) and obstacles (0x14) options 0/1, -1 when not given.
  int32_t frontEndGhostChoice = -1;
  int32_t frontEndObstaclesChoice = -1;
  // Entries since program start (tests).
  int32_t frontEndEntries = 0;
};
extern QuickStartState quickStartState;
inline auto& frontEndModeChoice = quickStartState.frontEndModeChoice;
inline auto& frontEndTrackChoice = quickStartState.frontEndTrackChoice;
inline auto& frontEndCarChoice = quickStartState.frontEndCarChoice;
inline auto& frontEndControlsChoice = quickStartState.frontEndControlsChoice;
inline auto& frontEndGearboxChoice = quickStartState.frontEndGearboxChoice;
inline auto& frontEndAutoAccelChoice = quickStartState.frontEndAutoAccelChoice;
inline auto& frontEndQuickStart = quickStartState.frontEndQuickStart;
inline auto& frontEndGhostChoice = quickStartState.frontEndGhostChoice;
inline auto& frontEndObstaclesChoice = quickStartState.frontEndObstaclesChoice;
inline auto& frontEndEntries = quickStartState.frontEndEntries;

// True when the quick start runs this program (any choice given, or frontEndQuickStart).
bool QuickStartWanted();
// The window closes while the front end runs: the menus keep the player's choices in the record
// (the quick start has written its record already), then the front end is shut down.
void FrontEndQuitNow();
