// demo-ambience: the weather, the animated surfaces and the scenery paths of one track, with
// obstacles on, through the real load steps and race frames. A line per event; headless it writes
// ambience_<track>_<event>.png. Track 0: outside the rain, full rain, the frame after the first
// strike, after the zone. Track 4: snow at a standstill and at speed. Track 1: the train at two
// scenery ticks from a standing car, its keyframe, and the zone sound rising. Every track: the
// animated surface a period apart and again after its frame count of periods (when it steps).
// --tv: car 0 finishes at once and the race's TV cameras show the animated surface a step apart
// (with the share of its on-screen pixels that changed) and, on track 1, the train at two scenery
// ticks (how much of it is in the frame).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/gfx2d/display.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/sim/surface_anim.h"
#include "game/sim/weather.h"
#include "game/sim/world_build.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/view/race_view.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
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

// What the world camera sees as the frame left it: the gather and transform are run again (they
// fill only the engine's scratch tables) and the visible objects' projected vertices read.
struct CameraSight {
  std::vector<uint8_t> surfaceMask;  // screen pixels the animated surface's triangles cover
  int32_t surfaceTriangles = 0, surfacePixels = 0;
  int32_t trainVertices = 0, trainInFrame = 0;  // the path object's vertices, and those on screen
  int32_t trainBox[4] = {0, 0, -1, -1};
};

int32_t edge(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t px, int64_t py) {
  const int64_t v = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

CameraSight look(int32_t trainPlacement) {
  CameraSight out;
  const int32_t W = screenWidth, H = screenHeight;
  out.surfaceMask.assign(size_t(W) * size_t(H), 0);
  if (!worldCamera) return out;
  worldClipLeft = 0, worldClipTop = 0, worldClipRight = W * 256, worldClipBottom = H * 256;
  worldCullVisible();
  worldTransform();
  std::unordered_set<const uint32_t*> surface;
  for (const auto& a : SurfaceAnimations)
    for (const auto& group : a->frameGroups) surface.insert(group.begin(), group.end());
  const WorldObject* train =
      trainPlacement >= 0 && PlacementHandles ? PlacementHandles[trainPlacement].object : nullptr;
  for (int32_t i = 0; i < worldCamera->visibleCount && i < WORLD_MAX_VISIBLE; ++i) {
    const Mesh* mesh = worldObjectVertices[i].mesh;
    const ProjectedVertex* v = worldObjectVertices[i].first;
    if (!mesh || !v) continue;
    const uint32_t nv = mesh[0];
    if (worldVisible[i] == train) {
      out.trainVertices = int32_t(nv);
      for (uint32_t k = 0; k < nv; ++k) {
        const int32_t x = v[k].x >> 8, y = v[k].y >> 8;
        if (v[k].depth <= 0 || x < 0 || y < 0 || x >= W || y >= H) continue;
        ++out.trainInFrame;
        if (out.trainBox[2] < out.trainBox[0]) out.trainBox[0] = out.trainBox[2] = x, out.trainBox[1] = out.trainBox[3] = y;
        out.trainBox[0] = std::min(out.trainBox[0], x), out.trainBox[2] = std::max(out.trainBox[2], x);
        out.trainBox[1] = std::min(out.trainBox[1], y), out.trainBox[3] = std::max(out.trainBox[3], y);
      }
    }
    if (surface.empty()) continue;
    const uint32_t* rec = mesh + 2 + 3 * nv;
    for (uint32_t p = 0; p < mesh[1]; ++p) {
      const int bytes = meshRecordBytes(int(rec[0] & 0xFF));
      if (bytes <= 0) break;
      if (surface.count(rec) && rec[1] < nv && rec[2] < nv && rec[3] < nv) {
        const ProjectedVertex& a = v[rec[1]];
        const ProjectedVertex& b = v[rec[2]];
        const ProjectedVertex& c = v[rec[3]];
        if (a.depth > 0 && b.depth > 0 && c.depth > 0) {
          ++out.surfaceTriangles;
          const int32_t x0 = std::max(0, std::min({a.x, b.x, c.x}) >> 8);
          const int32_t x1 = std::min(W - 1, std::max({a.x, b.x, c.x}) >> 8);
          const int32_t y0 = std::max(0, std::min({a.y, b.y, c.y}) >> 8);
          const int32_t y1 = std::min(H - 1, std::max({a.y, b.y, c.y}) >> 8);
          for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
              const int64_t px = int64_t(x) * 256 + 128, py = int64_t(y) * 256 + 128;
              const int32_t e0 = edge(a.x, a.y, b.x, b.y, px, py), e1 = edge(b.x, b.y, c.x, c.y, px, py),
                            e2 = edge(c.x, c.y, a.x, a.y, px, py);
              if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                out.surfaceMask[size_t(y) * size_t(W) + size_t(x)] = 1;
            }
        }
      }
      rec += bytes / 4;
    }
  }
  for (uint8_t m : out.surfaceMask) out.surfacePixels += m;
  return out;
}

