/*
 * Drives the race-start code against globals the tests fill in themselves: restarting surface
 * animations, building the light-cone mask, loading the race's sounds, and resetting race state
 * and clock. The first two tests need little set-up. The rest share a fixture that clears the
 * global state blocks, points the player table at its own array and gives the loader a temporary
 * data directory. Sound tests write a small file tree there, load it, then look up samples, voices
 * and engine tables. Failing loads run in a child process, because they end the program, and are
 * judged by exit code and log text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/rw8.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/input/joystick.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "game/program/race_loader.h"
#include "game/program/race_start.h"
#include "game/program/shell.h"
#include "game/sim/effects.h"
#include "game/sim/ghost.h"
#include "game/sim/ghost_play.h"
#include "game/sim/race_step.h"
#include "game/sim/surface_anim.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/race_view.h"
#include "platform/dsound/dsound.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

// Recording versions of the animated surfaces' calls.
std::vector<std::string> surfaceCalls;
void recordFree() { surfaceCalls.push_back("free"); }
// Logs the mesh as its distance in 32-bit words from the start of the level mesh data, so the
// pointer must lie in the buffer levelMeshFile names. A mesh four words in, started at frame 0, is
// logged as "4/0".
void recordAdd(const uint32_t* mesh, int32_t frame) {
  surfaceCalls.push_back(std::to_string(mesh - reinterpret_cast<const uint32_t*>(levelMeshFile.data)) + "/" +
                         std::to_string(frame));
}

// Only the rows with 250 in their second field start an animation, which gives offsets 4 and 20.
// The rows holding 251 and 0 leave no entry. The old animations are freed once, before the first
// one is added.
TEST(PlacementAnimations, EveryAnimatedPlacementInFileOrder) {
  std::vector<uint32_t> image(64);
  std::vector<PlacementRecord> rows = {{4, 250, 0, 0, 0}, {8, 251, 0, 0, 0}, {12, 0, 0, 0, 0}, {20, 250, 0, 0, 0}};
  levelMeshFile = {reinterpret_cast<uint8_t*>(image.data()), uint32_t(image.size() * 4)};
  levelPlacements = rows.data();
  levelPlacementCount = 4;
  surfaceCalls.clear();
  raceStartHooks = RaceStartHooks{recordFree, recordAdd};
  StartPlacementAnimations();
  raceStartHooks = RaceStartHooks{};
  EXPECT_EQ(surfaceCalls, (std::vector<std::string>{"free", "4/0", "20/0"}));
  // The level globals still point into this test's local vectors, so they are cleared before those
  // vectors die.
  levelFilesState = LevelFilesState{};
}

// On row r the cone spans columns 400 - r to 399 + r, and everything outside it is 20. Inside, the
// value is 5 at either edge and drops by one per column until it stays at 0. Row 3 therefore runs
// 5, 4, 3, 3, 4, 5 from column 397.
TEST(LightConeMask, RowsFallFromTheConesEdgeInwards) {
  memInit();
  BuildLightConeMask();
  ASSERT_NE(LightConeMask, nullptr);
  auto row = [](int r) { return LightConeMask + r * LIGHT_CONE_WIDTH; };
  for (int x = 0; x < LIGHT_CONE_WIDTH; ++x) EXPECT_EQ(row(0)[x], 20) << x;
  for (int x = 0; x < LIGHT_CONE_WIDTH; ++x) EXPECT_EQ(row(1)[x], x == 399 || x == 400 ? 5 : 20) << x;
  const uint8_t three[6] = {5, 4, 3, 3, 4, 5};
  for (int x = 0; x < LIGHT_CONE_WIDTH; ++x) EXPECT_EQ(row(3)[x], x >= 397 && x <= 402 ? three[x - 397] : 20) << x;
  // By row 404 the edges lie four columns beyond the mask, at -4 and 803. Columns 0 and 799 are
  // four steps inside, so they hold 5 - 4 = 1 and all between them is 0.
  for (int x = 0; x < LIGHT_CONE_WIDTH; ++x) EXPECT_EQ(row(404)[x], x == 0 || x == 799 ? 1 : 0) << x;
  // Row 10: 5, 4, 3, 2, 1 then 0 over the middle.
  EXPECT_EQ(row(10)[389], 20);
  EXPECT_EQ(row(10)[390], 5);
  EXPECT_EQ(row(10)[394], 1);
  EXPECT_EQ(row(10)[395], 0);
  EXPECT_EQ(row(10)[404], 0);
  EXPECT_EQ(row(10)[405], 1);
  EXPECT_EQ(row(10)[409], 5);
  EXPECT_EQ(row(10)[410], 20);
  memFreeAll();
}

class RaceStart : public ::testing::Test {
 protected:
  // The directory must be declared before dataRoot, whose initialiser uses its path.
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  std::vector<CarRecord> cars;
  PlayerRecord players[PLAYER_ROWS] = {};

  // The state blocks are cleared first, since the values set below may live in them. memInit has
  // to come before memCreateGroup, and the ghost recording test later expects its block in this
  // race group.
  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    raceClockState = RaceClockState{};
    levelFilesState = LevelFilesState{};
    ghostState = GhostState{};
    viewState = ViewState{};
    effectPoolState = EffectPoolState{};
    memInit();
    logEnabled = 1;
    logToConsole = 0;
    logToFile = 0;
    raceGroup = memCreateGroup("race");
    SetTrackNames();
    raceSoundVolume = 100;
    raceCarCount = 2;
    PlayerRecords = players;
    dsFakeReset();
  }
  void TearDown() override {
    sndExit();
    // Every group, the default one too: the next case's memInit starts the groups afresh.
    memFreeAll();
    raceState = RaceState{};
    recordsState = RecordsState{};
    raceClockState = RaceClockState{};
    levelFilesState = LevelFilesState{};
    ghostState = GhostState{};
    viewState = ViewState{};
    effectPoolState = EffectPoolState{};
  }
  // CarRecords points into the vector's storage, so a second call replaces every record and makes
  // earlier pointers to them stale. Both car counts are kept equal to the vector's size.
  void useCars(int n) {
    cars.assign(size_t(n), CarRecord{});
    CarRecords = cars.data();
    carCount = n;
    raceCarCount = n;
  }
  void put(const std::string& rel, const std::vector<uint8_t>& bytes) {
    dir.write(rel, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> tone(size_t n = 400) {
    std::vector<int8_t> s(n);
    // The samples climb by 7 and wrap within -50 to 49. The arithmetic is unsigned, and narrowing
    // to int8_t brings the wrapped values back below zero: i = 0 gives -50, i = 15 gives 105 % 100
    // - 50 = -45.
    for (size_t i = 0; i < n; ++i) s[i] = int8_t((i * 7) % 100 - 50);
    return datakit::rw8Raw(s);
  }
  // Samples in every general program, the track's and each model's, and an ENGINE.INF per model.
  void soundTree(uint32_t engineBytes = 800) {
    for (const char* p : {"ROLL", "SKID", "COLL", "BOOST", "DIV"})
      for (int s = 0; s < 5; ++s) put(std::string("GENERAL/SOUND/") + p + "/" + std::to_string(s) + "S.RW8", tone());
    put("LEVELS/CANADA/SOUND/0WATER.RW8", tone());
    for (const char* m : CarModelDirectories) {
      put(std::string("CARS/") + m + "/SOUND/0ENGINE.RW8", tone(300));
      put(std::string("CARS/") + m + "/SOUND/1ENGINE.RW8", tone(200));
      std::vector<uint8_t> inf(engineBytes);
      // Bytes run from 1 to 199 and are never 0, so a zero in a loaded table can only be fill. The
      // period of 199 is one short of a 200-byte table row, so each row starts one value later
      // than the row before.
      for (uint32_t i = 0; i < engineBytes; ++i) inf[i] = uint8_t(i % 199 + 1);
      put(std::string("CARS/") + m + "/SOUND/ENGINE.INF", inf);
    }
  }
  // The load runs in a death-test child, which opens the log itself. It must exit with code 1; the
  // 99 shows up if LoadRaceSounds returns instead of ending the program. The parent then reads the
  // log the child left on disk, and the text must be the whole file.
  void expectFatal(const std::string& text) {
    EXPECT_EXIT(
        {
          logOpen();
          logToFile = 1;
          LoadRaceSounds();
          std::exit(99);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(dir.read(LOG_FILE_NAME), text);
  }
};

TEST_F(RaceStart, BanksVoicesAndEngineTables) {
  soundTree();
  useCars(2);
  players[0].model = 3;
  players[1].model = 10;
  cars[1].rearAxleX = 1234.9;
  cars[1].rearAxleZ = 99.5;
  raceGhost = 1;
  LoadRaceSounds();
  for (int p = 0; p < 5; ++p) EXPECT_NE(sampleFind(0, p, 4), nullptr) << p;
  EXPECT_NE(sampleFind(1, 0, 0), nullptr);
  // Bank 2's program is the car's index, not its model.
  EXPECT_NE(sampleFind(2, 0, 0), nullptr);
  EXPECT_NE(sampleFind(2, 1, 1), nullptr);
  // Car 0 has model 3, so a program numbered by model would be found here.
  EXPECT_EQ(sampleFind(2, 3, 0), nullptr);
  EXPECT_EQ(cars[1].engineTables[0][0], 1);
  // The last byte of the four 200-byte rows is number 799, and 799 % 199 + 1 = 4.
  EXPECT_EQ(cars[1].engineTables[3][199], int8_t(799 % 199 + 1));
  for (int i = 0; i < 2; ++i) {
    const CarVoices& v = cars[size_t(i)].carVoices;
    const int32_t handles[4] = {v.engine[0], v.engine[1], v.surface[0], v.surface[1]};
    // Each car's engine voices play the two samples of its own bank 2 program. The surface voices
    // of both cars share samples 0 and 1 of the first general program and start silent.
    SampleRecord* samples[4] = {sampleFind(2, i, 0), sampleFind(2, i, 1), sampleFind(0, 0, 0), sampleFind(0, 0, 1)};
    for (int k = 0; k < 4; ++k) {
      Voice* voice = sndVoice(VoiceHandle(handles[k]));
      ASSERT_NE(voice, nullptr) << i << " " << k;
      EXPECT_EQ(voice->sample, samples[k]);
      EXPECT_EQ(voice->rate, 5000u);
      EXPECT_EQ(voice->loopsLeft, -1);
      if (k >= 2) { EXPECT_EQ(voice->volume, 0); }
    }
  }
  Voice* ghost = sndVoice(GhostVoice);
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->sample, sampleFind(0, 4, 4));
  EXPECT_EQ(ghost->rate, 22000u);
  EXPECT_EQ(ghost->loopsLeft, -1);
  EXPECT_EQ(sndVoiceTable.masterVolume, 65500);
}

// The setting is stored as ten times v, so v = 7 means a volume of 70 and a master volume of 655 *
// 70 = 45850.
TEST_F(RaceStart, MasterVolumeIs655TimesTheEffectsVolume) {
  soundTree();
  useCars(1);
  for (int v : {0, 7, 10}) {
    raceSoundVolume = v * 10;
    LoadRaceSounds();
    EXPECT_EQ(sndVoiceTable.masterVolume, 655 * 10 * v) << v;
    // LoadRaceSounds starts the sound system itself and fails if it is already running, so each
    // round has to shut it down.
    sndExit();
  }
  EXPECT_EQ(GhostVoice, 0u);
}

// The 300 bytes fill row 0 and the first 100 entries of row 1, the last being 299 % 199 + 1 = 101.
// The 0x55 pattern laid down first proves that the loader writes the zeros after that.
TEST_F(RaceStart, AShortEngineFileFillsWhatItHoldsAndZerosTheRest) {
  soundTree(300);
  useCars(1);
  std::memset(cars[0].engineTables, 0x55, sizeof cars[0].engineTables);
  LoadRaceSounds();
  EXPECT_EQ(cars[0].engineTables[1][99], int8_t(299 % 199 + 1));
  EXPECT_EQ(cars[0].engineTables[1][100], 0);
  EXPECT_EQ(cars[0].engineTables[3][199], 0);
}

// The file exists but holds no bytes. A short file is accepted, yet an empty one ends the load
// with the same message as a missing one. Player 0 keeps model 0, which selects the COMPACT
// directory.
TEST_F(RaceStart, AnEmptyEngineFileFailsTheLoad) {
  soundTree();
  put("CARS/COMPACT/SOUND/ENGINE.INF", {});
  useCars(1);
  expectFatal("Error while loading CARS\\COMPACT\\SOUND\\ENGINE.INF\n");
}

// No sound files are written at all, yet the log names only the engine table, under the directory
// of model 8.
TEST_F(RaceStart, AMissingEngineFileFailsTheLoad) {
  useCars(1);
  players[0].model = 8;
  expectFatal("Error while loading CARS\\TRUCK\\SOUND\\ENGINE.INF\n");
}

// The eight bytes carry no RIFF header, so they cannot be read as a WAV. One such file among good
// samples is enough to end the load.
TEST_F(RaceStart, AnUnreadableSampleFailsTheLoad) {
  soundTree();
  put("GENERAL/SOUND/COLL/3BAD.WAV", {1, 2, 3, 4, 5, 6, 7, 8});
  useCars(1);
  expectFatal("Error while loading sound\n");
}

TEST_F(RaceStart, AnUnreadableEngineSampleFailsTheLoad) {
  soundTree();
  put("CARS/COMPACT/SOUND/2BAD.WAV", {1, 2, 3, 4, 5, 6, 7, 8});
  useCars(1);
  expectFatal("Error while loading sound\n");
}

TEST_F(RaceStart, SoundThatCannotStartEndsTheProgram) {
  soundTree();
  useCars(1);
  const SoundSetup s{10, 100, 6};
  ASSERT_EQ(sndInit(&s), 1u);  // already running: the race cannot start it
  expectFatal("Error while initiating sound\n");
}

// Every value starts away from its expected result, so a field the reset skips would show.
TEST_F(RaceStart, ResetRaceStateSetsEveryRaceWideValue) {
  useCars(5);
  raceMode = 3;
  raceTrack = 4;
  CarsInRace = 1;
  finishBannerTimer[0] = finishBannerTimer[1] = 7;
  outCarCount = resultsState = leaveRequested = viewedCar = racePaused = pauseMenuItem = 3;
  splitCollapsed = confirmKind = raceFrameCounter = halfStepParity = driverTurn = networkStart = restartDelay = 2;
  irisCloseCountdown = 5;
  afterFinishTimer = 9.0;
  raceClockTicks = halfStepAccumulator = wholeTickAccumulator = sceneryAccumulator = 4.0;
  resultsSwingAngle = 1.0;
  resultsChoice = resultsRevealCounter = netNotice = quitDelay = frameDriverCounter = 6;
  // This flag resets to 1, so it starts at 0, unlike its neighbours.
  resultsAltView = 0;
  resultsRowValues[7] = resultsPageValue = hudStartLightStage = hudFinishSound = LightningActive = 1;
  for (int32_t& n : noticeShown) n = 1;
  swayPhase = 2.0f;
  ResetRaceState();
  EXPECT_EQ(CarsInRace, 5);
  EXPECT_EQ(finishBannerTimer[0], -1);
  EXPECT_EQ(finishBannerTimer[1], -1);
  for (int32_t v : {outCarCount, resultsState, leaveRequested, viewedCar, racePaused, pauseMenuItem, splitCollapsed,
                    confirmKind, raceFrameCounter, halfStepParity, driverTurn, networkStart, restartDelay,
                    resultsChoice, resultsRevealCounter, netNotice, quitDelay, frameDriverCounter, resultsRowValues[7],
                    resultsPageValue, hudStartLightStage, hudFinishSound, LightningActive})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(irisCloseCountdown, 100);
  EXPECT_EQ(afterFinishTimer, -1.0);
  EXPECT_EQ(raceClockTicks + halfStepAccumulator + wholeTickAccumulator + sceneryAccumulator, 0.0);
  EXPECT_EQ(resultsSwingAngle, 0.0);
  EXPECT_EQ(resultsAltView, 1);
  // With five cars the last row has index 4.
  EXPECT_EQ(resultsRow, 4);  // pursue: the last row first
  EXPECT_EQ(ResultsTrack, 4);
  // The reset clears the first eight notices only; entry 8 keeps its 1.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(noticeShown[k], 0);
  EXPECT_EQ(noticeShown[8], 1);
  EXPECT_EQ(swayPhase, 0.0f);
  EXPECT_EQ(GhostSamples, nullptr);  // not a time trial
  raceMode = 1;
  ResetRaceState();
  EXPECT_EQ(resultsRow, 0);
}

TEST_F(RaceStart, ATimeTrialGetsAFreshGhostRecording) {
  useCars(1);
  raceMode = 2;
  GhostRecordingFull = 1;
  GhostSampleIndex = 77;
  ResetRaceState();
  EXPECT_EQ(GhostRecordingFull, 0);
  EXPECT_EQ(GhostSampleIndex, 0);
  ASSERT_NE(GhostSamples, nullptr);
  // Asking by group also shows that the recording belongs to the race group.
  EXPECT_EQ(memBlockSize(raceGroup, GhostSamples), 302400u);
  EXPECT_EQ(GhostSamples[GHOST_SAMPLES - 1].progress, 0);
}

// Points are cleared only in mode 0 at race number 0. A later race of that mode and the other
// modes tried keep the 17.
TEST_F(RaceStart, ChampionshipPointsCarryOverTheRacesOfACup) {
  useCars(2);
  struct Case {
    int mode, raceNumber;
    bool cleared;
  };
  for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}, Case{2, 0, false}}) {
    ChampionshipPoints[1] = 17;
    raceMode = c.mode;
    raceSetup.track = c.raceNumber;
    ResetRaceState();
    EXPECT_EQ(ChampionshipPoints[1], c.cleared ? 0 : 17) << c.mode << " " << c.raceNumber;
  }
}

// Inputs 1 and 3 count as stick or pad, in either order. The first joystick is enabled in every
// case, even when neither player uses one. Starting from 0 and 7 shows that both fields are really
// written.
TEST_F(RaceStart, TwoJoysticksOnlyWhenBothPlayersUseStickOrPad) {
  useCars(2);
  struct Case {
    int input0, input1, second;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{3, 1, 1}, Case{1, 3, 1}, Case{0, 1, 0}, Case{1, 2, 0}, Case{2, 2, 0},
                        Case{0, 0, 0}}) {
    players[0].input = c.input0;
    players[1].input = c.input1;
    joyState[0].enabled = 0;
    joyState[1].enabled = 7;
    ResetRaceState();
    EXPECT_EQ(joyState[0].enabled, 1u);
    EXPECT_EQ(joyState[1].enabled, uint32_t(c.second)) << c.input0 << " " << c.input1;
  }
}

// Each track owns two entries in bestTimes: the total at 2 * track and the lap at 2 * track + 1.
// For track 3 those are 6 and 7, so the record must be 61.25 and not 300.
TEST_F(RaceStart, TheRaceClockTakesTheTracksLapRecordAndClearsTheTimes) {
  useCars(2);
  raceTrack = 3;
  raceSetup.bestTimes[2 * 3 + 1].time[0] = 61.25;
  raceSetup.bestTimes[2 * 3].time[0] = 300.0;  // the track's total, not its lap
  cars[1].raceTime = 5;
  cars[1].lapTime = 6;
  cars[1].lapTimes[2] = 7;
  cars[1].lastLapTime = 8;
  appClock = 123456;
  ResetRaceClock();
  EXPECT_EQ(LapRecord, 61.25);
  EXPECT_EQ(cars[1].raceTime, 0.0);
  EXPECT_EQ(cars[1].lapTime, 0.0);
  EXPECT_EQ(cars[1].lapTimes[2], 0.0);
  EXPECT_EQ(clockOrigin, 123456);
  EXPECT_EQ(TrackLapRecord(7), 0.0);
}

}  // namespace
