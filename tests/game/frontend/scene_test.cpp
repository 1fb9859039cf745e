// The menu scene on a datakit data tree: texture pages across the files and the block's room,
// the tile patch, the tables, the car records, the car camera and yaw, the play list, and what
// is left out when a file is missing or short.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "datakit/msh.h"
#include "datakit/pfm.h"
#include "datakit/plc.h"
#include "datakit/psq.h"
#include "datakit/tex.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Builds a texture file of n pages, page i filled with the single byte base + i, so one texel read
// back tells which page it came from: pages(16, 100) gives page 5 the value 105. The extra bytes
// after the last whole page carry base + n.
std::vector<uint8_t> pages(int n, int base, size_t extra = 0) {
  std::vector<std::vector<uint8_t>> p;
  for (int i = 0; i < n; ++i) p.push_back(datakit::texPageFilled(uint8_t(base + i)));
  std::vector<uint8_t> f = datakit::texFile(p);
  f.insert(f.end(), extra, uint8_t(base + n));
  return f;
}

// Makes a one-triangle car with the triangle stored twice in opposite vertex order, so one copy
// faces the camera whatever the yaw. The size differs between cars, which keeps their meshes
// distinct.
datakit::MshMesh carMesh(int size) {
  datakit::MshMesh m;
  uint32_t a = m.vertex(-size, 0, -size), b = m.vertex(size, 0, -size), c = m.vertex(0, -size, size);
  m.textured(17, a, b, c, 0, 0, 256 * 64, 0, 0, 256 * 64, 0);
  m.textured(17, c, b, a, 0, 0, 256 * 64, 0, 0, 256 * 64, 0);
  return m;
}

// Play-list frames: frame f holds one flat triangle of colour 20 + f.
std::vector<uint8_t> numberedFrames(int n) {
  datakit::PfmFile f;
  f.vertices({{0, 0}, {5000, 0}, {0, 3000}});
  for (int i = 0; i < n; ++i) {
    datakit::PfmFrame fr;
    fr.flat(0, 1, 2, uint8_t(20 + i));
    f.frame(fr);
  }
  return f.bytes();
}

// Gives each test a fresh data tree, a 640x480 Glide window and a world whose pool holds 11
// objects. A test changes or removes files after SetUp and then calls LoadMenuScene itself, since
// the fixture does not load the scene.
struct Scene : ::testing::Test {
  qxtest::TempDir dir;

