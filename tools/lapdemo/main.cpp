// lap: one car drives the ring demo track on the virtual clock with a demo driver that aims at
// the next markers; prints each lap time and the finish. Headless it writes a picture of the
// gathered wall edges, the car's trace and the numbered markers; with a display it draws live.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "game/program/shell.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/trace.h"
#include "game/sim/track.h"
#include "game/state/race_state.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/picture_window.h"
#include "tools/lapdemo/ring_track.h"

namespace {

constexpr int kSize = 800;
constexpr double kSpan = 6000;  // world units across the picture

ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = "demo-lap";
  p.options = {
      {"headless", "", "no window: write the picture instead"},
      {"laps", "N", "laps to drive (1..3, default 3; three laps finish the race)", true, 1, 3},
      {"out", "FILE", "headless picture (default lap.png)"},
      {"race-trace", "FILE",
       "one line per simulated frame: frame, then per car x, z,\nheading, section, quarter, laps, position, out"},
  };
  return p;
}

struct Picture {
  std::vector<uint16_t> px = std::vector<uint16_t>(size_t(kSize) * kSize, 0x0841);
  double x0, z0;
  void plot(double x, double z, uint16_t c) {
    int i = int((x - x0) * kSize / kSpan), j = int((z - z0) * kSize / kSpan);
    if (i >= 0 && i < kSize && j >= 0 && j < kSize) px[size_t(kSize - 1 - j) * kSize + size_t(i)] = c;
  }
  void line(double xa, double za, double xb, double zb, uint16_t c) {
    int n = int(std::hypot(xb - xa, zb - za) * kSize / kSpan) + 1;
    for (int k = 0; k <= n; ++k) plot(xa + (xb - xa) * k / n, za + (zb - za) * k / n, c);
  }
  // Digits of a 3 x 5 font, two pixels a dot.
  void number(double x, double z, int v, uint16_t c) {
    static const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                            "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                            "111101111101111", "111101111001111"};
    std::string s = std::to_string(v);
    double dot = 2 * kSpan / kSize;
    for (size_t d = 0; d < s.size(); ++d)
      for (int r = 0; r < 5; ++r)
        for (int col = 0; col < 3; ++col)
          if (kDigits[s[d] - '0'][r * 3 + col] == '1')
            for (int a = 0; a < 2; ++a)
              for (int b = 0; b < 2; ++b)
                plot(x + (d * 4 + col) * dot + a * dot / 2, z - r * dot - b * dot / 2, c);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  bool headless = optionFlag("headless");
  const int laps = optionInt("laps", 3);
  const std::string out = optionValue("out") ? optionValue("out") : "lap.png";
  const std::string tracePath = optionValue("race-trace") ? optionValue("race-trace") : "";
  if (!tracePath.empty() && !RaceTraceOpen(tracePath.c_str())) {
    std::fprintf(stderr, "demo-lap: cannot write %s\n", tracePath.c_str());
    return 2;
  }

  memInit();
  RingTrack track;
  const char* srf = "LAPDEMO.SRF";
  if (!RingTrackBuild(track, srf)) {
    std::fprintf(stderr, "demo-lap: the track could not be built\n");
    return 1;
  }
  fileDelete(srf);  // loaded: the grid keeps its own copy
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  RingTrackCars(track, 1, cars, bodies);
  HudMessage hud[HUD_MESSAGES] = {};
  HudMessages = hud;
  LapRecord = 1e9;

  PictureWindow window;
  const char* disp = std::getenv("DISPLAY");
  const char* way = std::getenv("WAYLAND_DISPLAY");
  // A video driver that shows nothing is no display: the run would go on unseen.
  if (!headless && ((disp && *disp) || (way && *way)) && win32SdlAvailable()) headless = !window.open("lap", kSize, kSize);
  else headless = true;

  Picture pic;
  pic.x0 = track.centreX - kSpan / 2;
  pic.z0 = track.centreZ - kSpan / 2;
  auto background = [&] {
    for (const auto& e : track.outline) pic.line(e[0], e[1], e[2], e[3], 0x39E7);
    for (size_t k = 0; k < track.markers.size(); ++k) {
      pic.plot(track.markers[k].x, track.markers[k].z, 0xF800);
      pic.number(track.markers[k].x + 20, track.markers[k].z - 20, int(k), 0xFBE0);
    }
  };
  background();

  // The race loader's start: countdown from 0, the clock's origin now.
  appClock = 1000;
  startCountdown = 0.0;
  ResetRaceClock();
  lastTick = appClock / MS_PER_TICK;
  std::set<std::vector<double>> walls;
  double pictureGatherX = -1e9, pictureGatherZ = -1e9;
  int lapsShown = 0;
  bool quit = false, finished = false;
  const uint32_t limitMs = 20u * 60 * 1000;  // a lap that never ends stops the demo
  for (uint32_t f = 0; !quit && appClock < limitMs; ++f) {
    appClock += f % 3 == 2 ? 16 : 17;  // 60 frames a second
    double dt = FrameTime();
    if (dt >= 1.0) {
      frameTicks = dt;
      raceClockTicks += dt;
      RaceStartCountdown();
      UpdateCarMeanMotion(0);
      RingTrackDrive(track, 0, 28.0);
      RaceStep(dt);
      RaceTraceFrame();
      // The picture's walls: gathered along the lap as the wall phase gathers them.
      const CarRecord& c = cars[0];
      if (std::fabs(c.x - pictureGatherX) > 150 || std::fabs(c.z - pictureGatherZ) > 150) {
        pictureGatherX = c.x;
        pictureGatherZ = c.z;
        PlaceCameraOverCar(0);
        static double edges[CAR_WALL_EDGES][4];
        int32_t n = GatherWallEdges(edges, int32_t(c.x), int32_t(c.y), int32_t(c.z), c.surfaceFlag);
        // The edges near the car; the window's far ends are edges too, but no wall.
        for (int32_t e = 0; e < n; ++e)
          if (std::hypot((edges[e][0] + edges[e][2]) / 2 - c.x, (edges[e][1] + edges[e][3]) / 2 - c.z) < 350)
            walls.insert({edges[e][0], edges[e][1], edges[e][2], edges[e][3]});
      }
      pic.plot(cars[0].x, cars[0].z, 0xFFE0);
      if (cars[0].laps > lapsShown) {
        lapsShown = cars[0].laps;
        std::printf("lap %d %s\n", lapsShown, FormatRaceTime(cars[0].lastLapTime));
      }
      if (cars[0].out || cars[0].laps >= laps) {
        std::printf("finish %s place %d\n", FormatRaceTime(cars[0].raceTime), cars[0].out ? cars[0].finishPlace : 0);
        finished = true;
        quit = true;
      }
    }
    if (!headless) {
      if (window.closed(true)) {
        quit = true;
        break;
      }
      for (const auto& w : walls) pic.line(w[0], w[1], w[2], w[3], 0xFFFF);
      window.show(pic.px.data());
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
  }
  RaceTraceClose();
  if (headless) {
    for (const auto& w : walls) pic.line(w[0], w[1], w[2], w[3], 0xFFFF);
    if (!glideWriteImage(out.c_str(), pic.px.data(), kSize, kSize, kSize)) {
      std::fprintf(stderr, "demo-lap: cannot write %s\n", out.c_str());
      return 1;
    }
    std::printf("%s: %zu wall edges gathered\n", out.c_str(), walls.size());
  }
  if (!finished && !quit) {
    std::fprintf(stderr, "demo-lap: the car did not finish\n");
    return 1;
  }
  return 0;
}
