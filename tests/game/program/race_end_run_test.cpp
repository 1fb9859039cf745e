// Races run to their end from the outside: a championship cup driven by Enter presses, and two
// time trials one after the other keeping their best times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <future>
#include <set>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/gst.h"
#include "datakit/setup.h"
#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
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

std::string cupScript() { return std::string(QX_SOURCE_DIR) + "/tests/game/program/cup.txt"; }

class RaceEndRun : public ::testing::Test {
 protected:
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
  qxtest::Run skidora(const std::string& args, const std::string& script) {
    data.write("script.txt", script);
    return qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                         "--headless --no-raster --frames 0 --script script.txt --race-trace trace.txt " + args);
  }
  // Per race of the trace (its frame counter starts again), the first frame in which a car runs
  // faster than 1 km/h (the cars settle onto the grid at a few tenths of that).
  std::vector<int> starts() {
    std::vector<int> out;
    std::istringstream in(slurp(data.file("trace.txt")));
    int previous = -1;
    for (std::string s; std::getline(in, s);) {
      if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) continue;
      const int frame = std::stoi(s);
      if (frame <= previous || out.empty()) out.push_back(-1);
      previous = frame;
      if (out.back() >= 0) continue;
      // The cars' fields up to "||"; the speed is each car's eleventh.
      std::istringstream cars(s.substr(0, s.find("||")));
      std::string field;
      double fastest = 0;
      for (int k = -1; cars >> field;) {
        if (field == "|") k = 0;
        else if (k >= 0 && k++ == 10) fastest = std::max(fastest, std::stod(field));
      }
      if (fastest > 1.0) out.back() = frame;
    }
    return out;
  }
  // Frames of a trace in which the ghost car stands somewhere (its pose columns are not "-").
  int ghostFrames(const std::string& trace) {
    int shown = 0;
    std::istringstream in(slurp(data.file(trace)));
    for (std::string l; std::getline(in, l);) {
      const size_t at = l.find("||");
      if (at == std::string::npos) continue;
      const std::string rest = l.substr(at + 2);
      const size_t pose = rest.find('|');
      if (pose != std::string::npos && rest.compare(pose, 14, "| - - - - - - ") != 0) ++shown;
    }
    return shown;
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

// The cup's pages as the French record shows them; y is the screen row of a text's top.
constexpr int kRowText = 73;  // row 0's texts: canvas y 52, copied 21 rows down

void expectShows(qxtest::TextProbe& probe, const qxtest::Picture& pic, const std::string& what,
                 const std::string& text, int font, int x, int y, int align, int y0 = 0, int y1 = 480) {
  EXPECT_EQ(probe.shows(pic, text, font, x, y, align, y0, y1), "") << what;
}

// The title band (canvas rows 8..36 at the top) and the footer (the last 16 rows).
void expectPage(qxtest::TextProbe& probe, const qxtest::Picture& pic, const std::string& what,
                const std::string& title, const std::string& footer) {
  ASSERT_TRUE(pic.valid()) << what;
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 480);
  expectShows(probe, pic, what, title, 1, 320, 5, 1, 0, 29);
  expectShows(probe, pic, what, footer, 7, 320, 464, 1, 464, 480);
}