  void SetUp() override {
    // TearDown frees all memory groups, so the default group normally has to be made again here,
    // and this must come before the world is set up.
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    fsSetRoot(dir.path());
    GlideConfig cfg;
    glideConfigure(cfg);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT,
                             2, 0));
    ASSERT_NE(worldInit(), nullptr);
    // The third argument is the size of the object pool. The tests on car records depend on it:
    // twelve good records give 11 objects.
    ASSERT_EQ(worldCreateGrid(2000, 2000, 11), 0);
    worldCamera->cullFlag = 0;
    writeAll();
  }
  // The scene goes before the world because its car objects belong to the world's pool, and the
  // memory groups go last because both still use them. A test may have freed the scene or the
  // world already, so these calls must stand being repeated.
  void TearDown() override {
    FreeMenuScene();
    worldFree();
    grSstWinClose();
    fsSetRoot(".");
    memFreeAll();
  }

  void put(const std::string& path, const std::vector<uint8_t>& bytes) { dir.write(path, bytes); }

  // A complete scene: 16 + 7 + 6 pages, three cars of models 4, 2, 9.
  void writeAll() {
    put("marvolin/data/textures/CANADA.TEX", pages(16, 100));
    put("cars/CARS.TEX", pages(7, 30));
    for (const char* e : {"DIVSPR", "LIGHT", "SMOKE", "BOOM", "EXSMOKE"})
      put(std::string("general/") + e + ".TFX", pages(1, 60));
    // 64 lines of 256 texels, which is four 64x64 tiles side by side. Column / 64 picks the value,
    // so tiles 0 to 3 are filled with 200 to 203.
    std::vector<uint8_t> tfx(16384);
    for (size_t i = 0; i < tfx.size(); ++i) tfx[i] = uint8_t(200 + (i % 256) / 64);
    put("levels/canada/canada.tfx", tfx);
    put("levels/canada/canada.SHD", std::vector<uint8_t>(65536, 7));
    // Two entries of first frame and count: frames from 0 with count 3, then frames from 10 with
    // count 2. The 14 frames written to test.pfm cover both ranges.
    put("marvolin/data/default.psq", datakit::psqFile({{0, 3, 0}, {10, 2, 0}}));
    put("marvolin/data/test.pfm", numberedFrames(14));
    writeCars(3, {4, 2, 9});
  }
  // Writes the meshes and the placement records that point at them. The count is given apart from
  // the models so that the file can claim more or fewer records than it holds, and badSecond gives
  // record 1 a mesh offset of 100000, past the end of the mesh file.
  void writeCars(uint32_t count, const std::vector<uint32_t>& models, bool badSecond = false) {
    std::vector<datakit::MshMesh> meshes;
    for (size_t i = 0; i < models.size(); ++i) meshes.push_back(carMesh(40 + 10 * int(i)));
    std::vector<uint32_t> offsets;
    put("marvolin/data/menucar.msh", datakit::mshFile(meshes, &offsets));
    std::vector<datakit::Placement> pl;
    for (size_t i = 0; i < models.size(); ++i)
      pl.push_back({badSecond && i == 1 ? 100000u : offsets[i], models[i], 0, 0, 0});
    std::vector<uint8_t> f = datakit::plcFile(pl);
    // Overwrites the little-endian record count at the head of the file. Just the low byte is set,
    // so count must stay below 256.
    f[0] = uint8_t(count), f[1] = f[2] = f[3] = 0;
    put("marvolin/data/menucar.plc", f);
  }
  int objects() const {
    int n = 0;
    for (const ObjectHandle& h : MenuCarObjects) n += h.object != nullptr;
    return n;
  }
  // Counts the memory groups in existence, which lets a test see a group leaked by loading the
  // scene again.
  static int liveGroups() {
    int n = 0;
    for (int g = 0; g < MEM_GROUPS; ++g) n += memGroupExists(g);
    return n;
  }
};

TEST(MenuTables, BlendTableKeepsColourZeroTransparent) {
  std::vector<uint8_t> t(65536);
  // The table is indexed by row * 256 + column. Row 0 gives back the column, and the other rows
  // checked give back the row itself, so 5 over 77 is 5 while 0 over 77 stays 77.
  FillBlendTable(t.data());
  EXPECT_EQ(t[0 * 256 + 77], 77);
  EXPECT_EQ(t[5 * 256 + 77], 5);
  EXPECT_EQ(t[255 * 256 + 0], 255);
}

TEST(MenuTables, TileCopyLandsOnItsCell) {
  std::vector<uint8_t> dst(6 * 65536, 0), src(16384);
  // Values run from 1 to 200 and never reach 0, so a copied texel cannot be mistaken for the
  // cleared destination.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(1 + i % 200);
  // A page holds 16 cells, four to a row. Cell 88 is 5 * 16 + 8, thus page 5, row 2, column 0, and
  // its first sheet line is 5 * 256 + 2 * 64 = 1408. Source tile 1 starts at column 64.
  CopyMenuTextureTile(dst.data(), 88, src.data(), 1);
  // Tile 88: texels 0..63 of lines 128..191 of page 5, sheet lines 1408..1471.
  for (int line = 1400; line < 1480; ++line)
    for (int x : {0, 63, 64}) {
      bool inside = line >= 1408 && line <= 1471 && x < 64;
      uint8_t want = inside ? src[(line - 1408) * 256 + 64 + x] : 0;
      ASSERT_EQ(dst[size_t(line) * 256 + x], want) << line << "," << x;
    }
}

