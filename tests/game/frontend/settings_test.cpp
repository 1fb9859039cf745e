// The front end's record: its defaults, what a file may change of them, and the file write.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "datakit/setup.h"
#include "engine/core/log.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "platform/host/files.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

// Runs the loading, resetting and saving of the front end's record against a temporary folder.
// Most tests write skd_win.mvl with datakit, call LoadFrontEndSetup and compare the global
// frontEndSetup with what the file held or with the defaults. The record and the file state are
// global, so SetUp clears both, and it rebuilds the pages before a load can take menu positions
// from them. Later tests cover ResetSettings and SaveRaceSetupFile, including a write that fails
// and leaves its record pending. The last one derives the selectable cars from records of its own.
struct SettingsTest : ::testing::Test {
  qxtest::TempDir dir;
  void SetUp() override {
    fsSetRoot(dir.path());
    frontEndSetup = RaceSetupRecord{};
    raceSetupFileState = RaceSetupFileState{};
    MenuPagesRebuild();  // the defaults take the pages' menu positions: those of a program start
  }
  void TearDown() override {
    raceSetupFileState = RaceSetupFileState{};
    // The root moves off the temporary folder before the fixture's dir is destroyed, which happens
    // after TearDown.
    fsSetRoot(".");
  }
  // A length below kSetupBytes gives a file that ends early.
  void writeFile(const datakit::SetupFile& f, size_t length = datakit::kSetupBytes) {
    dir.write("skd_win.mvl", datakit::writeSetup(f, length));
  }
};

TEST_F(SettingsTest, WithoutAFileTheMenusOpenWithTheDefaults) {
  LoadFrontEndSetup();
  const RaceSetupRecord& r = frontEndSetup;
  EXPECT_EQ(r.version, 31);
  EXPECT_EQ(r.gameMode, 0);
  EXPECT_EQ(r.difficulty, 0);
  EXPECT_EQ(r.ghostCar, 1);
  EXPECT_EQ(r.obstacles, 1);
  EXPECT_STREQ(r.gridName[0], "PL1");
  EXPECT_STREQ(r.name2, "PL2");
  EXPECT_EQ(r.gridGearbox[0], 1);
  EXPECT_EQ(r.gearbox2, 1);
  EXPECT_EQ(r.controls[0], 0);
  EXPECT_EQ(r.keys[0][0], 0xCB);
  EXPECT_EQ(r.keys[1][7], 0x1F);
  EXPECT_EQ(r.cdMusic, 1);
  EXPECT_EQ(r.cdTrack, 0);
  EXPECT_EQ(r.sfxVolume, 10);
  EXPECT_EQ(r.skidMarks, 1);
  EXPECT_EQ(r.smoke, 1);
  EXPECT_EQ(r.language, 5);
  EXPECT_EQ(r.bestTimesTrack, 0);
  EXPECT_EQ(r.bestTimesKind, 0);
  EXPECT_EQ(r.pageItem[10], 1);
  EXPECT_EQ(r.pageItem[0], 0);
  EXPECT_EQ(r.netRole, 0);
  EXPECT_STREQ(r.bestTimes[6].initials[1], "J W");
  EXPECT_EQ(r.bestTimes[6].time[0], 203.0);
  EXPECT_EQ(r.bestTimes[7].time[4], 74.0);
  // What the defaults write is what the kit calls a new player's file.
  uint8_t mine[RACE_SETUP_BYTES];
  raceSetupWrite(r, mine);
  datakit::SetupFile kit;
  // Set by hand to match the menu position checked above; without it the byte comparison would
  // fail.
  kit.pageItem[10] = 1;
  std::vector<uint8_t> theirs = datakit::writeSetup(kit);
  EXPECT_EQ(0, std::memcmp(mine, theirs.data(), RACE_SETUP_BYTES));
}

TEST_F(SettingsTest, AFileOfAnotherVersionIsIgnoredWhole) {
  datakit::SetupFile f;
  // One below the current 31, with otherwise usable values, so the defaults found afterwards can
  // only come from the version check.
  f.version = 30;
  f.gameMode = 2;
  f.bestTimes[0].time[0] = 1.0;
  writeFile(f);
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.gameMode, 0);
  EXPECT_EQ(frontEndSetup.bestTimes[0].time[0], 145.0);
}

