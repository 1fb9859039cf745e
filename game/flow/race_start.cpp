// The race set-up: the race's sound and sample banks, the car voices, the reset of the race-wide
// values and the animated surfaces.
#include "game/flow/race_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/input/joystick.h"
#include "engine/sound/sound.h"
#include "game/flow/ghost.h"
#include "game/flow/level_files.h"
#include "game/flow/race_end.h"
#include "game/flow/race_loader.h"
#include "game/flow/race_state.h"
#include "game/flow/race_view.h"
#include "game/flow/utils.h"
#include "game/sim/race_step.h"
#include "game/sim/seams.h"

namespace {

// The text is logged first because GameFatalExit repeats the log's last line on standard error,
// with the file name when that line lacks it.
[[noreturn]] void fail(const char* text, const char* file = nullptr) {
  logPrintf("%s", text);
  GameFatalExit(1, file);
}

void loadProgram(const char* format, const char* argument, int32_t bank, int32_t program) {
  char dir[96];
  std::snprintf(dir, sizeof dir, format, argument);
  if (!sampleLoadProgram(dir, bank, program)) fail("Error while loading sound\n", dir);
}

// A model outside 0..10 takes directory 0, so the table is not read out of range.
const char* modelDirectory(int32_t car) {
  const int32_t m = PlayerModel(car);
  return CarModelDirectories[m >= 0 && m <= 10 ? m : 0];
}

// The car's four engine tables from its ENGINE.INF: what the file holds, the rest zero.
void loadEngineTables(int32_t car) {
  char path[96];
  std::snprintf(path, sizeof path, "%s%s\\SOUND\\ENGINE.INF", "CARS\\", modelDirectory(car));
  void* file = fileLoad(path);
  if (!file) {
    logPrintf("Error while loading %s\n", path);
    GameFatalExit(1);
  }
  const uint32_t size = memBlockSize(MEM_DEFAULT_GROUP, file);
  // The copy is cut to the table size, so a longer file cannot run into the rest of the car
  // record. Clearing first keeps a short file from leaving old values behind.
  const uint32_t n = size < ENGINE_TABLE_BYTES ? size : ENGINE_TABLE_BYTES;
  int8_t* tables = &CarRecords[car].engineTables[0][0];
  std::memset(tables, 0, ENGINE_TABLE_BYTES);
  std::memcpy(tables, file, n);
  memFree(MEM_DEFAULT_GROUP, file);
}

SoundRequest raceRequest{};

}  // namespace

// Bank 0 holds the general sounds, bank 1 the track's and bank 2 one program per car. The sound
// system must be up before any bank loads, and the banks must be loaded before the voices below
// start from them.
void LoadRaceSounds() {
  // loadEngineTables writes the tables as one flat block, so their total size has to match this
  // constant.
  static_assert(sizeof(CarRecord::engineTables) == ENGINE_TABLE_BYTES);
  const SoundSetup setup{10, uint32_t(soundSetup[1]), uint32_t(soundSetup[0]) & 0xffffu};
  if (!sndInit(&setup)) fail("Error while initiating sound\n");
  loadProgram("%sSOUND\\ROLL", "GENERAL\\", 0, 0);
  loadProgram("%sSOUND\\SKID", "GENERAL\\", 0, 1);
  loadProgram("%sSOUND\\COLL", "GENERAL\\", 0, 2);
  loadProgram("%sSOUND\\BOOST", "GENERAL\\", 0, 3);
  loadProgram("%sSOUND\\DIV", "GENERAL\\", 0, 4);
  loadProgram("LEVELS\\%sSOUND", trackDirectory, 1, 0);
  // Without car records the count is 0 and both car loops are skipped.
  const int32_t cars = CarRecords ? carCount : 0;
  for (int32_t i = 0; i < cars; ++i) {
    char dir[96];
    std::snprintf(dir, sizeof dir, "%s%s\\SOUND", "CARS\\", modelDirectory(i));
    // The program number is the car index, which is how the engine voices below find their car's
    // samples.
    if (!sampleLoadProgram(dir, 2, i)) fail("Error while loading sound\n", dir);
    loadEngineTables(i);
  }
  sndRequestDefaults(&raceRequest);
  // A volume of 100 gives 65500, just under 0x10000.
  sndMasterVolume(655 * raceSoundVolume);
  for (int32_t i = 0; i < cars; ++i) {
    CarRecord& c = CarRecords[i];
    const float x = float(int32_t(c.rearAxleX)), z = float(int32_t(c.rearAxleZ));
    // The engine voices start at volume 0x10000 at the rear axle. The two surface voices start at
    // volume 0, so they are silent but already have handles in carVoices.
    c.carVoices.engine[0] = int32_t(PlayPositionedSound(2, i, 0, -1, 0x10000, 5000, 0, x, z));
    c.carVoices.engine[1] = int32_t(PlayPositionedSound(2, i, 1, -1, 0x10000, 5000, 0, x, z));
    c.carVoices.surface[0] = int32_t(PlayPositionedSound(0, 0, 0, -1, 0, 5000, 0, 0.0f, 0.0f));
    c.carVoices.surface[1] = int32_t(PlayPositionedSound(0, 0, 1, -1, 0, 5000, 0, 0.0f, 0.0f));
  }
  GhostVoice = 0;
  // The ghost uses program 4 of bank 0, the DIV directory loaded above, at 0x5000, about a third
  // of the engines' starting volume. GhostVoice stays 0 when the option is off.
  if (raceGhost) GhostVoice = PlayPositionedSound(0, 4, 4, -1, 0x5000, 22000, 0, 5000.0f, 5000.0f);
}