TEST_F(Scene, LoadsEveryPartOfACompleteScene) {
  LoadMenuScene();
  EXPECT_EQ(menuScene.pageCount, 29);
  // The entry after the last page is expected to be 0.
  EXPECT_EQ(menuScene.pageTable[29], 0);
  for (int p = 0; p < 29; ++p) EXPECT_GE(menuScene.pageTable[p], 0) << p;
  // The id table has 32 slots for each file, and the page table runs on through the files. File 1
  // page 6 is therefore 16 + 6 = 22, and file 5 page 0 is 16 + 7 + 3 = 26.
  EXPECT_EQ(TextureIdTable[0 * 32 + 15], menuScene.pageTable[15]);
  EXPECT_EQ(TextureIdTable[1 * 32 + 6], menuScene.pageTable[22]);
  EXPECT_EQ(TextureIdTable[5 * 32 + 0], menuScene.pageTable[26]);
  // The tfx tiles replace page 5's cells 5..8; their neighbours keep the page.
  const uint8_t* p5 = menuScene.textures + 5 * 65536;
  EXPECT_EQ(p5[1 * 16384 + 64], 200);   // cell 5 = tile 0
  EXPECT_EQ(p5[2 * 16384 + 0], 203);    // cell 8 = tile 3
  EXPECT_EQ(p5[1 * 16384 + 0], 105);    // cell 4 untouched
  EXPECT_EQ(menuScene.shadeTable[1234], 7);
  EXPECT_EQ(menuScene.blendTable[5 * 256 + 77], 5);
  EXPECT_EQ(menuScene.tableList[0], reinterpret_cast<DrawWord>(menuScene.shadeTable));
  EXPECT_EQ(menuScene.tableList[1], reinterpret_cast<DrawWord>(menuScene.blendTable));
  EXPECT_EQ(menuScene.frameCount, 14);
  EXPECT_EQ(objects(), 3);
  EXPECT_EQ(MenuCarObjects[0].object->kind, 1);
  EXPECT_EQ(worldCamera->x, 1000.0);
  EXPECT_EQ(worldCamera->centreX, 320);
}

TEST_F(Scene, TheCameraFollowsTheZoomAndTheYawWraps) {
  LoadMenuScene();
  struct Case { double zoom; double y, z; };
  // A larger zoom brings the camera nearer to 1000 on both axes: y falls from 1237 to 1149 while z
  // rises from 544 to 714. The expected positions are whole numbers, so exact comparison is fine.
  for (const Case& c : {Case{1.01, 1237, 544}, Case{1.61, 1149, 714}}) {
    // The first argument is a model number, not an index. The records hold models 4, 2 and 9, so
    // model 2 is object 1.
    EXPECT_EQ(DrawMenuCar(2, 0, c.zoom, 233, 380), 1);
    EXPECT_EQ(worldCamera->x, 1000.0);
    EXPECT_EQ(worldCamera->y, c.y) << c.zoom;
    EXPECT_EQ(worldCamera->z, c.z) << c.zoom;
    EXPECT_EQ(worldMainView.xOffset, 233 - 320);
    EXPECT_EQ(worldMainView.yOffset, 380 - 200);
    EXPECT_EQ(worldCamera->visibleCount, 1);
    EXPECT_EQ(worldVisible[0], MenuCarObjects[1].object);
  }
  // Angles are in tenths of a degree: 3590 + 20 = 3610 passes the full turn of 3600 and becomes
  // 10. Going down, 10 - 20 stays at -10 and is not lifted to 3590.
  MenuCarObjects[1].angle2 = 3590;
  DrawMenuCar(2, 20, 1.01, 318, 380);
  EXPECT_EQ(MenuCarObjects[1].angle2, 10);
  DrawMenuCar(2, -20, 1.01, 318, 380);
  EXPECT_EQ(MenuCarObjects[1].angle2, -10);
}

TEST_F(Scene, ZoomsWithoutAnIntegerCameraDrawNothing) {
  LoadMenuScene();
  const double inf = std::numeric_limits<double>::infinity();
  for (double zoom : {0.0, -0.0, 1e-300, -1e-12, inf, std::nan("")}) {
    // A marker value. A refused call must leave the camera as it was, and must not add the yaw
    // step of 10 either.
    worldCamera->y = 5;
    EXPECT_EQ(DrawMenuCar(4, 10, zoom, 320, 380), 0) << zoom;
    EXPECT_EQ(worldCamera->y, 5) << zoom;
    EXPECT_EQ(MenuCarObjects[0].angle2, 0);
  }
}

