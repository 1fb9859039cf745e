// Headless drives of the demo tree from the outside: the race trace and the sound the device played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "engine/core/maths.h"
#include "tests/support/demo_tree.h"
#include "tests/support/picture_probe.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

namespace fs = std::filesystem;

// Car 0's columns of one trace line.
struct Line {
  int frame;
  double x, z, heading;
  int section, gear;
  double revs, kmh, steer;
  unsigned rate;
};

std::vector<Line> parse(const std::string& trace) {
  std::vector<Line> out;
  std::istringstream in(trace);
  for (std::string s; std::getline(in, s);) {
    Line l{};
    char heading[64], steer[64];
    int quarter, laps, position, outFlag, mode;
    double charge;
    if (std::sscanf(s.c_str(), "%d | %lf %lf %63s %d %d %d %d %d %d %lf %lf %63s %lf %d %u", &l.frame, &l.x, &l.z,
                    heading, &l.section, &quarter, &laps, &position, &outFlag, &l.gear, &l.revs, &l.kmh, steer,
                    &charge, &mode, &l.rate) != 16)
      continue;
    l.heading = std::strtod(heading, nullptr);
    l.steer = std::strtod(steer, nullptr);
    out.push_back(l);
  }
  return out;
}

// The pause menu as the French record shows it: the box's canvas lands at (160, 190), items at
// x 70, rows 19 apart from 12. `chosen` is the selected item, `restartFont` restart's font (1
// chosen, 0 offered, 4 grey), `tokens` the retries left; `withToken`, a picture whose menu has a
// token.
// `fills` receives each item's fill colour.
void expectPauseMenu(qxtest::TextProbe& probe, const qxtest::Picture& pic, const std::string& what, int chosen,
                     int restartFont, int tokens, const qxtest::Picture* withToken = nullptr,
                     uint32_t* fills = nullptr) {
  ASSERT_TRUE(pic.valid()) << what;
  const char* items[4] = {"CONTINUER", "REDEMARRER", "QUITTER", "PISTE CD "};
  std::set<uint32_t> colours[4];
  uint32_t fill[4] = {};
  for (int k = 0; k < 4; ++k) {
    const int font = k == 1 ? restartFont : k == chosen ? 1 : 0;
    const int y = 190 + 12 + 19 * k;
    EXPECT_EQ(probe.shows(pic, items[k], font, 230, y, 0, y, y + 19, &colours[k], &fill[k]), "") << what;
    if (fills) fills[k] = fill[k];
  }
  // The chosen item's font is not the others', and a grey restart is neither.
  for (int k = 0; k < 4; ++k)
    for (int j = k + 1; j < 4; ++j) {
      const int fk = k == 1 ? restartFont : k == chosen ? 1 : 0, fj = j == 1 ? restartFont : j == chosen ? 1 : 0;
      if (fk != fj) {
        EXPECT_NE(colours[k], colours[j]) << what << ": " << items[k] << " / " << items[j];
      }
    }
  // The CD choice: the track's own, in font 3 after the CD text.
  const int cd = probe.width("PISTE CD ", 1), value = probe.width("DEFAUT", 3);
  EXPECT_EQ(probe.shows(pic, "DEFAUT", 3, 160 + cd + 100 + value / 2, 190 + 69, 1), "") << what;
  // One token per retry left, 26 pixels apart after the restart text; inside, all sprite.
  const int x0 = 160 + probe.width("REDEMARRER", 1) + 103 + 4, y0 = 190 + 27 + 4;
  auto same = [&](int i) { return qxtest::sameShare(pic, x0, y0, pic, x0 + 26 * i, y0, 16, 16); };
  for (int i = 1; i < tokens; ++i) EXPECT_GT(same(i), 0.95) << what << " token " << i;
  if (tokens > 0) {
    EXPECT_LT(same(tokens), 0.5) << what << ": token " << tokens << " should not be there";
  }
  // Against a picture with a token: the first slot holds the same sprite, or none at all.
  if (withToken) {
    const double share = qxtest::sameShare(pic, x0, y0, *withToken, x0, y0, 16, 16);
    if (tokens > 0) {
      EXPECT_GT(share, 0.95) << what;
    } else {
      EXPECT_LT(share, 0.5) << what << ": a token where none is left";
    }
  }
}

