// The menus driven from the outside: a checked-in input script walks them from the loading text
// and the intro through the credits and every page into a race, back, and out through QUITTER with
// a picture at each stop; two runs give the same pictures and the same log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/demo_tree.h"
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

}  // namespace
