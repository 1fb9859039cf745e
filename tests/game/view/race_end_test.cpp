// The end of a race: points and grid, best times, the ghost save, the championship's progress, the
// record written back, leaving, the results states and the championship end decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/gst.h"
#include "datakit/qft.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "game/program/game.h"
#include "game/program/program.h"
#include "game/program/race_loader.h"
#include "game/program/race_start.h"
#include "game/sim/ghost.h"
#include "game/sim/ghost_play.h"
#include "game/sim/race_step.h"
#include "game/sim/trace.h"
#include "game/sim/world_tick.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/race_end.h"
#include "platform/host/files.h"
#include "tests/game/view/block_fonts.h"
#include "tests/support/data_root.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

// Probes each possible group id. The leaving test compares the count before and after to see that
// the race's group is gone.
int memGroupCount() {
  int n = 0;
  for (MemGroupId g = 0; g < MEM_GROUPS; ++g) n += memGroupExists(g) ? 1 : 0;
  return n;
}

// Opened as binary so that the bytes compare exactly. A file that can't be opened gives an empty
// string, not a failure.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The trace's results rows only (the footer lines are checked where they matter).
std::string resultRows(const std::string& path) {
  std::istringstream in(readFile(path));
  std::string line, rows;
  // rfind with position 0 tests whether the line starts with the word; getline drops the line end,
  // so it is put back.
  while (std::getline(in, line))
    if (line.rfind("results ", 0) == 0) rows += line + "\n";
  return rows;
}

// The game's globals are pointed at this fixture's own arrays, so a test sets up a race by editing
// them and calls the game code directly. Files go to a temporary folder. dir stands before
// dataRoot because the root is built from its path.
class RaceEnd : public ::testing::Test {
 protected:
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  std::vector<CarRecord> cars;
  PlayerRecord players[PLAYER_ROWS] = {};
  std::vector<GhostSample> samples = std::vector<GhostSample>(GHOST_SAMPLES);
  std::vector<uint8_t> work = std::vector<uint8_t>(RACE_WORK_BYTES);

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    levelFilesState = LevelFilesState{};  // track 0's names
    ghostState = GhostState{};
    memInit();
    logEnabled = 1;
    logToConsole = 0;
    logToFile = 0;
    ResetSettingsOf(raceSetup);
    DefaultBestTimes(raceSetup.bestTimes);
    netSession.role = NET_ROLE_LOCAL;
    // The pointers are set after the state records are reset, so that no reset can clear them
    // again.
    PlayerRecords = players;
    raceWorkBlock = work.data();
    GhostSamples = samples.data();
    GhostRecordingFull = 0;
    // UpdateBestTimes enters a player's times once per race; the marks must be clear or it would
    // skip them.
    bestTimesDone[0] = bestTimesDone[1] = 0;
  }
  void TearDown() override {
    memFreeAll();
    raceState = RaceState{};
    recordsState = RecordsState{};
    ghostState = GhostState{};
    // A failed ASSERT can end a test with its trace still open, so it is closed here as well.
    RaceTraceClose();
  }
  // n cars, car i named "C<i>" of model i, every one a computer car except car 0.
  void make(int n) {
    // assign may move the vector's storage, so CarRecords has to be set again on each call.
    cars.assign(size_t(n), CarRecord{});
    CarRecords = cars.data();
    carCount = n;
    raceSetup.carCount = n;
    for (int i = 0; i < n; ++i) {
      players[i] = PlayerRecord{};
      players[i].kind = i == 0 ? 0 : 1;
      players[i].model = i % 11;
      // The extra argument is simply ignored when the format is "PL1".
      std::snprintf(players[i].name, sizeof players[i].name, i == 0 ? "PL1" : "C%d", i);
      // Names beyond the eighth car go to row 7, which keeps the write inside the grid names.
      std::snprintf(raceSetup.gridName[std::min(i, 7)], NAME_BYTES, "%s", players[i].name);
    }
  }
  // Marks a car as out after three laps with its place and time. The three laps matter: a car that
  // is out with fewer earns no total time.
  void finish(int car, int place, double time) {
    cars[size_t(car)].out = 1;
    cars[size_t(car)].laps = 3;
    cars[size_t(car)].finishPlace = place;
    cars[size_t(car)].raceTime = time;
    // Adds on each call, and make() does not clear the count. A test that depends on it across
    // several passes sets outCarCount to 0 itself.
    ++outCarCount;
  }
  // Reads back what the game wrote, so a test sees the stored record and not the one in memory.
  RaceSetupRecord savedRecord() {
    const std::string bytes = readFile(dir.file("skd_win.mvl"));
    RaceSetupRecord r{};
    EXPECT_TRUE(raceSetupParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r));
    return r;
  }
  // The host path of the file that the game code names with a backslash, GHOSTS\MOOSEJAW.GST.
  std::string ghostFile() const { return dir.file("GHOSTS/MOOSEJAW.GST"); }
  // best is in hundredths of a second, so 3000 is 30 s. Model 2 and the name OLD differ from what
  // timeTrial() sets, so a replaced file differs even when the times are equal.
  void storeGhost(int16_t track, int16_t best) {
    datakit::GhostRun run;
    run.model = 2, run.track = track, run.bestTime = best, run.name = "OLD";
    const std::vector<uint8_t> bytes = datakit::gstFile(run);
    dir.write("GHOSTS/MOOSEJAW.GST", std::string(bytes.begin(), bytes.end()));
  }
  // A time trial whose run of 40 s recorded `recorded` samples.
  void timeTrial(int recorded) {
    make(1);
    raceMode = 2;
    finish(0, 1, 40.0);
    players[0].model = 3;
    for (int k = 0; k < recorded; ++k) samples[size_t(k)] = GhostSample{int16_t(k), 2, 3, 4, 5, 6, int16_t(k / 10)};
    // The count of samples recorded. Samples from this index on are not part of the run.
    GhostSampleIndex = recorded;
  }
};