std::vector<uint16_t> frontPixels() {
  const int32_t W = screenWidth, H = screenHeight;
  std::vector<uint16_t> px(size_t(W) * size_t(H), 0);
  const uint16_t* fb = glideFrontBuffer();
  const int pitch = glideBufferPitch();
  if (!fb) return px;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) px[size_t(y) * size_t(W) + size_t(x)] = fb[size_t(y) * size_t(pitch) + size_t(x)];
  return px;
}

bool boltOut() {
  for (const EffectRecord& r : EffectRecords)
    if (r.w[0] == EFFECT_LIGHTNING) return true;
  return false;
}

// The animated surface: pictures a step apart and again after n steps.
struct SurfaceWatch {
  static constexpr int32_t kSurfaceInView = 2000;  // pixels
  int32_t base = -1, n = 0, shots = 0, lastSeen = -1;
  void frame() {
    if (SurfaceAnimationCount <= 0 || shots >= 3) return;
    const SurfaceAnimation& a = *SurfaceAnimations[0];
    if (a.frameCount <= 0) return;
    if (base < 0) {
      // The first pictures once the race runs and the camera sees enough of the surface.
      if (startCountdown != -1.0 || a.step == lastSeen) return;
      lastSeen = a.step;
      if ((a.step & 3) == 0 && look(-1).surfacePixels >= kSurfaceInView) base = a.step, n = a.frameCount;
      return;
    }
    const int32_t want[3] = {base + 1, base + 2, base + 1 + n};
    if (a.step == want[shots]) {
      static const char* names[3] = {"surface_a", "surface_b", "surface_again"};
      char text[96];
      std::snprintf(text, sizeof text, "animated surface at step %d of %d frames (%d pixels of it in view)", a.step, n,
                    look(-1).surfacePixels);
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
        }
        break;
      case Strike:
        // Standing in the rain: a strike needs the zone, and the request word is shared with
        // every later spawn of the frame, so the pool says whether a bolt is out.
        DemoDrive(0, true);
        if (struck) {
          event("the frame after the first strike");
          picture("strike");
          stage = Leave;
        } else if (boltOut()) {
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
        const CameraSight sight = look(p);
        char text[192];
        std::snprintf(text, sizeof text,
                      "train (placement %d) at keyframe %d of %d: (%d, %d, %d) heading %d; %d of %d vertices in frame", p,
                      index, w[p + w[p]], h.x, h.y, h.z, h.angle2, sight.trainInFrame, sight.trainVertices);
        event(text);
        picture(stage == 1 ? "train_a" : "train_b");
        if (stage == 1) first = index;
        ++stage;
      }
      if (stage == 3) return 0;
    }
  }
  return 0;
}