// The pause menu's panel bodies hold nothing but the panels' and the fonts' colours (entries
// every palette shares, read from the menu palette): no pixel of the race shows through.
void expectBodiesCover(qxtest::TextProbe& probe, const qxtest::Picture& pic, const std::string& dataDir,
                       const std::string& what) {
  ASSERT_TRUE(pic.valid()) << what;
  std::ifstream in(dataDir + "/marvolin/data/menu.col", std::ios::binary);
  const std::string col((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(col.size(), 776u);
  std::vector<uint32_t> allowed;
  auto allow = [&](int i) {
    allowed.push_back(uint32_t(uint8_t(col[8 + 3 * i])) << 16 | uint32_t(uint8_t(col[9 + 3 * i])) << 8 |
                      uint8_t(col[10 + 3 * i]));
  };
  for (uint8_t i : datakit::kPalPanelColours) allow(i);
  for (int i = datakit::kPalFontRole[0]; i <= datakit::kPalFontSmall + 1; ++i) allow(i);
  const char* items[4] = {"CONTINUER", "REDEMARRER", "QUITTER", "PISTE CD "};
  int foreign = 0, checked = 0;
  for (int row = 0; row < 4; ++row)
    for (int y = row * 19 + 8; y <= row * 19 + 31; ++y)
      for (int x = 70; x <= 57 + probe.width(items[row], 1) + 12; ++x) {
        const uint32_t c = pic.at(160 + x, 190 + y);
        ++checked;
        // The screen holds the colours as RGB565.
        foreign += std::none_of(allowed.begin(), allowed.end(),
                                [&](uint32_t a) { return qxtest::channelDistance(a, c) <= 8; });
      }
  EXPECT_GT(checked, 4 * 24 * 100) << what;
  EXPECT_EQ(foreign, 0) << what << ": race pixels inside the panel bodies";
}

// The confirm box: 320 x 34 at (160, 225), the question centred at canvas (160, 12).
void expectQuestion(qxtest::TextProbe& probe, const qxtest::Picture& pic, const std::string& what,
                    const std::string& question) {
  ASSERT_TRUE(pic.valid()) << what;
  EXPECT_EQ(probe.shows(pic, question, 1, 320, 225 + 12, 1, 225, 225 + 34), "") << what;
  // No menu beneath it.
  EXPECT_NE(probe.shows(pic, "CONTINUER", 0, 230, 202, 0, 202, 221), "") << what;
}

constexpr uint32_t kToneHz = 441;  // 50 samples a period at 22050 Hz

class DriveRun : public ::testing::Test {
 protected:
  qxtest::TempDir data;
  void SetUp() override {
    qxtest::copyDemoTree(data);
  }
  // Every sample of the tree silent, and car model 0's engine sample 0 a pure tone.
  void toneTree() {
    std::vector<fs::path> samples;
    for (const auto& e : fs::recursive_directory_iterator(data.path())) {
      if (!e.is_regular_file()) continue;
      std::string dir = e.path().parent_path().filename().string();
      std::transform(dir.begin(), dir.end(), dir.begin(), ::toupper);
      std::string ext = e.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
      if (dir == "SOUND" || e.path().string().find("/SOUND/") != std::string::npos)
        if (ext == ".WAV" || ext == ".PAT" || ext == ".XI" || ext == ".RW8") samples.push_back(e.path());
    }
    ASSERT_GT(samples.size(), 20u);
    for (const fs::path& p : samples) {
      fs::path raw = p;
      raw.replace_extension(".RW8");
      fs::remove(p);
      std::string bytes(2205, '\0');
      if (p.parent_path().filename() == "SOUND" && p.parent_path().parent_path().filename() == "COMPACT" &&
          p.filename().string()[0] == '0') {
        bytes.assign(22050, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i % 50 < 25 ? 100 : -100);
      }
      std::FILE* f = std::fopen(raw.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  // F12 saves the screen as it is: a run that checks it draws every frame.
  bool drawEveryFrame = false;
  qxtest::Run run(const std::string& args, const std::string& script, const std::string& trace,
                  const std::string& wav = "") {
    data.write("drive.txt", script);
    // Only the frames of the pictures are drawn: the trace and the sound do not depend on pixels.
    std::string all = std::string("--headless ") + (drawEveryFrame ? "" : "--no-raster ") +
                      "--car 0 --gearbox 1 --script drive.txt --race-trace " + trace + " " + args;
    if (!wav.empty()) all += " --sound-out " + wav;
    return qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "skidora", all);
  }
};

// The script's events at 3000 ms (accelerate) and 15000 ms (right, one second, then left): the
// first lines they show in, and the frames' length in ms.
struct Anchors {
  size_t accelerate = 0, right = 0;
  double msPerLine = 0;
};

// Car 0 stands until the start, then drives on; the heading rises under right and falls under
// left; the automatic box changes to gear 2 after its choice has held, with the revs dropping.
Anchors checkDrive(const std::vector<Line>& t, double startRevs) {
  Anchors a;
  EXPECT_GT(t.size(), 600u);
  if (t.size() < 600) return a;
  // The start: the first line where the car has moved a unit.
  size_t start = 0;
  while (start < t.size() && std::hypot(t[start].x - t[0].x, t[start].z - t[0].z) < 1.0) ++start;
  EXPECT_GT(start, 100u) << "moved before the countdown ran out";
  EXPECT_LT(start, 300u);
  for (size_t i = 0; i < start; ++i) EXPECT_EQ(t[i].gear, 1) << i;
  size_t moved = start;
  while (moved < t.size() && std::hypot(t[moved].x - t[0].x, t[moved].z - t[0].z) < 1000.0) ++moved;
  EXPECT_LT(moved, t.size()) << "never 1000 units from the start";
  int sections = 0;
  for (size_t i = 1; i < t.size(); ++i) sections += t[i].section != t[i - 1].section;
  EXPECT_GE(sections, 3);
  // The pedal is in before the start.
  while (a.accelerate < t.size() && t[a.accelerate].revs <= startRevs) ++a.accelerate;
  EXPECT_LT(a.accelerate, start);
  // Gear 2 after the first stretch in gear 1 past the start, revs rising before it, dropping at it.
  size_t second = start;
  while (second < t.size() && t[second].gear != 2) ++second;
  EXPECT_LT(second, t.size()) << "never in gear 2";
  if (second < t.size()) {
    EXPECT_GE(second, start + 20);
    EXPECT_GT(t[second - 1].revs, t[start + 3].revs);
    EXPECT_LT(t[second + 1].revs, t[second - 1].revs);
  }
  // Steering: right raises the heading, left lowers it.
  auto wrapped = [](double d) { return d > kPi ? d - 2 * kPi : d < -kPi ? d + 2 * kPi : d; };
  double underRight = 0, underLeft = 0;
  int rightLines = 0, leftLines = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i].steer > 0.05) underRight += wrapped(t[i].heading - t[i - 1].heading), ++rightLines;
    if (t[i].steer < -0.05) underLeft += wrapped(t[i].heading - t[i - 1].heading), ++leftLines;
  }
  EXPECT_GT(rightLines, 10);
  EXPECT_GT(leftLines, 10);
  EXPECT_GT(underRight, 0.05);
  EXPECT_LT(underLeft, -0.05);
  while (a.right < t.size() && t[a.right].steer <= 0) ++a.right;
  if (a.right > a.accelerate) a.msPerLine = 12000.0 / double(a.right - a.accelerate);
  return a;
}

// 16-bit mono samples of a WAV file as the fake device writes it.
std::vector<int16_t> wavSamples(const std::string& bytes, uint32_t* rate) {
  std::vector<int16_t> out;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return out;
  auto u = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
  };
  *rate = u(24, 4);
  EXPECT_EQ(u(22, 2), 1u);
  EXPECT_EQ(u(34, 2), 16u);
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) out.push_back(int16_t(u(at, 2)));
  return out;
}

