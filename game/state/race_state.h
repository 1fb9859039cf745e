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

// This machine's role in the race's network session, also kept in the race-setup record's netRole
// (a record never committed holds 0). Host and client have the values of the engine's netMode
// outcomes, which the lobby copies into the role.
enum NetRole : int32_t { NET_ROLE_LOCAL = 2, NET_ROLE_HOST = 3, NET_ROLE_CLIENT = 4 };
// The session's phase: the lobby's set-up, then the exchange that completes it, and in the race
// the wait until every player is ready, the start barrier and the race itself.
enum NetPhase : int32_t {
  NET_PHASE_SETUP = 0, NET_PHASE_EXCHANGE = 1, NET_PHASE_WAITING = 2, NET_PHASE_STARTING = 3,
  NET_PHASE_RACING = 4
};

// Role and phase of the race's network session.
struct NetSession {
  int32_t role;   // a NetRole
  int32_t spare;
  int32_t phase;  // a NetPhase
  int32_t playerCount;
};

constexpr uint32_t RACE_WORK_BYTES = 488000;  // the race work block's size

// The race's globals in one record, so that a test puts them all back to their program-start values
// at once (raceState = RaceState{}); the code uses them by the names below.
struct RaceState {
  PlayerRecord* PlayerRecords = nullptr;  // the player rows; null outside a race
  NetSession netSession{};

  // The race's own copy of the race-setup record (the loader reads it, the race writes it back).
  RaceSetupRecord raceSetup{};
  int32_t cdTrackPlaying = 0;  // the race's CD track (loader)
  int32_t soundEffectsOn = 0;  // 1 when race sound is on (loader)

  // Race-control flags.
  int32_t racePaused = 0;     // 1 = the local player paused (in-race keys)
  int32_t confirmKind = 0;    // the open yes/no question: 0 none, 1 quit, 2 restart
  int32_t questionOpen = 0;   // a yes/no question waits (in-race keys)
  int32_t restartDelay = 0;   // ticks since restart was chosen; 0 = not running
  int32_t quitDelay = 0;      // ticks since quit was chosen; 0 = not running
  int32_t netNotice = 0;      // the notice being sent (a NetNoticeCode of net_notice.h), 0 none
  int32_t noticePlayer = 0;   // the player it names (the one that quit, the one eliminated)
  int32_t raceEndRequest = 0; // whatever ends the race sets 1
  int32_t raceRestart = 0;    // 1 = load the same race again after leaving
  int32_t championshipRetries = 0;

  // Notice timers and the player-quit notices shown (the race set-up clears the first 8).
  int32_t hostQuitTimer = 0;
  int32_t hostRestartTimer = 0;
  int32_t noticeShown[PLAYER_ROWS] = {};

  // Name tags over remote players' cars (car object placement); null while not placed.
  ObjectHandle* carNameTags[MAX_CARS] = {};
  // The current track's palette file as loaded (8-byte header, then R, G, B); null outside a race.
  const uint8_t* trackPaletteFile = nullptr;

  // Race-frame flags.
  int32_t leaveRequested = 0;        // 1 once the race is being left through the closing iris
  int32_t splitCollapsed = 0;        // 1 once a split-screen race shows one view
  int32_t finishBannerTimer[2] = {-1, -1};  // per viewport, -1 idle
  int32_t tvCameraIndex = 0;         // the TV camera in use
  int32_t tvSwitchCounter = 0;

