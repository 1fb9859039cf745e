#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "datakit/msh.h"
#include "datakit/plc.h"
#include "datakit/pos.h"
#include "datakit/qft.h"
#include "datakit/racetree.h"
#include "datakit/setup.h"
#include "datakit/tfx.h"
#include "engine/cdaudio/cdaudio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/sim/car_models.h"
#include "game/sim/cars.h"
#include "game/sim/drive.h"
#include "game/sim/placements.h"
#include "game/sim/race_step.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/guards.h"
#include "tests/support/log_guard.h"
#include "tests/support/tempdir.h"

namespace {

using datakit::MshMesh;
using datakit::Placement;
using datakit::plcType;

std::vector<uint8_t> filled(size_t n, uint8_t v = 0) { return std::vector<uint8_t>(n, v); }

// A road piece: one triangle of surface code `code` around (cx, cz) in world space, given as
// vertices relative to the placement at (px, py, pz).
MshMesh roadPiece(int code = 0) {
  MshMesh m;
  uint32_t a = m.vertex(-100, 0, -100), b = m.vertex(100, 0, -100), c = m.vertex(0, 0, 200);
  m.coded(17, code, a, b, c, 0, 0, 0, 0, 0, 0, 0);
  return m;
}

// A minimal loadable tree for track 0; tests change single files afterwards.
class Loader : public ::testing::Test {
 protected:
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  std::vector<Placement> track;
  std::vector<MshMesh> meshes;
  std::string level = "LEVELS/CANADA/CANADA";

  void SetUp() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    levelFilesState = LevelFilesState{};
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    fontInit();
    logEnabled = 1;
    logToConsole = 1;
    logToFile = 0;
    SetTrackNames();
    raceGroup = memCreateGroup("race");
    // A ring of five road pieces, kinds 0, 1, 2, 2, 2.
    const int kinds[5] = {0, 1, 2, 2, 2};
    const int xs[5] = {0, 1000, 1000, 0, -500};
    const int zs[5] = {0, 0, 1000, 1000, 500};
    for (int i = 0; i < 5; ++i) meshes.push_back(roadPiece());
    std::vector<uint32_t> offsets;
    const auto msh = datakit::mshFile(meshes, &offsets);
    for (int i = 0; i < 5; ++i) track.push_back({offsets[i], plcType(kinds[i]), xs[i], 0, zs[i]});
    writeLevel(".COL", filled(776));
    writeLevel(".PAN", filled(65536, 1));
    writeLevel(".SHD", filled(65536, 2));
    writeLevel(".TAB", filled(65536, 3));
    writeLevel(".PIC", filled(64846));
    writeLevel(".PLC", datakit::plcFile(track));
    writeLevel(".MSH", msh);
    writeLevel(".TEX", filled(65536, 7));
    writeLevel(".POS", datakit::posFile(track.size(), {}));
    MshMesh car;
    car.vertex(0, 0, 0);
    dir.write("CARS/CARS.PLC", datakit::plcFile({Placement{0, 0, 0, 0, 0}}));
    dir.write("CARS/CARS.MSH", datakit::mshFile({car}));
    dir.write("CARS/CARS.TEX", filled(393216, 9));
    for (const char* e : {"LIGHT", "SMOKE", "BOOM", "EXSMOKE", "DIVSPR"})
      dir.write(std::string("GENERAL/") + e + ".TFX", filled(65536, 5));
    dir.write("FONTS/VANTREL.FNT", filled(100));
    datakit::QftFont f;
    f.cellWidth = 8;
    f.height = 2;
    f.glyphs = {{'A', 4, std::vector<uint8_t>(8, 20)}};
    for (const char* n : {"yellow", "pos", "speed"})
      for (const char* s : {"_s", "", "_h"}) dir.write(std::string("FONTS/") + n + s + ".qft", datakit::writeQft(f));
    for (const char* p : {"s_pangfx", "n_pangfx", "h_pan1", "h_pan2", "s_signs", "n_signs", "h_signs", "pokal"})
      dir.write(std::string(p) + ".pic", filled(846 + 256 * 300));
  }
  void TearDown() override {
    FreeRaceFiles();
    fontExit();
    memFreeAll();
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    levelFilesState = LevelFilesState{};
  }
  void writeLevel(const std::string& suffix, const std::vector<uint8_t>& bytes) {
    dir.write(level + suffix, bytes);
  }
  // Runs the loader, returns its exit code and what it logged.
  std::pair<int, std::string> load() {
    qxtest::Captured out(qxtest::Captured::Stdout);
    const int rc = LoadLevelFiles();
    return {rc, out.text()};
  }
};

TEST_F(Loader, LoadsTheTreeWithTablesAlignedAndShadeTableInstalled) {
  auto [rc, log] = load();
  ASSERT_EQ(rc, 0) << log;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(levelPanFile.data) % 65536, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(levelShdFile.data) % 65536, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(levelTabFile.data) % 256, 0u);
  EXPECT_EQ(worldShadeTable, levelShdFile.data);
  EXPECT_EQ(levelPlacementCount, 5);
  EXPECT_EQ(carPlacementCount, 1);
  EXPECT_EQ(levelTabFile.data[0], 3);
  EXPECT_EQ(levelPanFile.data[0], 1);
  for (auto& family : raceFontSlots)
    for (int32_t s : family) EXPECT_GE(s, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(textureBlock) % 65536, 0u);
}

