/*
 * Tests the layer between callers and the rasteriser: a table of function pointers, the global
 * drawing surface with its clip, and sprite drawing. Drawing goes one of two ways, chosen by
 * gfxDirectFrameBuffer: into the locked Glide back buffer as 16-bit colour, or into the caller's
 * 8-bit surface through a colour table. A simulated Glide that records its calls lets the tests
 * check both the pixels and the locking. Positions and clip copies ending in f are 8.8 fixed
 * point.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>
#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/guards.h"
#include "tests/support/windows.h"

namespace {

using qxtest::freshWindowSystem;

class Ops2d : public ::testing::Test {
 protected:
  // What the cases set of the 2D operations' settings (start() takes the program start's).
  qxtest::Restore<int32_t> keepDirect{gfxDirectFrameBuffer};
  // These members save the globals when the fixture is built and put them back when it is
  // destroyed, so a test may change them freely.
  qxtest::Restore<const uint8_t*> keepColours{gfx2dColourTable};
  void SetUp() override { start(GlideConfig()); }

  // Can be called again inside a test to start over with another configuration, as the failed-lock
  // test does. Direct drawing is turned on after gfxInit, so it is the default for the tests here.
  void start(GlideConfig cfg) {
    cfg.record = true;
    freshWindowSystem();
    glideConfigure(cfg);
    ASSERT_EQ(gfxInit(0), 1);
    gfxDirectFrameBuffer = 1;
    gfx2dColourTable = nullptr;
  }

  static void openDisplay() {
    ASSERT_EQ(gfxOpen(), 1);
    ASSERT_EQ(gfxSetMode(), 1);
    uint8_t pal[768];
    // A grey ramp gives colour i the value i in all three channels, so different indices give
    // different shades.
    for (int i = 0; i < 256; ++i) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(i);
    gfxSetPalette(pal);
  }

  // A 4 x 3 sprite of colour 50 with a transparent first column.
  static SpriteRecord* makeSprite(uint8_t colour = 50) {
    // The buffer is shared between calls, which works because an image this small is copied into
    // the store's pages.
    static std::vector<uint8_t> pixels;
    pixels.assign(4 * 3, colour);
    for (int y = 0; y < 3; ++y) pixels[y * 4] = 0;
    SpriteDesc d{nullptr, 4, 3, 0, pixels.data(), 4, 0, 0};
    return gfxSpriteCreate(&d, nullptr);
  }
};

TEST_F(Ops2d, TableSlots) {
  const Gfx2dTable& t = gfx2dTable;
  for (int (*hook)() : {t.open, t.close, t.hook2}) {
    EXPECT_EQ(hook, &gfx2dHook);
    EXPECT_EQ(hook(), 1);
  }
  for (int (*stub)() : {t.stub3, t.stub17}) {
    EXPECT_EQ(stub, &stubReturnZero);
    EXPECT_EQ(stub(), 0);
  }
  for (int (*empty)() : {t.empty9, t.empty10, t.empty11, t.empty12}) EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(t.setScreen, &gfx2dSetScreen);
  EXPECT_EQ(t.setClip, &gfx2dSetClip);
  EXPECT_EQ(t.drawList, &gfx2dDrawList);
  EXPECT_EQ(t.drawSprite, &gfx2dDrawSprite);
  EXPECT_EQ(t.spriteCreate, &spriteCreate);
  EXPECT_EQ(t.imageCopy, &imageCopy);
  EXPECT_EQ(t.imageRegister, &imageRegister);
  EXPECT_EQ(t.imageFreeCopy, &imageFreeCopy);
  EXPECT_EQ(t.imageDescriptor, &imageDescriptor);
  EXPECT_EQ(t.setScreenInfo, &gfx2dSetScreenInfo);
  EXPECT_EQ(t.getScreenInfo, &gfx2dGetScreenInfo);
  // The slots lie in the table's order.
  constexpr size_t slot = sizeof(int (*)());
  EXPECT_EQ(offsetof(Gfx2dTable, setScreen), 4 * slot);
  EXPECT_EQ(offsetof(Gfx2dTable, spriteCreate), 8 * slot);
  EXPECT_EQ(offsetof(Gfx2dTable, imageCopy), 13 * slot);
  EXPECT_EQ(offsetof(Gfx2dTable, getScreenInfo), 19 * slot);
}

TEST_F(Ops2d, ScreenInfoRoundTrip) {
  static uint8_t surface[640 * 480];
  EXPECT_EQ(gfxSetScreen(surface, 640, 640, 480, 8), 1);
  ScreenInfo info{};
  EXPECT_EQ(gfx2dGetScreenInfo(&info), 1);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.bits, 8);
  EXPECT_EQ(info.clipX0, 0);
  EXPECT_EQ(info.clipY0, 0);
  EXPECT_EQ(info.clipX1, 640);
  EXPECT_EQ(info.clipY1, 480);
  EXPECT_EQ(info.pitch, 640);
  EXPECT_EQ(info.constant3, 3);
  EXPECT_EQ(info.pixels, surface);
  // Setting from a record with a bad clip keeps the whole-surface clip.
  ScreenInfo in{320, 200, 8, 10, 10, 400, 100, 320, 3, surface};
  EXPECT_EQ(gfx2dSetScreenInfo(&in), 1);
  EXPECT_EQ(gfx2dSurface.clipX1, 320);
  EXPECT_EQ(gfx2dSurface.clipY1, 200);
  in.clipX1 = 300;
  EXPECT_EQ(gfx2dSetScreenInfo(&in), 1);
  EXPECT_EQ(gfx2dSurface.clipX1, 300);
  EXPECT_EQ(gfx2dSurface.clipY0f, 10 * 256);
}

// Clip edges are half-open: 640 is accepted as the right edge of a 640-wide surface and 641 is
// not. An empty rectangle, with x0 equal to x1, is refused as well.
TEST_F(Ops2d, ClipRectangleChecks) {
  static uint8_t surface[640 * 480];
  gfxSetScreen(surface, 640, 640, 480, 8);
  struct Case { int x0, y0, x1, y1, result; };
  for (Case c : {Case{0, 0, 640, 480, 1}, Case{0, 0, 641, 480, 0}, Case{10, 0, 10, 480, 0},
                 Case{-1, 0, 100, 100, 0}, Case{5, 6, 7, 8, 1}, Case{0, 0, 100, 481, 0}}) {
    // Sets a known clip first, so that a right edge of 3 afterwards proves the refused one changed
    // nothing.
    gfxSetClip(1, 2, 3, 4);
    EXPECT_EQ(gfxSetClip(c.x0, c.y0, c.x1, c.y1), c.result) << c.x0 << "," << c.y0 << "," << c.x1;
    if (!c.result) EXPECT_EQ(gfx2dSurface.clipX1, 3);  // the previous clip stays
    else EXPECT_EQ(gfx2dSurface.clipX1f, c.x1 * 256);
  }
}

// Matrix entries are 16.16 fixed point, cut towards zero: m0 and m3 hold scale * cos, m1 and m2
// scale * sin. The scale is cut first, so 0.27 becomes 17694, and 17694 * sin(0.16) = 2818.9 gives
// 2818.
TEST_F(Ops2d, TransformMatrix) {
  struct Case { float scale, angle; SpriteMatrix m; };
  for (Case c : {Case{1.0f, 0.0f, {65536, 0, 0, 65536}},
                 Case{0.5f, static_cast<float>(kPi / 2), {0, 32768, 32768, 0}},
                 Case{2.0f, static_cast<float>(kPi), {-131072, 0, 0, -131072}},
                 // 17694 x cos(0.16) = 17467.9996: a float product would round it up to 17468.
                 Case{0.27f, 0.16f, {17467, 2818, 2818, 17467}}}) {
    SpriteMatrix m = gfx2dMatrix(SpriteTransform{c.scale, c.angle});
    EXPECT_EQ(m.m0, c.m.m0);
    EXPECT_EQ(m.m1, c.m.m1);
    EXPECT_EQ(m.m2, c.m.m2);
    EXPECT_EQ(m.m3, c.m.m3);
  }
}

TEST_F(Ops2d, DirectSpriteGoesIntoTheBackBufferAndRestoresTheSurface) {
  openDisplay();
  static uint8_t surface[320 * 200];
  gfxSetScreen(surface, 320, 320, 200, 8);
  SpriteRecord* s = makeSprite();
  ASSERT_NE(s, nullptr);
  // Drops the calls made while opening the display, so the log holds just those of the sprite.
  glideClearCallLog();
  SpritePos pos{10 * 256, 20 * 256};
  EXPECT_EQ(gfxDrawSprite(s, &pos, nullptr), 1);
  // Drawing points the global surface at the back buffer for a moment; the caller's surface must
  // be back afterwards.
  EXPECT_EQ(gfx2dSurface.pixels, surface);
  EXPECT_EQ(gfx2dSurface.pitch, 320);
  EXPECT_EQ(gfx2dSurface.clipX1, 320);
  const uint16_t* b = glideBackBuffer();
  EXPECT_EQ(b[20 * 640 + 10], 0);  // transparent column
  // The sprite covers columns 10 to 13 and rows 20 to 22 of the 640-wide buffer, less its
  // transparent first column.
  EXPECT_EQ(b[20 * 640 + 11], PaletteRgb565[50]);
  EXPECT_EQ(b[22 * 640 + 13], PaletteRgb565[50]);
  EXPECT_EQ(surface[20 * 320 + 11], 0);
  ASSERT_EQ(glideCallLog().size(), 2u);
  EXPECT_EQ(glideCallLog()[0], "grLfbLock(1,1,0,0,0)");
  EXPECT_EQ(glideCallLog()[1], "grLfbUnlock(1,1)");
}

TEST_F(Ops2d, DirectSpriteClipNeverLeavesTheColourBuffer) {
  openDisplay();
  static std::vector<uint8_t> surface(1000 * 1000);
  gfxSetScreen(surface.data(), 1000, 1000, 1000, 8);
  SpriteRecord* s = makeSprite();
  // The surface's clip of 1000 would let the sprite run past the 640 x 480 buffer. Of its 4
  // columns and 3 rows, two of each are inside, and column 638 is the transparent one.
  SpritePos pos{638 * 256, 478 * 256};
  EXPECT_EQ(gfxDrawSprite(s, &pos, nullptr), 1);  // ASan guards the buffer's end
  EXPECT_EQ(glideBackBuffer()[479 * 640 + 639], PaletteRgb565[50]);
  EXPECT_EQ(gfx2dSurface.clipX1, 1000);
}

TEST_F(Ops2d, FailedLockSkipsTheSprite) {
  GlideConfig cfg;
  cfg.lfbLockFails = true;
  start(cfg);
  openDisplay();
  static uint8_t surface[64 * 64];
  gfxSetScreen(surface, 64, 64, 64, 8);
  SpriteRecord* s = makeSprite();
  SpritePos pos{0, 0};
  // The result is 1 although nothing is drawn, so callers can't detect the failed lock from it.
  EXPECT_EQ(gfxDrawSprite(s, &pos, nullptr), 1);
  EXPECT_EQ(glideBackBuffer()[1], 0);
  EXPECT_EQ(gfx2dSurface.pixels, surface);
}

TEST_F(Ops2d, EightBitSpriteGoesIntoTheSurface) {
  static uint8_t surface[64 * 64];
  gfxSetScreen(surface, 64, 64, 64, 8);
  gfxSetClip(0, 0, 12, 64);
  gfxDirectFrameBuffer = 0;
  static std::vector<uint8_t> table(65536);
  for (int sv = 0; sv < 256; ++sv)
    for (int d = 0; d < 256; ++d) table[sv * 256 + d] = static_cast<uint8_t>(sv ? sv : d);
  gfx2dColourTable = table.data();
  SpriteRecord* s = makeSprite(77);
  surface[5 * 64 + 10] = 9;
  SpritePos pos{10 * 256, 5 * 256};
  EXPECT_EQ(gfxDrawSprite(s, &pos, nullptr), 1);
  // The 9 was put under the transparent column beforehand, to tell a kept pixel from one
  // overwritten with 0.
  EXPECT_EQ(surface[5 * 64 + 10], 9);  // colour 0 keeps the destination
  EXPECT_EQ(surface[5 * 64 + 11], 77);
  EXPECT_EQ(surface[5 * 64 + 12], 0);  // beyond the clip
  EXPECT_EQ(glideCallLog().size(), 0u);
  gfxSpriteCreate(nullptr, s);
}

TEST_F(Ops2d, AnImageTallerThanAPageDrawsStraightFromItsPageWideRows) {
  // 7 x 300 at column 225 of a picture 256 wide (the pursue ruler's layout): too tall for a page,
  // it keeps the picture's pixels and is drawn from there, row after row.
  static std::vector<uint8_t> picture(256 * 300 + 16, 0);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 7; ++x) picture[size_t(y) * 256 + 225 + x] = static_cast<uint8_t>(20 + y % 200);
  static std::vector<uint8_t> surface(16 * 320);
  gfxSetScreen(surface.data(), 16, 16, 320, 8);
  gfxDirectFrameBuffer = 0;
  // The pointer starts at column 225 while the pitch stays 256, so each row of the strip is found
  // one picture row further on.
  SpriteDesc d{nullptr, 7, 300, 0, picture.data() + 225, 256, 0, 0};
  SpriteRecord* s = gfxSpriteCreate(&d, nullptr);
  ASSERT_NE(s, nullptr);
  const SpritePos pos{2 * 256, 10 * 256};
  gfxDrawSprite(s, &pos, nullptr);
  int wrong = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 7; ++x) wrong += surface[size_t(10 + y) * 16 + 2 + x] != 20 + y % 200;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(surface[size_t(10 + 300) * 16 + 2], 0) << "nothing below the image";
  // Turned, or with rows that are not a page's pitch apart, it is not drawn.
  std::fill(surface.begin(), surface.end(), 0);
  const SpriteTransform turned{1.0f, 0.5f};
  gfxDrawSprite(s, &pos, &turned);
  // Rows 7 bytes apart don't match the 256 of a page, and at 300 rows the image is too tall to be
  // copied into one.
  SpriteDesc narrow{nullptr, 7, 300, 0, picture.data(), 7, 0, 0};
  SpriteRecord* t = gfxSpriteCreate(&narrow, nullptr);
  gfxDrawSprite(t, &pos, nullptr);
  EXPECT_EQ(std::count(surface.begin(), surface.end(), 0), long(surface.size()));
  gfxSpriteCreate(nullptr, s);
  gfxSpriteCreate(nullptr, t);
}

TEST_F(Ops2d, NullArgumentsDrawNothing) {
  SpritePos pos{0, 0};
  // Drawing reports 1 even when there is nothing to draw, while the query below reports 0 for a
  // null record.
  EXPECT_EQ(gfxDrawSprite(nullptr, &pos, nullptr), 1);
  EXPECT_EQ(gfx2dGetScreenInfo(nullptr), 0);
  EXPECT_EQ(gfx2dDrawList(nullptr), 1);
  // A zero word ends a draw list, so this one is empty.
  const uintptr_t empty[] = {0};
  EXPECT_EQ(gfx2dDrawList(empty), 1);
}

}  // namespace