TEST(RaceEndTables, PlacePointsAndNextGrid) {
  // Only places 1 to 6 score; 0, which a quitter has, and negative places give nothing.
  const struct { int32_t place, points; } kPoints[] = {{1, 10}, {2, 7}, {3, 5}, {4, 3}, {5, 2}, {6, 1},
                                                        {7, 0},  {8, 0}, {0, 0}, {-1, 0}};
  for (const auto& c : kPoints) EXPECT_EQ(PlacePoints(c.place), c.points) << c.place;

  // Takes each car's place and returns each car's grid slot, both in car order. Place 3 among six
  // cars gives slot 6 - 3 = 3.
  auto grid = [](std::vector<int32_t> places) {
    std::vector<CarRecord> cs(places.size());
    for (size_t i = 0; i < places.size(); ++i) cs[i].finishPlace = places[i];
    std::vector<int32_t> out(places.size());
    NextGridOrder(cs.data(), int32_t(cs.size()), out.data());
    return out;
  };
  // Six placed cars: 6 - place, the winner from slot 5.
  EXPECT_EQ(grid({3, 1, 2, 6, 5, 4}), (std::vector<int32_t>{3, 5, 4, 0, 1, 2}));
  // A quitter (place 0) starts first next time; a tie keeps car order; always a permutation.
  EXPECT_EQ(grid({1, 0, 2, 2, 3, 4}), (std::vector<int32_t>{5, 0, 4, 3, 2, 1}));
  // Fewer than six: still 6 - place, the field on the back slots.
  EXPECT_EQ(grid({2, 4, 1, 3}), (std::vector<int32_t>{4, 2, 5, 3}));
  // Seven or eight cars: 6 - place would put the last ones off the grid; n - place keeps them on.
  EXPECT_EQ(grid({8, 7, 6, 5, 4, 3, 2, 1}), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Seven cars use 7 - place: the winner gets slot 6 and the last car slot 0, where 6 - place
  // would give -1.
  EXPECT_EQ(grid({1, 7, 2, 6, 3, 5, 4}), (std::vector<int32_t>{6, 0, 5, 1, 4, 2, 3}));
  // The last race number of each cup, in the numbering of raceSetup.track. The tests on the total
  // score and the championship end rely on these limits.
  EXPECT_EQ(LastRaceOfCup(0), 4);
  EXPECT_EQ(LastRaceOfCup(1), 5);
  EXPECT_EQ(LastRaceOfCup(2), 6);
  EXPECT_EQ(LastRaceOfCup(3), 6);
}

// The text is a time, or a time and a place from 1 to 8 after a colon; without a place the result
// is 0. Negative times, 301 and trailing characters are refused. nan needs its own case, since
// comparisons with it are false and a plain range check could let it pass.
TEST(RaceEndTables, FinishAtOption) {
  const struct { const char* text; bool ok; double time; int32_t place; } kCases[] = {
      {"40", true, 40, 0},  {"40:1", true, 40, 1}, {"12.5:8", true, 12.5, 8}, {"0", true, 0, 0},
      {"", false, 0, 0},    {"x", false, 0, 0},    {"40:", false, 0, 0},      {"40:9", false, 0, 0},
      {"40:0", false, 0, 0}, {"-1", false, 0, 0},  {"301", false, 0, 0},      {"40:1x", false, 0, 0},
      {"nan", false, 0, 0}};
  for (const auto& c : kCases) {
    // Start values that no accepted text yields, so that a refused text can be seen to leave the
    // time alone.
    double t = -7;
    int32_t p = -7;
    EXPECT_EQ(ParseFinishAt(c.text, &t, &p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t, c.time) << c.text;
      EXPECT_EQ(p, c.place) << c.text;
    } else {
      EXPECT_EQ(t, -7) << c.text;
    }
  }
}

TEST_F(RaceEnd, BestTimesTakeOnlyWhatWasDriven) {
  BestTimeTable t{};
  // Entries 100 to 140 in steps of 10, with initials T0 to T4.
  for (int k = 0; k < 5; ++k) t.time[k] = 100 + 10 * k, t.initials[k][0] = 'T', t.initials[k][1] = char('0' + k);
  // 115 goes in before 120 and pushes 140 out, leaving 100, 110, 115, 120, 130. The name is cut to
  // three letters.
  EXPECT_EQ(InsertBestTime(t, "ABCD", 115), 2);
  EXPECT_STREQ(t.initials[2], "ABC");
  EXPECT_EQ(t.time[3], 120);
  EXPECT_EQ(InsertBestTime(t, "Z", 130), -1);  // not below the last entry
  // 50 moves the list down by one and drops 130, so the last entry is 120 with its initials T2.
  EXPECT_EQ(InsertBestTime(t, "Y", 50), 0);
  EXPECT_STREQ(t.initials[4], "T2");

  make(2);
  finish(0, 1, 40.0);
  // The middle lap has no time, as if it was not driven; its 0 would otherwise be the best lap of
  // the table.
  cars[0].lapTimes[0] = 12, cars[0].lapTimes[1] = 0, cars[0].lapTimes[2] = 28;
  UpdateBestTimes(0);
  UpdateBestTimes(0);  // once per race
  // References into raceSetup, so they also show the tables after the defaults are filled in again
  // below.
  const BestTimeTable& total = raceSetup.bestTimes[0];
  const BestTimeTable& laps = raceSetup.bestTimes[1];
  EXPECT_EQ(total.time[0], 40.0);
  EXPECT_STREQ(total.initials[0], "PL1");
  // The old first entry, the default 145, has moved down one place.
  EXPECT_EQ(total.time[1], 145.0);
  EXPECT_EQ(laps.time[0], 12.0);  // the undriven lap's 0.0 is no record
  EXPECT_NE(laps.time[1], 0.0);
  // A second entry of 28 would mean that the second call was carried out.
  EXPECT_EQ(std::count(std::begin(laps.time), std::end(laps.time), 28.0), 1);

  // An eliminated car's short race and its laps not driven: nothing.
  DefaultBestTimes(raceSetup.bestTimes);
  bestTimesDone[1] = 0;
  // A time of 20 would beat the default 145, but only one lap was driven. Lap 0 with 9 counts; the
  // 5 lies in a lap slot beyond that count.
  cars[1].out = 1, cars[1].laps = 1, cars[1].raceTime = 20, cars[1].lapTimes[0] = 9, cars[1].lapTimes[1] = 5;
  UpdateBestTimes(1);
  EXPECT_EQ(total.time[0], 145.0);
  EXPECT_EQ(laps.time[0], 9.0);
  EXPECT_NE(laps.time[0], 5.0);
  // The pursue mode keeps no total.
  raceMode = 3;
  DefaultBestTimes(raceSetup.bestTimes);
  bestTimesDone[0] = 0;
  // Car 0 still has its 40 s over three laps, so only the race mode can keep it out of the totals.
  UpdateBestTimes(0);
  EXPECT_EQ(total.time[0], 145.0);
}

TEST_F(RaceEnd, AFasterRunBecomesTheGhost) {
  timeTrial(100);
  // No ghost to beat, so the finished run has to be saved.
  GhostBestTime = GHOST_NO_TIME;
  RaceResults();
  datakit::GhostRun run;
  // 40 s is stored as 4000 hundredths.
  run.model = 3, run.track = 0, run.bestTime = 4000, run.name = "PL1";
  for (int k = 0; k < GHOST_SAMPLES; ++k) {
    // The file has a fixed number of samples: after the 100 recorded ones, index 99 is repeated up
    // to the end.
    const GhostSample& s = samples[size_t(std::min(k, 99))];
    run.samples.push_back({s.x, s.y, s.z, s.tiltAcross, s.heading, s.tiltAlong, s.progress});
  }
  const std::vector<uint8_t> want = datakit::gstFile(run);
  EXPECT_EQ(readFile(ghostFile()), std::string(want.begin(), want.end()));
  EXPECT_TRUE(fsIsFile("skd_win.mvl"));
}

TEST_F(RaceEnd, AStoredFasterGhostOfTheTrackIsKept) {
  // The time to beat is that of the ghost loaded this race, if there was one, otherwise that of
  // the stored file. Only a positive time for the same track counts, and the new 4000 must be
  // lower. In the fifth row 4000 beats the loaded 5000, although the file holds 3000.
  const struct { int16_t track, best; int loaded; int32_t loadedBest; bool saved; } kCases[] = {
      {0, 3000, 0, 0, false},     // 30 s stored: the 40 s run stays out
      {0, 4000, 0, 0, false},     // a tie is no faster run
      {0, 5000, 0, 0, true},      // 50 s stored
      {1, 3000, 0, 0, true},      // another track's file is no ghost of this one
      {0, 3000, 1, 5000, true},   // the ghost loaded this race is the one to beat
      {0, -5, 0, 0, true},        // a corrupt time keeps no run out
      {0, 0, 0, 0, true},
      {0, 0, 1, 0, true},         // nor when that ghost was loaded and shown this race
      {0, -5, 1, -5, true},
  };
  for (const auto& c : kCases) {
    storeGhost(c.track, c.best);
    const std::string before = readFile(ghostFile());
    timeTrial(10);
    ghostLoadedThisRace = c.loaded;
    GhostBestTime = c.loadedBest;
    RaceResults();
    // Saving is recognised by a change in the file's bytes.
    EXPECT_EQ(readFile(ghostFile()) != before, c.saved) << c.track << " " << c.best;
  }
}

// A stored file that holds no run (an angle no recording writes, however fast its time) keeps
// no run out: the next finished run replaces it.
TEST_F(RaceEnd, AStoredFileThatHoldsNoRunIsReplaced) {
  datakit::GhostRun run;
  // 0.16 s would beat the new run by far if the file were accepted.
  run.model = 2, run.track = 0, run.bestTime = 16, run.name = "OLD";
  run.samples.assign(datakit::kGhostSamples, {0, 0, 0, 0, 0, 0, 0});
  run.samples[9000].heading = -3;
  const std::vector<uint8_t> bytes = datakit::gstFile(run);
  dir.write("GHOSTS/MOOSEJAW.GST", std::string(bytes.begin(), bytes.end()));
  // -1 stands for a file without a usable run, whatever time it states.
  EXPECT_EQ(StoredGhostTime("GHOSTS\\MOOSEJAW.GST", 0), -1);
  timeTrial(10);
  GhostBestTime = GHOST_NO_TIME;
  RaceResults();
  EXPECT_EQ(StoredGhostTime("GHOSTS\\MOOSEJAW.GST", 0), 4000);
}

TEST_F(RaceEnd, NothingRecordedOrAFullRecordingSavesNothing) {
  // With no sample recorded there is nothing to save, even though no ghost stands in the way.
  timeTrial(0);
  GhostBestTime = GHOST_NO_TIME;
  RaceResults();
  EXPECT_FALSE(fsIsFile("GHOSTS\\MOOSEJAW.GST"));
  timeTrial(50);
  // These 50 samples would be saved but for this flag.
  GhostRecordingFull = 1;
  RaceResults();
  EXPECT_FALSE(fsIsFile("GHOSTS\\MOOSEJAW.GST"));
  // The race record is written even when no ghost is.
  EXPECT_TRUE(fsIsFile("skd_win.mvl"));
}

TEST_F(RaceEnd, AFailedGhostWriteLogsAndStillWritesTheRecord) {
  // A plain file with the folder's name makes it impossible to write a ghost below it.
  dir.write("GHOSTS", "not a folder");
  timeTrial(10);
  GhostBestTime = GHOST_NO_TIME;
  // A value to recognise: finding it in the saved record shows that the failed ghost write did not
  // stop the later steps.
  raceSetup.bestTimes[0].time[0] = 1.5;
  RaceResults();
  EXPECT_EQ(savedRecord().bestTimes[0].time[0], 1.5);
  EXPECT_EQ(readFile(dir.file("GHOSTS")), "not a folder");
}

// RaceResults compares ResultsTrack with raceTrack. Equal means the championship stays where it
// is; one higher means it moves on, with points added, a new grid and the next race.
TEST_F(RaceEnd, AChampionshipMovesOnOnlyWhenTheResultsSaySo) {
  make(6);
  raceMode = 0;
  raceSetup.gameMode = 0;
  raceTrack = 3;
  raceSetup.track = 1;
  const int32_t places[6] = {2, 1, 3, 6, 5, 4};
  for (int i = 0; i < 6; ++i) finish(i, places[i], 50 + i), ChampionshipPoints[i] = i;
  for (int i = 0; i < 8; ++i) raceSetup.gridOrder[i] = i;
  ResultsTrack = raceTrack;
  RaceResults();
  // After the first call the race number, points and grid are as they were set.
  RaceSetupRecord r = savedRecord();
  EXPECT_EQ(r.track, 1);
  EXPECT_EQ(ChampionshipPoints[0], 0);
  EXPECT_EQ(r.gridOrder[0], 0);

  ResultsTrack = raceTrack + 1;
  RaceResults();
  r = savedRecord();
  EXPECT_EQ(r.track, 2);
  // The old points, equal to the car number, plus those for the place: car 1 won and has 1 + 10 =
  // 11, car 3 came sixth and has 3 + 1 = 4.
  const int32_t points[6] = {7, 11, 7, 4, 6, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ChampionshipPoints[i], points[i]) << i;
  // 6 - place for each car, so the winner, car 1, starts from slot 5.
  const int32_t grid[6] = {4, 5, 3, 0, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.gridOrder[i], grid[i]) << i;
}

// The grid changes only with role 2, more than one car and a mode other than 0; each other case
// differs in one of these.
TEST_F(RaceEnd, SaveRaceSetupShufflesOnlyALocalRaceOutsideTheChampionship) {
  struct Case { int mode, cars, role; bool shuffled; };
  const Case kCases[] = {{1, 6, 2, true}, {2, 1, 2, false}, {0, 6, 2, false}, {1, 6, 3, false}, {3, 6, 4, false}};
  for (const Case& c : kCases) {
    make(c.cars);
    raceMode = c.mode;
    netSession.role = c.role;
    // The first six slots are already mixed, so a save that put them back in plain order would
    // show as a change.
    const int32_t start[8] = {2, 0, 1, 5, 4, 3, 6, 7};
    std::memcpy(raceSetup.gridOrder, start, sizeof start);
    bool changed = false;
    // One shuffle can give the old order by chance. The flag stays set once any of the eight saves
    // differs from the start.
    for (int run = 0; run < 8; ++run) {
      savedViewSize = 2;
      // Set to 0 each time, so the 1 read back must come from the save.
      raceSetup.panelSize = 0;
      EXPECT_EQ(SaveRaceSetup(), 1);
      const RaceSetupRecord r = savedRecord();
      EXPECT_EQ(r.viewSize, 2);
      EXPECT_EQ(r.panelSize, 1);
      std::vector<int32_t> g(r.gridOrder, r.gridOrder + 8);
      changed |= !std::equal(g.begin(), g.end(), start);
      std::vector<int32_t> first(g.begin(), g.begin() + 6);
      // Sorted, the first six must be 0 to 5: a shuffle may move cars but not lose or repeat one.
      // Slots 6 and 7 stay as they are.
      std::sort(first.begin(), first.end());
      EXPECT_EQ(first, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
      EXPECT_EQ(g[6], 6);
      EXPECT_EQ(g[7], 7);
    }
    EXPECT_EQ(changed, c.shuffled) << c.mode << " " << c.cars << " " << c.role;
  }
}

TEST_F(RaceEnd, LeaveRaceFreesTheRaceAndWritesTheRecord) {
  make(1);
  // The pointers to the fixture's cars and players are withdrawn, and the work block and track
  // picture are then allocated through the memory module, so that LeaveRace can free them.
  CarRecords = nullptr;
  carCount = 0;
  PlayerRecords = nullptr;
  // Counted before the race's blocks are made, so equal numbers afterwards show that they were
  // given back.
  const int groupsBefore = memGroupCount();
  const uint32_t blocksBefore = memLiveBlocks(MEM_DEFAULT_GROUP);
  raceGroup = memCreateGroup("race");
  raceWorkBlock = static_cast<uint8_t*>(memCalloc(raceGroup, RACE_WORK_BYTES));
  // This block lies outside the race group, so removing the group does not free it; the block
  // count checks it separately.
  trackPicture = static_cast<uint8_t*>(memAlloc(MEM_DEFAULT_GROUP, 1000));
  savedViewSize = 1;
  LeaveRace();
  EXPECT_EQ(memGroupCount(), groupsBefore);
  EXPECT_EQ(memLiveBlocks(MEM_DEFAULT_GROUP), blocksBefore);
  EXPECT_EQ(raceGroup, -1);
  EXPECT_EQ(raceWorkBlock, nullptr);
  EXPECT_EQ(trackPicture, nullptr);
  EXPECT_EQ(GhostSamples, nullptr);
  EXPECT_EQ(savedRecord().viewSize, 1);
  EXPECT_EQ(savedRecord().panelSize, 1);
}

TEST_F(RaceEnd, TrackResultsWaitForTheLocalPlayersThenCompose) {
  make(3);
  viewSize = 2;
  DrawRaceResults();
  // The view is reset on the first call, even while the results still wait for car 0.
  EXPECT_EQ(viewSize, 0);
  EXPECT_EQ(resultsState, 0);  // car 0 still racing
  const std::string trace = dir.file("trace.txt");
  ASSERT_EQ(RaceTraceOpen(trace.c_str()), 1);
  finish(0, 1, 40.0);
  DrawRaceResults();
  EXPECT_EQ(resultsState, 1);
  EXPECT_EQ(questionOpen, 1);  // a single race asks to play again
  EXPECT_EQ(resultRowsDrawn, 1);
  finish(2, 2, 41.5);
  DrawRaceResults();
  EXPECT_EQ(resultRowsDrawn, 2);
  RaceTraceClose();
  // A row holds the state, the row number, the car, its name and its time. The second draw lists
  // the first car again along with the new one, while the footer is written once.
  EXPECT_EQ(readFile(trace), "footer RECOMMENCER LE CIRCUIT? (O/N)\nresults 1 1 0 PL1 40.00\nresults 1 1 0 PL1 40.00\nresults 1 2 2 C2 41.50\n");
  // Drawing the results also entered the time into the best times.
  EXPECT_EQ(raceSetup.bestTimes[0].time[0], 40.0);
}

TEST_F(RaceEnd, TheTrackScoreListsTheWholeFieldFromTheStart) {
  // Enter on the track results while five cars still race: they stand at their race positions.
  make(6);
  raceMode = 0;
  finish(0, 1, 15.0);
  const int32_t positions[6] = {1, 4, 2, 6, 3, 5};
  // Cars still racing have the same time as the winner, so only racePosition can put them in
  // order.
  for (int i = 1; i < 6; ++i) cars[size_t(i)].racePosition = positions[i], cars[size_t(i)].raceTime = 15.0;
  const std::string trace = dir.file("trace.txt");
  ASSERT_EQ(RaceTraceOpen(trace.c_str()), 1);
  // Starts in state 2, where the track results have been left; the draw goes on to state 3.
  resultsState = 2;
  resultRowsDrawn = 0;
  outCarCount = 6;
  DrawRaceResults();
  EXPECT_EQ(resultsState, 3);
  DrawRaceResults();  // nothing moved: nothing drawn again
  // Car 4 passes car 2 and finishes second; car 2 is third now.
  cars[4].racePosition = 2, cars[2].racePosition = 3;
  finish(4, 2, 20.0);
  DrawRaceResults();
  RaceTraceClose();
  EXPECT_EQ(resultRows(trace),
            "results 3 1 0 PL1 15.00\nresults 3 2 2 C2 15.00\nresults 3 3 4 C4 15.00\n"
            "results 3 4 1 C1 15.00\nresults 3 5 5 C5 15.00\nresults 3 6 3 C3 15.00\n"
            "results 3 1 0 PL1 15.00\nresults 3 2 4 C4 20.00\nresults 3 3 2 C2 15.00\n"
            "results 3 4 1 C1 15.00\nresults 3 5 5 C5 15.00\nresults 3 6 3 C3 15.00\n");
}

TEST_F(RaceEnd, GhostRowsTheFasterFirstAndTheGhostOnceItsTimeHasCome) {
  const std::string trace = dir.file("trace.txt");
  struct Case { int32_t ghostBest; double now, later; const char* want; };
  // ghostBest is in hundredths, the clock in seconds, and the ghost's row has car -1. A ghost of
  // 45 s is missing at 41 s; at 46 s the list is drawn again with it below the player.
  const Case kCases[] = {
      {3500, 41, 42, "results 1 1 -1 GHO 35.00\nresults 1 2 0 PL1 40.00\n"},
      {4000, 41, 42, "results 1 1 -1 GHO 40.00\nresults 1 2 0 PL1 40.00\n"},  // a tie: the ghost first
      {4500, 41, 46, "results 1 1 0 PL1 40.00\nresults 1 1 0 PL1 40.00\nresults 1 2 -1 GHO 45.00\n"},
  };
  for (const Case& c : kCases) {
    ASSERT_EQ(RaceTraceOpen(trace.c_str()), 1);
    // timeTrial() adds one car to the count, so it must start from 0 in each pass.
    outCarCount = 0;
    timeTrial(10);
    ghostLoadedThisRace = 1;
    GhostBestTime = c.ghostBest;
    std::strcpy(GhostName, "GHO");
    // The pass before has moved the state on; the draw must start from the waiting state again.
    resultsState = 0;
    resultRowsDrawn = 0;
    raceSeconds = c.now;
    DrawRaceResults();
    DrawRaceResults();  // nothing new to draw
    raceSeconds = c.later;
    DrawRaceResults();
    RaceTraceClose();
    EXPECT_EQ(resultRows(trace), c.want) << c.ghostBest;
  }
  raceSeconds = 0;
}

// The question to play again belongs to a single race and to the local player or the host. A
// client gets none, and neither does a championship race.
TEST_F(RaceEnd, FootersByRoleAndMode) {
  struct Case { int role, mode; int32_t question; };
  for (const Case& c : {Case{NET_ROLE_LOCAL, 1, 1}, Case{NET_ROLE_CLIENT, 1, 0}, Case{NET_ROLE_HOST, 1, 1},
                        Case{NET_ROLE_LOCAL, 0, 0}}) {
    make(2);
    netSession.role = c.role;
    raceMode = c.mode;
    resultsState = 0;
    questionOpen = 0;
    outCarCount = 0;
    finish(0, 1, 30);
    DrawRaceResults();
    EXPECT_EQ(questionOpen, c.question) << c.role << " " << c.mode;
  }
}

TEST_F(RaceEnd, TotalScoreDecidesWhatFollows) {
  // Going on needs one of the first three places and a race before the cup's last one. Then
  // retryOffered is 1 and ResultsTrack is raceTrack + 1 = 4, the value that lets RaceResults move
  // the championship on. Race 4 ends cup 0 but not cup 1.
  struct Case { int32_t place, raceNumber, cup; int32_t retry, track; };
  const Case kCases[] = {{2, 1, 0, 1, 4}, {3, 4, 0, 0, 3}, {1, 5, 1, 0, 3}, {1, 4, 1, 1, 4}, {5, 1, 0, 0, 3}};
  for (const Case& c : kCases) {
    make(6);
    raceMode = 0;
    raceTrack = 3;
    raceCup = c.cup;
    raceSetup.track = c.raceNumber;
    ResultsTrack = raceTrack;
    // Neither 0 nor 1, so both outcomes have to be written by the draw.
    retryOffered = 7;
    questionOpen = 1;
    // The other cars fill the places around car 0 without a gap: with car 0 second, car 1 is first
    // and cars 2 to 5 are third to sixth.
    for (int i = 0; i < 6; ++i) finish(i, i == 0 ? c.place : (i < c.place ? i : i + 1), 40 + i);
    resultsState = 4;
    DrawRaceResults();
    EXPECT_EQ(resultsState, 5);
    EXPECT_EQ(retryOffered, c.retry) << c.place << " " << c.raceNumber;
    EXPECT_EQ(ResultsTrack, c.track) << c.place << " " << c.raceNumber;
    // A question left open from before must be closed when the player has not qualified.
    if (c.place > 3) { EXPECT_EQ(questionOpen, 0); }
  }
}

TEST_F(RaceEnd, ChampionshipEndUnlocks) {
  // Winning the last race of a cup raises both the cup and the progress by one, up to 3. Winning
  // cup 3 leaves both and sets the bonus.
  struct Case { int32_t raceNumber, cup, progress, place, split; int32_t cupAfter, progressAfter, bonus, retry; };
  const Case kCases[] = {
      {4, 0, 0, 1, 0, 1, 1, 0, 0},  // cup 0 won: cup 1 opens
      {5, 1, 1, 1, 0, 2, 2, 0, 0},
      {6, 2, 2, 1, 0, 3, 3, 0, 0},
      {6, 3, 3, 1, 0, 3, 3, 1, 0},  // the mirror cup's champion: the bonus
      {4, 0, 0, 4, 0, 0, 0, 0, 1},  // not qualified: retry offered, nothing opens
      {4, 0, 0, 1, 1, 0, 0, 0, 0},  // split screen never unlocks
  };
  for (const Case& c : kCases) {
    make(6);
    raceMode = 0;
    raceSplitScreen = c.split;
    raceSetup.twoPlayer = c.split;
    raceSetup.track = c.raceNumber;
    raceSetup.difficulty = c.cup;
    raceSetup.unlockedDifficulty = c.progress;
    raceSetup.bonus = 0;
    players[1].kind = c.split ? 0 : 1;
    // A fourth place gives car 0 30 + 3 = 33 points, still the most. It fails all the same, so the
    // lead on points alone opens nothing.
    for (int i = 0; i < 6; ++i) finish(i, i == 0 ? c.place : (i < c.place ? i : i + 1), 40 + i);
    // Car 0 leads the cup on points whenever it won this race.
    ChampionshipPoints[0] = 30;
    resultsState = 6;
    DrawRaceResults();
    EXPECT_EQ(resultsState, 7);
    EXPECT_EQ(raceSetup.difficulty, c.cupAfter) << c.raceNumber << " " << c.cup;
    EXPECT_EQ(raceSetup.unlockedDifficulty, c.progressAfter) << c.raceNumber << " " << c.cup;
    EXPECT_EQ(raceSetup.bonus, c.bonus);
    EXPECT_EQ(retryOffered, c.retry);
    // Car 0 is handed to the autopilot unless a retry is offered.
    EXPECT_EQ(cars[0].autopilot, c.retry ? 0 : 1);
  }
}

TEST_F(RaceEnd, StandingsTiesKeepCarOrder) {
  make(4);
  const int32_t places[4] = {2, 1, 3, 4};
  for (int i = 0; i < 4; ++i) finish(i, places[i], 40);
  ChampionshipPoints[0] = 3;  // 3 + 7 = 10, car 1: 0 + 10 = 10
  ChampionshipPoints[3] = 20;
  ComputeStandings();
  // Car 3 leads with 20 + 3 = 23, cars 0 and 1 share 10 and stay in car order, and car 2 has only
  // its 5 for third place.
  EXPECT_EQ(std::vector<int32_t>(standingCars, standingCars + 4), (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(std::vector<int32_t>(standingPoints, standingPoints + 4), (std::vector<int32_t>{23, 10, 10, 5}));
}

// Each tick adds 10 to the counter. At 320, on the 32nd tick, the next row is shown and the
// counter starts again from 0.
TEST_F(RaceEnd, ResultsRevealOnTheTicks) {
  make(3);
  finish(0, 1, 30);
  finish(1, 2, 31);
  afterFinishTimer = 120;
  leaveRequested = 0;
  resultsRow = 0;
  resultsRevealCounter = 0;
  for (int k = 0; k < 31; ++k) TickCarsAndWorld();
  EXPECT_EQ(resultsRow, 0);
  EXPECT_EQ(resultsRevealCounter, 310);
  TickCarsAndWorld();
  EXPECT_EQ(resultsRow, 1);
  EXPECT_EQ(resultsRevealCounter, 0);
  // Enough ticks for three more rows at 32 each, but only two cars are out, so the row stays at 1.
  for (int k = 0; k < 100; ++k) TickCarsAndWorld();
  EXPECT_EQ(resultsRow, 1);  // no third car out yet
  leaveRequested = 1;
  resultsRevealCounter = 0;
  // Once leaving is requested the counter stands still.
  TickCarsAndWorld();
  EXPECT_EQ(resultsRevealCounter, 0);
  leaveRequested = 0;
  afterFinishTimer = -1;
}

}  // namespace

namespace {

// Split screen ends on the two players' total page: the one with more points in the upper slot
// (car 0 on a tie), nothing unlocked. Game font k draws a solid 4 x 3 block of colour 20 + k.
TEST_F(RaceEnd, SplitScreenTotalsPutTheBetterPlayerAbove) {
  qxtest::loadBlockGameFonts();
  // The font helper uses ASSERT, which leaves only the helper itself, so the test has to stop here
  // on its own.
  if (HasFatalFailure()) return;
  screenWidth = 640, screenHeight = 480;
  // Colour 21 is game font 1. The two names differ in length and so in width, which lets the first
  // inked column tell which one was drawn.
  auto firstInk = [&](int y) {
    for (int x = 0; x < 320; ++x)
      if (work[size_t(y) * 320 + x] == 21) return x;
    return -1;
  };
  auto width = [](const char* t) { return fontTextWidth(t, GameFonts[1]); };
  // Upper slot names at row 180 - 11, lower at 300 + 19 (b = H/2 -+ H/8).
  // This race gives car 0 (second) 7 points and car 1 (first) 10.
  struct Case { int32_t points0, points1; const char *upper, *lower; };
  // The totals are 7 to 40, 17 to 10, and 10 to 10, so car 1 stands above only in the first case.
  for (const Case& c : {Case{0, 30, "C1", "PL1"}, Case{10, 0, "PL1", "C1"}, Case{3, 0, "PL1", "C1"}}) {
    make(6);
    raceMode = 0;
    raceSplitScreen = 1;
    raceSetup.twoPlayer = 1;
    // Race 4 is the last of cup 0, where a single player's win would open the next cup.
    raceSetup.track = 4;
    raceSetup.difficulty = 0;
    raceSetup.unlockedDifficulty = 0;
    players[1].kind = 0;
    for (int i = 0; i < 6; ++i) finish(i, i == 0 ? 2 : i == 1 ? 1 : i + 1, 40 + i);
    ChampionshipPoints[0] = c.points0;
    ChampionshipPoints[1] = c.points1;
    resultsState = 8;
    DrawRaceResults();
    EXPECT_EQ(resultsState, 8);
    EXPECT_EQ(firstInk(169), 135 - width(c.upper) / 2) << c.upper;
    EXPECT_EQ(firstInk(319), 135 - width(c.lower) / 2) << c.lower;
    EXPECT_EQ(raceSetup.difficulty, 0);
    EXPECT_EQ(raceSetup.unlockedDifficulty, 0);
  }
  // The fixture's TearDown does not close the fonts. The handles are set to -1 so that later tests
  // hold no number of a closed font.
  fontExit();
  for (int32_t& f : GameFonts) f = -1;
}

}  // namespace