TEST_F(SettingsTest, AShortFileReplacesOnlyTheBytesItHolds) {
  datakit::SetupFile f;
  f.gameMode = 3;
  f.track = 4;                  // 0x0F3, inside the short file
  f.language = 1;               // 0x593, beyond it
  f.bestTimes[13].time[4] = 1;  // beyond it
  // 0x100 bytes keep the track at 0x0F3 whole. The file is laid over the defaults, so language
  // stays 5 and the last time stays 84.
  writeFile(f, 0x100);
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.gameMode, 3);
  EXPECT_EQ(frontEndSetup.track, 4);
  EXPECT_EQ(frontEndSetup.language, 5);
  EXPECT_EQ(frontEndSetup.bestTimes[13].time[4], 84.0);
}

TEST_F(SettingsTest, ReadingNormalisesTheMenuFields) {
  datakit::SetupFile f;
  // Only difficulty 1 is unlocked, so the stored 3 comes back as 1.
  f.difficulty = 3;
  f.unlockedDifficulty = 1;
  f.viewSize = 2;
  f.viewSizeMenu = 0;
  f.pageItem[9] = 2;
  f.pageItem[3] = 7;  // the page tables check their own items
  writeFile(f);
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.difficulty, 1);
  EXPECT_EQ(frontEndSetup.viewSizeMenu, 1);
  EXPECT_EQ(frontEndSetup.pageItem[9], 0);
  EXPECT_EQ(frontEndSetup.pageItem[3], 7);
}

TEST_F(SettingsTest, FieldsOutsideTheirValuesTakeTheirDefaults) {
  datakit::SetupFile f;
  // A value out of range takes its field's default, not the nearest limit: carCount 9 becomes 1,
  // and gridModel entries of 11 and -1 become 4 and 5, each its slot number plus one.
  f.carCount = 9;
  f.gridModel[3] = 11;
  f.gridModel[4] = -1;
  f.track = 7;
  f.language = 6;
  f.cdTrack = -2;
  f.netRole = NET_ROLE_LOCAL - 1;
  f.gridKind[2] = 3;
  f.gridOrder[5] = 8;
  f.keys[1][3] = 0;
  f.sfxVolume = 11;
  f.reserved157 = 12345;  // reserved words stay as they are
  f.unlockedDifficulty = 4;
  std::vector<uint8_t> bytes = datakit::writeSetup(f);
  // A name with no terminating zero.
  std::memset(bytes.data() + 0x06C, 'A', 15);
  dir.write("skd_win.mvl", bytes);
  LoadFrontEndSetup();
  const RaceSetupRecord& r = frontEndSetup;
  EXPECT_EQ(r.carCount, 1);
  EXPECT_EQ(r.gridModel[3], 4);
  EXPECT_EQ(r.gridModel[4], 5);
  EXPECT_EQ(r.track, 0);
  EXPECT_EQ(r.language, 5);
  EXPECT_EQ(r.cdTrack, 0);
  EXPECT_EQ(r.netRole, 0);
  EXPECT_EQ(r.gridKind[2], 1);
  EXPECT_EQ(r.gridOrder[5], 5);
  EXPECT_EQ(r.keys[1][3], 0x2F);
  EXPECT_EQ(r.sfxVolume, 10);
  EXPECT_EQ(r.reserved157, 12345);
  EXPECT_EQ(r.unlockedDifficulty, 0);
  EXPECT_EQ(std::strlen(r.gridName[0]), 14u);
}

TEST_F(SettingsTest, ATableWithATimeNoClockShowsBecomesItsDefault) {
  // NaN needs its own case because every ordered comparison with it is false, so a test for too
  // small or too large would let it pass. 2147483648 is 2^31, one more than a signed 32-bit
  // integer holds.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -1.0, 2147483648.0}) {
    datakit::SetupFile f;
    f.bestTimes[4].time[2] = bad;
    // A valid entry in the same table: it must go too, since one bad time replaces the whole
    // table, initials included.
    f.bestTimes[4].initials[0] = "ME";
    f.bestTimes[5].time[0] = 30.5;  // a good table beside it stays
    writeFile(f);
    LoadFrontEndSetup();
    EXPECT_EQ(frontEndSetup.bestTimes[4].time[2], 195.0) << bad;
    EXPECT_STREQ(frontEndSetup.bestTimes[4].initials[0], "YAM") << bad;
    EXPECT_EQ(frontEndSetup.bestTimes[5].time[0], 30.5) << bad;
  }
}