TEST_F(RaceEndRun, ACupWonRaceByRaceOpensTheNextCup) {
  // The same cup twice at once: its pictures must come out the same.
  qxtest::TempDir again;
  qxtest::copyDemoTree(again);
  const std::string args = "--headless --no-raster --frames 0 --script '" + cupScript() +
                           "' --race-trace trace.txt --mode 0 --finish-at 40:1";
  auto second = std::async(std::launch::async, [&] {
    return qxtest::runIn(again, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", args);
  });
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", args);
  const qxtest::Run r2 = second.get();
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(r2.code, 0) << r2.err;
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
  // Every race, not only the first, holds its cars on the grid through its own countdown.
  const auto s = starts();
  ASSERT_EQ(s.size(), 5u);
  for (size_t k = 0; k < s.size(); ++k) {
    EXPECT_GT(s[k], 150) << "race " << k;
    EXPECT_EQ(s[k], s[0]) << "race " << k;
  }
  EXPECT_EQ(slurp(data.file("Default.fil")).find("Error"), std::string::npos);

  std::vector<std::string> shots;
  for (int race = 0; race < 5; ++race)
    for (int k = 1; k <= 5; ++k) shots.push_back("race" + std::to_string(race) + "_" + std::to_string(k) + ".png");
  shots.push_back("race4_6.png");
  for (const std::string& s : shots) {
    const std::string a = slurp(data.file(s));
    ASSERT_FALSE(a.empty()) << s;
    EXPECT_TRUE(a == slurp(again.file(s))) << s << " differs between two runs";
  }

  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  const std::string cont = "APPUYEZ SUR ENTREE POUR CONTINUER";
  for (int race = 0; race < 5; ++race) {
    const std::string n = "race" + std::to_string(race);
    // Track results: car 0's row alone (the others still race), name and time.
    const qxtest::Picture track = qxtest::readPngFile(data.file(n + "_1.png"));
    expectPage(probe, track, n + " track results", "RESULTATS DU CIRCUIT", cont);
    expectShows(probe, track, n + " track results", "PL1", 1, 160 + 113, kRowText, 1);
    expectShows(probe, track, n + " track results", "00:40:00", 1, 160 + 206, kRowText, 1);
    // Track score: this race's ten points.
    const qxtest::Picture score = qxtest::readPngFile(data.file(n + "_2.png"));
    expectPage(probe, score, n + " track score", "SCORE DU CIRCUIT", cont);
    expectShows(probe, score, n + " track score", "PL1", 1, 160 + 147, kRowText, 1);
    expectShows(probe, score, n + " track score", "10", 1, 160 + 207, kRowText, 1);
    // Total score: the points so far, and the way on (the last race completes the cup).
    const qxtest::Picture total = qxtest::readPngFile(data.file(n + "_4.png"));
    expectPage(probe, total, n + " total score", "SCORE TOTAL",
               race < 4 ? "APPUYEZ SUR ENTREE POUR AVANCER JUSQU'AU CIRCUIT SUIVANT"
                        : "VOUS AVEZ TERMINE CE NIVEAU DE DIFFICULTE! APPUYEZ SUR ENTREE");
    expectShows(probe, total, n + " total score", "PL1", 1, 160 + 147, kRowText, 1);
    expectShows(probe, total, n + " total score", std::to_string(10 * (race + 1)), 1, 160 + 207, kRowText, 1);
  }
  // The congratulations, straight onto the screen: the cup just won, first place, the next cup.
  const qxtest::Picture end = qxtest::readPngFile(data.file("race4_6.png"));
  ASSERT_TRUE(end.valid());
  const int x = 320 - 68;
  expectShows(probe, end, "congratulations", "FELICITATIONS !", 7, x, 192 - 45, 0);
  expectShows(probe, end, "congratulations", "VOUS AVEZ TERMINE LE", 7, x, 192 - 22, 0);
  expectShows(probe, end, "congratulations", "CHAMPIONNAT DEBUTANT", 7, x, 192 - 5, 0);
  expectShows(probe, end, "congratulations", "A LA PREMIERE PLACE AVEC", 7, x, 192 + 15, 0);
  expectShows(probe, end, "congratulations", "UN SCORE DE 50 POINTS.", 7, x, 192 + 35, 0);
  expectShows(probe, end, "congratulations", "ESSAYEZ LE CHAMPIONNAT AMATEUR!", 7, 320, 192 + 75, 1);
  expectShows(probe, end, "congratulations", cont, 7, 320, 460, 1);
  // A wrong text at the same place is told apart.
  EXPECT_NE(probe.shows(end, "ESSAYEZ LE CHAMPIONNAT PRO!", 7, 320, 192 + 75, 1), "");
  EXPECT_NE(probe.shows(end, "A LA SECONDE PLACE AVEC", 7, x, 192 + 15, 0), "");
}

TEST_F(RaceEndRun, AFailedRaceIsRetriedWhileRestartsLast) {
  // Fifth place: the retry page, retried three times; then the banner, and Enter leaves.
  data.write("cup.txt", slurp(cupScript()));
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                      "--headless --no-raster --frames 0 --script cup.txt --race-trace trace.txt --mode 0 "
                                      "--finish-at 40:5");
  ASSERT_EQ(r.code, 0) << r.err;
  int tries = 0;
  for (const std::string& l : resultLines()) tries += l == "results 1 5 0 PL1 40.00" ? 1 : 0;
  EXPECT_EQ(tries, 4);
  const std::string rec = slurp(data.file("skd_win.mvl"));
  ASSERT_EQ(rec.size(), 1431u);
  EXPECT_EQ(i32At(rec, 0x00C), 0);
  EXPECT_EQ(i32At(rec, 0x587), 0);
  // The program ended at the banner's Enter: nothing of the fifth race's pictures.
  EXPECT_FALSE(data.exists("race4_1.png"));

  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  const int w = probe.width("REESSAYER", 1);
  for (int run = 0; run < 3; ++run) {
    const std::string n = "race" + std::to_string(run) + "_4.png";
    const qxtest::Picture page = qxtest::readPngFile(data.file(n));
    ASSERT_TRUE(page.valid()) << n;
    // Canvas rows 30..139 land at screen row 170, x 0 at 160.
    expectShows(probe, page, n, "DESOLE, VOUS DEVEZ ARRIVER AU", 7, 320, 180, 1);
    expectShows(probe, page, n, "MOINS TROISIEME POUR CONTINUER", 7, 320, 195, 1);
    std::set<uint32_t> retry, quit;
    // The quit word, drawn next, covers the retry word's last rows.
    EXPECT_EQ(probe.shows(page, "REESSAYER", 1, 224, 232, 0, 0, 251, &retry), "") << n;
    EXPECT_EQ(probe.shows(page, "QUITTER", 0, 224, 251, 0, 0, 480, &quit), "") << n;
    EXPECT_NE(retry, quit) << n << ": the chosen word is in the bright font";
    // One token per restart left, 25 pixels apart; the inside of a token is all sprite.
    const int left = 3 - run;
    auto token = [&](int i) { return qxtest::sameShare(page, w + 254, 232, page, w + 254 + 25 * i, 232, 16, 16); };
    for (int i = 1; i < left; ++i) EXPECT_GT(token(i), 0.95) << n << " token " << i;
    EXPECT_LT(token(left), 0.5) << n << ": token " << left << " should not be there";
  }
  // No restart left: the banner drops in and stays.
  const qxtest::Picture falling = qxtest::readPngFile(data.file("race3_3.png"));
  const qxtest::Picture rest1 = qxtest::readPngFile(data.file("race3_4.png"));
  const qxtest::Picture rest2 = qxtest::readPngFile(data.file("race3_5.png"));
  ASSERT_TRUE(falling.valid() && rest1.valid() && rest2.valid());
  EXPECT_GT(qxtest::sameShare(rest1, 250, 240, rest2, 250, 240, 140, 40), 0.9);
  EXPECT_LT(qxtest::sameShare(falling, 250, 240, rest1, 250, 240, 140, 40), 0.5);
  // Over the banner no retry page: its words are gone.
  EXPECT_NE(probe.shows(rest1, "REESSAYER", 1, 224, 232, 0), "");
}