// The tone's frequency in a window: rising zero crossings, first to last.
double frequency(const std::vector<int16_t>& s, size_t from, size_t n, uint32_t rate) {
  double first = -1, last = -1;
  int count = 0;
  int peak = 0;
  for (size_t i = from + 1; i < from + n && i < s.size(); ++i) {
    peak = std::max(peak, std::abs(int(s[i])));
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  if (peak < 500 || count < 3) return 0;
  return double(count - 1) * rate / (last - first);
}

TEST_F(DriveRun, KeyboardDriveTraceAndTheEngineToneInTheSound) {
  toneTree();
  const std::string script =
      "3000 key 0xC8 down\n15000 key 0xCD down\n16000 key 0xCD up\n16000 key 0xCB down\n17000 key 0xCB up\n";
  qxtest::Run r = run("--mode 2 --frames 1200", script, "t.txt", "s.wav");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<Line> t = parse(data.read("t.txt"));
  const Anchors a = checkDrive(t, 0.0);
  ASSERT_GT(a.msPerLine, 10.0);

  uint32_t rate = 0;
  const std::vector<int16_t> s = wavSamples(data.read("s.wav"), &rate);
  ASSERT_EQ(rate, 22050u);
  ASSERT_GT(s.size(), size_t(rate) * 20);
  // The expected tone of a moment: its trace line's voice-1 rate, where that rate holds (within
  // 1%) for 0.15 s either side; 0 where it changes.
  auto expected = [&](double ms) {
    const double line = double(a.accelerate) + (ms - 3000.0) / a.msPerLine;
    const double span = 150.0 / a.msPerLine;
    if (line - span < 0 || line + span >= double(t.size())) return 0.0;
    const double r0 = t[size_t(std::lround(line))].rate;
    for (double k = line - span; k <= line + span; k += 1)
      if (std::fabs(t[size_t(std::lround(k))].rate / r0 - 1) > 0.01) return 0.0;
    return kToneHz * r0 / 22050.0;
  };
  // Where the file starts on the clock is the sound's start-up, not known here: the offset that
  // fits best, then every steady window must fit.
  const size_t window = rate / 10;
  std::vector<double> measured;
  for (size_t at = 0; at + window <= s.size(); at += window) measured.push_back(frequency(s, at, window, rate));
  double bestOffset = 0, bestScore = -1;
  for (double offset = -1000; offset <= 6000; offset += 10) {
    int fit = 0;
    for (size_t k = 0; k < measured.size(); ++k) {
      const double e = expected(offset + 100.0 * double(k) + 50);
      if (e > 0 && measured[k] > 0 && std::fabs(measured[k] / e - 1) < 0.04) ++fit;
    }
    if (fit > bestScore) bestScore = fit, bestOffset = offset;
  }
  int steady = 0, fit = 0;
  for (size_t k = 0; k < measured.size(); ++k) {
    const double e = expected(bestOffset + 100.0 * double(k) + 50);
    if (e <= 0 || measured[k] <= 0) continue;
    ++steady;
    if (std::fabs(measured[k] / e - 1) < 0.04) ++fit;
  }
  // The sound starts with the race's load, in the first frames (the lines' times are known to a
  // frame or two at each anchor, and the steering anchors move with the car's wheelbase).
  EXPECT_GE(bestOffset, -300.0);
  EXPECT_LE(bestOffset, 2100.0);
  // The drive crosses concrete and cobbles, whose grip moves the revs: fewer steady windows.
  EXPECT_GT(steady, 25);
  EXPECT_GE(fit, steady * 9 / 10) << "offset " << bestOffset << " ms";

  // The same run again: the same trace and the same sound.
  const std::string trace = data.read("t.txt"), sound = data.read("s.wav");
  qxtest::Run again = run("--mode 2 --frames 1200", script, "t2.txt", "s2.wav");
  ASSERT_EQ(again.code, 0);
  EXPECT_TRUE(data.read("t2.txt") == trace);
  EXPECT_TRUE(data.read("s2.wav") == sound);
}

TEST_F(DriveRun, GamepadAndStickDrive) {
  // Pad: button 0 accelerates, the stick's x steers.
  const std::string pad =
      "3000 joy 0 buttons=1\n15000 joy 0 x=65535 buttons=1\n16000 joy 0 x=0 buttons=1\n"
      "17000 joy 0 x=32767 buttons=1\n";
  qxtest::Run r = run("--mode 2 --frames 1200 --controls 3 --joysticks 1", pad, "pad.txt");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  checkDrive(parse(data.read("pad.txt")), 0.0);
  // Stick: forward accelerates.
  const std::string stick =
      "3000 joy 0 y=0\n15000 joy 0 x=65535 y=0\n16000 joy 0 x=0 y=0\n17000 joy 0 x=32767 y=0\n";
  r = run("--mode 2 --frames 1200 --controls 1 --joysticks 1", stick, "stick.txt");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  checkDrive(parse(data.read("stick.txt")), 0.0);
}

TEST_F(DriveRun, PauseMenuQuestionsAndQuitInAChampionship) {
  // 7 s: Esc pauses; 9 s: P resumes; 11 s: Esc, Down, Down, Enter (quit?), N (no); 14 s: F12 held;
  // 15 s: Enter (quit?) and O (yes, French).
  std::string script;
  auto key = [&](int ms, const char* code) {
    script += std::to_string(ms) + " key " + code + " down\n" + std::to_string(ms + 100) + " key " + code + " up\n";
  };
  key(7000, "0x01");
  script += "7500 shot pause.png\n";
  key(9000, "0x19");
  key(11000, "0x01");
  key(11400, "0xD0");
  key(11800, "0xD0");
  key(12200, "0x1C");
  script += "12400 shot confirm.png\n";
  key(12600, "0x31");
  script += "14000 key 0x58 down\n14200 shot f12.png\n14500 key 0x58 up\n";
  key(15000, "0x1C");
  key(15400, "0x18");
  drawEveryFrame = true;
  qxtest::Run r = run("--mode 0 --frames 3000", script, "menu.txt");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  const std::vector<Line> t = parse(data.read("menu.txt"));
  // The race ended at the yes, long before the frame limit. Paused from 7 to 9 s and from 11 s
  // to the end nothing was simulated: about 9 of the 15.4 seconds have trace lines.
  EXPECT_GT(t.size(), 150u);
  EXPECT_LT(t.size(), 330u);
  EXPECT_TRUE(data.exists("VNT0.TGA"));
  EXPECT_FALSE(data.exists("VNT1.TGA"));
  // F12 saved the picture on the screen (the paused race under its menu; nothing moves): the
  // board's colours, not the empty 8-bit screen buffer.
  const std::string tga = data.read("VNT0.TGA");
  const qxtest::Picture shown = qxtest::readPngFile(data.file("f12.png"));
  ASSERT_EQ(tga.size(), 18u + 640 * 480 * 3);
  ASSERT_TRUE(shown.valid());
  int differ = 0, dark = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(tga.data()) + 18 + 3 * (size_t(y) * 640 + x);
      const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      differ += rgb != shown.at(x, y);
      dark += rgb == 0;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_LT(dark, 640 * 480 / 4);
  // The pictures: the menu as it opened (continue chosen, restart offered with three tokens),
  // and the quit question.
  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  const qxtest::Picture pause = qxtest::readPngFile(data.file("pause.png"));
  expectPauseMenu(probe, pause, "pause.png", 0, 0, 3);
  const qxtest::Picture confirm = qxtest::readPngFile(data.file("confirm.png"));
  expectQuestion(probe, confirm, "confirm.png", "QUITTER? (O/N)");
}

TEST_F(DriveRun, PauseMenuPicturesThroughTheChampionshipRestarts) {
  // Three restarts from the pause menu use the three retries up; then restart is grey, the
  // cursor passes it by, and quit ends the program.
  std::string script;
  auto key = [&](int ms, const char* code) {
    script += std::to_string(ms) + " key " + code + " down\n" + std::to_string(ms + 100) + " key " + code + " up\n";
  };
  auto shot = [&](int ms, const std::string& name) { script += std::to_string(ms) + " shot " + name + "\n"; };
  const int kCycle[4] = {7000, 20000, 33000, 46000};
  for (int i = 0; i < 4; ++i) {
    const int t = kCycle[i];
    const std::string n = std::to_string(i);
    key(t, "0x01");
    shot(t + 500, "pause" + n + ".png");
    key(t + 700, "0xD0");
    shot(t + 1000, "pause" + n + "_down.png");
    key(t + 1200, "0x1C");
    shot(t + 1500, "confirm" + n + ".png");
    key(t + 1700, "0x18");
  }
  const qxtest::Run r = run("--mode 0 --frames 6000", script, "restarts.txt");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  qxtest::TextProbe probe(data.path());
  ASSERT_TRUE(probe.ready());
  const qxtest::Picture first = qxtest::readPngFile(data.file("pause0.png"));
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i);
    const bool offered = i < 3;
    uint32_t up[4], down[4];
    const qxtest::Picture pause = qxtest::readPngFile(data.file("pause" + n + ".png"));
    expectPauseMenu(probe, pause, "pause" + n, 0, offered ? 0 : 4, 3 - i, &first, up);
    // Down: restart while offered, else straight on to quit.
    expectPauseMenu(probe, qxtest::readPngFile(data.file("pause" + n + "_down.png")), "pause" + n + "_down",
                    offered ? 1 : 2, offered ? 1 : 4, 3 - i, &first, down);
    // The cursor shows: the item it left and the one it reached change by a third of the range.
    const int reached = offered ? 1 : 2;
    EXPECT_GE(qxtest::channelDistance(up[0], down[0]), 85) << "pause" << n;
    EXPECT_GE(qxtest::channelDistance(up[reached], down[reached]), 85) << "pause" << n;
    if (i == 0) expectBodiesCover(probe, pause, data.path(), "pause0");
    expectQuestion(probe, qxtest::readPngFile(data.file("confirm" + n + ".png")), "confirm" + n,
                   offered ? "REDEMARRER? (O/N)" : "QUITTER? (O/N)");
  }
}

}  // namespace