  // Race values the loader copies from the race-setup record.
  int32_t raceTrack = 0;      // 0..6
  int32_t raceMode = 1;       // 0 championship, 1 single race, 2 time trial, 3 pursue
  int32_t raceCup = 0;        // 0..3
  int32_t raceLanguage = 0;   // 0 English, 1 German, 2 Italian, 3 Spanish, 4 Swedish, 5 French
  int32_t raceSplitScreen = 0;
  int32_t raceGhost = 0;      // ghost option
  int32_t startGridOrder[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // grid place of each car
  double trackBestTotal = 0.0;  // best total time of the track, from the record

  // More of the race's values from the record (the loader's ReadRaceSetup).
  int32_t raceObstacles = 0;
  int32_t viewSize = 0, savedViewSize = 0;
  int32_t raceSkidMarks = 0, raceSmoke = 0, raceCameraPass = 0;
  int32_t raceCarCount = 0;
  int32_t raceSoundVolume = 0;
  int32_t viewportCount = 1;
  int32_t hudLayoutSet = 1;
  int32_t soundSetup[2] = {6, 100};
  uint8_t* raceWorkBlock = nullptr;  // 640-pixel rows the loading and result pages compose on (loader)

  // The result screens: the retry prompt offers a retry (1), and the rows drawn so far.
  int32_t retryOffered = 0;
  int32_t resultRowsDrawn = 0;

  // The code of the key the in-race keys last acted on; 0 once none of them is held.
  uint32_t lastRaceKey = 0;

  // Race-wide values of the race set-up.
  double LapRecord = 0.0;
  int32_t CarsInRace = 0;   // cars not yet eliminated
  int32_t outCarCount = 0;  // cars out of the race
  int32_t resultsOutHandled = 0;  // out-cars the result screen has handled (the game frame clears it)
  int32_t ChampionshipPoints[MAX_CARS] = {};  // kept over the races of a cup
  int32_t ResultsTrack = 0;                  // the track kept for the results and the ghost file

  // Pause and results values that every race start resets (race set-up); the race-frame ones are in
  // race_view.h.
  int32_t pauseMenuItem = 0;        // 0 continue, 1 restart, 2 quit, 3 CD track
  int32_t resultsState = 0;         // results page state 0..8
  double resultsSwingAngle = 0.0;     // radians
  int32_t resultsChoice = 0;        // retry page: 0 retry, 1 quit
  int32_t resultsRevealCounter = 0; // 0..319
  int32_t resultsAltView = 1;       // 1 shows the rows, 0 only the TV picture
  int32_t resultsRow = 0;           // the row being revealed
  int32_t resultsRowValues[8] = {};  // per-row values of the results pages
  int32_t resultsPageValue = 0;
  int32_t resultsPlayer = 0;        // the player index the in-race keys record for the results
  int32_t hudStartLightStage = 0;   // heads-up display start lights
  int32_t hudFinishSound = 0;       // 1 once the finish sound was played
  int32_t frameDriverCounter = 0;   // the race frame driver's further counter
};
extern RaceState raceState;
inline auto& PlayerRecords = raceState.PlayerRecords;
inline auto& netSession = raceState.netSession;
// The race is one of a network session, this machine its host or a client.
inline bool networkGame() { return netSession.role == NET_ROLE_HOST || netSession.role == NET_ROLE_CLIENT; }
inline auto& raceSetup = raceState.raceSetup;
inline auto& cdTrackPlaying = raceState.cdTrackPlaying;
inline auto& soundEffectsOn = raceState.soundEffectsOn;
inline auto& racePaused = raceState.racePaused;
inline auto& confirmKind = raceState.confirmKind;
inline auto& questionOpen = raceState.questionOpen;
inline auto& restartDelay = raceState.restartDelay;
inline auto& quitDelay = raceState.quitDelay;
inline auto& netNotice = raceState.netNotice;
inline auto& noticePlayer = raceState.noticePlayer;
inline auto& raceEndRequest = raceState.raceEndRequest;
inline auto& raceRestart = raceState.raceRestart;
inline auto& championshipRetries = raceState.championshipRetries;
inline auto& hostQuitTimer = raceState.hostQuitTimer;
inline auto& hostRestartTimer = raceState.hostRestartTimer;
inline auto& noticeShown = raceState.noticeShown;
inline auto& carNameTags = raceState.carNameTags;
inline auto& trackPaletteFile = raceState.trackPaletteFile;
inline auto& leaveRequested = raceState.leaveRequested;
inline auto& splitCollapsed = raceState.splitCollapsed;
inline auto& finishBannerTimer = raceState.finishBannerTimer;
inline auto& tvCameraIndex = raceState.tvCameraIndex;
inline auto& tvSwitchCounter = raceState.tvSwitchCounter;
inline auto& raceTrack = raceState.raceTrack;
inline auto& raceMode = raceState.raceMode;
inline auto& raceCup = raceState.raceCup;
inline auto& raceLanguage = raceState.raceLanguage;
inline auto& raceSplitScreen = raceState.raceSplitScreen;
inline auto& raceGhost = raceState.raceGhost;
inline auto& startGridOrder = raceState.startGridOrder;
inline auto& trackBestTotal = raceState.trackBestTotal;
inline auto& raceObstacles = raceState.raceObstacles;
inline auto& viewSize = raceState.viewSize;
inline auto& savedViewSize = raceState.savedViewSize;
inline auto& raceSkidMarks = raceState.raceSkidMarks;
inline auto& raceSmoke = raceState.raceSmoke;
inline auto& raceCameraPass = raceState.raceCameraPass;
inline auto& raceCarCount = raceState.raceCarCount;
inline auto& raceSoundVolume = raceState.raceSoundVolume;
inline auto& viewportCount = raceState.viewportCount;
inline auto& hudLayoutSet = raceState.hudLayoutSet;
inline auto& soundSetup = raceState.soundSetup;
inline auto& raceWorkBlock = raceState.raceWorkBlock;
inline auto& retryOffered = raceState.retryOffered;
inline auto& resultRowsDrawn = raceState.resultRowsDrawn;
inline auto& lastRaceKey = raceState.lastRaceKey;
inline auto& LapRecord = raceState.LapRecord;
inline auto& CarsInRace = raceState.CarsInRace;
inline auto& outCarCount = raceState.outCarCount;
inline auto& resultsOutHandled = raceState.resultsOutHandled;
inline auto& ChampionshipPoints = raceState.ChampionshipPoints;
inline auto& ResultsTrack = raceState.ResultsTrack;
inline auto& pauseMenuItem = raceState.pauseMenuItem;
inline auto& resultsState = raceState.resultsState;
inline auto& resultsSwingAngle = raceState.resultsSwingAngle;
inline auto& resultsChoice = raceState.resultsChoice;
inline auto& resultsRevealCounter = raceState.resultsRevealCounter;
inline auto& resultsAltView = raceState.resultsAltView;
inline auto& resultsRow = raceState.resultsRow;
inline auto& resultsRowValues = raceState.resultsRowValues;
inline auto& resultsPageValue = raceState.resultsPageValue;
inline auto& resultsPlayer = raceState.resultsPlayer;
inline auto& hudStartLightStage = raceState.hudStartLightStage;
inline auto& hudFinishSound = raceState.hudFinishSound;
inline auto& frameDriverCounter = raceState.frameDriverCounter;

// Player row of car i (PlayerRecords). While no rows are loaded (or for a car without a row),
// car 0 answers as the local player and every other car as a computer car.
int32_t PlayerKind(int32_t car);     // 0 local human, 1 computer, 2 remote human
int32_t PlayerModel(int32_t car);    // 0..10
int32_t PlayerGearbox(int32_t car);  // 0 manual, 1 automatic
const char* PlayerName(int32_t car);
// Viewport rectangle of player row i: left, top, right, bottom (right and bottom exclusive).
void PlayerViewport(int32_t row, int32_t out[4]);
