// The menus driven from the outside: a checked-in input script walks them from the loading text
// and the intro through the credits and every page into a race, back, and out through QUITTER with
// a picture at each stop; two runs give the same pictures and the same log. demo-menus enters the
// menus the same way and shows every page with the record of its data tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/setup.h"
#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MenuWalk, TwoRunsOfTheScriptGiveTheSamePicturesAndLog) {
  const std::string script = std::string(QX_SOURCE_DIR) + "/tests/game/frontend/menu_walk.txt";
  std::vector<std::string> pictures;
  for (std::istringstream in(slurp(script)); !in.eof();) {
    std::string line;
    std::getline(in, line);
    const size_t at = line.find(" shot ");
    if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
    pictures.push_back(line.substr(at + 6));
  }
  ASSERT_GT(pictures.size(), 25u);
  std::vector<std::string> first;
  std::string firstLog;
  for (int run = 0; run < 2; ++run) {
    // Each run starts from a fresh tree: the first one writes skd_win.mvl, which the menus read.
    qxtest::TempDir data;
    qxtest::copyDemoTree(data);
    qxtest::TempDir cwd;
    const qxtest::Run r = qxtest::runIn(cwd, "", "skidora",
                                        "--headless --no-raster --frames 2400 --data '" + data.path() + "' --script '" +
                                            script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string log = slurp(fs::path(data.path()) / "Default.fil");
    EXPECT_NE(log.find("shutdown normaly"), std::string::npos) << "the walk ends through QUITTER, OUI";
    EXPECT_EQ(fs::file_size(fs::path(data.path()) / "skd_win.mvl"), 1431u);
    std::vector<std::string> got;
    std::set<std::string> distinct;
    for (const std::string& p : pictures) {
      got.push_back(slurp(fs::path(cwd.path()) / p));
      EXPECT_GT(got.back().size(), 8u) << p;
      EXPECT_TRUE(distinct.insert(got.back()).second) << p << " shows the same picture as an earlier stop";
    }
    if (run == 0) {
      first = got;
      firstLog = log;
    } else {
      EXPECT_EQ(log, firstLog);
      for (size_t i = 0; i < pictures.size(); ++i) EXPECT_TRUE(got[i] == first[i]) << pictures[i];
    }
  }
}

TEST(MenusDemo, EveryPageShowsTheDataTreesRecord) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  // A record of the player's own: LEFT on A; the other keys as a new player's.
  datakit::SetupFile record;
  record.keys[0][0] = 0x10;
  ASSERT_TRUE(datakit::writeFile(data.path() + "/skd_win.mvl", datakit::writeSetup(record)));
  qxtest::TempDir cwd;
  const qxtest::Run r =
      qxtest::runIn(cwd, "", "demo-menus", "--headless --language 5 --data '" + data.path() + "' --out pictures/menus");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("record: skd_win.mvl"), std::string::npos) << r.out;
  int written = 0;
  for (const auto& e : fs::directory_iterator(fs::path(cwd.path()) / "pictures" / "menus"))
    written += e.path().extension() == ".png";
  EXPECT_EQ(written, 25) << "the folder is made and holds every page of the French set";
  // The French player-1 keys page: each binding's name in the value column, the current one in
  // the light value font.
  const qxtest::Picture keys = qxtest::readPngFile(cwd.path() + "/pictures/menus/menus_5_13.png");
  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  probe.setSpacing(0);
  const char* names[8] = {"A", "DROITE", "HAUT", "BAS", "!", ":", "SHIFT D", "U GRAVE"};
  for (int k = 0; k < 8; ++k) {
    if (k == 5) continue;  // ":" has too few pixels to tell it
    const int y = 200 - 74 + 19 * k;
    const std::string dark = probe.shows(keys, names[k], 2, 320 + 28, y, 0, y - 2, y + 17);
    const std::string light = probe.shows(keys, names[k], 3, 320 + 28, y, 0, y - 2, y + 17);
    EXPECT_TRUE(dark.empty() || light.empty()) << names[k] << ": " << dark << " / " << light;
  }
}

