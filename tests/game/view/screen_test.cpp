// The screen: the blend blit, the overlay copy into the back buffer and the screenshot files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/col.h"
#include "engine/core/engine.h"
#include "engine/gfx2d/display.h"
#include "game/state/game_state.h"
#include "game/state/race_state.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "tests/support/data_root.h"
#include "tests/support/display.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Runs a 3 x 2 copy between two images of different pitch, 8 and 10, so that mixing the pitches up
// would move pixels.
TEST(BlendBlit8, EachPixelThroughTheTable) {
  std::vector<uint8_t> table(65536);
  // The source picks the row of the table and the destination the column. Row 0 returns d
  // unchanged, which makes source 0 transparent, while 100 over 50 gives (100 + 50) / 2 = 75.
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) table[s * 256 + d] = uint8_t(s ? (s + d) / 2 : d);
  uint8_t src[4 * 8], dst[6 * 10];
  for (int i = 0; i < 32; ++i) src[i] = uint8_t(i % 3 ? 100 : 0);
  std::memset(dst, 50, sizeof dst);
  BlendBlit8(src, 1, 1, 4, 3, dst, 5, 2, table.data(), 8, 10);  // 3 x 2 from (1, 1) to (5, 2)
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 5 && x < 8 && y >= 2 && y < 4;
      // Maps a destination pixel back to its source: (5, 2) reads src[9], which is 0 and leaves
      // 50, and (6, 2) reads src[10], which is 100 and gives 75.
      const uint8_t s = inside ? src[(y - 2 + 1) * 8 + (x - 5 + 1)] : 0;
      EXPECT_EQ(dst[y * 10 + x], inside && s ? 75 : 50) << x << "," << y;
    }
  // Left and right are both 4, so the width is zero. src[4] is 100, so a copied pixel would have
  // turned dst[0] into 75.
  BlendBlit8(src, 4, 0, 4, 3, dst, 0, 0, table.data(), 8, 10);  // empty: nothing
  EXPECT_EQ(dst[0], 50);
}

// Each test calls open() itself because the lock behaviour has to be chosen before the display
// opens.
struct BackBuffer : ::testing::Test {
  qxtest::TempDir dir;
  void open(bool lockFails) {
    fsSetRoot(dir.path());
    GlideConfig cfg = glideDefaultConfig();
    cfg.lfbLockFails = lockFails;
    cfg.record = true;
    ASSERT_TRUE(qxtest::openDisplay(cfg));
    gfxSetMode();
    const std::vector<uint8_t> pal = datakit::paletteBytes(datakit::demoPalette());
    gfxSetPalette(pal.data());
  }
  // The root goes back to "." last, so that later tests do not resolve names in this test's
  // temporary directory.
  void TearDown() override {
    engineExit();
    gfxClose();
    fsSetRoot(".");
  }
  // The back buffer drawn over a known colour.
  void clear(uint16_t colour) {
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, 0, nullptr);
    GrLfbInfo_t info{};
    // Glide wants the structure's size filled in before the lock call.
    info.size = sizeof info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, 0, &info);
    auto* p = static_cast<uint16_t*>(info.lfbPtr);
    // The stride is in bytes and p steps in 16-bit pixels, hence the halving. Rows are stepped by
    // the stride, not by 640, since they may be wider than the picture.
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) p[y * (info.strideInBytes / 2) + x] = colour;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  }
  uint16_t at(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }
};

// Source values fall into three ranges: 0 to 5 leave the screen as it was, 6 to 15 take a grey
// from OverlayGreys, and from 16 up PaletteRgb565 is used.
TEST_F(BackBuffer, OverlayPixelsGoThroughTheGreysAndThePalette) {
  open(false);
  clear(0x1234);
  uint8_t src[4 * 20] = {};
  for (int i = 0; i < 20; ++i) src[i] = uint8_t(i);  // row 0: 0..19
  // With a source pitch of 20 this is the first pixel of row 1, which lands on (100, 51).
  src[20] = 200;
  BlitOverlayToLfb(src, 0, 0, 20, 2, 0, 100, 50, 0, 20);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(at(100 + v, 50), 0x1234) << v;
  for (int v = 6; v < 16; ++v) EXPECT_EQ(at(100 + v, 50), OverlayGreys[v]) << v;
  for (int v = 16; v < 20; ++v) EXPECT_EQ(at(100 + v, 50), PaletteRgb565[v]) << v;
  EXPECT_EQ(at(100, 51), PaletteRgb565[200]);
  EXPECT_EQ(at(100, 52), 0x1234);  // y1 is exclusive
  EXPECT_EQ(lfbPitch, glideBufferPitch());
}