TEST_F(Scene, CarRecordsAreReadAsFarAsCountAndFileAllow) {
  // objects is how many records get a world object. drawnFor7 is the index of the object drawn
  // when model 7 is asked for, or -1 when the call has to draw nothing.
  struct Case { uint32_t count; std::vector<uint32_t> models; bool bad; int objects; int32_t drawnFor7; };
  const Case cases[] = {
      {20, {4, 2, 9}, false, 3, 0},          // the count claims more than the file holds
      {2, {4, 2, 9}, false, 2, 0},           // the count is smaller
      {3, {4, 2, 9}, true, 2, 0},            // record 1's mesh lies outside the file
      {0, {4, 2, 9}, false, 0, -1},          // no usable record: nothing drawn
      {12, std::vector<uint32_t>(12, 3), false, 11, 0},
  };
  for (const Case& c : cases) {
    writeCars(c.count, c.models, c.bad);
    LoadMenuScene();
    EXPECT_EQ(objects(), c.objects) << c.count;
    // The scene is loaded again without being freed in between, so this also shows that the
    // objects of the case before went back to the pool.
    EXPECT_EQ(worldFreeTop, c.objects);
    // Model 7 has no record: the first usable one is drawn.
    worldVisible[0] = nullptr;
    EXPECT_EQ(DrawMenuCar(7, 0, 1.01, 320, 380), c.drawnFor7 >= 0 ? 1 : 0) << c.count;
    if (c.drawnFor7 >= 0) {
      EXPECT_EQ(worldVisible[0], MenuCarObjects[c.drawnFor7].object);
    }
    if (c.bad) {
      EXPECT_EQ(MenuCarObjects[1].object, nullptr);
      // Model 2 has a record but no object, so it falls back to record 0 just as an unknown model
      // does.
      EXPECT_EQ(DrawMenuCar(2, 0, 1.01, 320, 380), 1);
      EXPECT_EQ(worldVisible[0], MenuCarObjects[0].object);
    }
  }
}

TEST_F(Scene, AnEmptyObjectPoolLeavesTheRestWithoutObjects) {
  worldFree();
  ASSERT_NE(worldInit(), nullptr);
  // A pool of two objects for three car records: the third gets none, yet loading goes on.
  ASSERT_EQ(worldCreateGrid(2000, 2000, 2), 0);
  LoadMenuScene();
  EXPECT_EQ(objects(), 2);
  EXPECT_EQ(MenuCarObjects[2].object, nullptr);
  worldVisible[0] = nullptr;
  EXPECT_EQ(DrawMenuCar(9, 0, 1.01, 320, 380), 1);  // model 9's record has no object: record 0
  EXPECT_EQ(worldVisible[0], MenuCarObjects[0].object);
}

TEST_F(Scene, TextureFilesGivePagesByTheirSize) {
  struct Case { size_t canadaBytes; int pagesOfFile0; };
  // Sizes round up to whole pages: 65537 bytes take two and a single byte takes one. 2 MiB would
  // be 32 pages, but one file gives at most 16.
  for (const Case& c : {Case{65537, 2}, Case{2u << 20, 16}, Case{65536, 1}, Case{1, 1}}) {
    std::vector<uint8_t> f(c.canadaBytes, 9);
    put("marvolin/data/textures/CANADA.TEX", f);
    LoadMenuScene();
    // 13 is the 7 pages of CARS.TEX and the 6 after it.
    EXPECT_EQ(menuScene.pageCount, c.pagesOfFile0 + 13) << c.canadaBytes;
    if (c.canadaBytes % 65536) {
      // The unread rest of the last page is zero.
      const uint8_t* last = menuScene.textures + size_t(c.pagesOfFile0 - 1) * 65536;
      size_t used = c.canadaBytes % 65536;
      EXPECT_EQ(last[used - 1], 9);
      // Samples the rest of the page in steps of 997 bytes instead of reading all of it.
      for (size_t i = used; i < 65536; i += 997) ASSERT_EQ(last[i], 0) << i;
    }
  }
}

TEST_F(Scene, TheTextureBlockHoldsTwentyNinePages) {
  // 16 + 16 pages exceed the room of 29, so the second file gets 13, its pages 0 to 12, which land
  // on 16 to 28.
  put("cars/CARS.TEX", pages(16, 30));
  LoadMenuScene();
  EXPECT_EQ(menuScene.pageCount, 29);
  EXPECT_EQ(TextureIdTable[1 * 32 + 12], menuScene.pageTable[28]);
  EXPECT_EQ(TextureIdTable[1 * 32 + 13], -1);
  EXPECT_EQ(TextureIdTable[2 * 32 + 0], -1);  // later files are not read
  EXPECT_EQ(LoadMenuTextures(), -1);
}