// A row stays on the page from its reveal to the page's end: a single race's third place while
// first and second still race, and a time trial's run with the ghost's row joining below it once
// the race time reaches the ghost's.
TEST_F(RaceEndRun, ResultsRowsStayFromTheirRevealToThePagesEnd) {
  const std::string title = "RESULTATS DU CIRCUIT", question = "RECOMMENCER LE CIRCUIT? (O/N)";
  auto row = [](int u) { return kRowText + 40 * u; };
  // The results open about 9.2 s after the finish time (countdown and after-finish wait).
  qxtest::Run r = skidora("--mode 1 --finish-at 10:3",
                          "21000 shot s21.png\n24000 shot s24.png\n27000 shot s27.png\n" + presses("0x31", 28000, 28001, 1));
  ASSERT_EQ(r.code, 0) << r.err;
  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  for (const char* shot : {"s21.png", "s24.png", "s27.png"}) {
    const qxtest::Picture pic = qxtest::readPngFile(data.file(shot));
    expectPage(probe, pic, shot, title, question);
    expectShows(probe, pic, shot, "PL1", 1, 160 + 113, row(2), 1);
    expectShows(probe, pic, shot, "00:10:00", 1, 160 + 206, row(2), 1);
  }

  // The ghost of a 20 s run; then a 12 s run against it.
  ASSERT_EQ(skidora("--mode 2 --finish-at 20 --no-raster", presses("0x31", 30000, 30001, 1)).code, 0);
  r = skidora("--mode 2 --ghost 1 --finish-at 12",
              "22500 shot t22.png\n28000 shot t28.png\n31000 shot t31.png\n" + presses("0x31", 32000, 32001, 1));
  ASSERT_EQ(r.code, 0) << r.err;
  for (const char* shot : {"t22.png", "t28.png", "t31.png"}) {
    const qxtest::Picture pic = qxtest::readPngFile(data.file(shot));
    expectPage(probe, pic, shot, title, question);
    expectShows(probe, pic, shot, "PL1", 1, 160 + 113, row(0), 1);
    expectShows(probe, pic, shot, "00:12:00", 1, 160 + 206, row(0), 1);
    // The ghost's 20 s: not yet at 22.5 s of program time (17 s of race), then for good.
    const std::string ghost = probe.shows(pic, "00:20:00", 1, 160 + 206, row(1), 1);
    if (std::string(shot) == "t22.png") EXPECT_NE(ghost, "") << shot;
    else EXPECT_EQ(ghost, "") << shot;
  }
}