TEST_F(BackBuffer, TheCopyIsCutToTheScreenAndTheSourceMovesWithIt) {
  open(false);
  clear(0);
  std::vector<uint8_t> src(64 * 64);
  // Values run from 16 to 215, so no pixel is transparent or grey and each colour tells which x +
  // y it came from.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src[y * 64 + x] = uint8_t(16 + (x + y) % 200);
  // Off the top-left corner: source (10, 5) lands on (0, 0).
  BlitOverlayToLfb(src.data(), 0, 0, 64, 64, 0, -10, -5, 0, 64);
  EXPECT_EQ(at(0, 0), PaletteRgb565[16 + 15]);
  // Screen (53, 58) is source (63, 63), the last pixel: 126 + 16 = palette entry 142. Column 54
  // would be source column 64, so it keeps the cleared 0.
  EXPECT_EQ(at(53, 58), PaletteRgb565[16 + (63 + 63) % 200]);
  EXPECT_EQ(at(54, 0), 0);
  // Off the bottom-right corner and far away: nothing outside is written (ASan watches).
  BlitOverlayToLfb(src.data(), 0, 0, 64, 64, 0, 620, 470, 0, 64);
  // Just 20 x 10 source pixels fit here, and the last is source (19, 9).
  EXPECT_EQ(at(639, 479), PaletteRgb565[16 + 19 + 9]);
  // 0x7FFFFFF0 + 64 does not fit a 32-bit int, so the cut has to cope with positions whose far
  // edge cannot be added up directly.
  BlitOverlayToLfb(src.data(), 0, 0, 64, 64, 0, 0x7FFFFFF0, -0x7FFFFFF0, 0, 64);
}

TEST_F(BackBuffer, AFailedLockWritesAndUnlocksNothing) {
  open(true);
  // Forgets the calls made while opening, so the loop below sees just those of the copy.
  glideClearCallLog();
  uint8_t src[16];
  std::memset(src, 40, sizeof src);
  BlitOverlayToLfb(src, 0, 0, 4, 4, 0, 0, 0, 0, 4);
  EXPECT_EQ(lfbWritePtr, nullptr);
  EXPECT_EQ(lfbPitch, 0);
  // A lock that failed holds nothing, so there must be no matching unlock.
  for (const std::string& call : glideCallLog()) EXPECT_EQ(call.find("grLfbUnlock"), std::string::npos) << call;
}

TEST(Screenshot, TheScreenInTheTracksPaletteAsATarga) {
  qxtest::TempDir dir;
  qxtest::DataRoot root(dir.path());
  screenWidth = 640;
  screenHeight = 480;
  screenshotCounter = 0;
  trackPaletteFile = nullptr;
  // This call must not use up a number: the two saves below still get VNT0 and VNT1, and the
  // counter ends at 2.
  SaveScreenshot();
  EXPECT_FALSE(dir.exists("VNT0.TGA")) << "no track palette, no file";
  datakit::Palette pal = datakit::demoPalette();
  std::vector<uint8_t> col = datakit::writeCol(pal);
  trackPaletteFile = col.data();
  // Each row holds its own number modulo 256, so the row order in the file can be checked.
  for (int i = 0; i < 640 * 480; ++i) overlayBuffer[i] = uint8_t(i / 640);
  SaveScreenshot();
  SaveScreenshot();
  // The pointer refers to the local col, so it is cleared before that vector goes away.
  trackPaletteFile = nullptr;
  const std::string t = dir.read("VNT0.TGA");
  ASSERT_EQ(t.size(), 18u + 768 + 640 * 480);
  const auto* b = reinterpret_cast<const uint8_t*>(t.data());
  // Targa type 1, colour-mapped, with 256 entries of 24 bits. Sizes are low byte first: 0x80, 2 is
  // 640 and 0xE0, 1 is 480. The 0x20 puts the first row at the top.
  const uint8_t header[18] = {0, 1, 1, 0, 0, 0, 1, 24, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 8, 0x20};
  EXPECT_EQ(0, std::memcmp(b, header, 18));
  EXPECT_EQ(b[18 + 3 * 17], pal[17].b);
  EXPECT_EQ(b[19 + 3 * 17], pal[17].g);
  EXPECT_EQ(b[20 + 3 * 17], pal[17].r);
  // Pixels start at 18 + 768 = 786, and row 3 holds 3.
  EXPECT_EQ(b[786 + 640 * 3 + 5], 3);
  EXPECT_TRUE(dir.exists("VNT1.TGA"));
  EXPECT_EQ(screenshotCounter, 2);
}

