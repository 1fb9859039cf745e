// The section walk on a full placement list (its nearest search is quadratic); goal: one 60 Hz
// frame. Each run reloads the list, since the walk moves placements and meshes in place.
// The level loader's file work on the generated first track against a plain read of the same
// files (goal: at most 1.5 times); one bar step of the loading screen against the overlay's
// present alone (goal: at most 1.2 times); the view-size key's re-cut of the panel (goal: under
// 0.5 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/msh.h"
#include "datakit/plc.h"
#include "datakit/racetree.h"
#include "datakit/track.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/sim/placements.h"
#include "game/state/level_files.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/display.h"
#include "tests/support/tempdir.h"
#include "tools/mkdata/tracks.h"

namespace {

// Only BuildSectionTable is timed. The files are written once, and each run loads them afresh with
// the timer paused, then frees them before the next run creates its group.
void BM_BuildSectionTable1500(benchmark::State& state) {
  qxtest::TempDir dir;
  memInit();
  fsSetRoot(dir.path());
  // A ring of 1500 road pieces, kind 0, 1, then ordinary pieces.
  std::vector<datakit::MshMesh> meshes(MAX_PLACEMENTS);
  for (auto& m : meshes) {
    const uint32_t a = m.vertex(-100, 0, -100), b = m.vertex(100, 0, -100), c = m.vertex(0, 0, 200);
    m.coded(17, 0, a, b, c, 0, 0, 0, 0, 0, 0, 0);
  }
  // mshFile fills the offsets as it lays out the meshes, so the mesh file has to be made before
  // the placements, each of which names its mesh by that offset.
  std::vector<uint32_t> offsets;
  dir.write("LEVELS/CANADA/CANADA.MSH", datakit::mshFile(meshes, &offsets));
  std::vector<datakit::Placement> plc;
  for (int i = 0; i < MAX_PLACEMENTS; ++i) {
    // The pieces stand evenly on a circle of radius 20000: piece 0 at x 20000, z 0, and the one a
    // quarter of the way round at x 0, z 20000. With 1500 pieces, neighbours are about 84 units
    // apart.
    const double a = 6.283185307 * i / MAX_PLACEMENTS;
    plc.push_back({offsets[size_t(i)], datakit::plcType(i == 0 ? 0 : i == 1 ? 1 : 2),
                   int32_t(20000 * std::cos(a)), 0, int32_t(20000 * std::sin(a))});
  }
  dir.write("LEVELS/CANADA/CANADA.PLC", datakit::plcFile(plc));
  // The cars add no placements of their own: the track's pieces already number MAX_PLACEMENTS.
  dir.write("CARS/CARS.PLC", datakit::plcFile({}));
  dir.write("CARS/CARS.MSH", std::vector<uint8_t>(8, 0));
  raceTrack = 0;
  SetTrackNames();
  for (auto _ : state) {
    state.PauseTiming();
    raceGroup = memCreateGroup(nullptr);
    ReadPlacementFiles();
    LoadMeshes();
    DecodePlacementTypes();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildSectionTable());
    state.PauseTiming();
    FreeRaceFiles();
    state.ResumeTiming();
  }
  // The folder's owner ends with this function, so the file root must stop naming it.
  fsSetRoot(".");
}
BENCHMARK(BM_BuildSectionTable1500)->Unit(benchmark::kMillisecond);

// Every file LoadLevelFiles opens, as the data tree names them.
std::vector<std::string> levelFileNames() {
  // Must stay in step with what LoadLevelFiles opens, 36 names at present. plainRead passes over a
  // name it cannot open, so a wrong entry shows up only as a smaller MB count and a higher ratio.
  std::vector<std::string> names;
  for (const char* e : {"COL", "PAN", "PIC", "SHD", "TAB", "PLC", "MSH", "TEX", "TFX", "POS"})
    names.push_back(std::string("LEVELS/CANADA/CANADA.") + e);
  for (const char* p : {"CARS/CARS.PLC", "CARS/CARS.MSH", "CARS/CARS.TEX", "GENERAL/LIGHT.TFX", "GENERAL/SMOKE.TFX",
                        "GENERAL/BOOM.TFX", "GENERAL/EXSMOKE.TFX", "GENERAL/DIVSPR.TFX", "FONTS/VANTREL.FNT"})
    names.push_back(p);
  // Three fonts in three sizes, nine names: "yellow" gives yellow_s.qft, yellow.qft and
  // yellow_h.qft.
  for (const char* f : {"yellow", "pos", "speed"})
    for (const char* z : {"_s", "", "_h"}) names.push_back(std::string("FONTS/") + f + z + ".qft");
  for (const char* p : {"s_pangfx", "n_pangfx", "h_pan1", "h_pan2", "s_signs", "n_signs", "h_signs", "pokal"})
    names.push_back(std::string(p) + ".pic");
  return names;
}

