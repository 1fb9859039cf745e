// demo-ambience: the weather, the animated surfaces and the scenery paths of one track, with
// obstacles on, through the real load steps and race frames. A line per event; headless it writes
// ambience_<track>_<event>.png. Track 0: outside the rain, full rain, the frame after the first
// strike, after the zone. Track 4: snow at a standstill and at speed. Track 1: the train at two
// scenery ticks from a standing car, its keyframe, and the zone sound rising. Every track: the
// animated surface a period apart and again after its frame count of periods (when it steps).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/gfx2d/display.h"
#include "engine/sound/sound.h"
#include "game/flow/level_files.h"
#include "game/flow/race_state.h"
#include "game/flow/sections.h"
#include "game/flow/world_build.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"
#include "game/sim/surface_anim.h"
#include "game/sim/weather.h"
#include "platform/glide/glide.h"
#include "platform/win32/files.h"
#include "platform/win32/options.h"
#include "platform/win32/win32.h"
#include "tools/ambience/demo_race.h"

namespace {

int g_track = 0;
std::string g_prefix;

void event(const char* text) {
  std::printf("demo-ambience: track %d, clock %.0f: %s\n", g_track, raceClockTicks, text);
  std::fflush(stdout);
}

void picture(const char* what) { DemoDump(g_prefix + "_" + what); }

int32_t voiceVolume(int v) {
  const Voice* voice = sndVoice(WeatherVoices[v]);
  return voice ? voice->volume : -1;
}

// The first placement with a scenery path, or -1.
int32_t pathPlacement() {
  if (!levelPosFile.data) return -1;
  const auto* w = reinterpret_cast<const int32_t*>(levelPosFile.data);
  for (int32_t i = 0; i < levelPlacementCount && uint64_t(i) < levelPosFile.size / 4; ++i)
    if (w[i] != -1) return i;
  return -1;
}

// The animated surface: pictures a step apart and again after n steps.
struct SurfaceWatch {
  int32_t base = -1, n = 0, shots = 0;
  void frame() {
    if (SurfaceAnimationCount <= 0 || shots >= 3) return;
    const SurfaceAnimation& a = *SurfaceAnimations[0];
    if (a.frameCount <= 0) return;
    if (base < 0) {
      base = a.step, n = a.frameCount;
      return;
    }
    const int32_t want[3] = {base + 1, base + 2, base + 1 + n};
    if (a.step == want[shots]) {
      static const char* names[3] = {"surface_a", "surface_b", "surface_again"};
      char text[96];
      std::snprintf(text, sizeof text, "animated surface at step %d of %d frames", a.step, n);
      event(text);
      picture(names[shots]);
      ++shots;
    }
  }
};

int rain(SurfaceWatch& surface) {
  enum { Start, Outside, Inside, Strike, Leave, Done } stage = Start;
  double at = 0;
  bool struck = false;
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    surface.frame();
    const bool racing = startCountdown == -1.0;
    switch (stage) {
      case Start:
        DemoPlaceCar(30);
        stage = Outside;
        break;
      case Outside:
        DemoDrive(0, true);
        if (racing && raceClockTicks > 36) {
          char text[96];
          std::snprintf(text, sizeof text, "outside the rain: zone flag %d, rain strength %d", RainZoneFlags[0],
                        RainStrength());
          event(text);
          picture("outside");
          DemoPlaceCar(48);
          stage = Inside;
        }
        break;
      case Inside:
        DemoDrive(60);
        if (RainStrength() >= 100) {
          char text[128];
          std::snprintf(text, sizeof text, "full rain: zone flag %d, strength %d, palette 100 = %06x", RainZoneFlags[0],
                        RainStrength(), PaletteRgb32[100]);
          event(text);
          picture("rain");
          stage = Strike;
          at = raceClockTicks;
          EffectRequest[0] = 0;
        }
        break;
      case Strike:
        DemoDrive(60);
        if (struck) {
          event("the frame after the first strike");
          picture("strike");
          stage = Leave;
        } else if (EffectRequest[0] == EFFECT_LIGHTNING) {
          struck = true;
          event("lightning strikes");
        } else if (raceClockTicks > at + 36 * 60) {
          event("no strike within a minute");
          stage = Leave;
        }
        if (stage == Leave) DemoPlaceCar(121);
        break;
      case Leave:
        DemoDrive(60);
        if (RainStrength() == 0) {
          char text[128];
          std::snprintf(text, sizeof text, "after the zone: zone flag %d, drops gone, palette 100 = %06x",
                        RainZoneFlags[0], PaletteRgb32[100]);
          event(text);
          picture("after");
          stage = Done;
          at = raceClockTicks;
        }
        break;
      case Done:
        DemoDrive(60);
        if (raceClockTicks > at + 36 * 8 || surface.shots >= 3) return 0;
        break;
    }
    if (racing && raceClockTicks > 36 * 150) {
      event("gave up waiting");
      return 1;
    }
  }
  return 0;
}

