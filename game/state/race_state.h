// The race's globals that the game frame, the loader and the in-race code share, each with the
// one who writes it. Per-car state is in game/state/records.h.
#pragma once
#include <cstdint>

#include "engine/world/world.h"
#include "game/state/race_setup.h"
#include "game/state/records.h"

// One row per car (car i's row is i), allocated zeroed in the race group by the loader.
struct PlayerRecord {
  int32_t model;          // car model 0..10
  int32_t kind;           // 0 local human, 1 computer, 2 remote human
  int32_t input;          // 0 keyboard, 1 joystick, 2 pedals, 3 joypad (local humans)
  int32_t gearbox;        // 0 manual, 1 automatic
  int32_t gearCounter;    // ticks of the automatic gear choice
  int32_t gearThreshold;  // 30
  int32_t autoAccel;
  uint8_t keys[8];        // turn left, turn right, accelerate, brake, gear up, gear down, boost, rear view
  uint32_t lastKey;       // the keyboard controls' memory of the last gear key
  uint32_t lastSteerKey;  // and of the last steering key, apart so that steering never re-arms a gear key
  int32_t viewport[4];    // left, top, right, bottom (right and bottom exclusive)
  char name[15];
};
constexpr int PLAYER_ROWS = 11;
extern PlayerRecord* PlayerRecords;  // null outside a race

// Role and phase of the race's network session. role: 2 local game, 3 host, 4 client; phase: 0
// set-up, 1 set-up exchange, 2 waiting for players, 3 start barrier, 4 racing.
struct NetSession {
  int32_t role;
  int32_t spare;
  int32_t phase;
  int32_t playerCount;
};
extern NetSession netSession;

// The race's own copy of the race-setup record (the loader reads it, the race writes it back).
extern RaceSetupRecord raceSetup;
extern int32_t cdTrackPlaying;  // the race's CD track (loader)
extern int32_t soundEffectsOn;  // 1 when race sound is on (loader)

// Race-control flags.
extern int32_t racePaused;     // 1 = the local player paused (in-race keys)
extern int32_t confirmKind;    // the open yes/no question: 0 none, 1 quit, 2 restart
extern int32_t questionOpen;   // a yes/no question waits (in-race keys)
extern int32_t restartDelay;   // ticks since restart was chosen; 0 = not running
extern int32_t quitDelay;      // ticks since quit was chosen; 0 = not running
extern int32_t netNotice;      // 0, 100 host has quit, 101 host restarts, 102 a player has quit
extern int32_t noticePlayer;   // the player that quit (notice 102)
extern int32_t raceEndRequest; // whatever ends the race sets 1
extern int32_t raceRestart;    // 1 = load the same race again after leaving
extern int32_t championshipRetries;

// Notice timers and the player-quit notices shown (the race set-up clears the first 8).
extern int32_t hostQuitTimer;
extern int32_t hostRestartTimer;
extern int32_t noticeShown[PLAYER_ROWS];

// Name tags over remote players' cars (car object placement); null while not placed.
extern ObjectHandle* carNameTags[MAX_CARS];
// The current track's palette file as loaded (8-byte header, then R, G, B); null outside a race.
extern const uint8_t* trackPaletteFile;

// Race-frame flags.
extern int32_t leaveRequested;        // 1 once the race is being left through the closing iris
extern int32_t splitCollapsed;        // 1 once a split-screen race shows one view
extern int32_t finishBannerTimer[2];  // per viewport, -1 idle
extern int32_t tvCameraIndex;         // the TV camera in use
extern int32_t tvSwitchCounter;

// Race values the loader copies from the race-setup record.
extern int32_t raceTrack;      // 0..6
extern int32_t raceMode;       // 0 championship, 1 single race, 2 time trial, 3 pursue
extern int32_t raceCup;        // 0..3
extern int32_t raceLanguage;   // 0 English, 1 German, 2 Italian, 3 Spanish, 4 Swedish, 5 French
extern int32_t raceSplitScreen;
extern int32_t raceGhost;      // ghost option
extern int32_t startGridOrder[11];  // grid place of each car
extern double trackBestTotal;  // best total time of the track, from the record

// More of the race's values from the record (the loader's ReadRaceSetup).
extern int32_t raceObstacles;
extern int32_t viewSize, savedViewSize;
extern int32_t raceSkidMarks, raceSmoke, raceCameraPass;
extern int32_t raceCarCount;
extern int32_t raceSoundVolume;
extern int32_t viewportCount;
extern int32_t hudLayoutSet;
extern int32_t soundSetup[2];  // 6 and 100
constexpr uint32_t RACE_WORK_BYTES = 488000;
extern uint8_t* raceWorkBlock;  // 640-pixel rows the loading and result pages compose on (loader)

// The result screens: the retry prompt offers a retry (1), and the rows drawn so far.
extern int32_t retryOffered;
extern int32_t resultRowsDrawn;

// The code of the key the in-race keys last acted on; 0 once none of them is held.
extern uint32_t lastRaceKey;

// Race-wide values of the race set-up.
extern double LapRecord;
extern int32_t CarsInRace;   // cars not yet eliminated
extern int32_t outCarCount;  // cars out of the race
extern int32_t resultsOutHandled;  // out-cars the result screen has handled (the game frame clears it)
extern int32_t ChampionshipPoints[MAX_CARS];  // kept over the races of a cup
extern int32_t ResultsTrack;                  // the track kept for the results and the ghost file

// Pause and results values that every race start resets (race set-up); the race-frame ones are in
// race_view.h.
extern int32_t pauseMenuItem;        // 0 continue, 1 restart, 2 quit, 3 CD track
extern int32_t resultsState;         // results page state 0..8
extern double resultsSwingAngle;     // radians
extern int32_t resultsChoice;        // retry page: 0 retry, 1 quit
extern int32_t resultsRevealCounter; // 0..319
extern int32_t resultsAltView;       // 1 shows the rows, 0 only the TV picture
extern int32_t resultsRow;           // the row being revealed
extern int32_t resultsRowValues[8];  // per-row values of the results pages
extern int32_t resultsPageValue;
extern int32_t resultsPlayer;        // the player index the in-race keys record for the results
extern int32_t hudStartLightStage;   // heads-up display start lights
extern int32_t hudFinishSound;       // 1 once the finish sound was played
extern int32_t frameDriverCounter;   // the race frame driver's further counter

// Player row of car i (PlayerRecords). While no rows are loaded (or for a car without a row),
// car 0 answers as the local player and every other car as a computer car.
int32_t PlayerKind(int32_t car);     // 0 local human, 1 computer, 2 remote human
int32_t PlayerModel(int32_t car);    // 0..10
int32_t PlayerGearbox(int32_t car);  // 0 manual, 1 automatic
const char* PlayerName(int32_t car);
// Viewport rectangle of player row i: left, top, right, bottom (right and bottom exclusive).
void PlayerViewport(int32_t row, int32_t out[4]);