// Reads each file whole into a fresh buffer: what any loader has to do at least.
size_t plainRead(const std::string& root, const std::vector<std::string>& names) {
  size_t total = 0;
  for (const std::string& n : names) {
    FILE* f = std::fopen((root + "/" + n).c_str(), "rb");
    if (!f) continue;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A failed ftell returns -1, which becomes an empty buffer here and adds nothing to the total.
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    total += std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(bytes.data());
  }
  return total;
}

void BM_LoadLevelFiles(benchmark::State& state) {
  qxtest::TempDir dir;
  memInit();
  exitRegistryInit();
  imageStoreInit();
  gfxBuild2DTable();
  fontInit();
  logEnabled = 0;
  datakit::writeRaceTree(dir.path(), true);
  // The placeholder track 0 and cars give way to the generated ones.
  for (const auto& [ext, bytes] : datakit::buildTrack(mkdata::demoTracks()[0]).files)
    datakit::writeFile(dir.path() + "/LEVELS/CANADA/CANADA." + ext, bytes);
  for (const auto& [ext, bytes] : datakit::buildCarSet().files) datakit::writeFile(dir.path() + "/CARS/CARS." + ext, bytes);
  fsSetRoot(dir.path());
  raceTrack = 0;
  SetTrackNames();
  const std::vector<std::string> names = levelFileNames();
  // The benchmark's own time spans the load, the plain read and the font reload together, so each
  // part is clocked separately and reported through the counters. Those are the figures to compare
  // with the goal.
  double loadSeconds = 0, plainSeconds = 0, fontSeconds = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    raceGroup = memCreateGroup(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    if (LoadLevelFiles() != 0) state.SkipWithError("the tree does not load");
    const auto t1 = std::chrono::steady_clock::now();
    bytes = plainRead(dir.path(), names);
    const auto t2 = std::chrono::steady_clock::now();
    // The race fonts again: most of their time is the engine's glyph registration, not file work.
    UnloadRaceFonts();
    LoadRaceFonts();
    const auto t3 = std::chrono::steady_clock::now();
    loadSeconds += std::chrono::duration<double>(t1 - t0).count();
    plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    // Covers unloading as well as loading the fonts, so it slightly overstates the fonts' part of
    // load_ms.
    fontSeconds += std::chrono::duration<double>(t3 - t2).count();
    state.PauseTiming();
    FreeRaceFiles();
    state.ResumeTiming();
  }
  // The total of the last run only; each run reads the same files.
  state.counters["MB"] = double(bytes) / 1e6;
  state.counters["load_ms"] = 1000 * loadSeconds / double(state.iterations());
  state.counters["plain_ms"] = 1000 * plainSeconds / double(state.iterations());
  state.counters["fonts_ms"] = 1000 * fontSeconds / double(state.iterations());
  // Load time over plain read time: 30 ms against 20 ms gives 1.5, the most the goal allows. It is
  // 0 when no plain time was measured.
  state.counters["ratio"] = plainSeconds > 0 ? loadSeconds / plainSeconds : 0;
  fontExit();
  memFreeAll();
  fsSetRoot(".");
}
BENCHMARK(BM_LoadLevelFiles)->Unit(benchmark::kMillisecond);