// Closing the window in a race leaves the race as the pause menu's quit does (its record written:
// a single race's leaving shuffles the grid order the front end wrote in car order), and the
// program then shuts down; the frame limit ends a run the same way.
TEST_F(RaceEndRun, ClosingTheWindowInARaceLeavesItAndKeepsItsRecord) {
  const std::string inOrder = std::string("\0\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0\5\0\0\0", 24);
  for (const std::string how : {"close", "frames"}) {
    std::filesystem::remove(data.file("skd_win.mvl"));
    data.write("script.txt", how == "close" ? "12000 close\n" : "");
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                        "--headless --no-raster --script script.txt --mode 1 --frames " +
                                            std::string(how == "close" ? "0" : "300"));
    ASSERT_EQ(r.code, 0) << how << r.err;
    const std::string log = slurp(data.file("Default.fil"));
    EXPECT_NE(log.find("Vantrel has been shutdown normaly."), std::string::npos) << how << "\n" << log;
    const std::string rec = slurp(data.file("skd_win.mvl"));
    ASSERT_EQ(rec.size(), 1431u) << how;
    EXPECT_NE(rec.substr(0x133, 24), inOrder) << how << ": the race's leaving did not write the record";
  }
}

// A failure says on the terminal what failed: a level file missing, the settings that cannot be
// written, a damaged settings file read.
TEST_F(RaceEndRun, FailuresSayWhyOnTheTerminal) {
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  const std::string msh = data.file("levels/CANADA/CANADA.MSH");
  const std::string mesh = slurp(msh);
  std::filesystem::remove(msh);
  qxtest::Run r = qxtest::runIn(data, env, "skidora", "--headless --no-raster --mode 1 --track 0 --frames 200");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "skidora: Error while trying to read LEVELS\\CANADA\\CANADA.MSH\n");
  // Cut to half: the same line's way.
  data.write("levels/CANADA/CANADA.MSH", mesh.substr(0, mesh.size() / 2));
  r = qxtest::runIn(data, env, "skidora", "--headless --no-raster --mode 1 --track 0 --frames 200");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("CANADA.MSH"), std::string::npos) << r.err;
  data.write("levels/CANADA/CANADA.MSH", mesh);

  // The record cannot be replaced (its temporary file's name is taken by a folder, which stops
  // even a privileged user): one line, however often the run writes it.
  std::filesystem::create_directory(data.file("skd_win.mvl.tmp~"));
  r = qxtest::runIn(data, env, "skidora", "--headless --no-raster --mode 1 --frames 200");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "skidora: the settings cannot be saved: skd_win.mvl: Is a directory\n");
  std::filesystem::remove(data.file("skd_win.mvl.tmp~"));

  // A damaged record: the defaults, and one line saying so.
  data.write("skd_win.mvl", std::string(1431, 'x'));
  r = qxtest::runIn(data, env, "skidora", "--headless --no-raster --mode 1 --frames 200");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "skidora: skd_win.mvl is damaged (not a settings file of version 31); the settings start from their "
            "defaults\n");
  EXPECT_EQ(i32At(slurp(data.file("skd_win.mvl")), 0), 31);
}