// The TV cameras after car 0's finish: each camera's sight, then pictures through the one that
// sees most of the animated surface (a step apart) and, with a path object, the one that frames it
// best (at two scenery ticks).
int tv() {
  enum { Finish, Survey, Surface, Train, Done } stage = Finish;
  int32_t camera = 0, surfaceCamera = -1, trainCamera = -1, bestPixels = 0, bestTrain = 0, shots = 0;
  int32_t lastStep = -1, firstIndex = -1;
  double tvFrom = 0;
  std::vector<uint16_t> before;
  CameraSight sightBefore;
  while (DemoFrame()) {
    if (!DemoRacing()) continue;
    const int32_t p = pathPlacement();
    if (stage == Finish) {
      if (startCountdown == -1.0 && finishAtTime < 0) finishAtTime = raceSeconds;
      if (TvPhase()) {
        event("car 0 finished: the TV cameras");
        tvFrom = raceClockTicks;
        stage = Survey;
        tvCameraIndex = 0;
      }
      continue;
    }
    if (!TvPhase()) {
      event("the TV phase ended");
      return 1;
    }
    if (raceClockTicks > tvFrom + 36 * 60) {
      event("gave up waiting");
      return 1;
    }
    if (stage == Survey) {
      // The frame just drawn was camera `camera`'s.
      const CameraSight s = look(p);
      char text[160];
      std::snprintf(text, sizeof text, "TV camera %d: %d surface triangles over %d pixels; path object %d of %d vertices in frame",
                    camera, s.surfaceTriangles, s.surfacePixels, s.trainInFrame, s.trainVertices);
      event(text);
      if (s.surfacePixels > bestPixels) bestPixels = s.surfacePixels, surfaceCamera = camera;
      if (s.trainVertices > 0 && s.trainInFrame > bestTrain) bestTrain = s.trainInFrame, trainCamera = camera;
      if (++camera <= 2) {
        tvCameraIndex = camera;
        continue;
      }
      stage = Surface;
      if (surfaceCamera < 0) {
        event("no TV camera sees the animated surface");
        stage = Train;
      } else {
        tvCameraIndex = surfaceCamera;
      }
      if (stage == Train) tvCameraIndex = trainCamera >= 0 ? trainCamera : 0;
      continue;
    }
    if (stage == Surface) {
      const SurfaceAnimation* a = SurfaceAnimationCount > 0 ? SurfaceAnimations[0].get() : nullptr;
      if (!a || a->frameCount <= 0) {
        stage = Train;
        continue;
      }
      // The camera bobs with the clock: pictures near the top or bottom of its swing, where it
      // stands nearly still, so that what changes is what moves.
      const bool still = std::fabs(std::cos(raceClockTicks / 20)) < 0.25;
      if (a->step == lastStep) continue;
      lastStep = a->step;
      if (shots == 0 && still) {
        sightBefore = look(p);
        before = frontPixels();
        char text[128];
        std::snprintf(text, sizeof text, "TV camera %d: animated surface at step %d of %d frames", surfaceCamera, a->step,
                      a->frameCount);
        event(text);
        picture("tv_surface_a");
        shots = 1;
      } else if (shots == 1) {
        const std::vector<uint16_t> after = frontPixels();
        int64_t in = 0, inChanged = 0, out = 0, outChanged = 0;
        for (size_t k = 0; k < after.size() && k < before.size(); ++k) {
          const bool changed = after[k] != before[k];
          if (sightBefore.surfaceMask[k]) ++in, inChanged += changed;
          else ++out, outChanged += changed;
        }
        char text[192];
        std::snprintf(text, sizeof text,
                      "TV camera %d: animated surface at step %d: %.1f%% of its %lld pixels changed, %.1f%% of the rest",
                      surfaceCamera, a->step, in ? 100.0 * double(inChanged) / double(in) : 0.0,
                      static_cast<long long>(in), out ? 100.0 * double(outChanged) / double(out) : 0.0);
        event(text);
        picture("tv_surface_b");
        shots = 2;
        stage = Train;
        tvCameraIndex = trainCamera >= 0 ? trainCamera : 0;
      }
      continue;
    }
    if (stage == Train) {
      // The path file is read with the race, after this function began.
      if (p < 0 || trainCamera < 0 || !levelPosFile.data) {
        if (p >= 0) event("no TV camera sees the path object");
        stage = Done;
        continue;
      }
      const auto* w = reinterpret_cast<const int32_t*>(levelPosFile.data);
      const int32_t index = w[p + w[p] + 1];
      if (firstIndex < 0 || index >= firstIndex + 18) {
        const CameraSight s = look(p);
        const ObjectHandle& h = PlacementHandles[p];
        char text[256];
        std::snprintf(text, sizeof text,
                      "TV camera %d: path object (placement %d) at keyframe %d of %d: (%d, %d, %d) heading %d; %d of %d "
                      "vertices in frame, box (%d, %d)-(%d, %d)",
                      trainCamera, p, index, w[p + w[p]], h.x, h.y, h.z, h.angle2, s.trainInFrame, s.trainVertices,
                      s.trainBox[0], s.trainBox[1], s.trainBox[2], s.trainBox[3]);
        event(text);
        picture(firstIndex < 0 ? "tv_train_a" : "tv_train_b");
        if (firstIndex >= 0) stage = Done;
        firstIndex = index;
      }
      continue;
    }
    return 0;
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
      {"tv", "", "car 0 finishes at once; the TV cameras show the animated surface and the path object"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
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
  const bool tvOnly = optionFlag("tv");
  const int status = tvOnly          ? tv()
                     : g_track == 0  ? rain(surface)
                     : g_track == 4  ? snow(surface)
                     : g_track == 1  ? train(surface)
                                     : plain(surface);
  if (!tvOnly && surface.shots == 0) event("the animated surface was not in view");
  DemoEnd();
  return status;
}
