/*
 * Checks the track data at two levels. EveryTrack runs demo-raceworld headless for each track and
 * mode on its own copy of the demo tree, then judges the run by its exit code, its printed lines,
 * the picture it leaves and the log in Default.fil. The setup file test runs the same program
 * twice in one directory, with and without a player's file. The last test starts no program: it
 * decodes the PLC and POS files itself and counts what they hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/gst.h"
#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

// Indexed by track number, so the order matters: track 0 takes its ghost from GHOSTS/MOOSEJAW.GST.
const char* const kShortNames[7] = {"MOOSEJAW", "GOLDRUSH", "SNAKEISL", "LOSTRUIN", "YODELPEA", "CAPETHOR", "TOKYOBUL"};

// The lines of the log a race load and its frames may not write.
std::vector<std::string> errorLines(const std::string& log) {
  // The marks are matched case-sensitively anywhere in a line: "rror" takes both "Error" and
  // "error", and "not" also hits inside longer words, so a new harmless log line can fail the test
  // by its wording.
  std::vector<std::string> bad;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    for (const char* mark : {"rror", "FEL ", "DIDN'T", "LITTLE", "Ingen", "not", "left out", "taken as"})
      if (line.find(mark) != std::string::npos) {
        bad.push_back(line);
        // One mark is enough; without the break a line with two marks would be listed twice.
        break;
      }
  return bad;
}

struct Mode {
  const char* name;
  std::string args;
  // The two time trial modes pass the same arguments; only this flag tells them apart.
  bool ghostFile;
};

class EveryTrack : public ::testing::TestWithParam<int> {
 protected:
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
};

TEST_P(EveryTrack, LoadsInEveryModeWithoutAnErrorLine) {
  const int track = GetParam();
  const std::vector<Mode> modes = {
      {"championship", "--mode 0 --cars 8", false},
      {"single race without obstacles", "--mode 1 --cars 6 --obstacles 0", false},
      {"time trial without a ghost file", "--mode 2 --ghost", false},
      {"time trial with a ghost file", "--mode 2 --ghost", true},
      {"pursuit", "--mode 3 --cars 5", false},
      {"split screen", "--mode 1 --cars 4 --split", false},
      {"cup 3", "--mode 1 --cars 8 --cup 3", false},
      {"network host with remote cars", "--mode 1 --cars 6 --role 3", false},
      {"network client", "--mode 1 --cars 3 --role 4 --split", false},
  };
  const std::string ghost = std::string("GHOSTS/") + kShortNames[track] + ".GST";
  for (const Mode& m : modes) {
    // The modes of a track share one directory, so a ghost written for one mode would still be
    // there for the next. Removing a file that does not exist is no error.
    std::filesystem::remove(data.file(ghost));
    if (m.ghostFile) {
      datakit::GhostRun run;
      run.model = 3;
      run.track = int16_t(track);
      run.bestTime = 6000;
      run.name = "AB";
      const std::vector<uint8_t> bytes = datakit::gstFile(run);
      data.write(ghost, std::string(bytes.begin(), bytes.end()));
    }
    // In a championship the track option is the race of the cup: cup 2 runs every track.
    const int cup2[7] = {4, 3, 5, 1, 0, 2, 6};
    // Finds the race at which cup 2 runs this track: track 3 stands at index 1, so the option
    // becomes --track 1. The search has no bound and ends because cup2 holds each of 0 to 6 once.
    int race = 0;
    while (cup2[race] != track) ++race;
    const bool championship = m.args.find("--mode 0") != std::string::npos;
    const std::string trackArg =
        championship ? " --cup 2 --track " + std::to_string(race) : " --track " + std::to_string(track);
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-raceworld",
                                        "--headless --no-raster --frames 1 --race-frames 40" + trackArg + " " + m.args);
    EXPECT_EQ(r.code, 0) << m.name << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find("objects used:"), std::string::npos) << m.name << "\n" << r.out;
    // The sign follows the space directly, so looking for "horizontal factor 1.0" does not match a
    // printed -1.0; cup 3 is the one mode that expects the negative factor.
    EXPECT_NE(r.out.find(std::string("horizontal factor ") + (m.args.find("--cup 3") != std::string::npos ? "-1.0" : "1.0")),
              std::string::npos)
        << m.name << "\n" << r.out;
    EXPECT_TRUE(data.exists("raceworld_00.png")) << m.name;
    // Drawn under no-raster too: the world, not the cleared frame.
    EXPECT_LT(qxtest::commonestColourShare(qxtest::readPngFile(data.file("raceworld_00.png"))), 0.75) << m.name;
    const std::vector<std::string> bad = errorLines(data.read("Default.fil"));
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(bad.empty()) << m.name << ": " << bad.front();
  }
}

// Range leaves out its upper end: the tracks are 0 to 6, matching the seven entries of the tables
// above.
INSTANTIATE_TEST_SUITE_P(Tracks, EveryTrack, ::testing::Range(0, 7));

// The demo hands its race to the loader through skd_win.mvl, which is the player's: a file that
// was there is there again afterwards, byte for byte, and none is left where none was.
TEST(RaceWorld, ThePlayersSetupFileIsLeftAsItWas) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  std::string players(1431, '\0');
  // The bytes start 3, 10, 17 and go through all 256 values before repeating, so line ends and
  // zeros are among them and a copy made as text would show.
  for (size_t i = 0; i < players.size(); ++i) players[i] = char(i * 7 + 3);
  // The order counts: the second round starts with the file of the first still there and has to
  // remove it.
  for (const bool had : {true, false}) {
    if (had) data.write("skd_win.mvl", players);
    else std::filesystem::remove(data.file("skd_win.mvl"));
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-raceworld",
                                        "--headless --no-raster --frames 1 --race-frames 5");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    if (had) EXPECT_EQ(data.read("skd_win.mvl"), players);
    else EXPECT_FALSE(data.exists("skd_win.mvl"));
  }
}

// Reads four bytes in the host's byte order. An offset too near the end gives 0, so an empty PLC
// yields a count of 0 and stops at the ASSERT_GT below.
int32_t word(const std::string& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return int32_t(v);
}

// What world construction's lists need of the demo tracks.
TEST(DemoData, HoldsEveryTrackSideKindWithinTheObjectBudget) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  // Directory and file names differ in case for the last track, which matters on a case-sensitive
  // file system.
  const char* const dirs[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "japan"};
  const char* const bases[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};
  std::set<int> kinds;
  std::map<int, std::set<bool>> withPath;  // kind -> seen with / without a scenery path
  std::set<int> usaKinds;
  for (int t = 0; t < 7; ++t) {
    const std::string base = std::string("levels/") + dirs[t] + "/" + bases[t];
    const std::string plc = data.read(base + ".PLC"), pos = data.read(base + ".POS");
    const int32_t n = word(plc, 0);
    ASSERT_GT(n, 0) << base;
    ASSERT_EQ(plc.size(), 4 + 20 * size_t(n)) << base;
    int objects = 0;
    for (int32_t i = 0; i < n; ++i) {
      // A PLC is a count followed by 20-byte records, with the kind in the low 12 bits of a
      // record's second word. Record 2 has that word at 4 + 40 + 4 = 48, and a word of 0x1162
      // gives kind 0x162 = 354.
      const int kind = word(plc, 4 + 20 * size_t(i) + 4) & 4095;
      kinds.insert(kind);
      if (t == 1) usaKinds.insert(kind);
      // POS holds one word for each record, and -1 means no path. Both truth values must turn up
      // for each of the two kinds, hence the set size of 2 checked at the end.
      if (kind == 350 || kind == 351) withPath[kind].insert(word(pos, 4 * size_t(i)) != -1);
      // Kind 354 counts as two objects against the budget, every other kind as one.
      objects += 1 + (kind == 354);
    }
    EXPECT_LE(objects, 500) << base;
  }
  for (int k : {150, 152, 153, 250, 302, 304, 305, 350, 351, 352, 353, 354, 355, 356, 357, 358, 359})
    EXPECT_TRUE(kinds.count(k)) << k;
  EXPECT_TRUE(usaKinds.count(406));
  EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [](int k) { return k >= 400 && k != 406; }));
  for (int k : {350, 351}) EXPECT_EQ(withPath[k].size(), 2u) << k << " with and without a path";
}

}  // namespace