// A placement file whose placement's mesh begins inside another's (placement 145 eight words into
// placement 54's mesh) is refused with the unusable mesh's line, before any piece is recentred.
TEST_F(RaceEndRun, APlacementInsideAnothersMeshIsRefused) {
  const std::string path = data.file("levels/CANADA/CANADA.PLC");
  std::string plc = slurp(path);
  ASSERT_GT(plc.size(), 4 + 20 * 146u);
  const uint32_t into = uint32_t(i32At(plc, 4 + 20 * 54)) + 8;
  std::memcpy(&plc[4 + 20 * 145], &into, 4);
  data.write("levels/CANADA/CANADA.PLC", plc);
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                      "--headless --frames 200 --mode 1 --track 0 --no-raster");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_EQ(r.err, "skidora: LEVELS\\CANADA\\CANADA.MSH: the mesh of placement 145 is not usable\n");
}

TEST_F(RaceEndRun, TwoTimeTrialsKeepTheirTotals) {
  const std::string no = presses("0x31", 60000, 60001, 1);
  ASSERT_EQ(skidora("--mode 2 --finish-at 40", no).code, 0);
  // The run became the track's ghost: the header, then one sample per half step of the run
  // from the green to the finish (40 s), the rest standing on the last one.
  const std::string ghost = slurp(data.file("GHOSTS/MOOSEJAW.GST"));
  ASSERT_EQ(ghost.size(), 302412u);
  auto i16At = [&](size_t at) { return int16_t(uint8_t(ghost[at]) | uint8_t(ghost[at + 1]) << 8); };
  const std::string first = slurp(data.file("skd_win.mvl"));
  ASSERT_EQ(first.size(), 1431u);
  EXPECT_EQ(i16At(0), i32At(first, 0x01C));  // car 0's model
  EXPECT_EQ(i16At(2), 0);                    // the track
  EXPECT_EQ(i16At(4), 4000);                 // 40.00 s
  EXPECT_EQ(ghost.substr(6, 4), std::string("PL1\0", 4));
  auto sample = [&](int k) { return ghost.substr(10 + 14 * size_t(k), 14); };
  int recorded = 21600;
  while (recorded > 1 && sample(recorded - 1) == sample(recorded - 2)) --recorded;
  EXPECT_EQ(recorded, 40 * 72 + 1);
  // The last sample is where the trace last saw car 0 (x, z less 25600, truncated).
  std::vector<std::string> frames;
  {
    std::istringstream in(slurp(data.file("trace.txt")));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("results", 0) != 0) frames.push_back(l);
  }
  ASSERT_FALSE(frames.empty());
  std::istringstream car0(frames.back().substr(frames.back().find('|') + 1));
  double x = 0, z = 0;
  car0 >> x >> z;
  const int last = 10 + 14 * (recorded - 1);
  EXPECT_EQ(i16At(last), int16_t(std::trunc(x - 25600)));
  EXPECT_EQ(i16At(last + 4), int16_t(std::trunc(z - 25600)));

  const qxtest::Run r = skidora("--mode 2 --finish-at 50", no);
  ASSERT_EQ(r.code, 0) << r.err;
  // The slower run leaves the ghost as it was; the first run's ghost raced along (the option
  // outlives the first time trial) and heads the results.
  EXPECT_TRUE(slurp(data.file("GHOSTS/MOOSEJAW.GST")) == ghost);
  const std::vector<std::string> rows = resultLines();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "results 1 1 -1 PL1 40.00");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "results 1 2 0 PL1 50.00"), rows.end());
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