TEST_F(BackBuffer, ThePresentedPictureAsATrueColourTarga) {
  open(false);
  screenshotCounter = 0;
  clear(0xF800);  // red: the picture shown once swapped
  grBufferSwap(0);
  clear(0x001F);  // blue: the next picture, still being drawn
  qxtest::Captured out(qxtest::Captured::Stdout);
  SavePresentedScreenshot();
  const std::string said = out.text();
  EXPECT_NE(said.find(": screenshot saved as " + dir.path() + "/VNT0.TGA\n"), std::string::npos) << said;
  const std::string t = dir.read("VNT0.TGA");
  ASSERT_EQ(t.size(), 18u + 640 * 480 * 3);
  const auto* b = reinterpret_cast<const uint8_t*>(t.data());
  // Type 2 is true colour without a palette: 24 bits a pixel, again with the top row first.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 24, 0x20};
  EXPECT_EQ(0, std::memcmp(b, header, 18));
  // First, middle and last pixel. The full five red bits of 0xF800 widen to 255.
  for (size_t px : {size_t(0), size_t(640 * 240 + 320), size_t(640 * 480 - 1)}) {
    EXPECT_EQ(b[18 + 3 * px], 0) << px;  // blue, green, red
    EXPECT_EQ(b[19 + 3 * px], 0) << px;
    EXPECT_EQ(b[20 + 3 * px], 255) << px;
  }
  EXPECT_EQ(screenshotCounter, 1);
}

TEST_F(BackBuffer, AScreenshotOfAnEarlierRunIsKept) {
  open(false);
  screenshotCounter = 0;
  dir.write("VNT0.TGA", "an earlier run's");
  // The lower-case name counts as taken too, so numbers 0 and 1 are skipped, VNT2 is written and
  // the counter moves on to 3.
  dir.write("vnt1.tga", "and another");
  qxtest::Captured out(qxtest::Captured::Stdout);
  SavePresentedScreenshot();
  const std::string said = out.text();
  EXPECT_EQ(dir.read("VNT0.TGA"), "an earlier run's");
  EXPECT_EQ(dir.read("vnt1.tga"), "and another");
  EXPECT_EQ(dir.read("VNT2.TGA").size(), 18u + 640 * 480 * 3);
  EXPECT_NE(said.find(dir.path() + "/VNT2.TGA\n"), std::string::npos) << said;
  EXPECT_EQ(screenshotCounter, 3);
}

TEST_F(BackBuffer, AScreenshotThatCannotBeWrittenSaysWhy) {
  open(false);
  screenshotCounter = 0;
  std::filesystem::create_directory(dir.path() + "/VNT0.TGA");  // the name is taken by a folder
  qxtest::Captured capturedOut(qxtest::Captured::Stdout), capturedErr(qxtest::Captured::Stderr);
  SavePresentedScreenshot();
  const std::string out = capturedOut.text();
  const std::string err = capturedErr.text();
  EXPECT_EQ(out, "");
  // The reason after the last colon is left unchecked; what matters is that the path is named and
  // stdout stays empty.
  EXPECT_NE(err.find(": the screenshot cannot be saved: " + dir.path() + "/VNT0.TGA: "), std::string::npos) << err;
}

TEST_F(BackBuffer, AnUnreadableBoardGivesNoScreenshot) {
  open(true);
  screenshotCounter = 0;
  SavePresentedScreenshot();
  EXPECT_FALSE(dir.exists("VNT0.TGA"));
  // A failed read leaves the number free for the next screenshot.
  EXPECT_EQ(screenshotCounter, 0);
}

}  // namespace