TEST_F(Loader, LoadingScreenBlendsThroughThePanTableAndTheBarStaysOnScreen) {
  raceWorkBlock = static_cast<uint8_t*>(memCalloc(raceGroup, RACE_WORK_BYTES));
  screenWidth = 640;
  screenHeight = 480;
  std::memset(overlayBuffer, 0x77, sizeof overlayBuffer);
  ASSERT_EQ(load().first, 0);
  // The .PAN maps everything to 1, the .TAB to 3: the loading screen uses the .PAN.
  EXPECT_EQ(overlayBuffer[4 * 640 + 0], 1);
  EXPECT_EQ(overlayBuffer[300 * 640 + 600], 1);
  // A bar far longer than the screen is cut at its right edge.
  loadingTextWidth = 100000;
  std::memset(overlayBuffer, 0x77, sizeof overlayBuffer);
  LoadingProgress(100);
  EXPECT_EQ(overlayBuffer[4 * 640 + 639], 1);
  EXPECT_EQ(overlayBuffer[29 * 640 + 639], 0x77);
  EXPECT_EQ(overlayBuffer[3 * 640 + 0], 0x77);
  // Rows 0..26 of columns 214..349 come back from the undoubled picture (zeros here).
  EXPECT_EQ(overlayBuffer[0 * 640 + 214], 0);
  EXPECT_EQ(overlayBuffer[0 * 640 + 213], 0x77);
}

TEST_F(Loader, LoadingScreenDrawsTheSystemSpritesInto8BitCornersAndPutsTheTableBack) {
  raceWorkBlock = static_cast<uint8_t*>(memCalloc(raceGroup, RACE_WORK_BYTES));
  screenWidth = 640;
  screenHeight = 480;
  // Sprite pixels s go through the .PAN as s + 100; where the work block is 0 it keeps the screen.
  std::vector<uint8_t> pan = filled(65536);
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) pan[size_t(s * 256 + d)] = uint8_t(s ? s + 100 : d);
  writeLevel(".PAN", pan);
  std::vector<uint8_t> corner(20 * 20), big(61 * 58, 60);
  SpriteDesc desc{};
  desc.width = desc.height = desc.pitch = 20;
  for (int i = 0; i < 4; ++i) {
    std::fill(corner.begin(), corner.end(), uint8_t(40 + i));
    desc.pixels = corner.data();
    CornerSprites[i] = gfxSpriteCreate(&desc, nullptr);
  }
  desc.width = desc.pitch = 61;
  desc.height = 58;
  desc.pixels = big.data();
  SystemBigSprite = gfxSpriteCreate(&desc, nullptr);
  const uint8_t* identity = gfx2dColourTable;
  gfxDirectFrameBuffer = 1;
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  ASSERT_EQ(load().first, 0);
  EXPECT_EQ(overlayBuffer[0], 140);
  EXPECT_EQ(overlayBuffer[19 * 640 + 639], 141);
  EXPECT_EQ(overlayBuffer[460 * 640 + 0], 142);
  EXPECT_EQ(overlayBuffer[479 * 640 + 620], 143);
  EXPECT_EQ(overlayBuffer[479 * 640 + 619], 0);  // beside the corner
  // The 61 x 58 sprite at (144, 1), below the bar's rows.
  EXPECT_EQ(overlayBuffer[40 * 640 + 144], 160);
  EXPECT_EQ(overlayBuffer[58 * 640 + 204], 160);
  EXPECT_EQ(overlayBuffer[59 * 640 + 204], 0);
  EXPECT_EQ(overlayBuffer[40 * 640 + 205], 0);
  EXPECT_EQ(gfxDirectFrameBuffer, 1);
  EXPECT_EQ(gfx2dColourTable, identity);
  for (SpriteRecord*& s : CornerSprites) s = gfxSpriteCreate(nullptr, s);
  SystemBigSprite = gfxSpriteCreate(nullptr, SystemBigSprite);
}

TEST_F(Loader, EachMissingOrShortFileEndsWithItsLineAndCode) {
  struct Case {
    std::string file;
    std::vector<uint8_t> bytes;  // empty: removed
    int code;
    std::string line;
  };
  const std::string L = "LEVELS\\CANADA\\CANADA";
  const std::vector<Case> cases = {
      {level + ".COL", {}, 1, "Error while trying to read " + L + ".COL"},
      {level + ".COL", filled(775), 1, "Error while trying to read " + L + ".COL"},
      {level + ".PAN", filled(65535), 1, "Error while trying to read " + L + ".PAN"},
      {level + ".PIC", filled(64845), 1, "Error while loading " + L + ".PIC"},
      {level + ".SHD", {}, 1, "Error while trying to read " + L + ".SHD"},
      {level + ".TAB", filled(100), 1, "Error while trying to read " + L + ".TAB"},
      {level + ".PLC", filled(3), 1, "Error while trying to read " + L + ".PLC"},
      {level + ".PLC", {9, 0, 0, 0}, 1, "Error while trying to read " + L + ".PLC"},
      {level + ".PLC", {0xDD, 0x05, 0, 0}, 1, "1501 placements do not fit"},
      {level + ".MSH", {}, 1, "Error while trying to read " + L + ".MSH"},
      {level + ".MSH", filled(8), 1, "the mesh of placement 1 is not usable"},
      {level + ".TEX", {}, 1, "Error while trying to read " + L + ".TEX"},
      {level + ".POS", filled(19), 1, "Error while trying to read " + L + ".POS"},
      {"CARS/CARS.TEX", {}, 1, "Error while trying to read CARS\\CARS.TEX"},
      {"GENERAL/BOOM.TFX", {}, 1, "Error while trying to read GENERAL\\BOOM.TFX"},
      {"FONTS/VANTREL.FNT", {}, 1, "Error while trying to read FONTS\\VANTREL.FNT"},
      {"FONTS/pos_h.qft", {}, 255, "FONTS\\pos_h.qft is missing or damaged"},
      {"h_signs.pic", {}, 1, "Error while trying to read H_SIGNS.PIC"},
  };
  for (const Case& c : cases) {
    const std::string saved = dir.read(c.file);
    if (c.bytes.empty()) std::filesystem::remove(dir.file(c.file));
    else dir.write(c.file, c.bytes);
    auto [rc, log] = load();
    EXPECT_EQ(rc, c.code) << c.file;
    EXPECT_NE(log.find(c.line), std::string::npos) << c.file << ": " << log;
    dir.write(c.file, saved);
    FreeRaceFiles();
    raceGroup = memCreateGroup("race");
  }
}