// A time trial that beats the stored ghost, or finds one that holds no run (a best time of 0), and
// is quit on its results page (the window closed, the frame limit, the pause menu's quit, the
// program told to quit) keeps the run's best time and its ghost together, on a fresh tree too.
TEST_F(RaceEndRun, AQuitOnTheResultsKeepsTheBestTimeWithItsGhost) {
  // The results open about 9.2 s after the 20 s finish; 40 s of program time is on them.
  const std::string args = "--mode 2 --track 0 --ghost 1 --finish-at 20";
  // P, Down, Down (QUITTER), Enter, O (OUI). A later shot keeps the script going past the quit,
  // so that a quit that did not happen is not made up for by the close of a script run out.
  const std::string pauseQuit = presses("0x19", 40000, 40001, 1) + presses("0xD0", 40500, 41001, 500) +
                                presses("0x1C", 41500, 41501, 1) + presses("0x18", 42000, 42001, 1) +
                                "60000 shot late.png\n";
  constexpr int16_t kNone = -1;
  struct Case {
    const char* what;
    int16_t stored;  // the stored ghost's best time in hundredths, or none
    std::string script, frames;
  };
  const Case cases[] = {
      {"window close, fresh tree", kNone, "40000 close\n", "0"},
      {"window close, a slower ghost", 5000, "40000 close\n", "0"},
      {"frame limit, fresh tree", kNone, "", "1440"},
      {"frame limit, a slower ghost", 5000, "", "1440"},
      {"pause menu's quit, fresh tree", kNone, pauseQuit, "0"},
      {"pause menu's quit, a slower ghost", 5000, pauseQuit, "0"},
      {"pause menu's quit, a ghost of no run", 0, pauseQuit, "0"},
      {"told to quit, a slower ghost", 5000, "40000 quit\n", "0"},
      {"told to quit, a ghost of no run", 0, "40000 quit\n", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(data.file("skd_win.mvl"));
    std::filesystem::remove(data.file("GHOSTS/MOOSEJAW.GST"));
    std::filesystem::remove(data.file("late.png"));
    if (c.stored != kNone) {
      datakit::GhostRun old;
      old.model = 3, old.track = 0, old.bestTime = c.stored, old.name = "OLD";
      old.samples.assign(datakit::kGhostSamples, {0, 0, 0, 0, 0, 0, 0});
      const std::vector<uint8_t> bytes = datakit::gstFile(old);
      data.write("GHOSTS/MOOSEJAW.GST", std::string(bytes.begin(), bytes.end()));
    }
    data.write("script.txt", c.script);
    const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                        "--headless --no-raster --script script.txt --race-trace trace.txt --frames " +
                                            c.frames + " " + args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(data.exists("late.png")) << "the program ran on past its quit";
    const std::vector<std::string> rows = resultLines();
    ASSERT_NE(std::find(rows.begin(), rows.end(), "results 1 1 0 PL1 20.00"), rows.end())
        << "the run was not on its results page";
    const std::string rec = slurp(data.file("skd_win.mvl"));
    ASSERT_EQ(rec.size(), 1431u);
    const std::string ghost = slurp(data.file("GHOSTS/MOOSEJAW.GST"));
    ASSERT_EQ(ghost.size(), 302412u);
    // The first track's total table holds the run first; the ghost is that run.
    const size_t total = 0x1BF;
    EXPECT_EQ(std::string(rec.data() + total, 4), std::string("PL1\0", 4));
    EXPECT_EQ(f64At(rec, total + 20), 20.0);
    EXPECT_EQ(int16_t(uint8_t(ghost[4]) | uint8_t(ghost[5]) << 8), 2000);
    EXPECT_EQ(ghost.substr(6, 4), std::string("PL1\0", 4));
    EXPECT_EQ(int16_t(uint8_t(ghost[0]) | uint8_t(ghost[1]) << 8), i32At(rec, 0x01C));  // car 0's model
    const std::string log = slurp(data.file("Default.fil"));
    EXPECT_NE(log.find("Vantrel has been shutdown normaly."), std::string::npos) << log;
  }
}

// A championship moves on only when its total score is left by its own Enter: closed or told to
// quit there, with the way to the next race on its footer, the record keeps the cup's race number
// and the grid the race started from (as the front end wrote them). The Enter, then a close in
// the next race, shows the record moving on.
TEST_F(RaceEndRun, AChampionshipQuitOnItsTotalScoreStaysWhereItWas) {
  const std::string inOrder = std::string("\0\0\0\0\1\0\0\0\2\0\0\0\3\0\0\0\4\0\0\0\5\0\0\0", 24);
  // Enter on the track results and on the track score: the total score is up from about 54.4 s.
  const std::string toTotal = presses("0x1C", 52200, 52201, 1) + presses("0x1C", 54200, 54201, 1);
  struct Case {
    const char* what;
    std::string script;
    int32_t race;  // the record's race number of the cup afterwards
  };
  const Case cases[] = {
      {"window closed", toTotal + "56000 close\n70000 shot late.png\n", 0},
      {"told to quit", toTotal + "56000 quit\n70000 shot late.png\n", 0},
      {"its Enter, then a close in the next race", toTotal + presses("0x1C", 56200, 56201, 1) + "70000 close\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(data.file("skd_win.mvl"));
    const qxtest::Run r = skidora("--mode 0 --finish-at 40:1", c.script);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(data.exists("late.png")) << "the program ran on past its quit";
    const std::vector<std::string> rows = resultLines();
    ASSERT_NE(std::find(rows.begin(), rows.end(), "results 5 1 0 PL1 40.00"), rows.end())
        << "the race did not reach its total score";
    const std::string rec = slurp(data.file("skd_win.mvl"));
    ASSERT_EQ(rec.size(), 1431u);
    EXPECT_EQ(i32At(rec, 0x0F3), c.race);
    if (c.race == 0) EXPECT_EQ(rec.substr(0x133, 24), inOrder) << "the grid moved on";
    else EXPECT_NE(rec.substr(0x133, 24), inOrder) << "the next race's grid";
  }
}

// A data folder whose writes fail races what the player chose, from the choices kept in memory,
// and says so once, with no record there yet and with an old one. The record's temporary file's
// name is taken by a folder: that stops the write for any user (a root user's chmod stops
// nothing), while the record itself reads as a player's folder would have it.
TEST_F(RaceEndRun, AFolderThatCannotBeWrittenRacesTheChoice) {
  datakit::SetupFile old;  // another mode and track than the ones chosen below
  old.gameMode = 2;
  old.track = 5;
  const std::vector<uint8_t> oldBytes = datakit::writeSetup(old);
  const std::string oldFile(oldBytes.begin(), oldBytes.end());
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  const std::string args = "--headless --no-raster --mode 1 --track 2 --frames 200 --race-trace trace.txt";
  for (const bool withOld : {false, true}) {
    SCOPED_TRACE(withOld ? "an old record" : "no record");
    qxtest::TempDir writable, locked;
    qxtest::copyDemoTree(writable);
    qxtest::copyDemoTree(locked);
    for (const qxtest::TempDir* d : {&writable, &locked}) {
      std::filesystem::remove(d->file("skd_win.mvl"));
      if (withOld) d->write("skd_win.mvl", oldFile);
    }
    std::filesystem::create_directory(locked.file("skd_win.mvl.tmp~"));
    auto same = std::async(std::launch::async, [&] { return qxtest::runIn(writable, env, "skidora", args); });
    const qxtest::Run r = qxtest::runIn(locked, env, "skidora", args);
    ASSERT_EQ(same.get().code, 0);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "skidora: the settings cannot be saved: skd_win.mvl: Is a directory\n");
    // The same race as where the record could be written: the chosen track, mode and cars.
    const std::string trace = slurp(locked.file("trace.txt"));
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_TRUE(trace == slurp(writable.file("trace.txt")));
    EXPECT_EQ(std::filesystem::exists(locked.file("skd_win.mvl")), withOld);
    if (withOld) {
      EXPECT_TRUE(slurp(locked.file("skd_win.mvl")) == oldFile);
    }
  }
}

// The first time trial on a track finds no ghost and records one; the ghost option stays as the
// player set it, so the next time trial races that ghost.
TEST_F(RaceEndRun, TheGhostOptionOutlivesTheFirstTimeTrial) {
  ASSERT_FALSE(std::filesystem::exists(data.file("GHOSTS/MOOSEJAW.GST")));
  ASSERT_EQ(skidora("--mode 2 --track 0 --ghost 1 --finish-at 20", presses("0x31", 40000, 40001, 1)).code, 0);
  ASSERT_TRUE(std::filesystem::exists(data.file("GHOSTS/MOOSEJAW.GST")));
  EXPECT_EQ(i32At(slurp(data.file("skd_win.mvl")), 0x010), 1);
  // No --ghost now: the record's option decides.
  const qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora",
                                      "--headless --no-raster --mode 2 --track 0 --frames 300 --race-trace again.txt");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_GT(ghostFrames("again.txt"), 100) << "the first run's ghost races along";
  EXPECT_EQ(i32At(slurp(data.file("skd_win.mvl")), 0x010), 1);
}