TEST_F(Scene, AMissingTextureFileStopsTheLoading) {
  std::remove(dir.file("general/DIVSPR.TFX").c_str());
  LoadMenuScene();
  // The 16 + 7 pages of the two files read before the missing one are kept.
  EXPECT_EQ(menuScene.pageCount, 23);
  EXPECT_EQ(menuScene.pageTable[23], 0);
  EXPECT_EQ(LoadMenuTextures(), -1);
  EXPECT_EQ(objects(), 3);  // the rest of the scene goes on
}

TEST_F(Scene, MissingFilesLeaveTheirPartOut) {
  for (const char* f : {"marvolin/data/default.psq", "marvolin/data/test.pfm", "marvolin/data/menucar.plc",
                        "levels/canada/canada.SHD", "levels/canada/canada.tfx"})
    std::remove(dir.file(f).c_str());
  LoadMenuScene();
  EXPECT_EQ(menuScene.playList, nullptr);
  // Without a frame file the count is -1, not 0.
  EXPECT_EQ(menuScene.frameCount, -1);
  EXPECT_EQ(objects(), 0);
  EXPECT_EQ(menuScene.shadeTable[0], 0);
  EXPECT_EQ(menuScene.shadeTable[65535], 0);
  // Cell 5 of page 5, which a complete scene overwrites with 200, still shows the page's own 100 +
  // 5.
  EXPECT_EQ(menuScene.textures[5 * 65536 + 16384 + 64], 105);  // no tile copy
  EXPECT_EQ(StepMenuBackdrop(), 0);
  EXPECT_EQ(DrawMenuCar(4, 0, 1.01, 320, 380), 0);
}

TEST_F(Scene, APlayListUnderOneEntryIsNone) {
  put("marvolin/data/default.psq", std::vector<uint8_t>(11, 0));
  LoadMenuScene();
  // A list too short for one entry counts as no list, so the backdrop draws nothing even though
  // its frames are loaded.
  EXPECT_EQ(menuScene.playList, nullptr);
  EXPECT_EQ(StepMenuBackdrop(), 0);
}

TEST_F(Scene, ThePlayListSwitchesAfterTheCountAndWraps) {
  LoadMenuScene();
  struct Step { int32_t counter; int32_t frame; int32_t entryAfter; };
  // The order matters, as the current entry carries over from step to step. At counter 3 the first
  // entry still shows frame 0 + 3 and then hands over to entry 1. At counter 2 the last entry does
  // not show frame 12 but wraps to frame 0 of entry 0.
  const Step steps[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {0, 10, 1}, {1, 11, 1}, {2, 0, 0}};
  for (const Step& s : steps) {
    backdropCounter = s.counter;
    ASSERT_EQ(StepMenuBackdrop(), 1);
    ASSERT_NE(worldMainView.drawList, nullptr);
    // Word 7 of this draw-list item carries the triangle's colour, 20 plus the frame number, so it
    // tells which frame was built.
    EXPECT_EQ(worldMainView.drawList[1][7], 20 + s.frame) << s.counter;
    EXPECT_EQ(backdropEntry, s.entryAfter);
  }
}

TEST_F(Scene, AFrameThatCannotBeBuiltClearsThePicture) {
  // The entry starts at frame 40 while the file holds 14, so there is no frame to build.
  put("marvolin/data/default.psq", datakit::psqFile({{40, 2, 0}}));
  // The clear takes palette entry 0, which the tests before may have left white (a fade).
  qxtest::Restore black(PaletteRgb32[0], 0u);
  LoadMenuScene();
  // Fills the buffer with white, 0xFFFF in 565, so that the later 0 can come from nothing but the
  // clear in StepMenuBackdrop.
  grBufferClear(0xFFFFFF, 255, 0);
  EXPECT_EQ(glideBackBuffer()[100 * glideBufferPitch() + 100], 0xFFFF);
  EXPECT_EQ(StepMenuBackdrop(), 0);
  EXPECT_EQ(glideBackBuffer()[100 * glideBufferPitch() + 100], 0);
}

