// The script player on the demo's largest backdrop frame and on a frame of 255-record groups of
// textured triangles, each against copying as many words (goal: within 2x); a car-page frame of
// the menus (backdrop and four cars rasterized by the headless 3D card at 640 x 400, goal: under
// 8 ms) on the generated data tree; a backdrop frame alone, also with each of the board's two
// texel fetches for its bilinear filter, and a second of the menus' backdrop with and without
// showing an unchanged frame again from the picture kept of it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/col.h"
#include "datakit/pfm.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "game/program/game.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/common/demo_host.h"
#include "tools/mkdata/menu_flight.h"

namespace {

int32_t g_pages[30];
uint8_t g_shade[4], g_blend[4];
DrawWord g_tables[3] = {reinterpret_cast<DrawWord>(g_shade), reinterpret_cast<DrawWord>(g_blend), 0};

struct Loaded {
  std::vector<uint8_t> file;
  int32_t frames = 0;
};

void load(Loaded& l) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  for (int i = 0; i < 29; ++i) g_pages[i] = i;
  l.frames = scriptLoad(l.file.data(), l.file.size(), g_pages, 29, g_tables);
}

// Words a built list holds: its commands' words and its entries.
size_t wordsOf(DrawList l) {
  size_t n = 0;
  for (; *l; ++l) {
    switch ((*l)[0]) {
      case 0: n += 2; break;
      case 7: case 26: case 27: n += 10; break;
      case 11: n += 6; break;
      case 15: n += 8; break;
      case 20: n += 9; break;
      default: n += 17; break;
    }
    ++n;
  }
  return n + 1;
}

Loaded& demo() {
  static Loaded l;
  if (l.file.empty()) l.file = mkdata::buildMenuFlight(datakit::demoPalette()).file;
  return l;
}

// 32-bit values of the vertex block frame f uses (the build converts them all).
size_t vertexValuesOf(const std::vector<uint8_t>& b, int frame) {
  size_t pos = 0, values = 0;
  int f = 0;
  while (pos + 8 <= b.size()) {
    uint32_t size = uint32_t(b[pos + 4]) | uint32_t(b[pos + 5]) << 8 | uint32_t(b[pos + 6]) << 16 | uint32_t(b[pos + 7]) << 24;
    if (!std::memcmp(&b[pos], "quxx", 4)) break;
    if (!std::memcmp(&b[pos], "qu01", 4)) values = size / 2;
    if (!std::memcmp(&b[pos], "qu00", 4) && f++ == frame) return values;
    pos += 8 + size;
  }
  return 0;
}

// The demo's frame with the most words.
int largestFrame(size_t* words) {
  int best = 0;
  *words = 0;
  for (int f = 0; f < demo().frames; ++f) {
    size_t w = wordsOf(scriptBuildFrame(f));
    if (w > *words) *words = w, best = f;
  }
  return best;
}

Loaded& groups() {
  static Loaded l;
  if (l.file.empty()) {
    datakit::PfmFile f;
    std::vector<datakit::PfmVertex> v;
    for (int i = 0; i < 300; ++i) v.push_back({int16_t(i * 17 % 5000), int16_t(i * 29 % 3000)});
    datakit::PfmFrame fr;
    for (int i = 0; i < 4 * 255; ++i) fr.textured(int16_t(i % 300), int16_t((i + 1) % 300), int16_t((i + 7) % 300), int16_t(i % 4));
    f.vertices(v).triangles({{0, 0, 1, 1, 2, 2, 0}, {0, 0, 1, 1, 2, 2, 5}, {0, 0, 1, 1, 2, 2, 17}, {0, 0, 1, 1, 2, 2, 23}})
        .sprites({{}}).frame(fr);
    l.file = f.bytes();
  }
  return l;
}