// Placements and vertices far outside the 51200-unit world are refused, naming the file and the
// placement: the recentring and the builders add them up in 32 bits.
TEST_F(Loader, CoordinatesOutsideTheWorldAreRefused) {
  const std::string L = "LEVELS\\CANADA\\CANADA";
  struct Case {
    int placement, axis;
    int32_t value;
    bool vertex;
    int code;
    std::string line;
  };
  const std::vector<Case> cases = {
      {1, 0, 0x7FFFFFF0, false, 1, L + ".PLC: placement 1 lies outside the world"},
      {3, 2, -0x7FFFFFF0, false, 1, L + ".PLC: placement 3 lies outside the world"},
      {2, 1, (1 << 24) + 1, false, 1, L + ".PLC: placement 2 lies outside the world"},
      {2, 1, 1 << 24, false, 0, ""},  // the world's edge is in
      {0, 0, 0x7FFFFFF0, true, 1, L + ".MSH: the mesh of placement 0 lies outside the world"},
      {4, 2, -(1 << 24) - 1, true, 1, L + ".MSH: the mesh of placement 4 lies outside the world"},
  };
  for (const Case& c : cases) {
    std::vector<Placement> plc = track;
    std::vector<MshMesh> ms = meshes;
    if (c.vertex) {
      ms[size_t(c.placement)] = MshMesh{};
      int32_t v[3] = {0, 0, 0};
      v[c.axis] = c.value;
      const uint32_t a = ms[size_t(c.placement)].vertex(v[0], v[1], v[2]);
      const uint32_t b = ms[size_t(c.placement)].vertex(100, 0, 0), d = ms[size_t(c.placement)].vertex(0, 0, 100);
      ms[size_t(c.placement)].coded(17, 0, a, b, d, 0, 0, 0, 0, 0, 0, 0);
    } else {
      int32_t* p[3] = {&plc[size_t(c.placement)].x, &plc[size_t(c.placement)].y, &plc[size_t(c.placement)].z};
      *p[c.axis] = c.value;
    }
    std::vector<uint32_t> offsets;
    writeLevel(".MSH", datakit::mshFile(ms, &offsets));
    for (size_t i = 0; i < plc.size(); ++i) plc[i].meshOffset = offsets[i];
    writeLevel(".PLC", datakit::plcFile(plc));
    auto [rc, log] = load();
    EXPECT_EQ(rc, c.code) << c.line;
    if (c.code) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    // In the world: the ring is walked and recentred without a wrap (ASan/UBSan watch the sums).
    if (rc == 0) {
      DecodePlacementTypes();
      EXPECT_EQ(BuildSectionTable(), 0);
    }
    FreeRaceFiles();
    raceGroup = memCreateGroup("race");
  }
}

