// The race loader's three steps, the hand-over of the race-setup record into the race's copy and
// its globals, the computer cars' models and the loading screen.
#pragma once
#include <cstdint>

#include "game/state/race_state.h"

// Race globals from the record (ReadRaceSetup); the race_state.h ones are defined there.
extern int32_t raceObstacles;
extern int32_t viewSize, savedViewSize;
extern int32_t raceSkidMarks, raceSmoke, raceCameraPass;
extern int32_t raceCarCount;
extern int32_t raceSoundVolume;
extern int32_t viewportCount;
extern int32_t hudLayoutSet;
extern int32_t soundSetup[2];  // 6 and 100
constexpr uint32_t RACE_WORK_BYTES = 488000;
extern uint8_t* raceWorkBlock;  // 640-pixel rows the loading and result pages compose on

// Built-in tables.
extern const int32_t ChampionshipTracks[4][7];
extern const int32_t DefaultCdTracks[7];
extern const int32_t ComputerModels[4][10];
extern const char* const CarCodes[11];
extern const int32_t ModelColumn[11];
extern const int32_t ComputerTorqueBonus[4][11];
struct TrackNames {
  const char* directory;
  const char* base;
  const char* shortName;
};
extern const TrackNames TrackNameTable[7];
extern const char* const TrackDisplayNames[7];
extern const char* const LoadingTexts[6];

// What the computer drivers read of each model (start values; awareness set per race).
struct DriverTraits {
  double awareness;
};
extern DriverTraits DriverTraitsTable[11];

void SetTrackNames();
// Puts every field the race reads into its range, one log line per change; the number of changes.
int CorrectRaceSetup(RaceSetupRecord& rec);
// 0, or the exit code after the failure line.
int ReadRaceSetup();
void AssignComputerCars();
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
