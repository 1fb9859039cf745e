// The race set-up: race sounds and voices, the reset of every race-wide value, the animated
// surfaces, the race clock and the light-cone mask of the iris wipe.
#pragma once
#include <cstdint>

#include "game/state/records.h"

// Model directory names by model 0..10.
extern const char* const CarModelDirectories[11];
constexpr uint32_t ENGINE_TABLE_BYTES = 800;

// Race-wide values (LapRecord and CarsInRace are in race_state.h).
extern int32_t ChampionshipPoints[MAX_CARS];  // kept over the races of a cup
extern int32_t ResultsTrack;                  // the track kept for the results and the ghost file
extern uint32_t GhostVoice;                   // VoiceHandle of the ghost's sound, 0 none

// 800 x 405 bytes, row r at r x 800; built once at game start (game memory group).
constexpr int LIGHT_CONE_WIDTH = 800, LIGHT_CONE_ROWS = 405;
extern uint8_t* LightConeMask;

void LoadRaceSounds();
void ResetRaceState();
void StartPlacementAnimations();
void ResetRaceClock();
void BuildLightConeMask();
// The lap record of a track from the race's copy of the race-setup record.
double TrackLapRecord(int32_t track);