TEST_F(Scene, RepeatedEntriesKeepGroupsAndPoolSteady) {
  LoadMenuScene();
  // The baseline is taken after the first load, which creates the groups that later loads have to
  // replace and not add to.
  int groups = liveGroups();
  int top = worldFreeTop;
  for (int i = 0; i < 25; ++i) {
    LoadMenuScene();
    ASSERT_EQ(liveGroups(), groups);
    ASSERT_EQ(worldFreeTop, top);
    ASSERT_EQ(StepMenuBackdrop(), 1);
    ASSERT_EQ(DrawMenuCar(9, 35, 1.61, 318, 380), 1);
  }
  FreeMenuScene();
  EXPECT_EQ(liveGroups(), groups - 2);  // the scene's and the script player's
  EXPECT_EQ(worldFreeTop, 0);
  EXPECT_EQ(objects(), 0);
  EXPECT_EQ(DrawMenuCar(9, 0, 1.0, 318, 380), 0);
  EXPECT_EQ(StepMenuBackdrop(), 0);
}

// Frames of a flat triangle of colour 20 + f over the upper left of the picture and a triangle of
// page 0 over the lower right.
std::vector<uint8_t> paintedFrames(int n) {
  datakit::PfmFile f;
  f.vertices({{0, 0}, {5000, 0}, {0, 3000}, {5100, 3100}, {5100, 100}, {100, 3100}});
  f.triangles({{0, 0, 64 * 256, 0, 0, 64 * 256, 0}});
  for (int i = 0; i < n; ++i) {
    datakit::PfmFrame fr;
    fr.flat(0, 1, 2, uint8_t(20 + i)).textured(3, 4, 5, 0);
    f.frame(fr);
  }
  return f.bytes();
}

