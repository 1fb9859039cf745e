// Races run to their end from the outside: a championship cup driven by Enter presses, and two
// time trials one after the other keeping their best times.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int32_t i32At(const std::string& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
double f64At(const std::string& b, size_t at) {
  double v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

class RaceEndRun : public ::testing::Test {
 protected:
  qxtest::TempDir data;
  void SetUp() override {
    const std::string cmd = "'" + qxtest::binDir() + "/mkdata' '" + data.path() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  qxtest::Run skidora(const std::string& args, const std::string& script) {
    data.write("script.txt", script);
    return qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                         "--headless --frames 0 --script script.txt --race-trace trace.txt " + args);
  }
  std::vector<std::string> resultLines() {
    std::vector<std::string> out;
    std::istringstream in(slurp(data.file("trace.txt")));
    for (std::string s; std::getline(in, s);)
      if (s.rfind("results ", 0) == 0) out.push_back(s);
    return out;
  }
};

std::string presses(const char* key, int fromMs, int toMs, int stepMs) {
  std::string s;
  for (int t = fromMs; t < toMs; t += stepMs)
    s += std::to_string(t) + " key " + key + " down\n" + std::to_string(t + 100) + " key " + key + " up\n";
  return s;
}

TEST_F(RaceEndRun, ACupWonRaceByRaceOpensTheNextCup) {
  const qxtest::Run r = skidora("--mode 0 --finish-at 40:1", presses("0x1C", 45000, 400000, 1500));
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string rec = slurp(data.file("skd_win.mvl"));
  ASSERT_EQ(rec.size(), 1431u);
  EXPECT_EQ(i32At(rec, 0x00C), 1);  // cup
  EXPECT_EQ(i32At(rec, 0x587), 1);  // progress
  // Each of the five races ends on the total score with six rows, car 0 first.
  int totals = 0, leaders = 0;
  for (const std::string& l : resultLines()) {
    if (l.rfind("results 5 ", 0) == 0) ++totals;
    if (l.rfind("results 5 1 0 PL1", 0) == 0) ++leaders;
  }
  EXPECT_EQ(totals, 30);
  EXPECT_EQ(leaders, 5);
  EXPECT_EQ(slurp(data.file("Default.fil")).find("Error"), std::string::npos);
}

TEST_F(RaceEndRun, AFailedRaceIsRetriedWhileRestartsLast) {
  // Fifth place: the retry page, retried three times; then the banner, and Enter leaves.
  const qxtest::Run r = skidora("--mode 0 --finish-at 40:5", presses("0x1C", 45000, 400000, 1500));
  ASSERT_EQ(r.code, 0) << r.err;
  int tries = 0;
  for (const std::string& l : resultLines()) tries += l == "results 1 5 0 PL1 40.00" ? 1 : 0;
  EXPECT_EQ(tries, 4);
  const std::string rec = slurp(data.file("skd_win.mvl"));
  ASSERT_EQ(rec.size(), 1431u);
  EXPECT_EQ(i32At(rec, 0x00C), 0);
  EXPECT_EQ(i32At(rec, 0x587), 0);
}

TEST_F(RaceEndRun, TwoTimeTrialsKeepTheirTotals) {
  const std::string no = presses("0x31", 60000, 60001, 1);
  ASSERT_EQ(skidora("--mode 2 --finish-at 40", no).code, 0);
  const qxtest::Run r = skidora("--mode 2 --finish-at 50", no);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(resultLines().front(), "results 1 1 0 PL1 50.00");
  const std::string rec = slurp(data.file("skd_win.mvl"));
  ASSERT_EQ(rec.size(), 1431u);
  // The first track's total table: initials, then times.
  const size_t total = 0x1BF;
  EXPECT_EQ(std::string(rec.data() + total, 3), "PL1");
  EXPECT_EQ(std::string(rec.data() + total + 4, 3), "PL1");
  EXPECT_EQ(f64At(rec, total + 20), 40.0);
  EXPECT_EQ(f64At(rec, total + 28), 50.0);
  // No lap of 0.00 in the lap table.
  for (int k = 0; k < 5; ++k) EXPECT_GT(f64At(rec, total + 60 + 20 + 8 * k), 0.0);
}

}  // namespace