// An option changed in the menus (OPTIONS, OPTIONS D'AFFICHAGE, TRACES from OUI to NON) is kept
// when the window is closed right after: the close leaves the menus as QUITTER, OUI does.
TEST(MenuWalk, ClosingTheWindowKeepsAnOptionJustChanged) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  auto key = [](int ms, const char* code) {
    return std::to_string(ms) + " key " + code + " down\n" + std::to_string(ms + 50) + " key " + code + " up\n";
  };
  // Past the intro and the credits to the main page, down to OPTIONS, its second page, Right.
  const std::string walk = key(2000, "0x1C") + key(18000, "0xD0") + key(18700, "0xD0") + key(19100, "0xD0") +
                           key(19500, "0x1C") + key(20300, "0xD0") + key(20700, "0x1C") + key(22000, "0xCD");
  data.write("s.txt", walk + "23000 close\n");
  const qxtest::Run r = qxtest::runIn(data, "", "skidora", "--headless --no-raster --frames 0 --script s.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(slurp(fs::path(data.path()) / "Default.fil").find("shutdown normaly"), std::string::npos);
  const std::string rec = slurp(fs::path(data.path()) / "skd_win.mvl");
  ASSERT_EQ(rec.size(), 1431u);
  EXPECT_EQ(rec.substr(0x113, 8), std::string("\0\0\0\0\1\0\0\0", 8)) << "skid marks off, smoke still on";
}

// The main menu before and after Down: the item the cursor left turns from the light label font
// to the dark one and the next item the other way, each by a third of the colour range.
TEST(MenuWalk, TheCursorShowsOnTheMainMenu) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  qxtest::TempDir cwd;
  cwd.write("main.txt",
            "2000 key 0x1C down\n2050 key 0x1C up\n5000 key 0xD0 down\n5050 key 0xD0 up\n5600 shot main0.png\n"
            "5700 key 0xD0 down\n5750 key 0xD0 up\n6200 shot main1.png\n");
  const qxtest::Run r = qxtest::runIn(cwd, "", "skidora",
                                      "--headless --frames 260 --data '" + data.path() + "' --script main.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  probe.setSpacing(0);
  const qxtest::Picture before = qxtest::readPngFile(cwd.file("main0.png")), after = qxtest::readPngFile(cwd.file("main1.png"));
  const char* items[2] = {"JEU EN SOLO", "MULTI JOUEURS"};
  uint32_t fill[2][2];
  for (int k = 0; k < 2; ++k) {
    const int y = 172 + 19 * k;
    EXPECT_EQ(probe.shows(before, items[k], k == 0 ? 1 : 0, 243, y, 0, y, y + 19, nullptr, &fill[0][k]), "");
    EXPECT_EQ(probe.shows(after, items[k], k == 1 ? 1 : 0, 243, y, 0, y, y + 19, nullptr, &fill[1][k]), "");
    EXPECT_GE(qxtest::channelDistance(fill[0][k], fill[1][k]), 85) << items[k];
  }
}

// The main page and the page under its first item, a picture about every frame in three bursts
// (the flight, the cursor moved, a page entered; under no-raster the frames read are drawn):
// showing unchanged backdrop frames again from the pictures kept of them gives the pictures that
// drawing every frame gives.
TEST(MenuWalk, KeptBackdropFramesShowWhatDrawnOnesDo) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  // Enter skips the intro; on the main page Down, then Up and Enter.
  std::multimap<int, std::string> events = {{2000, "key 0x1C down"}, {2050, "key 0x1C up"}, {5000, "key 0xD0 down"},
                                            {5050, "key 0xD0 up"},   {5700, "key 0xC8 down"}, {5750, "key 0xC8 up"},
                                            {5800, "key 0x1C down"}, {5850, "key 0x1C up"}};
  std::vector<std::string> shots;
  // Eight frames in a row, before the Down, after it and after the Enter.
  for (int burst : {4601, 5101, 5901})
    for (int t = burst; t < burst + 8 * 28; t += 28) {
      shots.push_back("k" + std::to_string(t) + ".png");
      events.emplace(t, "shot " + shots.back());
    }
  std::string script;
  for (const auto& [t, e] : events) script += std::to_string(t) + " " + e + "\n";
  std::vector<std::string> pictures[2];
  for (int kept = 0; kept < 2; ++kept) {
    qxtest::TempDir cwd;
    cwd.write("kept.txt", script);
    const qxtest::Run r = qxtest::runIn(cwd, "", "skidora",
                                        "--headless --no-raster --frames 245 --reuse-backdrop " + std::to_string(kept) +
                                            " --data '" + data.path() + "' --script kept.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& p : shots) pictures[kept].push_back(slurp(fs::path(cwd.path()) / p));
  }
  std::set<std::string> distinct;
  for (size_t i = 0; i < shots.size(); ++i) {
    ASSERT_GT(pictures[0][i].size(), 8u) << shots[i];
    EXPECT_TRUE(pictures[1][i] == pictures[0][i]) << shots[i];
    distinct.insert(pictures[0][i]);
  }
  EXPECT_GT(distinct.size(), shots.size() / 3) << "the flight moves";
  EXPECT_LT(distinct.size(), shots.size()) << "and holds its frames longer than one of the menus'";
}

}  // namespace