// A backdrop frame shown again from the picture kept of it gives the back buffer, and the board's
// state and calls, that drawing it again would: run once with the picture kept and once drawing
// every frame, through the same steps (2D drawn over the picture, swaps, a new palette, a new
// texture, a new frame, the scene loaded again), both give the same pixels after every step and
// the same calls (the kept picture's frame-buffer locks aside); only the steps that change
// nothing the frame is drawn from show the kept picture.
TEST_F(Scene, AKeptBackdropFrameIsTheOneDrawnAgain) {
  put("marvolin/data/test.pfm", paintedFrames(14));
  const int pitch = 640;
  // Writes a sparse pattern straight into the back buffer, standing in for 2D drawn over the
  // backdrop. A failed ASSERT in here leaves just the lambda, not the test.
  auto scribble = [&] {
    GrLfbInfo_t info{};
    info.size = sizeof info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                          &info));
    auto* px = static_cast<uint16_t*>(info.lfbPtr);
    const int stride = int(info.strideInBytes / 2);
    for (int y = 0; y < 480; y += 3)
      for (int x = 0; x < 640; x += 7) px[y * stride + x] = uint16_t(0x1234 + x + y);  // rows 400.. too
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  };
  auto page = [](uint8_t texel) { return std::vector<uint8_t>(65536, texel); };
  uint32_t palette[256];
  // The multiplier is odd, so the 256 masked products all differ and any change of index changes
  // the colour. Entry 20, for example, is 0x3C648C.
  for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i) * 0x00030507u & 0x00FFFFFFu;
  palette[0xE0] = 0xFF0000;
  struct Step {
    const char* what;
    bool reused;
  };
  // The names are keys as well as labels: the loop below compares them to choose an action, so
  // renaming one here alone silently drops its action. Names that match nothing just step the
  // backdrop again.
  const std::vector<Step> steps = {
      {"first frame", false},        {"the same frame", true},      {"2D drawn over it", true},
      {"after a swap", true},        {"a new palette", false},      {"the same again", true},
      {"the next frame", false},     {"a texture page", false},     {"the same again", true},
      {"a texture palette", false},  {"the same again", true},      {"the scene loaded again", false},
      {"the same again", true},
  };
  // Paletted pages, so that a new texture palette recolours them.
  qxtest::Restore<int32_t> paletted(gfxPalettedTextures, 1);
  uint32_t paletteBefore[256];
  std::memcpy(paletteBefore, PaletteRgb32, sizeof paletteBefore);
  // Runs on any way out, a failed ASSERT included, so the changed palette and the reuse switch do
  // not carry over into other tests.
  qxtest::OnExit putBack([&] {
    std::memcpy(PaletteRgb32, paletteBefore, sizeof paletteBefore);
    SetMenuBackdropReuse(false);
  });
  std::vector<std::vector<uint16_t>> pictures[2];
  std::vector<std::string> calls[2];
  std::vector<int> reusesAfter[2];
  // Run 0 draws every frame and is the reference; run 1 may reuse the kept picture. Both must
  // start from the same board, palettes and scene, because the steps change all three.
  for (int kept = 0; kept < 2; ++kept) {
    GlideConfig cfg;
    cfg.record = true;
    glideConfigure(cfg);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0));
    ASSERT_EQ(glideBufferPitch(), pitch);
    // Needed in both runs, since the first one leaves entry 20 changed.
    for (int i = 0; i < 256; ++i) PaletteRgb32[i] = palette[i];
    LoadMenuScene();
    ASSERT_EQ(menuScene.frameCount, 14);
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, palette);
    SetMenuBackdropReuse(kept == 1);
    backdropCounter = 0;
    for (size_t k = 0; k < steps.size(); ++k) {
      const std::string what = steps[k].what;
      if (what == "2D drawn over it") scribble();
      if (what == "after a swap") grBufferSwap(0);
      if (what == "a new palette") PaletteRgb32[20] = 0x00FF00;
      if (what == "the next frame") backdropCounter = 1;
      if (what == "a texture page") {
        // Fills page 0 with texel 0xE0, the palette entry set to pure red above, in place of its
        // loaded value of 100.
        const std::vector<uint8_t> red = page(0xE0);
        guTexDownloadMipMap(GrMipMapId_t(menuScene.pageTable[0]), red.data(), nullptr);
      }
      if (what == "a texture palette") {
        uint32_t other[256];
        for (int i = 0; i < 256; ++i) other[i] = palette[255 - i];
        grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, other);
      }
      if (what == "the scene loaded again") {
        LoadMenuScene();
        // Puts the backdrop back on frame 1, the one shown before the load, so that the load
        // itself and not a new frame is what forces the drawing.
        backdropCounter = 1;
      }
      ASSERT_EQ(StepMenuBackdrop(), 1) << what;
      const uint16_t* b = glideBackBuffer();
      pictures[kept].emplace_back(b, b + pitch * 480);
      reusesAfter[kept].push_back(MenuBackdropReuses());
    }
    for (const std::string& c : glideCallLog())
      if (c.rfind("grLfb", 0) != 0) calls[kept].push_back(c);
    SetMenuBackdropReuse(false);
  }
  int reused = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    reused += steps[k].reused;
    // MenuBackdropReuses is a running total, so it is compared with the sum so far: 3 after the
    // swap, still 3 after the new palette, and 7 at the end.
    EXPECT_EQ(reusesAfter[1][k], reused) << steps[k].what << ": " << (steps[k].reused ? "kept" : "drawn") << " expected";
    EXPECT_EQ(reusesAfter[0][k], 0);
    EXPECT_TRUE(pictures[1][k] == pictures[0][k]) << steps[k].what;
    // Guards against a step that has no visible effect, which would let a stale kept picture pass
    // unnoticed. Loading the scene again is exempt, as it has to cause a fresh drawing but not a
    // different picture.
    if (k > 0 && !steps[k].reused && steps[k].what != std::string("the scene loaded again")) {
      EXPECT_FALSE(pictures[0][k] == pictures[0][k - 1]) << steps[k].what << " changes the picture";
    }
  }
  EXPECT_EQ(calls[1], calls[0]);
  // Rows past the view's clip are the scribble's, in both runs.
  EXPECT_EQ(pictures[1][2][450 * pitch + 7 * 3], uint16_t(0x1234 + 21 + 450));
}

TEST_F(Scene, FreeingAfterTheWorldWentDoesNotTouchItsPool) {
  LoadMenuScene();
  // The pool is gone before the scene is freed, so FreeMenuScene has to drop its object handles
  // without giving them back. A new world and a new load then work as at first.
  worldFree();
  FreeMenuScene();
  EXPECT_EQ(objects(), 0);
  ASSERT_NE(worldInit(), nullptr);
  ASSERT_EQ(worldCreateGrid(2000, 2000, 11), 0);
  LoadMenuScene();
  EXPECT_EQ(objects(), 3);
}

}  // namespace