TEST_F(SettingsTest, ResetKeepsNamesRoleTimesAndMenuPositions) {
  // A reference to the global record, so the checks below see what ResetSettings changes in it.
  RaceSetupRecord& r = frontEndSetup;
  LoadFrontEndSetup();
  std::strcpy(r.gridName[0], "ZED");
  std::strcpy(r.gridName[3], "OLD");
  r.netRole = NET_ROLE_HOST;
  r.bestTimes[2].time[0] = 12.0;
  r.pageItem[4] = 3;
  r.keys[0][2] = 0x10;
  r.unlockedDifficulty = 2;
  ResetSettings();
  // Of the two names changed above, the first player's returns to its default while slot 3 keeps
  // its own.
  EXPECT_STREQ(r.gridName[0], "PL1");
  EXPECT_STREQ(r.gridName[3], "OLD");
  EXPECT_EQ(r.netRole, NET_ROLE_HOST);
  EXPECT_EQ(r.bestTimes[2].time[0], 12.0);
  EXPECT_EQ(r.pageItem[4], 3);
  EXPECT_EQ(r.keys[0][2], 0xC8);
  EXPECT_EQ(r.unlockedDifficulty, 0);
}

TEST_F(SettingsTest, AWrittenRecordReadsBackAndReplacesTheOldFile) {
  LoadFrontEndSetup();
  frontEndSetup.bestTimes[0].time[0] = 99.25;
  frontEndSetup.carCount = 6;
  dir.write("SKD_WIN.MVL", std::string("old"));  // the same file in another letter case
  ASSERT_EQ(SaveRaceSetupFile(frontEndSetup), 1);
  EXPECT_EQ(dir.read("SKD_WIN.MVL").size(), RACE_SETUP_BYTES);
  EXPECT_FALSE(dir.exists("skd_win.mvl"));
  // Exactly one file may remain: neither a second spelling of the name nor a temporary file.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  // Cleared so that the values checked next can only come from the file.
  frontEndSetup = RaceSetupRecord{};
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.bestTimes[0].time[0], 99.25);
  EXPECT_EQ(frontEndSetup.carCount, 6);
}

TEST_F(SettingsTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  datakit::SetupFile f;
  f.gameMode = 1;
  writeFile(f);
  std::string before = dir.read("skd_win.mvl");
  // The temporary file cannot be created where a folder of its name stands.
  std::filesystem::create_directory(dir.file("skd_win.mvl.tmp~"));
  {
    // The block ends the guard's scope before the log file is read below.
    qxtest::LogGuard keepLog;
    logOpen();
    logToFile = 1;
    LoadFrontEndSetup();
    frontEndSetup.gameMode = 2;
    EXPECT_EQ(SaveRaceSetupFile(frontEndSetup), 0);
  }
  EXPECT_EQ(dir.read("skd_win.mvl"), before);
  // The whole log is compared, so the failed save must add this one line and the load before it
  // nothing.
  EXPECT_EQ(dir.read("Default.fil"), "Error while writing skd_win.mvl\n");
  // The next entry keeps what could not be written, not the older file; a save that succeeds
  // again hands the file back its place.
  frontEndSetup.gameMode = 0;
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.gameMode, 2);
  std::filesystem::remove(dir.file("skd_win.mvl.tmp~"));
  ASSERT_EQ(SaveRaceSetupFile(frontEndSetup), 1);
  EXPECT_EQ(UnsavedRaceSetup(), nullptr);
  // With nothing pending any more, the load must take this file's 1 over the 2 just saved.
  writeFile(f);
  LoadFrontEndSetup();
  EXPECT_EQ(frontEndSetup.gameMode, 1);
}

TEST_F(SettingsTest, SelectableCarsFollowTheProgress) {
  struct Case { int unlocked, bonus; int count; int32_t last; };
  // The first two steps lengthen the list but leave its last car at 8, so they fill the gaps at 1
  // and 6. The third step adds car 9 and the bonus car 10.
  for (const Case& c : {Case{0, 0, 7, 8}, Case{1, 0, 8, 8}, Case{2, 0, 9, 8}, Case{3, 0, 10, 9},
                        Case{3, 1, 11, 10}}) {
    RaceSetupRecord r{};
    r.unlockedDifficulty = c.unlocked;
    r.bonus = c.bonus;
    // A choice is a position in the list, not a car number: 10 is cut to the last position, which
    // is 6 with seven cars, while 2 fits every list.
    r.carChoice[0] = 10;
    r.carChoice[1] = 2;
    RebuildSelectableCars(r);
    EXPECT_EQ(SelectableCarCount, c.count) << c.unlocked;
    EXPECT_EQ(SelectableCars[SelectableCarCount - 1], c.last) << c.unlocked;
    EXPECT_EQ(r.carChoice[0], std::min(10, c.count - 1));
    EXPECT_EQ(r.carChoice[1], 2);
  }
  RaceSetupRecord fresh{};
  RebuildSelectableCars(fresh);
  // Without progress the list skips cars 1 and 6, so from position 1 on a position differs from
  // its car number.
  const int32_t expect[7] = {0, 2, 3, 4, 5, 7, 8};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(SelectableCars[i], expect[i]);
}

}  // namespace
