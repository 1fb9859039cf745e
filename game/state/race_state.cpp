#include "game/state/race_state.h"

#include <cstring>

PlayerRecord* PlayerRecords = nullptr;
NetSession netSession{};
RaceSetupRecord raceSetup{};
int32_t cdTrackPlaying = 0;
int32_t soundEffectsOn = 0;

int32_t racePaused = 0;
int32_t confirmKind = 0;
int32_t questionOpen = 0;
int32_t restartDelay = 0;
int32_t quitDelay = 0;
int32_t netNotice = 0;
int32_t noticePlayer = 0;
int32_t raceEndRequest = 0;
int32_t raceRestart = 0;
int32_t championshipRetries = 0;

int32_t hostQuitTimer = 0;
int32_t hostRestartTimer = 0;
int32_t noticeShown[PLAYER_ROWS] = {};

ObjectHandle* carNameTags[MAX_CARS] = {};
const uint8_t* trackPaletteFile = nullptr;

int32_t leaveRequested = 0;
int32_t splitCollapsed = 0;
int32_t finishBannerTimer[2] = {-1, -1};
int32_t tvCameraIndex = 0;
int32_t tvSwitchCounter = 0;

int32_t raceTrack = 0;
int32_t raceMode = 1;
int32_t raceCup = 0;
int32_t raceLanguage = 0;
int32_t raceSplitScreen = 0;
int32_t raceGhost = 0;
int32_t startGridOrder[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
double trackBestTotal = 0.0;

int32_t raceObstacles = 0;
int32_t viewSize = 0, savedViewSize = 0;
int32_t raceSkidMarks = 0, raceSmoke = 0, raceCameraPass = 0;
int32_t raceCarCount = 0;
int32_t raceSoundVolume = 0;
int32_t viewportCount = 1;
int32_t hudLayoutSet = 1;
int32_t soundSetup[2] = {6, 100};
uint8_t* raceWorkBlock = nullptr;

int32_t retryOffered = 0;
int32_t resultRowsDrawn = 0;

uint32_t lastRaceKey = 0;

double LapRecord = 0.0;
int32_t CarsInRace = 0;
int32_t outCarCount = 0;
int32_t resultsOutHandled = 0;
int32_t ChampionshipPoints[MAX_CARS] = {};
int32_t ResultsTrack = 0;

int32_t pauseMenuItem = 0;
int32_t resultsState = 0;
double resultsSwingAngle = 0.0;
int32_t resultsChoice = 0;
int32_t resultsRevealCounter = 0;
int32_t resultsAltView = 1;
int32_t resultsRow = 0;
int32_t resultsRowValues[8] = {};
int32_t resultsPageValue = 0;
int32_t resultsPlayer = 0;
int32_t hudStartLightStage = 0;
int32_t hudFinishSound = 0;
int32_t frameDriverCounter = 0;

namespace {
const PlayerRecord* row(int32_t car) {
  return PlayerRecords && car >= 0 && car < PLAYER_ROWS ? &PlayerRecords[car] : nullptr;
}
}  // namespace

int32_t PlayerKind(int32_t car) {
  if (const PlayerRecord* p = row(car)) return p->kind;
  return car == 0 ? 0 : 1;
}
int32_t PlayerModel(int32_t car) {
  const PlayerRecord* p = row(car);
  return p ? p->model : 0;
}
int32_t PlayerGearbox(int32_t car) {
  const PlayerRecord* p = row(car);
  return p ? p->gearbox : 1;
}
const char* PlayerName(int32_t car) {
  // The name field need not end in a zero: a copy that does.
  static char names[PLAYER_ROWS][sizeof(PlayerRecord::name) + 1];
  const PlayerRecord* p = row(car);
  if (!p) return "";
  char* out = names[car];
  std::memcpy(out, p->name, sizeof p->name);
  out[sizeof p->name] = 0;
  return out;
}
void PlayerViewport(int32_t r, int32_t out[4]) {
  if (const PlayerRecord* p = row(r)) {
    for (int k = 0; k < 4; ++k) out[k] = p->viewport[k];
    return;
  }
  out[0] = 0;
  out[1] = 0;
  out[2] = 640;
  out[3] = 480;
}
