/*
 * Runs small hand-built draw lists through drawListExecute on a recording Glide and checks both
 * the pixels in the back buffer and the text log of Glide calls. A test queues commands with add
 * or tri; run then links them into a null-ended list, clears the log, executes the list and drops
 * the commands. The window, palette and clip rectangle are set afresh before each test.
 * gfxPalettedTextures is a global that picks the upload format, so a test sets it before it calls
 * texUploadPage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/tex.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "engine/world/world_local.h"
#include "platform/glide/glide.h"
#include "tests/support/guards.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080;

// Packs 0xRRGGBB into 5-6-5 by dropping low bits, without rounding. 0x007F00 >> 5 is 0x3F8, masked
// to 0x3E0, so half green becomes 31 of 63.
uint16_t to565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
}
int red(uint16_t p) { return p >> 11; }
int green(uint16_t p) { return (p >> 5) & 63; }
int blue(uint16_t p) { return p & 31; }

// Holds the view and the queued commands. Commands live in cmds until run has executed them,
// because the draw list stores bare pointers to their words.
class BackendTest : public ::testing::Test {
 protected:
  ViewRecord view{};
  std::vector<std::vector<DrawWord>> cmds;
  std::vector<DrawWord*> list;

  void SetUp() override {
    GlideConfig cfg;
    cfg.record = true;
    open(cfg);
  }
  // Also called by a test that needs another configuration, so it has to leave everything as a
  // test expects it: palette loaded, view reset, log empty. The configuration goes in before
  // grGlideInit, and the log is cleared last so that set-up calls don't count.
  void open(const GlideConfig& cfg) {
    glideConfigure(cfg);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                             GR_ORIGIN_UPPER_LEFT, 2, 0));
    grRenderBuffer(GR_BUFFER_BACKBUFFER);
    // Grey fills the entries no test asks for, so a wrong palette index shows up as a wrong
    // colour. Entry 229 is the sole red one, which lets a red result prove which entry was looked
    // up.
    for (int i = 0; i < 256; ++i) PaletteRgb32[i] = kGrey;
    PaletteRgb32[0] = 0x000000;
    PaletteRgb32[5] = kGreen;
    PaletteRgb32[7] = kBlue;
    PaletteRgb32[229] = kRed;
    PaletteRgb32[233] = kBlue;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, PaletteRgb32);
    view = ViewRecord{};
    view.clipX1 = 639;
    view.clipY1 = 479;
    glideClearCallLog();
  }
  void TearDown() override { grSstWinClose(); }

  // The returned pointer stays good while more commands are added: growing cmds moves the inner
  // vectors, and a moved vector keeps its buffer. It ends when run clears cmds.
  DrawWord* add(std::vector<DrawWord> words) {
    cmds.push_back(std::move(words));
    return cmds.back().data();
  }
  // The log is cleared just before execution, so count, last and stateBefore see this list alone.
  // The back buffer is not cleared, so a test that needs a known background queues DRAW_CLEAR
  // first.
  void run() {
    list.clear();
    for (auto& c : cmds) list.push_back(c.data());
    list.push_back(nullptr);
    view.drawList = list.data();
    glideClearCallLog();
    drawListExecute(&view);
    cmds.clear();
  }
  uint16_t px(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }
  // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
  // Without a bracket in the prefix, calls with whatever arguments are counted.
  static int count(const std::string& prefix) {
    const auto& log = glideCallLog();
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  static std::string last(const std::string& prefix) {
    const auto& log = glideCallLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      if (it->rfind(prefix, 0) == 0) return *it;
    return "";
  }
  // The state calls between the previous draw and the draw at position `drawIndex` of the log.
  static std::vector<std::string> stateBefore(const std::string& drawPrefix) {
    // Gathering starts at the beginning of the log and ends at the first matching call, so the
    // clip window call and any clear are part of the result.
    const auto& log = glideCallLog();
    std::vector<std::string> out;
    for (const auto& l : log) {
      if (l.rfind(drawPrefix, 0) == 0) return out;
      out.push_back(l);
    }
    return {};
  }
  // Converts pixels to 24.8 fixed point: 10 becomes 2560. The cast cuts off anything finer than
  // 1/256 pixel.
  static DrawWord fx(double pixels) { return DrawWord(pixels * 256); }
  DrawWord* tri(int type, double x0, double y0, double x1, double y1, double x2, double y2, DrawWord id,
                int depth = 256) {
    // Layout: the type, three corners of five words (x, y, depth, s, t), then the texture id in
    // word 16. The corners get s,t of (0,0), (255,0) and (0,255) in 24.8, so the whole page is
    // spread over the triangle. An id of -1 draws untextured.
    return add({type, fx(x0), fx(y0), depth, 0, 0, fx(x1), fx(y1), depth, 255 * 256, 0, fx(x2), fx(y2), depth,
                0, 255 * 256, id});
  }
};

TEST_F(BackendTest, PointsHonourOffsetsAndClip) {
  // The point at (0,0) moves to (10,20), the corner shared by pixels 9 and 10 across and 19 and 20
  // down. A quarter of 0xFF is 0x3F, hence the expected 0x003F00.
  view.xOffset = 10, view.yOffset = 20;
  add({DRAW_POINT, 0, 0, 5});
  run();
  // Anti-aliased, a point on the corner of four pixels covers a quarter of each.
  for (int y : {19, 20})
    for (int x : {9, 10}) EXPECT_EQ(px(x, y), to565(0x003F00)) << x << "," << y;
  // The shaded point ignores the offsets.
  static uint8_t shade[65536];
  // 7 * 257 is row 7, column 7 of a 256-wide table. The other entries are 0, which is black, so
  // green appears only if both halves of the lookup are 7.
  shade[7 * 257] = 5;
  add({DRAW_SHADED_POINT, 0, 0, 7, reinterpret_cast<DrawWord>(shade)});
  run();
  EXPECT_GT(green(px(0, 0)), 0);
  EXPECT_EQ(last("grConstantColorValue"), "grConstantColorValue(0x8000FF00)");
  view.xOffset = view.yOffset = 0;
  // The clip edge is inclusive: x = 100 is drawn, and 1/256 pixel further right is not. With the
  // unshaded third point skipped, one of the three commands reaches Glide.
  view.clipX1 = 100;
  add({DRAW_POINT, 100 * 256, 50 * 256, 5});
  add({DRAW_POINT, 100 * 256 + 1, 50 * 256, 5});
  add({DRAW_SHADED_POINT, 60 * 256, 50 * 256, 7, 0});  // no shade table: skipped
  run();
  EXPECT_EQ(count("grAADrawPoint"), 1);
  EXPECT_EQ(last("grAADrawPoint"), "grAADrawPoint(100,50)");
}

TEST_F(BackendTest, PixelConversionDropsLowBits) {
  // The low four bits are dropped, leaving sixteenths of a pixel. 0x1234 and 0x123F both become
  // 0x123 sixteenths: 291 / 16 = 18.1875.
  add({DRAW_POINT, 0x1234, 0x123F, 5});
  run();
  EXPECT_EQ(last("grAADrawPoint"), "grAADrawPoint(18.1875,18.1875)");
}

TEST_F(BackendTest, LinesNeedBothEndsInside) {
  add({DRAW_LINE, fx(10), fx(10), fx(50), fx(10), 5});
  // The end at x = 700 lies past the clip edge of 639. The line is dropped whole, not shortened,
  // so pixel (30,20) stays black.
  add({DRAW_LINE, fx(10), fx(20), fx(700), fx(20), 5});
  run();
  EXPECT_EQ(count("grAADrawLine"), 1);
  EXPECT_EQ(px(30, 10), to565(0x007F00));  // anti-aliased: along the pixels' edge, half of each row
  EXPECT_EQ(px(30, 9), to565(0x007F00));
  EXPECT_EQ(px(30, 20), 0);
  add({DRAW_BRIGHT_LINE, fx(10), fx(30), fx(50), fx(30), 0, 0, 0});
  run();
  EXPECT_EQ(count("grAADrawLine"), 1);
  // Looks for single calls instead of comparing the whole list, so the order of the bright line's
  // state calls is left free.
  std::vector<std::string> state = stateBefore("grAADrawLine");
  EXPECT_NE(std::find(state.begin(), state.end(), "guColorCombineFunction(2)"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "guAlphaSource(1)"), state.end());
  EXPECT_NE(std::find(state.begin(), state.end(), "grAlphaBlendFunction(1,4,4,0)"), state.end());
  EXPECT_GT(blue(px(11, 30)), 0);
}

TEST_F(BackendTest, FlatTriangles) {
  add({DRAW_FLAT, fx(10), fx(10), fx(10), fx(60), fx(60), fx(60), 0});  // colour 0: nothing
  run();
  EXPECT_EQ(count("guDrawTriangleWithClip"), 0);
  add({DRAW_FLAT, fx(10), fx(10), fx(10), fx(60), fx(60), fx(60), 5});
  run();
  EXPECT_EQ(px(15, 50), to565(kGreen));
  // Compares the full list in order, so an extra or missing state call fails too. The clip
  // rectangle is inclusive and grClipWindow's far edges are exclusive, so 639 and 479 become 640
  // and 480.
  EXPECT_EQ(stateBefore("guDrawTriangleWithClip"),
            (std::vector<std::string>{"grClipWindow(0,0,640,480)", "guColorCombineFunction(1)",
                                      "grAlphaBlendFunction(4,0,4,0)",
                                      "grConstantColorValue(0x0000FF00)"}));
}

TEST_F(BackendTest, TranslucentAndAdditiveColours) {
  struct Case { int type, colour; const char* constant; };
  // For type 20 the cases sit on the edges of the accepted colours: 32 draws, while 31 and 64 draw
  // nothing. Colours 32 and 38 give the same red, so the exact number within the range doesn't
  // matter there. A null constant marks a command that must be skipped.
  for (const Case& c : {Case{20, 38, "grConstantColorValue(0x7FFF0000)"}, Case{20, 32, "grConstantColorValue(0x7FFF0000)"},
                        Case{28, 38, "grConstantColorValue(0x7F0000FF)"}, Case{20, 31, nullptr},
                        Case{20, 64, nullptr}, Case{28, 92, nullptr}}) {
    add({c.type, fx(10), fx(10), fx(10), fx(60), fx(60), fx(60), c.colour, 0});
    run();
    if (!c.constant) {
      EXPECT_EQ(count("guDrawTriangleWithClip"), 0) << c.type << " " << c.colour;
      continue;
    }
    EXPECT_EQ(last("grConstantColorValue"), c.constant) << c.type << " " << c.colour;
    EXPECT_EQ(last("grAlphaBlendFunction"), c.type == 20 ? "grAlphaBlendFunction(1,5,4,0)" : "grAlphaBlendFunction(1,4,4,0)");
  }
  // Over black, half-transparent red shows about half red.
  add({DRAW_CLEAR, 0});
  add({DRAW_TRANSLUCENT, fx(10), fx(10), fx(10), fx(60), fx(60), fx(60), 38, 0});
  run();
  // Alpha 0x7F over black gives 31 x 127 / 255, about 15, with one step allowed for rounding.
  EXPECT_NEAR(red(px(15, 50)), 15, 1);
  EXPECT_EQ(green(px(15, 50)), 0);
}

TEST_F(BackendTest, ClearAndEmptyAndNullLists) {
  // An empty list still sets the clip window, and the far edges 20 and 30 go out as 21 and 31. The
  // clear further down obeys the same window: (20,30) is filled and (21,30) is not.
  view.clipX0 = 5, view.clipY0 = 6, view.clipX1 = 20, view.clipY1 = 30;
  run();
  EXPECT_EQ(glideCallLog(), (std::vector<std::string>{"grClipWindow(5,6,21,31)"}));
  add({DRAW_CLEAR, 5});
  run();
  EXPECT_EQ(px(5, 6), to565(kGreen));
  EXPECT_EQ(px(20, 30), to565(kGreen));
  EXPECT_EQ(px(21, 30), 0);
  EXPECT_EQ(last("grBufferClear"), "grBufferClear(0x0000FF00,255,0xFFFF)");
  // A null list and a null view must return before the first Glide call, unlike the empty list
  // above, which sets the window.
  view.drawList = nullptr;
  glideClearCallLog();
  drawListExecute(&view);
  drawListExecute(nullptr);
  EXPECT_TRUE(glideCallLog().empty());
  add({99, 1, 2, 3});  // unknown types are skipped
  add({125, 1, 2, 3});
  run();
  // The one call left is the clip window; neither unknown command adds any.
  EXPECT_EQ(glideCallLog().size(), 1u);
}

TEST_F(BackendTest, TexturedCornersPerspectiveAndAffine) {
  // The command is used only as corner data and is not run. Words 8 and 13 are the depths of the
  // second and third corner.
  DrawWord* c = tri(17, 10, 10, 20, 10, 10, 20, 3, 256);
  c[8] = 512;
  c[13] = 0;  // a depth of 0 from a foreign list must not divide by zero
  GrVertex v[3];
  // oow is 256 / depth: 256 gives 1, 512 gives 0.5, and depth 0 is handled as 1 and gives 256. s
  // is multiplied by oow, so 255 becomes 127.5 at the second corner.
  drawTexturedCorners(c, 0, 0, v);
  EXPECT_FLOAT_EQ(v[0].tmuvtx[0].oow, 1.0f);
  EXPECT_FLOAT_EQ(v[1].tmuvtx[0].oow, 0.5f);
  EXPECT_FLOAT_EQ(v[1].tmuvtx[0].sow, 255 * 0.5f);
  EXPECT_FLOAT_EQ(v[2].tmuvtx[0].oow, 256.0f);
  // Type 117 is the affine form: depth 512 no longer matters, oow is 1 and s stays 255. The x
  // offset of 256 is one pixel, moving 20 to 21.
  c[0] = 117;
  drawTexturedCorners(c, 256, 0, v);
  EXPECT_FLOAT_EQ(v[1].tmuvtx[0].oow, 1.0f);
  EXPECT_FLOAT_EQ(v[1].tmuvtx[0].sow, 255.0f);
  EXPECT_FLOAT_EQ(v[1].x, 21.0f);
}

TEST_F(BackendTest, UntexturedLookAndChromaKeyOff) {
  // With id -1 the corners show red, green and blue in turn, and each is sampled a few pixels
  // inside the triangle. The limits are in 5-6-5 units: 25 of 31 for red and blue, 50 of 63 for
  // green.
  for (int type : {17, 18, 19, 24, 117, 118, 119, 124}) {
    add({DRAW_CLEAR, 0});
    tri(type, 0, 0, 200, 0, 0, 200, -1);
    run();
    uint16_t nearA = px(2, 2);
    EXPECT_GT(red(nearA), 25) << type;
    EXPECT_LT(green(nearA), 8) << type;
    EXPECT_GT(green(px(190, 3)), 50) << type;
    EXPECT_GT(blue(px(3, 190)), 25) << type;
    EXPECT_EQ(count("grChromakeyMode(1)"), 0) << type;
    if (type != 17 && type != 117) {
      EXPECT_EQ(last("grChromakeyMode"), "grChromakeyMode(0)") << type;
    }
  }
}

TEST_F(BackendTest, TextureUploadAndChromaKey) {
  // Left half index 0 (the key colour), right half index 7.
  std::vector<uint8_t> page = datakit::texPage([](int x, int) { return uint8_t(x < 128 ? 0 : 7); });
  // Must come before the upload. The fifth argument of guTexAllocateMemory shows the choice: 5
  // here, 0 for the 3-3-2 upload.
  gfxPalettedTextures = 1;
  int32_t id = texUploadPage(page.data());
  ASSERT_GE(id, 0);
  EXPECT_EQ(last("guTexAllocateMemory"), "guTexAllocateMemory(0,3,256,256,5,0,0,0,3,0,0,1,1,0,0)");
  for (int type : {18, 118, 17}) {
    add({DRAW_CLEAR, 5});
    // The quad maps s 0..255 across x 0..255.
    tri(type, 0, 0, 256, 0, 0, 256, id);
    run();
    EXPECT_EQ(px(200, 10), to565(kBlue)) << type;
    // At x = 20 the texel is index 0. The keyed types let the green clear show through, while type
    // 17 has no key and paints black.
    EXPECT_EQ(px(20, 10), type == 17 ? 0 : to565(kGreen)) << type;
    EXPECT_EQ(last("grChromakeyMode"), type == 17 ? "" : "grChromakeyMode(0)") << type;
  }
  // The log still holds the last pass of the loop, type 17, so this is the state of an opaque,
  // unkeyed texture: no chroma key or alpha source call.
  EXPECT_EQ(stateBefore("guDrawTriangleWithClip"),
            (std::vector<std::string>{"grClipWindow(0,0,640,480)", "grBufferClear(0x0000FF00,255,0xFFFF)",
                                      "grAlphaBlendFunction(4,0,4,0)", "guTexSource(0)", "grTexCombineFunction(0,1)",
                                      "guColorCombineFunction(4)"}));
}

TEST_F(BackendTest, Rgb332Upload) {
  uint8_t pal[768] = {};
  pal[3 * 1] = 0xFF, pal[3 * 1 + 1] = 0xFF, pal[3 * 1 + 2] = 0xFF;
  // Red keeps its top 3 bits, green 3 and blue 2: 0x20 stays 0x20, 0x48 >> 3 masked with 0x1C is
  // 0x08, and 0xC0 >> 6 is 0x03, in total 0x2B. Entry 3 differs only in bits that are dropped.
  pal[3 * 2] = 0x20, pal[3 * 2 + 1] = 0x48, pal[3 * 2 + 2] = 0xC0;
  pal[3 * 3] = 0x3F, pal[3 * 3 + 1] = 0x5F, pal[3 * 3 + 2] = 0xFF;  // same 3-3-2 colour as entry 2
  texBuildRgb332(pal);
  EXPECT_EQ(Rgb332Table[0], 0);
  EXPECT_EQ(Rgb332Table[1], 0xFF);
  EXPECT_EQ(Rgb332Table[2], 0x20 + 0x08 + 0x03);
  EXPECT_EQ(Rgb332Table[3], Rgb332Table[2]);
  qxtest::Restore keepPaletted(gfxPalettedTextures, 0);
  auto drawPage = [&](uint8_t index) {
    std::vector<uint8_t> page = datakit::texPageFilled(index);
    int32_t id = texUploadPage(page.data());
    // 36 characters reach just past the sixth argument, so the check covers the size and format
    // and ignores the rest.
    EXPECT_EQ(last("guTexAllocateMemory").substr(0, 36), "guTexAllocateMemory(0,3,256,256,0,0,");
    tri(117, 0, 0, 100, 0, 0, 100, id);
    run();
    return px(10, 10);
  };
  uint16_t a = drawPage(2), b = drawPage(3), c = drawPage(1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, 0);
}

TEST_F(BackendTest, UploadWhenMemoryFull) {
  GlideConfig cfg;
  cfg.record = true;
  // Room for exactly two pages of 256 x 256 bytes. The third upload must return -1 without
  // downloading anything.
  cfg.textureMemoryBytes = 2 * 65536;
  open(cfg);
  gfxPalettedTextures = 1;
  std::vector<uint8_t> page = datakit::texPageFilled(7);
  int32_t ids[3];
  for (int32_t& id : ids) id = texUploadPage(page.data());
  EXPECT_GE(ids[0], 0);
  EXPECT_GE(ids[1], 0);
  EXPECT_EQ(ids[2], -1);
  EXPECT_EQ(count("guTexDownloadMipMap"), 2);
}

TEST_F(BackendTest, SpriteQuad) {
  // The size block holds half width, half height, the texture rectangle's left, top, right and
  // bottom, the texture id and the alpha. The matrix is 16.16: 0x1000 x 0x200 / 65536 is 32, or
  // 0.125 pixel, so the corners lie at 100 - 0.125 and 100 + 0.125.
  DrawWord size[8] = {0x1000, 0x1000, 0, 0, 255 * 256, 255 * 256, -1, 200};
  DrawWord matrix[4] = {0x200, 0, 0, 0x200};
  add({DRAW_SPRITE, reinterpret_cast<DrawWord>(size), reinterpret_cast<DrawWord>(matrix), 100 * 256, 100 * 256});
  run();
  EXPECT_EQ(count("guDrawTriangleWithClip"), 2);
  EXPECT_EQ(glideCallLog()[glideCallLog().size() - 3],
            "guDrawTriangleWithClip(99.875,99.875,99.875,100.125,100.125,100.125)");
  // A textured sprite: translucent, constant alpha from the size block, chroma key on then off.
  gfxPalettedTextures = 1;
  std::vector<uint8_t> page = datakit::texPageFilled(7);
  size[6] = texUploadPage(page.data());
  size[0] = size[1] = 20 * 256;
  matrix[0] = matrix[3] = 256 * 256;  // scale 1: half sizes are whole 24.8 pixels
  struct Case { int type; const char* blend; };
  for (const Case& c : {Case{7, "grAlphaBlendFunction(1,5,4,0)"}, Case{26, "grAlphaBlendFunction(1,4,4,0)"},
                        Case{27, "grAlphaBlendFunction(0,6,4,0)"}}) {
    add({DRAW_CLEAR, 0});
    add({c.type, reinterpret_cast<DrawWord>(size), reinterpret_cast<DrawWord>(matrix), 100 * 256, 100 * 256});
    run();
    EXPECT_EQ(last("grAlphaBlendFunction"), c.blend);
    // 0xC8 is the 200 from the last word of the size block.
    EXPECT_EQ(last("grConstantColorValue"), "grConstantColorValue(0xC8000000)");
    EXPECT_EQ(count("grChromakeyMode(1)"), 1);
    EXPECT_EQ(last("grChromakeyMode"), "grChromakeyMode(0)");
    // Type 27 can only darken what is there, and the background is black, so there is no blue to
    // look for.
    if (c.type != 27) {
      EXPECT_GT(blue(px(100, 100)), 10) << c.type;
    }
  }
}

TEST_F(BackendTest, ShadowSpriteDarkensByTextureColour) {
  // Makes a white background for the clear; open sets the entry back to grey before the next test.
  PaletteRgb32[9] = 0xFFFFFF;
  gfxPalettedTextures = 1;
  std::vector<uint8_t> page = datakit::texPageFilled(7);  // blue
  DrawWord size[8] = {20 * 256, 20 * 256, 0, 0, 255 * 256, 255 * 256, texUploadPage(page.data()), 255};
  DrawWord matrix[4] = {256 * 256, 0, 0, 256 * 256};
  add({DRAW_CLEAR, 9});
  add({DRAW_SHADOW_SPRITE, reinterpret_cast<DrawWord>(size), reinterpret_cast<DrawWord>(matrix), 100 * 256, 100 * 256});
  run();
  // The blue texture takes blue away from white and leaves yellow. The quad spans 80 to 120, so x
  // = 130 keeps the clear colour.
  EXPECT_EQ(px(100, 100), to565(0xFFFF00));
  EXPECT_EQ(px(130, 100), to565(0xFFFFFF));
}

// No state carries over: an opaque triangle after a translucent one and a keyed one is opaque.
TEST_F(BackendTest, StateIsSetByEveryRoutine) {
  gfxPalettedTextures = 1;
  std::vector<uint8_t> page = datakit::texPageFilled(0);  // all key colour
  int32_t id = texUploadPage(page.data());
  // Point (10,90) is covered by the first three triangles; the flat one is drawn last and must
  // hide the rest. At (210,90) the keyed triangle leaves the blue alone, and type 17 can cover it
  // only if the key was switched off again.
  add({DRAW_CLEAR, 7});
  add({DRAW_TRANSLUCENT, fx(0), fx(0), fx(0), fx(100), fx(100), fx(100), 38, 0});
  tri(19, 0, 0, 0, 100, 100, 100, id);
  add({DRAW_FLAT, fx(0), fx(0), fx(0), fx(100), fx(100), fx(100), 5});
  tri(19, 200, 0, 200, 100, 300, 100, id);
  tri(17, 200, 0, 200, 100, 300, 100, id);  // not keyed: its black texels cover the blue
  run();
  EXPECT_EQ(px(10, 90), to565(kGreen));
  EXPECT_EQ(px(210, 90), 0);
  EXPECT_EQ(count("grChromakeyMode(1)"), 2);
}

TEST_F(BackendTest, KeyedTranslucentAndAdditiveState) {
  gfxPalettedTextures = 1;
  std::vector<uint8_t> page = datakit::texPageFilled(7);
  int32_t id = texUploadPage(page.data());
  struct Case { int type; const char* blend; const char* constant; };
  // The two types differ in blend and in constant alpha, 0x7F against 0x3F. Both take alpha from
  // the constant and key on colour 0, which is what open puts in palette entry 0.
  for (const Case& c : {Case{19, "grAlphaBlendFunction(1,5,4,0)", "grConstantColorValue(0x7F000000)"},
                        Case{124, "grAlphaBlendFunction(1,4,4,0)", "grConstantColorValue(0x3F000000)"}}) {
    tri(c.type, 0, 0, 100, 0, 0, 100, id);
    run();
    EXPECT_EQ(last("grAlphaBlendFunction"), c.blend);
    EXPECT_EQ(last("grConstantColorValue"), c.constant);
    EXPECT_EQ(last("guAlphaSource"), "guAlphaSource(0)");
    EXPECT_EQ(last("grChromakeyValue"), "grChromakeyValue(0x00000000)");
  }
}

}  // namespace