// A headless display, and the loading screen's inputs: picture, .PAN, composed work block.
struct LoadingDisplay {
  // Built once and kept to the end of the program, with its blocks taken from the engine's memory.
  // Benchmarks that use it have to run before BM_RelayoutPanel, which ends with memFreeAll.
  LoadingDisplay() {
    qxtest::openDisplay();
    gfxSetMode();
    const std::vector<uint8_t> pal = datakit::paletteBytes(datakit::demoPalette());
    gfxSetPalette(pal.data());
    screenWidth = 640;
    screenHeight = 480;
    raceGroup = memCreateGroup(nullptr);
    trackPicture = static_cast<uint8_t*>(memCalloc(MEM_DEFAULT_GROUP, TRACK_PICTURE_BYTES));
    trackPictureSize = TRACK_PICTURE_BYTES;
    raceWorkBlock = static_cast<uint8_t*>(memCalloc(raceGroup, RACE_WORK_BYTES));
    levelPanFile.data = static_cast<uint8_t*>(memCalloc(raceGroup, TABLE_BYTES));
    levelPanFile.size = TABLE_BYTES;
    // Pixels start at byte 846 and take the values 16 to 215.
    for (uint32_t i = 0; i < TRACK_PICTURE_BYTES - 846; ++i) trackPicture[846 + i] = uint8_t(16 + i % 200);
    // Counted in rows of 640, every seventh row (0, 7, 14 and so on) is zero and the others hold
    // 20 to 69, so the block mixes empty and filled rows.
    for (uint32_t i = 0; i < RACE_WORK_BYTES; ++i) raceWorkBlock[i] = uint8_t((i / 640) % 7 ? 20 + i % 50 : 0);
    // The first 256 bytes map each value to itself (byte 200 is 200); after that each row of 256
    // holds its row number (byte 300 is 1).
    for (uint32_t i = 0; i < TABLE_BYTES; ++i) levelPanFile.data[i] = uint8_t(i >> 8 ? i >> 8 : i & 255);
    std::memset(overlayBuffer, 30, sizeof overlayBuffer);
    loadingTextWidth = 120;
  }
};
LoadingDisplay& loadingDisplay() {
  static LoadingDisplay d;
  return d;
}

void BM_LoadingProgress(benchmark::State& state) {
  loadingDisplay();
  int p = 0;
  for (auto _ : state) {
    LoadingProgress(p);
    // 101 is prime, so steps of 7 visit every percentage from 0 to 100 before one repeats: 0, 7
    // and on to 98, then 4, 11. The mean thus covers all bar lengths rather than one.
    p = (p + 7) % 101;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadingProgress)->Unit(benchmark::kMicrosecond);

// The baseline for BM_LoadingProgress: the same display and overlay, with nothing but the present
// in the loop.
void BM_PresentOverlay(benchmark::State& state) {
  loadingDisplay();
  for (auto _ : state) {
    PresentOverlay();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PresentOverlay)->Unit(benchmark::kMicrosecond);

// The panel pictures at their sizes, every pixel set.
void BM_RelayoutPanel(benchmark::State& state) {
  memInit();
  imageStoreInit();
  gfxBuild2DTable();
  raceGroup = memCreateGroup(nullptr);
  // Width and height for each panel picture, in the order of panelPictures; a change to
  // PANEL_PICTURES needs a matching change here.
  const int sizes[PANEL_PICTURES][2] = {{123, 118}, {227, 271}, {256, 231}, {256, 300},
                                        {56, 56},   {112, 112}, {256, 224}, {207, 426}};
  for (int i = 0; i < PANEL_PICTURES; ++i) {
    const uint32_t n = PIC_HEADER_BYTES + uint32_t(sizes[i][0] * sizes[i][1]);
    auto* p = static_cast<uint8_t*>(memCalloc(raceGroup, n));
    // The values run from 1 to 250 and are never 0.
    for (uint32_t k = PIC_HEADER_BYTES; k < n; ++k) p[k] = uint8_t(1 + (k * 7 + uint32_t(i)) % 250);
    panelPictures[i] = {p, n};
  }
  SystemPicture = static_cast<uint8_t*>(memCalloc(MEM_DEFAULT_GROUP, PIC_HEADER_BYTES + 256 * 412));
  SystemPicture2 = static_cast<uint8_t*>(memCalloc(MEM_DEFAULT_GROUP, PIC_HEADER_BYTES + 242 * 172));
  viewSize = 0;
  raceSplitScreen = 0;
  // The first layout is made outside the loop, so the timed passes only re-cut a panel that
  // already exists.
  LayoutPanel();
  int32_t view = 0;
  for (auto _ : state) {
    viewSize = view = (view + 1) % 3;  // high, normal, normal, high...
    // The view size differs from the previous pass each time (1, 2, 0, 1...). The view layout is
    // selected first, then the panel is cut again, as one press of the key would need.
    SelectViewLayout();
    RelayoutPanel();
    benchmark::ClobberMemory();
  }
  // The sprites go first, then the globals are cleared, so that none still points into the
  // engine's memory once memFreeAll has released it.
  FreePanelSprites();
  for (RaceFileBlock& b : panelPictures) b = {};
  SystemPicture = SystemPicture2 = nullptr;
  memFreeAll();
}
BENCHMARK(BM_RelayoutPanel)->Unit(benchmark::kMicrosecond);

}  // namespace