// Puts the race-wide values back to their starting state, so a restarted race takes nothing over
// from the one before. raceSetup is only read here.
void ResetRaceState() {
  const int32_t cars = raceCarCount;
  CarsInRace = cars;
  finishBannerTimer[0] = finishBannerTimer[1] = -1;
  outCarCount = 0;
  resultsPlayer = 0;
  resultsState = 0;
  leaveRequested = 0;
  irisCloseCountdown = 100;
  afterFinishTimer = -1.0;
  raceClockTicks = 0.0;
  halfStepAccumulator = 0.0;
  wholeTickAccumulator = 0.0;
  sceneryAccumulator = 0.0;
  ResultsTrack = raceTrack;
  hudStartLightStage = 0;
  hudFinishSound = 0;
  LightningActive = 0;
  viewedCar = racePaused = pauseMenuItem = splitCollapsed = confirmKind = 0;
  raceFrameCounter = halfStepParity = driverTurn = networkStart = restartDelay = 0;
  resultsSwingAngle = 0.0;
  cupMusicStarted = 0;
  // Clearing these lets UpdateBestTimes enter each of the first two cars once more.
  bestTimesDone[0] = bestTimesDone[1] = 0;
  resultsChoice = resultsRevealCounter = 0;
  resultsAltView = 1;
  // In the pursue mode the results start at the last row, so six cars give row 5; the other modes
  // start at row 0.
  resultsRow = raceMode == 3 ? cars - 1 : 0;
  for (int32_t& v : resultsRowValues) v = 0;
  resultsPageValue = 0;
  netNotice = quitDelay = frameDriverCounter = 0;
  for (int k = 0; k < 8; ++k) noticeShown[k] = 0;
  swayPhase = 0.0f;
  // Points carry over the races of a cup; its first race starts them afresh.
  if (raceMode == 0 && raceSetup.track == 0)
    for (int32_t& p : ChampionshipPoints) p = 0;
  // Only the time trial records a ghost. Its sample buffer comes zeroed from the race's memory
  // group, and running out of memory ends the program.
  if (raceMode == 2) {
    GhostRecordingFull = 0;
    GhostSampleIndex = 0;
    GhostSamples = static_cast<GhostSample*>(memCalloc(raceGroup, uint32_t(sizeof(GhostSample)) * GHOST_SAMPLES));
    if (!GhostSamples) FatalOutOfMemory();
  }
  joyState[0].enabled = 1;
  auto stick = [](int32_t row) {
    if (!PlayerRecords) return false;
    const int32_t input = PlayerRecords[row].input;
    return input == 1 || input == 3;
  };
  // Input kinds 1 and 3 count as a stick here. The second joystick is enabled only when rows 0 and
  // 1 both use one; without player records it stays off.
  joyState[1].enabled = stick(0) && stick(1) ? 1 : 0;
}

void StartPlacementAnimations() {
  // The old animations go first, so that a second call does not add the same surfaces twice.
  FreeSurfaceAnimations();
  const Mesh* meshes = reinterpret_cast<const Mesh*>(levelMeshFile.data);
  // Without a mesh file the loop does not run. meshOffset counts whole Mesh records, not bytes,
  // because it is added to a Mesh pointer.
  for (int32_t i = 0; meshes && i < levelPlacementCount; ++i)
    if (levelPlacements[i].type == 250) AddSurfaceAnimation(meshes + levelPlacements[i].meshOffset, 0);
}