// Placements may share a mesh only whole: one whose mesh begins inside another's is refused with
// the line of any unusable mesh (the road pieces are recentred in place, so the other's words
// would change under it). Placement 3 is moved to an offset into placement 1's mesh; car
// placement 1 into car placement 0's.
TEST_F(Loader, MeshesOverlappingAnotherAreRefused) {
  struct Case {
    const char* what;
    int moved, into;
    uint32_t words;  // into the other's mesh
    bool cars;
    std::string line;  // "" loads
  };
  const std::vector<Case> cases = {
      {"a later placement inside an earlier one's mesh", 3, 1, 8, false,
       "LEVELS\\CANADA\\CANADA.MSH: the mesh of placement 3 is not usable"},
      {"an earlier placement inside a later one's mesh", 0, 4, 8, false,
       "LEVELS\\CANADA\\CANADA.MSH: the mesh of placement 0 is not usable"},
      {"one word in", 3, 1, 1, false, "LEVELS\\CANADA\\CANADA.MSH: the mesh of placement 3 is not usable"},
      {"the same mesh, whole", 3, 1, 0, false, ""},
      {"a car inside another car's mesh", 1, 0, 2, true, "CARS\\CARS.MSH: the mesh of placement 1 is not usable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Placement> plc = track;
    std::vector<Placement> cars = {Placement{0, 0, 0, 0, 0}, Placement{0, 0, 0, 0, 0}};
    std::vector<Placement>& rows = c.cars ? cars : plc;
    rows[size_t(c.moved)].meshOffset = rows[size_t(c.into)].meshOffset + c.words;
    writeLevel(".PLC", datakit::plcFile(plc));
    dir.write("CARS/CARS.PLC", datakit::plcFile(cars));
    auto [rc, log] = load();
    EXPECT_EQ(rc, c.line.empty() ? 0 : 1) << log;
    if (!c.line.empty()) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
    FreeRaceFiles();
    raceGroup = memCreateGroup("race");
  }
}

// Recentring reads and writes nothing past a road piece's mesh, whatever its words hold. The
// damage the loader refuses above, let through: placement 4's mesh begins inside placement 2's,
// whose recentring moves its y words by -69 and so turns placement 4's vertex index 0 into
// 4294967227 and its primitive count 1 into 4294967228.
TEST_F(Loader, RecentringStaysInsideItsMesh) {
  MshMesh a;
  a.vertex(-100, -69, -100), a.vertex(100, -69, -100), a.vertex(0, -69, 200);  // centre y -69
  // From vertex 3's x word on, the words of a mesh of one vertex and one triangle.
  const int32_t inner[18] = {1, 1, 0, 0, 0, 17, 0, 0, 0};
  for (int k = 0; k < 6; ++k) a.vertex(inner[3 * k], inner[3 * k + 1], inner[3 * k + 2]);
  a.coded(17, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  std::vector<MshMesh> ms = meshes;
  ms[2] = a;
  std::vector<uint32_t> offsets;
  writeLevel(".MSH", datakit::mshFile(ms, &offsets));
  std::vector<Placement> plc = track;
  for (size_t i = 0; i < plc.size(); ++i) plc[i].meshOffset = offsets[i];
  plc[4].meshOffset = offsets[2] + 2 + 3 * 3;
  writeLevel(".PLC", datakit::plcFile(plc));
  // Through the loader: refused.
  auto [rc, log] = load();
  EXPECT_EQ(rc, 1);
  EXPECT_NE(log.find("CANADA.MSH: the mesh of placement 4 is not usable"), std::string::npos) << log;
  FreeRaceFiles();
  raceGroup = memCreateGroup("race");
  // Around it: the pieces are recentred in file order without a read past either mesh.
  ASSERT_EQ(ReadPlacementFiles(), 0);
  ASSERT_EQ(ReadRaceFile("LEVELS\\CANADA\\CANADA.MSH", 4, 0, &levelMeshFile), 0);
  DecodePlacementTypes();
  BuildSectionTable();
  EXPECT_EQ(levelPlacements[2].y, -69);
  const auto* words = reinterpret_cast<const uint32_t*>(levelMeshFile.data) + plc[4].meshOffset;
  EXPECT_EQ(words[1], 4294967228u);
  EXPECT_EQ(words[7], 4294967227u);
  // Its only triangle names no vertex it has: placement 4 keeps its origin.
  EXPECT_EQ(levelPlacements[4].x, plc[4].x);
  EXPECT_EQ(levelPlacements[4].z, plc[4].z);
}

TEST_F(Loader, TextureLayouts) {
  struct Case {
    int track;
    size_t texBytes;
    uint32_t slot0, carsAt;
  };
  for (const Case& c : {Case{0, 70000, 131072, 131072}, Case{0, 1572864, 1048576, 1048576},
                        Case{5, 1572864, 1572864, 1572864}}) {
    raceTrack = c.track;
    SetTrackNames();
    std::vector<uint8_t> tex(c.texBytes, 0);
    tex.back() = 0x44;
    dir.write(std::string("LEVELS/") + trackBaseName + "/" + trackBaseName + ".TEX", tex);
    ASSERT_EQ(LoadTextures(), 0);
    EXPECT_EQ(TextureSizes[0], c.slot0);
    EXPECT_EQ(TextureOffsets[1], c.carsAt);
    EXPECT_EQ(TextureSlots[1][0], 9);
    EXPECT_EQ(TextureOffsets[3], c.carsAt + 393216);
    // The order: cars, LIGHT, SMOKE, SMOKE, BOOM, EXSMOKE, DIVSPR, the empty page.
    const int order[] = {3, 4, 5, 6, 7, 2, 8};
    for (int i = 1; i < 7; ++i) EXPECT_EQ(TextureOffsets[order[i]], TextureOffsets[order[i - 1]] + 65536);
    EXPECT_EQ(TextureSizes[8], 65536u);
    // Beyond what the slot keeps, nothing was read; a kept last byte lands in place.
    if (c.texBytes <= c.slot0) { EXPECT_EQ(TextureSlots[0][c.texBytes - 1], 0x44); }
    if (c.texBytes < c.slot0) { EXPECT_EQ(TextureSlots[0][c.texBytes], 0); }
  }
}

TEST_F(Loader, TileOffsetsAndPatches) {
  EXPECT_EQ(TileOffset(5), 16384u + 64u);
  EXPECT_EQ(TileOffset(16), 65536u);
  // Track 6 patches tiles 32..34 from 0..2; the .TFX holds only one band of four tiles.
  raceTrack = 6;
  SetTrackNames();
  const std::string base = "LEVELS/JAPAN/JAPAN";
  dir.write(base + ".TEX", filled(65536 * 3));
  std::vector<datakit::Tile> tiles;
  for (int t = 0; t < 3; ++t) tiles.push_back(datakit::Tile(4096, uint8_t(0x60 + t)));
  dir.write(base + ".TFX", datakit::tfxFile(tiles));
  ASSERT_EQ(LoadTextures(), 0);
  for (int t = 0; t < 3; ++t) {
    const uint32_t at = TileOffset(32 + t);
    EXPECT_EQ(TextureSlots[0][at], 0x60 + t);
    EXPECT_EQ(TextureSlots[0][at + 63 * 256 + 63], 0x60 + t);
    EXPECT_EQ(TextureSlots[0][at + 64], t == 2 ? 0 : 0x60 + t + 1) << t;
  }
  // Destination outside slot 0 (one page): every copy is skipped and logged; no .TFX is harmless.
  dir.write(base + ".TEX", filled(65536));
  {
    qxtest::Captured out(qxtest::Captured::Stdout);
    ASSERT_EQ(LoadTextures(), 0);
    EXPECT_NE(out.text().find("tile 0 to 32 left out"), std::string::npos);
  }
  std::filesystem::remove(dir.file(base + ".TFX"));
  EXPECT_EQ(LoadTextures(), 0);
}

TEST_F(Loader, ScenePathsLeavingTheFileBecomeNone) {
  datakit::ScenePath good;
  good.keys.resize(2);
  writeLevel(".POS", datakit::posFile(5, {{1, good}, {3, good}}));
  auto bytes = datakit::posFile(5, {{1, good}, {3, good}});
  // Placement 3's path claims 50 keyframes.
  const size_t at3 = 3 * 4 + size_t(int32_t(bytes[12] | bytes[13] << 8)) * 4;
  bytes[at3] = 50;
  writeLevel(".POS", bytes);
  ASSERT_EQ(ReadPlacementFiles(), 0);
  {
    qxtest::Captured out(qxtest::Captured::Stdout);
    ASSERT_EQ(ReadScenePaths(), 0);
    EXPECT_NE(out.text().find("placement 3 leaves"), std::string::npos);
  }
  const auto* w = reinterpret_cast<const int32_t*>(levelPosFile.data);
  EXPECT_NE(w[1], -1);
  EXPECT_EQ(w[3], -1);
  EXPECT_EQ(w[0], -1);
}

TEST_F(Loader, DecodeSplitsTheTypeWord) {
  track[2].type = plcType(2, 10, 3, 1);
  writeLevel(".PLC", datakit::plcFile(track));
  ASSERT_EQ(ReadPlacementFiles(), 0);
  DecodePlacementTypes();
  EXPECT_EQ(PlacementTypeFields[2].group, 10u);
  EXPECT_EQ(PlacementTypeFields[2].slope, 3u);
  EXPECT_EQ(PlacementTypeFields[2].spare, 1u);
  EXPECT_EQ(levelPlacements[2].type, 2u);
}

TEST_F(Loader, RingOfFivePiecesGivesFourSectionsAndKeepsWorldPositions) {
  ASSERT_EQ(load().first, 0);
  const auto* words = reinterpret_cast<const int32_t*>(levelMeshFile.data);
  std::vector<std::array<int64_t, 3>> before;
  for (int i = 0; i < 5; ++i) {
    const int32_t* v = words + levelPlacements[i].meshOffset + 2;
    before.push_back({int64_t(levelPlacements[i].x) + v[0], int64_t(levelPlacements[i].y) - v[1],
                      int64_t(levelPlacements[i].z) + v[2]});
  }
  DecodePlacementTypes();
  ASSERT_EQ(BuildSectionTable(), 0);
  // N = 5 pieces: N - 1 sections, the piece the walk does not reach stays at 10000.
  EXPECT_EQ(SectionsPerLap, 4);
  int unreached = 0;
  for (int i = 0; i < 5; ++i) {
    unreached += PlacementSections[i].section == NO_SECTION;
    const int32_t* v = words + levelPlacements[i].meshOffset + 2;
    EXPECT_EQ(int64_t(levelPlacements[i].x) + v[0], before[i][0]);
    EXPECT_EQ(int64_t(levelPlacements[i].y) - v[1], before[i][1]);
    EXPECT_EQ(int64_t(levelPlacements[i].z) + v[2], before[i][2]);
  }
  EXPECT_EQ(unreached, 1);
  // Centre of the triangle (-100,-100), (100,-100), (0,200): (0, 0) off the placement.
  EXPECT_EQ(levelPlacements[1].x, 1000);
  EXPECT_EQ(levelPlacements[1].z, 0);
  EXPECT_EQ(SectionTable[0].marker, 0);
  EXPECT_EQ(SectionTable[1].marker, 1);
  EXPECT_EQ(SectionTable[2].marker, 2);
  for (int s = 0; s < SectionsPerLap; ++s) {
    EXPECT_GE(SectionTable[s].heading, 0.0);
    EXPECT_LT(SectionTable[s].heading, 6.2831853071796);
  }
  // From (0,0) to (1000,0): -atan2(-1000, 0) = pi/2.
  EXPECT_NEAR(SectionTable[0].heading, kPi / 2, 1e-12);
}

// A road piece with triangles of the given codes; triangle i spans x from 1000 i to 1000 i + 300.
MshMesh codedPiece(std::vector<int> codes) {
  MshMesh m;
  for (size_t i = 0; i < codes.size(); ++i) {
    const int32_t x0 = int32_t(1000 * i);
    const uint32_t a = m.vertex(x0, 0, 0), b = m.vertex(x0 + 300, 0, 0), c = m.vertex(x0, 0, 300);
    m.coded(17, codes[i], a, b, c, 0, 0, 0, 0, 0, 0, 0);
  }
  return m;
}

struct Piece {
  int kind;
  int32_t x, y, z;
  std::vector<int> codes = {0};
};

class Walk : public Loader {
 protected:
  // Writes the pieces as the track's placements (each its own mesh) and builds the sections.
  int build(const std::vector<Piece>& pieces) {
    std::vector<MshMesh> ms;
    for (const Piece& p : pieces) ms.push_back(codedPiece(p.codes));
    std::vector<uint32_t> offsets;
    writeLevel(".MSH", datakit::mshFile(ms, &offsets));
    std::vector<Placement> plc;
    for (size_t i = 0; i < pieces.size(); ++i)
      plc.push_back({offsets[i], plcType(uint32_t(pieces[i].kind)), pieces[i].x, pieces[i].y, pieces[i].z});
    writeLevel(".PLC", datakit::plcFile(plc));
    EXPECT_EQ(ReadPlacementFiles(), 0);
    EXPECT_EQ(LoadMeshes(), 0);
    DecodePlacementTypes();
    return BuildSectionTable();
  }
};

TEST_F(Walk, RecentringPassesAndEmptyMesh) {
  // Centre of the triangle at x0: x0 + 100, z 100 (three vertices, truncated).
  struct Case {
    std::vector<int> codes;
    int32_t x;
  };
  for (const Case& c : {Case{{45, 45}, 600}, Case{{15, 12}, 1100}, Case{{15, 45}, 100}, Case{{}, 0}}) {
    FreeRaceFiles();
    raceGroup = memCreateGroup("race");
    ASSERT_EQ(build({{0, 0, 0, 0}, {1, 5000, 0, 0}, {2, 9000, 0, 0, c.codes}}), 0);
    EXPECT_EQ(levelPlacements[2].x, 9000 + c.x) << c.codes.size();
    EXPECT_EQ(levelPlacements[2].z, c.codes.empty() ? 0 : 100);
  }
}

TEST_F(Walk, TiesGoToTheLowerIndexAndHeightCountsDouble) {
  ASSERT_EQ(build({{0, 0, 0, -5000}, {1, 0, 0, 1000}, {2, 1000, 0, 1000}, {2, -1000, 0, 1000}}), 0);
  EXPECT_EQ(SectionsPerLap, 3);
  EXPECT_EQ(SectionTable[2].marker, 2);
  EXPECT_EQ(PlacementSections[3].section, NO_SECTION);
  FreeRaceFiles();
  raceGroup = memCreateGroup("race");
  // 100 up and 150 along is 250 away, farther than 240 along.
  ASSERT_EQ(build({{0, 0, 0, -5000}, {1, 0, 0, 1000}, {2, 0, 100, 1150}, {2, 0, 0, 1240}}), 0);
  EXPECT_EQ(SectionTable[2].marker, 3);
}

TEST_F(Walk, ForkGivesTheSecondBranchBesideTheFirst) {
  ASSERT_EQ(build({{0, 0, 0, 0},
                   {1, 1000, 0, 0},
                   {3, 2000, 0, 0},
                   {4, 3000, 0, 600},
                   {5, 3000, 0, -600},
                   {6, 4000, 0, 0},
                   {2, 2000, 0, 2000}}),
            0);
  EXPECT_EQ(SectionsPerLap, 6);
  EXPECT_EQ(SectionTable[2].marker, 2);
  EXPECT_EQ(SectionTable[2].alternativeMarker, 2);
  EXPECT_EQ(SectionTable[3].marker, 3);
  EXPECT_EQ(SectionTable[3].alternativeMarker, 4);
  EXPECT_EQ(SectionTable[4].marker, 5);
  EXPECT_EQ(SectionTable[4].alternativeMarker, -1);
  EXPECT_EQ(PlacementSections[2].section, -2);
  EXPECT_EQ(PlacementSections[4].section, -3);
  EXPECT_EQ(PlacementSections[6].section, 5);
}

TEST_F(Walk, PairedPiecesFollowEachOther) {
  ASSERT_EQ(build({{0, 0, 0, 0}, {1, 1000, 0, 0}, {7, 2000, 0, 0}, {7, 3000, 0, 0}, {2, 1500, 0, 1500}}), 0);
  EXPECT_EQ(SectionsPerLap, 5);
  for (int s = 0; s < 5; ++s) EXPECT_EQ(SectionTable[s].marker, s);
}

TEST_F(Walk, ABranchWithoutItsJoinIsRefused) {
  qxtest::Captured out(qxtest::Captured::Stdout);
  EXPECT_EQ(build({{0, 0, 0, 0}, {1, 1000, 0, 0}, {3, 2000, 0, 0}, {4, 3000, 0, 600}, {2, 2000, 0, 2000}}), 1);
  EXPECT_NE(out.text().find("cannot be followed"), std::string::npos);
}

TEST_F(Loader, NoStartLineIsRefusedWithItsLine) {
  track[0].type = plcType(2);
  writeLevel(".PLC", datakit::plcFile(track));
  ASSERT_EQ(load().first, 0);
  DecodePlacementTypes();
  qxtest::Captured out(qxtest::Captured::Stdout);
  EXPECT_EQ(BuildSectionTable(), 1);
  EXPECT_NE(out.text().find("CANADA.PLC: no start line"), std::string::npos);
}

// The kit's placeholder tree loads on every track, and its ring walks into four sections.
TEST(RaceTree, EveryTrackLoads) {
  qxtest::TempDir dir;
  ASSERT_TRUE(datakit::writeRaceTree(dir.path(), true));
  memInit();
  exitRegistryInit();
  imageStoreInit();
  gfxBuild2DTable();
  fontInit();
  qxtest::OnExit engineExit([] {
    FreeRaceFiles();
    fontExit();
    memFreeAll();
  });
  qxtest::DataRoot root(dir.path());
  qxtest::LogGuard keepLog;
  logToConsole = 1;
  for (int t = 0; t < 7; ++t) {
    raceTrack = t;
    SetTrackNames();
    raceGroup = memCreateGroup(nullptr);
    qxtest::Captured out(qxtest::Captured::Stdout);
    const int rc = LoadLevelFiles();
    const std::string log = out.text();
    ASSERT_EQ(rc, 0) << t << ": " << log;
    EXPECT_EQ(carPlacementCount, 55);
    DecodePlacementTypes();
    ASSERT_EQ(BuildSectionTable(), 0);
    EXPECT_EQ(SectionsPerLap, 4);
    FreeRaceFiles();
  }
}

TEST(Headings, NeverNegativeNeverTwoPi) {
  PlacementRecord a{0, 0, 0, 0, 0}, b{0, 0, 0, 0, 0};
  for (int dx : {-5, 0, 5})
    for (int dz : {-5, 0, 5}) {
      b.x = dx;
      b.z = dz;
      const double h = PlacementHeading(a, b);
      EXPECT_GE(h, 0.0);
      EXPECT_LT(h, 6.2831853071796);
    }
}

// ---------------------------------------------------------------- the race-setup hand-over
class Setup : public ::testing::Test {
 protected:
  qxtest::TempDir dir;
  qxtest::DataRoot dataRoot{dir.path()};
  qxtest::LogGuard keepLog;
  PlayerRecord rows[PLAYER_ROWS] = {};
  void SetUp() override {
    raceState = RaceState{};
    raceSetupFileState = RaceSetupFileState{};
    PlayerRecords = rows;
    logEnabled = 1;
    logToConsole = 0;
    logToFile = 0;
    cdToc.trackCount = 7;
  }
  void TearDown() override {
    raceState = RaceState{};
    raceSetupFileState = RaceSetupFileState{};
  }
  void write(const datakit::SetupFile& f, size_t length = datakit::kSetupBytes) {
    dir.write("skd_win.mvl", datakit::writeSetup(f, length));
  }
};

TEST_F(Setup, ValidRecordIsKeptByteForByte) {
  datakit::SetupFile f;
  f.netRole = NET_ROLE_LOCAL;
  const auto bytes = datakit::writeSetup(f);
  RaceSetupRecord r{};
  ASSERT_TRUE(raceSetupParse(bytes.data(), bytes.size(), r));
  EXPECT_EQ(CorrectRaceSetup(r), 0);
  uint8_t out[RACE_SETUP_BYTES];
  raceSetupWrite(r, out);
  EXPECT_EQ(std::vector<uint8_t>(out, out + RACE_SETUP_BYTES), bytes);
}

TEST_F(Setup, CorrectionsPutFieldsInRange) {
  datakit::SetupFile f;
  f.carCount = 12;
  f.netRole = 0;
  f.difficulty = 9;
  f.track = -1;
  f.sfxVolume = 40;
  f.gridKind[2] = 7;
  f.gridModel[3] = 11;
  f.gridOrder = {0, 0, 1, 2, 3, 4, 5, 6};
  auto bytes = datakit::writeSetup(f);
  RaceSetupRecord r{};
  ASSERT_TRUE(raceSetupParse(bytes.data(), bytes.size(), r));
  r.gridName[1][14] = 'X';
  EXPECT_GT(CorrectRaceSetup(r), 0);
  EXPECT_EQ(r.carCount, 8);
  EXPECT_EQ(r.netRole, NET_ROLE_LOCAL);
  EXPECT_EQ(r.difficulty, 0);
  EXPECT_EQ(r.track, 0);
  EXPECT_EQ(r.sfxVolume, 10);
  EXPECT_EQ(r.gridKind[2], 1);
  EXPECT_EQ(r.gridModel[3], 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.gridOrder[i], i);
  EXPECT_EQ(r.gridName[1][14], 0);
  EXPECT_EQ(r.version, 31);
  // A cup of four cars starts from the back slots of the eight: kept.
  f = datakit::SetupFile{};
  f.netRole = NET_ROLE_LOCAL;
  f.carCount = 4;
  f.gridOrder = {4, 2, 5, 3, 4, 5, 6, 7};
  bytes = datakit::writeSetup(f);
  ASSERT_TRUE(raceSetupParse(bytes.data(), bytes.size(), r));
  EXPECT_EQ(CorrectRaceSetup(r), 0);
  EXPECT_EQ(std::vector<int32_t>(r.gridOrder, r.gridOrder + 4), (std::vector<int32_t>{4, 2, 5, 3}));
}

TEST_F(Setup, ChampionshipLookupMirrorKeysAndGhostRules) {
  datakit::SetupFile f;
  f.gameMode = 0;
  f.difficulty = 2;
  f.track = 3;
  f.ghostCar = 1;
  f.obstacles = 0;
  f.netRole = NET_ROLE_LOCAL;
  write(f);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(raceTrack, 1);
  EXPECT_STREQ(trackBaseName, "USA");
  EXPECT_EQ(raceGhost, 0);
  EXPECT_EQ(raceObstacles, 1);
  EXPECT_EQ(raceSetup.language, 5);
  EXPECT_EQ(raceLanguage, 5);  // the race rules' texts too
  f.difficulty = 3;
  f.track = 0;
  write(f);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(rows[0].keys[0], 0xCD);
  EXPECT_EQ(rows[0].keys[1], 0xCB);
  // Time trial: the ghost stays for one human, goes for two.
  f.gameMode = 2;
  f.difficulty = 0;
  f.carCount = 2;
  write(f);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(raceGhost, 1);
  f.gridKind[1] = 2;
  write(f);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(raceGhost, 0);
}

TEST_F(Setup, CdTrackRulesAndShortAndLongFiles) {
  datakit::SetupFile f;
  f.gameMode = 1;
  f.track = 6;
  f.netRole = NET_ROLE_LOCAL;
  cdToc.trackCount = 5;
  write(f);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(cdTrackPlaying, 5);
  f.cdTrack = -1;
  cdToc.trackCount = 7;
  write(f, 2000);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_GE(cdTrackPlaying, 1);
  EXPECT_LE(cdTrackPlaying, 7);
  // A short file leaves zeros, which the corrections turn into a one-car local race.
  write(f, 10);
  ASSERT_EQ(ReadRaceSetup(), 0);
  EXPECT_EQ(raceSetup.carCount, 1);
  EXPECT_EQ(netSession.role, NET_ROLE_LOCAL);
  std::filesystem::remove(dir.file("skd_win.mvl"));
  EXPECT_EQ(ReadRaceSetup(), 1);
}

TEST_F(Setup, ComputerModels) {
  struct Case {
    int cup;
    std::vector<int> kinds, models, want;
  };
  const std::vector<Case> cases = {
      {0, {0, 0, 1, 1, 1, 1}, {1, 3, 0, 0, 0, 0}, {1, 3, 6, 9, 5, 0}},
      // Six humans on the tail of cup 0's row (entries 5-9 and one more): the fallback wraps.
      {0, {2, 2, 2, 2, 2, 2, 1, 1}, {6, 9, 4, 7, 8, 1, 0, 0}, {6, 9, 4, 7, 8, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    raceCup = c.cup;
    CarsInRace = int32_t(c.kinds.size());
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      rows[i] = PlayerRecord{};
      rows[i].model = c.models[i];
      rows[i].kind = c.kinds[i];
    }
    AssignComputerCars();
    for (size_t i = 0; i < c.kinds.size(); ++i) EXPECT_EQ(rows[i].model, c.want[i]) << i;
  }
  EXPECT_STREQ(rows[6].name, "ENF");
  EXPECT_DOUBLE_EQ(DriverTraitsTable[3].awareness, 0.4);
  CarsInRace = 0;
}

// The cup sets the computer cars' strength: each gets its cup's torque bonus for its model, which
// the engine force adds (one step of the drive force from rest, on an all-zero torque curve, is
// bonus x 1000 / 5). The human car gets none.
TEST_F(Setup, ComputerTorqueBonusFollowsTheCup) {
  std::vector<CarRecord> cars(3);
  std::vector<BodyRecord> bodies(3);
  CarRecords = cars.data();
  BodyRecords = bodies.data();
  carCount = CarsInRace = 3;
  std::memset(TorqueTable, 0, sizeof TorqueTable);
  startCountdown = -1.0;
  raceMode = 1;
  // Car 1 takes the cup's first choice (no human holds it), car 2 its second.
  struct Case {
    int cup;
    int32_t model1, bonus1, model2, bonus2;
  };
  for (const Case& c : {Case{0, 1, -6, 3, -6}, Case{1, 6, 3, 1, 1}, Case{2, 9, 6, 6, 8}, Case{3, 9, 9, 6, 10}}) {
    raceCup = c.cup;
    rows[0] = rows[1] = rows[2] = PlayerRecord{};
    rows[1].kind = rows[2].kind = 1;
    for (CarRecord& car : cars) car = CarRecord{}, car.torqueBonus = 77;
    AssignComputerCars();
    EXPECT_EQ(rows[1].model, c.model1) << c.cup;
    EXPECT_EQ(rows[2].model, c.model2) << c.cup;
    EXPECT_EQ(cars[0].torqueBonus, 0) << c.cup;
    EXPECT_EQ(cars[1].torqueBonus, c.bonus1) << c.cup;
    EXPECT_EQ(cars[2].torqueBonus, c.bonus2) << c.cup;
    for (int i = 1; i < 3; ++i) {
      CarRecord& car = cars[size_t(i)];
      car.gear = 1;
      for (int g = 0; g < TORQUE_GEARS; ++g) car.torqueRows[g] = TorqueTable[0][g];
      bodies[size_t(i)] = BodyRecord{};
      currentCar = i;
      UpdateEngineForce(100, 1);
      EXPECT_DOUBLE_EQ(bodies[size_t(i)].driveForce, car.torqueBonus * 1000.0 / 5) << c.cup << " car " << i;
    }
  }
  CarRecords = nullptr;
  BodyRecords = nullptr;
  carCount = CarsInRace = 0;
  currentCar = 0;
}

// The front end's save failed (a folder that cannot be written): the race takes the record the
// front end holds, not the older file, nor ends for want of one.
TEST_F(Setup, ARecordThatCouldNotBeSavedIsReadFromMemory) {
  std::filesystem::create_directory(dir.file("skd_win.mvl.tmp~"));
  RaceSetupRecord chosen{};
  ResetSettingsOf(chosen);
  chosen.gameMode = 1;
  chosen.track = 4;
  chosen.carCount = 6;
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "an old file" : "no file");
    std::filesystem::remove(dir.file("skd_win.mvl"));
    if (old) {
      datakit::SetupFile f;
      f.gameMode = 2;
      f.track = 1;
      write(f);
    }
    ASSERT_EQ(SaveRaceSetupFile(chosen), 0);
    ASSERT_EQ(ReadRaceSetup(), 0);
    EXPECT_EQ(raceMode, 1);
    EXPECT_EQ(raceTrack, 4);
    EXPECT_EQ(raceCarCount, 6);
  }
}

}  // namespace