void copyWords(benchmark::State& state, size_t words) {
  std::vector<DrawWord> src(words, 7), dst(words);
  for (auto _ : state) {
    const DrawWord* s = src.data();
    DrawWord* d = dst.data();
    for (size_t i = 0; i < words; ++i) d[i] = s[i];
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.counters["words"] = double(words);
}

void BM_BuildLargestDemoFrame(benchmark::State& state) {
  load(demo());
  size_t words;
  int f = largestFrame(&words);
  for (auto _ : state) benchmark::DoNotOptimize(scriptBuildFrame(f));
  state.counters["words"] = double(words);
  state.counters["vertexValues"] = double(vertexValuesOf(demo().file, f));
  scriptFree();
}
BENCHMARK(BM_BuildLargestDemoFrame);

// As many words as the build writes: its commands and list, and the vertex values it converts.
void BM_CopyLargestDemoFrameAllWords(benchmark::State& state) {
  load(demo());
  size_t words;
  int f = largestFrame(&words);
  scriptFree();
  copyWords(state, words + vertexValuesOf(demo().file, f));
}
BENCHMARK(BM_CopyLargestDemoFrameAllWords);

void BM_CopyLargestDemoFrameWords(benchmark::State& state) {
  load(demo());
  size_t words;
  largestFrame(&words);
  scriptFree();
  copyWords(state, words);
}
BENCHMARK(BM_CopyLargestDemoFrameWords);

void BM_BuildTexturedGroups(benchmark::State& state) {
  load(groups());
  for (auto _ : state) benchmark::DoNotOptimize(scriptBuildFrame(0));
  state.counters["words"] = double(wordsOf(scriptBuildFrame(0)));
  scriptFree();
}
BENCHMARK(BM_BuildTexturedGroups);

void BM_CopyTexturedGroupsWords(benchmark::State& state) {
  load(groups());
  size_t words = wordsOf(scriptBuildFrame(0));
  scriptFree();
  copyWords(state, words);
}
BENCHMARK(BM_CopyTexturedGroupsWords);

// The menus on the generated data tree, headless.
bool g_sceneReady = false;
bool openScene() {
  if (g_sceneReady) return true;
  static qxtest::TempDir dir;
  const std::string cmd = std::string("'") + QX_BIN_DIR + "/mkdata' '" + dir.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  fsSetRoot(dir.path());
  DemoHostConfig host;
  host.program = "bench_menuscene";
  host.headless = true;
  host.engine = DemoEngine::Quiet;
  host.keyboard = true;
  if (!demoHostStart(host).ok()) return false;
  GameStartup();
  gfxScreenMode = ScreenMode{640, 400, 8, 1};
  if (!gfxSetMode()) return false;
  if (!worldInit() || worldCreateGrid(2000, 2000, 11) != 0) return false;
  worldCamera->cullFlag = 0;
  LoadMenuScene();
  g_sceneReady = menuScene.frameCount > 0;
  return g_sceneReady;
}

void BM_CarPageFrame(benchmark::State& state) {
  if (!openScene()) return state.SkipWithError("the menu scene did not load");
  int model = 0;
  for (auto _ : state) {
    ++backdropCounter;
    StepMenuBackdrop();
    DrawMenuCar((model + 10) % 11, 12, 1.01, 233, 380);
    DrawMenuCar((model + 1) % 11, 12, 1.01, 397, 380);
    DrawMenuCar(model, 45, 1.61, 318, 380);
    DrawMenuCar((model + 5) % 11, 12, 1.01, 318, 300);
    grSstIdle();
  }
}
BENCHMARK(BM_CarPageFrame)->Unit(benchmark::kMillisecond);

// Flight frames from the start of the flight, the next one each time, as many as the flight has
// (three flights of 169): every run draws the same frames, whose costs differ by more than half
// from one part of the flight to another.
constexpr int kFlightFrames = 507;
void drawFlight(benchmark::State& state) {
  SetMenuBackdropReuse(false);
  backdropEntry = 0;
  backdropCounter = 0;
  for (auto _ : state) {
    ++backdropCounter;
    StepMenuBackdrop();
    grSstIdle();
  }
}

void BM_BackdropFrame(benchmark::State& state) {
  if (!openScene()) return state.SkipWithError("the menu scene did not load");
  drawFlight(state);
  state.SetLabel(glideFetch() == GlideFetch::Gather ? "gather" : "loads");
}
BENCHMARK(BM_BackdropFrame)->Iterations(kFlightFrames)->Unit(benchmark::kMillisecond);

// The same with the filter's fetch forced (0: four loads, 1: one gather), beside BM_BackdropFrame,
// which has the one the board chose on this processor. Goal: that one within 5% of the faster.
void BM_BackdropFrameFetch(benchmark::State& state) {
  if (!openScene()) return state.SkipWithError("the menu scene did not load");
  glideSetFetch(state.range(0) ? GlideFetch::Gather : GlideFetch::Loads);
  drawFlight(state);
  glideSetFetch(GlideFetch::Auto);
}
BENCHMARK(BM_BackdropFrameFetch)->Arg(0)->Arg(1)->Iterations(kFlightFrames)->Unit(benchmark::kMillisecond);

// A second of the menus' backdrop: 36 frames over 17 frames of the flight, each frame kept and
// shown again while it lasts (1) or drawn every time (0). The time per second is the share of a
// core the backdrop costs.
void BM_BackdropSecond(benchmark::State& state) {
  if (!openScene()) return state.SkipWithError("the menu scene did not load");
  SetMenuBackdropReuse(state.range(0) != 0);
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) {
      StepMenuBackdrop();
      if ((i + 1) * 17 / 36 != i * 17 / 36) ++backdropCounter;
    }
    grSstIdle();
  }
  state.counters["reused"] = double(MenuBackdropReuses()) / double(state.iterations());
  SetMenuBackdropReuse(false);
}
BENCHMARK(BM_BackdropSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
