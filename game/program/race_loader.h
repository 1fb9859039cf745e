// The race loader: the hand-over of the race-setup record into the race's copy and its globals,
// load step 1's files and the loading screen (the steps themselves are in race_steps.h, the
// computer cars' models in cars.h).
#pragma once
#include <cstdint>

#include "game/state/race_state.h"

// Built-in tables.
extern const int32_t ChampionshipTracks[4][7];
extern const int32_t DefaultCdTracks[7];
struct TrackNames {
  const char* directory;
  const char* base;
  const char* shortName;
};
extern const TrackNames TrackNameTable[7];
extern const char* const TrackDisplayNames[7];
extern const char* const LoadingTexts[6];

void SetTrackNames();
// Puts every field the race reads into its range, one log line per change; the number of changes.
int CorrectRaceSetup(RaceSetupRecord& rec);
// 0, or the exit code after the failure line.
int ReadRaceSetup();
// The track picture doubled, the track name's panel and the bar's two panels blended through the
// .PAN; the .TAB is not read yet.
void LoadingScreen();
void LoadingProgress(int32_t percent);
// Load step 1's files (level_files.h), in order, behind the loading screen: 0, or the exit code
// after the failure line.
int LoadLevelFiles();
extern int32_t loadingTextWidth;  // width of the loading text in font 1
// Frees what the loader took: race fonts, the track picture, the race group.
void FreeRaceFiles();