int snow(SurfaceWatch& surface) {
  int stage = 0;
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    surface.frame();
    if (stage == 0) {
      DemoPlaceCar(35);
      stage = 1;
    }
    if (stage == 1) {
      DemoDrive(0, true);
      if (startCountdown == -1.0 && RainStrength() >= 60) {
        event("snow at a standstill: the flakes drift and fall straight");
        picture("snow_still");
        stage = 2;
      }
    } else if (stage == 2) {
      DemoDrive(160);
      if (CarRecords[0].speedKmh > 90) {
        char text[96];
        std::snprintf(text, sizeof text, "snow at %.0f km/h: the flakes slant", CarRecords[0].speedKmh);
        event(text);
        picture("snow_fast");
        stage = 3;
      }
    } else {
      DemoDrive(100);
      if (surface.shots >= 3 || raceClockTicks > 36 * 60) return 0;
    }
    if (raceClockTicks > 36 * 90) return 1;
  }
  return 0;
}

int train(SurfaceWatch& surface) {
  int stage = 0;
  int32_t first = -1, lastVolume = -2;
  double at = 0;
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    surface.frame();
    const int32_t p = pathPlacement();
    const bool racing = startCountdown == -1.0;
    if (stage == 0) {
      // Through the zone sound first: the start is outside it, section 1 inside.
      DemoDrive(80);
      const int32_t v = voiceVolume(0);
      if (racing && v != lastVolume && v >= 0) {
        char text[96];
        std::snprintf(text, sizeof text, "zone sound volume %d (zone flag %d)", v, RainZoneFlags[0]);
        if (v % 10000 == 0 || v >= 30000) event(text);
        lastVolume = v;
      }
      if (racing && voiceVolume(0) >= 30000 && p >= 0 && PlacementHandles) {
        // A few sections behind the train, so that the standing car's camera looks at it.
        const ObjectHandle& h = PlacementHandles[p];
        int32_t nearest = 0;
        double best = 1e30;
        for (int32_t sct = 0; sct < SectionsPerLap; ++sct) {
          const int32_t m = SectionTable[sct].marker;
          if (m < 0 || m >= placementCount) continue;
          const double d = std::hypot(Placements[m].x + 25600.0 - h.x, Placements[m].z + 25600.0 - h.z);
          if (d < best) best = d, nearest = sct;
        }
        DemoPlaceCar((nearest + SectionsPerLap - 3) % SectionsPerLap);
        stage = 1;
        at = raceClockTicks;
      }
      if (racing && raceClockTicks > 36 * 40) return 1;
    } else {
      DemoDrive(0, true);
      if (p < 0 || !PlacementHandles) return 1;
      const auto* w = reinterpret_cast<const int32_t*>(levelPosFile.data);
      const int32_t index = w[p + w[p] + 1];
      const ObjectHandle& h = PlacementHandles[p];
      if ((stage == 1 && raceClockTicks > at + 36) || (stage == 2 && index >= first + 18)) {
        char text[160];
        std::snprintf(text, sizeof text, "train (placement %d) at keyframe %d of %d: (%d, %d, %d) heading %d", p, index,
                      w[p + w[p]], h.x, h.y, h.z, h.angle2);
        event(text);
        picture(stage == 1 ? "train_a" : "train_b");
        if (stage == 1) first = index;
        ++stage;
      }
      if (stage == 3) return surface.shots >= 3 || raceClockTicks > at + 36 * 20 ? 0 : (DemoDrive(0, true), 0);
    }
  }
  return 0;
}

int plain(SurfaceWatch& surface) {
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    surface.frame();
    DemoDrive(80);
    if (surface.shots >= 3 || raceClockTicks > 36 * 40) return 0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-ambience";
  options.summary = "Weather, animated surfaces and scenery paths of a track, one line per event.";
  options.options = {
      {"headless", "", "no window: write the PNGs"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
      {"data", "DIR", "data root (default: the working directory)"},
      {"track", "N", "track 0..6 (default 0)", true, 0, 6},
      {"out", "PREFIX", "file name prefix of the PNGs (default ambience_<track>)"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  win32AcceptInvisibleDrivers(optionFlag("window"));
  g_track = optionInt("track", 0);
  g_prefix = optionValue("out") ? optionValue("out") : "ambience_" + std::to_string(g_track);

  DemoRace race;
  race.program = "demo-ambience";
  race.mode = 1;
  race.track = g_track;
  race.cars = 1;
  race.obstacles = 1;
  if (!DemoStart(race, optionFlag("headless"))) return 1;
  SurfaceWatch surface;
  int status = g_track == 0 ? rain(surface) : g_track == 4 ? snow(surface) : g_track == 1 ? train(surface) : plain(surface);
  if (surface.shots == 0) event("the animated surface did not step");
  DemoEnd();
  return status;
}
