// Calls and values of game-flow Parts not built yet: real names, neutral results, nothing else.
#include <cmath>

#include "engine/sound/sound.h"
#include "game/flow/race_state.h"
#include "game/flow/sections.h"
#include "game/flow/shell.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"

int32_t racePaused = 0;
int32_t restartDelay = 0;
int32_t leaveRequested = 0;
int32_t splitCollapsed = 0;
int32_t finishBannerTimer[2] = {-1, -1};
int32_t tvCameraIndex = 0;
int32_t tvSwitchCounter = 0;
int32_t netNotice = 0;
int32_t noticePlayer = 0;

int32_t raceTrack = 0;
int32_t raceMode = 1;
int32_t raceCup = 0;
int32_t raceLanguage = 0;
int32_t raceSplitScreen = 0;
int32_t raceGhost = 0;
int32_t netRole = 2;
int32_t startGridOrder[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
double trackBestTotal = 0.0;

double LapRecord = 0.0;
int32_t CarsInRace = 0;
int32_t outCarCount = 0;

PlacementRecord* Placements = nullptr;
int32_t placementCount = 0;
PlacementTypeRow* PlacementTypeFields = nullptr;
PlacementSection* PlacementSections = nullptr;
SectionRow* SectionTable = nullptr;
int32_t SectionsPerLap = 0;

// Weak, so that tests can link recording versions in their place.
#define SEAM __attribute__((weak))

// Car 0 is the local player, every other car a computer car.
SEAM int32_t PlayerKind(int32_t car) { return car == 0 ? 0 : 1; }
SEAM int32_t PlayerModel(int32_t) { return 0; }
SEAM int32_t PlayerGearbox(int32_t) { return 1; }
SEAM const char* PlayerName(int32_t) { return ""; }
SEAM void PlayerViewport(int32_t, int32_t out[4]) {
  out[0] = 0;
  out[1] = 0;
  out[2] = 640;
  out[3] = 480;
}
// The values the chase cameras start with.
SEAM void ChaseCameraProjection(int32_t, int32_t* xScale, int32_t* yScale, double* nearDistance) {
  *xScale = 200;
  *yScale = 164;
  *nearDistance = 25.0;
}

// Plays where it is asked, unattenuated, until the listener rules land.
SEAM uint32_t PlayPositionedSound(int32_t bank, int32_t group, int32_t sample, int32_t loops, int32_t volume,
                             int32_t rate, int32_t priorityBias, float, float) {
  SoundRequest r{bank, group, sample, loops, volume, rate, priorityBias, 0};
  return sndPlay(&r);
}
SEAM int SetRaceGraphicsMode() { return 0; }
// The clock and the cars' times; the lap record comes with the race set-up.
SEAM void ResetRaceClock() {
  for (int32_t i = 0; CarRecords && i < carCount; ++i) {
    CarRecords[i].raceTime = 0;
    for (double& t : CarRecords[i].lapTimes) t = 0;
    CarRecords[i].lastLapTime = 0;
  }
  clockOrigin = static_cast<int32_t>(appClock);
}
SEAM int32_t GameFontSlot(int32_t) { return -1; }
SEAM int32_t RaceScreenWidth() { return 640; }

namespace {
// Far-off values would take forever by single periods; non-finite ones never arrive.
double reduce(double v, double period) {
  if (!std::isfinite(v) || !(period > 0)) return 0.0;
  if (std::fabs(v) > 1e6 * period) v = std::fmod(v, period);
  return v;
}
}  // namespace

double WrapAngle(double angle) {
  angle = reduce(angle, 6.2831853071796);
  while (angle < 0) angle += 6.2831853071796;
  while (angle >= 6.2831853071796) angle -= 6.2831853071796;
  return angle;
}
double WrapValue(double value, double period) {
  value = reduce(value, period);
  if (value < 0) {
    while (value < 0) value += period;
  } else {
    while (value >= period) value -= period;
  }
  return value;
}