// A ghost whose stored best time is 0 or less is no run to beat: no ghost car races, the results
// have no ghost row, and the next finished run replaces it.
TEST_F(RaceEndRun, AGhostWithoutABestTimeIsReplacedByTheNextRun) {
  for (const int16_t best : {int16_t(0), int16_t(-300)}) {
    SCOPED_TRACE(best);
    datakit::GhostRun run;
    run.model = 3, run.track = 0, run.bestTime = best, run.name = "BAD";
    run.samples.assign(datakit::kGhostSamples, {0, 0, 0, 0, 0, 0, 0});
    const std::vector<uint8_t> bytes = datakit::gstFile(run);
    data.write("GHOSTS/MOOSEJAW.GST", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(skidora("--mode 2 --track 0 --ghost 1 --finish-at 20", presses("0x31", 40000, 40001, 1)).code, 0);
    EXPECT_EQ(ghostFrames("trace.txt"), 0);
    const std::vector<std::string> rows = resultLines();
    ASSERT_FALSE(rows.empty());
    for (const std::string& row : rows) EXPECT_EQ(row.find(" -1 "), std::string::npos) << row;
    EXPECT_NE(std::find(rows.begin(), rows.end(), "results 1 1 0 PL1 20.00"), rows.end());
    const std::string ghost = slurp(data.file("GHOSTS/MOOSEJAW.GST"));
    ASSERT_EQ(ghost.size(), 302412u);
    EXPECT_EQ(int16_t(uint8_t(ghost[4]) | uint8_t(ghost[5]) << 8), 2000);  // 20.00 s
    EXPECT_EQ(ghost.substr(6, 4), std::string("PL1\0", 4));
  }
}

}  // namespace
