/*
 * Tests the display layer from the gfx calls down to the Glide driver, with a Glide implementation
 * that logs its calls and exposes its back buffer. gfxInit fills a driver table, gfxOpen creates
 * the window and opens the board, and gfxSetMode clears the buffers; palette, blit, clear and swap
 * calls follow. The tests compare either the call log or pixels read straight from the back
 * buffer. Records, palette tables and screen mode are globals, so a test that changes a record's
 * size or the mode puts it back.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include <vector>
#include "datakit/col.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/windows.h"

namespace {

using qxtest::freshWindowSystem;

class Display : public ::testing::Test {
 protected:
  void SetUp() override { start(GlideConfig()); }

  // Builds a closed display with the given board. Tests call it again to swap the configuration,
  // which replaces the window system and empties the tables, so that entries found later come from
  // this gfxInit.
  void start(GlideConfig cfg) {
    cfg.record = true;
    freshWindowSystem();
    glideConfigure(cfg);
    gfxDriverTable = GfxDriverTable{};
    gfx2dTable = Gfx2dTable{};
    gfxPalettedTextures = 0;
    ASSERT_EQ(gfxInit(0), 1);
  }

  void open() {
    ASSERT_EQ(gfxOpen(), 1);
    ASSERT_EQ(gfxSetMode(), 1);
    // Drops the calls made by opening and mode setting, so a test's log holds just its own.
    glideClearCallLog();
  }

  static DisplayRecord* screen() { return &gfxScreenRecords[0]; }
  // The pitch counts 16-bit pixels, not bytes, and can be larger than the visible width.
  static uint16_t back(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }

  static int count(const std::string& prefix) {
    int n = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this counts
    // calls that begin with the prefix.
    for (const std::string& l : glideCallLog()) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  static void greyPalette() {
    uint8_t pal[768];
    // Entry i is the grey (i, i, i), so a palette index can be followed to its colour: 255 becomes
    // 0xFFFF in 16 bits.
    for (int i = 0; i < 256; ++i) pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(i);
    ASSERT_EQ(gfxSetPalette(pal), 1);
  }
};

TEST(DisplayInit, OtherDriverNumbersFillNothing) {
  gfxDriverTable = GfxDriverTable{};
  gfx2dTable = Gfx2dTable{};
  EXPECT_EQ(gfxInit(1), 2);
  EXPECT_EQ(gfxDriverTable, GfxDriverTable{});
  EXPECT_EQ(gfx2dTable, Gfx2dTable{});
  EXPECT_EQ(gfxOpen(), 0);  // an empty table fails instead of jumping to null
}

TEST_F(Display, TableHoldsTheDriverEntries) {
  const GfxDriverTable& t = gfxDriverTable;
  // Unsupported entries share one function that returns 2, so calling them is harmless and can be
  // told from failure (0) and success (1).
  for (int (*unsupported)() : {t.unsupported0, t.unsupported4, t.unsupported5, t.unsupported9}) {
    EXPECT_EQ(unsupported, &glideUnsupported);
    EXPECT_EQ(unsupported(), 2);
  }
  EXPECT_EQ(t.open, &glideOpen);
  EXPECT_EQ(t.setMode, &glideSetMode);
  EXPECT_EQ(t.close, &glideClose);
  EXPECT_EQ(t.blit8, &glideBlit8);
  EXPECT_EQ(t.clearArea, &glideClearArea);
  EXPECT_EQ(t.swap, &glideSwap);
  EXPECT_EQ(t.lfbLock, &glideLfbLock);
  EXPECT_EQ(t.lfbUnlock, &glideLfbUnlock);
  EXPECT_EQ(t.setPalette, &glideSetPalette);
  EXPECT_EQ(t.poll, &glidePoll);
  EXPECT_EQ(gfxPoll(), 0);
}

TEST_F(Display, OpenCallsGlideInOrder) {
  ASSERT_EQ(gfxOpen(), 1);
  const std::vector<std::string> want = {"grGlideInit()", "grSstQueryHardware()", "grSstSelect(0)",
                                         "grSstWinOpen(0,7,0,0,0,2,0)", "grRenderBuffer(1)"};
  EXPECT_EQ(glideCallLog(), want);
  EXPECT_EQ(screen()->open, 1);
  EXPECT_EQ(screen()->kind, 1);
  EXPECT_EQ(gfxSpareRecord.kind, 0);
  EXPECT_EQ(gfxFurtherRecords[19].kind, 2);
  EXPECT_EQ(gfxScreenRecords[1].open, 0);
  EXPECT_NE(gfxMainWindow, nullptr);
  EXPECT_EQ(gfxMainWindow, win32MainWindow());
  EXPECT_EQ(gfxSoundWindow, gfxMainWindow);
  // Alt+Enter: close and open again without a shutdown.
  EXPECT_EQ(gfxClose(), 1);
  EXPECT_EQ(glideCallLog().back(), "grSstWinClose()");
  EXPECT_EQ(gfxOpen(), 1);
  EXPECT_EQ(count("grGlideShutdown"), 0);
}

TEST_F(Display, PalettedTextureFlagFromTheBoard) {
  struct Case { GrSstType type; int rev; int before; int flag; };
  // The second number is the board revision, the third the flag's value before opening. Revision 1
  // overwrites 5 with 0, while the last board type leaves the 7 untouched.
  for (Case c : {Case{GR_SSTTYPE_VOODOO, 2, 0, 1}, Case{GR_SSTTYPE_VOODOO, 1, 5, 0},
                 Case{GR_SSTTYPE_SST96, 0, 0, 2}, Case{GR_SSTTYPE_AT3D, 0, 7, 7}}) {
    GlideConfig cfg;
    cfg.boardType = c.type;
    cfg.fbiRev = c.rev;
    start(cfg);
    // This has to follow start, which sets the flag to 0.
    gfxPalettedTextures = c.before;
    ASSERT_EQ(gfxOpen(), 1);
    EXPECT_EQ(gfxPalettedTextures, c.flag) << c.type << " rev " << c.rev;
  }
}

TEST_F(Display, OpenFailsWithoutAWindow) {
  win32Configure(Win32Config());  // no window class: the window cannot be created
  EXPECT_EQ(gfxOpen(), 0);
  EXPECT_EQ(gfxMainWindow, nullptr);
  EXPECT_TRUE(glideCallLog().empty());  // Glide is not touched
}

TEST_F(Display, OpenFailures) {
  GlideConfig cfg;
  // With no board the query fails before a window is opened on it, and Glide stays initialised; a
  // failed window open, tested next, does shut it down.
  cfg.numBoards = 0;
  start(cfg);
  EXPECT_EQ(gfxOpen(), 0);
  EXPECT_EQ(count("grGlideShutdown"), 0);  // Glide is not shut down after a failed query
  cfg = GlideConfig();
  cfg.winOpenFails = true;
  start(cfg);
  EXPECT_EQ(gfxOpen(), 0);
  EXPECT_EQ(glideCallLog().back(), "grGlideShutdown()");
}

// The open hides the mouse cursor and the close gives it back, so that closing and opening again
// (the Alt+Enter reopen, the network dialog) leaves the window system's counter where it was.
TEST_F(Display, TheCloseGivesBackTheCursorTheOpenHid) {
  const int before = win32CursorShowCount();
  open();
  EXPECT_EQ(win32CursorShowCount(), before - 1);
  EXPECT_EQ(gfxClose(), 1);
  EXPECT_EQ(win32CursorShowCount(), before);
  DestroyWindow(gfxMainWindow);
  ASSERT_EQ(gfxOpen(), 1);
  EXPECT_EQ(win32CursorShowCount(), before - 1) << "a reopen hides it once";
  EXPECT_EQ(gfxClose(), 1);
  EXPECT_EQ(win32CursorShowCount(), before);
  GlideConfig cfg;
  cfg.winOpenFails = true;
  start(cfg);
  // Read again because start has set up a new window system, so the earlier count no longer
  // applies.
  const int fresh = win32CursorShowCount();
  EXPECT_EQ(gfxOpen(), 0);
  EXPECT_EQ(win32CursorShowCount(), fresh) << "a failed open gives it back";
}

TEST_F(Display, SetModeClearsBothBuffers) {
  ASSERT_EQ(gfxOpen(), 1);
  glideClearCallLog();
  // A height other than 480 shows that the final clip follows the mode. The clip is first widened
  // to 1024 by 1024 so that the clears are not cut to an older area, and clearing and swapping
  // twice reaches both buffers.
  gfxScreenMode = ScreenMode{640, 400, 8, 1};
  EXPECT_EQ(gfxSetMode(), 1);
  const std::vector<std::string> want = {
      "grClipWindow(0,0,1024,1024)", "grBufferClear(0x00000000,255,0xFFFF)", "grBufferSwap(0)",
      "grBufferClear(0x00000000,255,0xFFFF)", "grBufferSwap(0)", "grClipWindow(0,0,640,400)"};
  EXPECT_EQ(glideCallLog(), want);
  // The mode is global and start does not reset it, so later tests would otherwise run with 400
  // lines.
  gfxScreenMode = ScreenMode{640, 480, 8, 1};
}

TEST_F(Display, ShowFrameWaitsForTheRetrace) {
  open();
  EXPECT_EQ(gfxShowFrame(screen()), 1);
  // The argument 1 makes the swap wait for a vertical retrace, unlike the 0 used while setting the
  // mode.
  const std::vector<std::string> want = {"grSstIdle()", "grBufferSwap(1)"};
  EXPECT_EQ(glideCallLog(), want);
}

TEST_F(Display, PaletteFillsBothTablesAndTheCard) {
  open();
  uint8_t pal[768] = {};
  pal[0] = pal[1] = pal[2] = 255;
  pal[3] = 0x12; pal[4] = 0x34; pal[5] = 0x56;
  EXPECT_EQ(gfxSetPalette(pal), 1);
  EXPECT_EQ(PaletteRgb565[0], 0xFFFF);
  EXPECT_EQ(PaletteRgb32[0], 0x00FFFFFFu);
  // Red keeps 5 bits, green 6 and blue 5: 0x1000 | 0x01A0 | 0x000A gives 0x11AA. The 32-bit table
  // keeps the full bytes.
  EXPECT_EQ(PaletteRgb565[1], ((0x12 & 0xF8) << 8) | ((0x34 & 0xFC) << 3) | (0x56 >> 3));
  EXPECT_EQ(PaletteRgb32[1], 0x00123456u);
  EXPECT_EQ(glideCallLog().back(), "grTexDownloadTable(0,2)");
  EXPECT_EQ(gfxSetPalette(nullptr), 0);
}

TEST_F(Display, PaletteFileEntriesAfterTheHeader) {
  open();
  datakit::Palette pal{};
  pal[0] = {255, 255, 255};
  pal[200] = {0x80, 0x40, 0x20};
  const uint8_t header[8] = {'P', 'A', 'L', 0, 1, 2, 3, 4};
  std::vector<uint8_t> file = datakit::writeCol(pal, header);
  ASSERT_EQ(file.size(), datakit::kColFileBytes);
  EXPECT_EQ(file[0], 'P');
  EXPECT_EQ(file[8], 255);
  // Entry n starts at 8 + 3n, so entry 200 is at byte 608, with its blue at 610.
  EXPECT_EQ(file[8 + 600], 0x80);
  EXPECT_EQ(file[8 + 602], 0x20);
  // gfxSetPalette expects bare colour triples, so the caller must skip the header; otherwise the
  // colours would be read 8 bytes too early.
  ASSERT_EQ(gfxSetPalette(file.data() + datakit::kColHeaderBytes), 1);
  EXPECT_EQ(PaletteRgb32[200], 0x00804020u);
  EXPECT_EQ(PaletteRgb565[0], 0xFFFF);
}

TEST_F(Display, ReopenAfterTheWindowIsDestroyedKeepsTextures) {
  open();
  GrMipMapId_t id = guTexAllocateMemory(GR_TMU0, GR_MIPMAPLEVELMASK_BOTH, 256, 256, GR_TEXFMT_P_8,
                                        GR_MIPMAP_DISABLE, GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1,
                                        GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP,
                                        GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR, 0, 0);
  ASSERT_EQ(id, 0u);
  HWND first = gfxMainWindow;
  EXPECT_EQ(gfxClose(), 1);
  EXPECT_TRUE(IsWindow(first));  // the shell destroys it, not the driver
  DestroyWindow(first);
  ASSERT_EQ(gfxOpen(), 1);
  EXPECT_NE(gfxMainWindow, nullptr);
  EXPECT_EQ(gfxMainWindow, win32MainWindow());
  // The texture allocated before the close is still counted after the reopen, so closing must not
  // release texture memory.
  EXPECT_EQ(glideTexturesAllocated(), 1);
}

TEST_F(Display, BlitThroughThePaletteWithColourZeroTransparent) {
  open();
  greyPalette();
  // Pure blue becomes 0x001F, which the grey palette cannot produce, so an untouched pixel is easy
  // to tell from a drawn one.
  grBufferClear(0x0000FF, 255, 0);
  uint8_t src[4 * 3] = {0, 255, 7, 0, 1, 2, 3, 4, 9, 9, 9, 9};
  EXPECT_EQ(gfxBlit8(src, 4, 0, 0, 4, 2, screen(), 100, 50), 1);
  EXPECT_EQ(back(100, 50), 0x001F);
  EXPECT_EQ(back(101, 50), PaletteRgb565[255]);
  EXPECT_EQ(back(102, 50), PaletteRgb565[7]);
  EXPECT_EQ(back(103, 51), PaletteRgb565[4]);
  EXPECT_EQ(back(100, 52), 0x001F);  // height 2
  EXPECT_EQ(screen()->locked, 0);
  // Source offsets.
  EXPECT_EQ(gfxBlit8(src, 4, 1, 2, 1, 1, screen(), 0, 0), 1);
  EXPECT_EQ(back(0, 0), PaletteRgb565[9]);
}

TEST_F(Display, EmptyBlitKeepsTheLockState) {
  open();
  // Mode 1 is a read lock. A blit with zero width or height returns success without touching it,
  // so a caller's read pointer stays valid.
  ASSERT_EQ(glideLfbLock(screen(), 1), 1);
  glideClearCallLog();
  uint8_t src[1] = {5};
  EXPECT_EQ(gfxBlit8(src, 1, 0, 0, 0, 1, screen(), 0, 0), 1);
  EXPECT_EQ(gfxBlit8(src, 1, 0, 0, 1, 0, screen(), 0, 0), 1);
  EXPECT_EQ(screen()->lockMode, 1);
  EXPECT_EQ(screen()->locked, 1);
  EXPECT_NE(screen()->readPtr, nullptr);
  // A real blit under a read lock ends with a read lock again.
  EXPECT_EQ(gfxBlit8(src, 1, 0, 0, 1, 1, screen(), 3, 3), 1);
  EXPECT_EQ(screen()->lockMode, 1);
  EXPECT_EQ(back(3, 3), PaletteRgb565[5]);
  EXPECT_EQ(glideLfbUnlock(screen()), 1);
}

TEST_F(Display, SpareAndClosedRecordsRefuse) {
  open();
  uint8_t src[1] = {5};
  EXPECT_EQ(gfxBlit8(src, 1, 0, 0, 1, 1, &gfxSpareRecord, 0, 0), 0);
  EXPECT_EQ(gfxClearDisplay(&gfxSpareRecord), 0);
  EXPECT_EQ(glideLfbLock(&gfxFurtherRecords[0], 3), 0);
  EXPECT_EQ(glideLfbUnlock(&gfxSpareRecord), 0);
  // The refusals come before any frame buffer call reaches Glide.
  EXPECT_EQ(count("grLfb"), 0);
  EXPECT_EQ(back(0, 0), 0);
}

TEST_F(Display, BlitIsClippedToTheBuffer) {
  open();
  greyPalette();
  std::vector<uint8_t> src(100 * 100, 200);
  struct Case { int dx, dy, width = 100, height = 100; };
  // The first block keeps its lower right 50 by 50 pixels, at 0 to 49; the second is cut to
  // columns 600 to 639 and rows 450 to 479. The extreme positions test the arithmetic, as INT_MAX
  // + 100 and -INT_MIN do not fit in an int. The last case is one row cut from INT_MAX to 630
  // pixels, columns 10 to 639, which the 10000 source bytes can still supply.
  for (Case c : {Case{-50, -50}, Case{600, 450}, Case{-1000, 0}, Case{0, 5000}, Case{INT_MIN, 0},
                 Case{0, INT_MAX}, Case{10, 300, INT_MAX, 1}}) {
    EXPECT_EQ(gfxBlit8(src.data(), 100, 0, 0, c.width, c.height, screen(), c.dx, c.dy), 1);
  }
  EXPECT_EQ(back(9, 300), 0);
  EXPECT_EQ(back(639, 300), PaletteRgb565[200]);
  EXPECT_EQ(back(0, 0), PaletteRgb565[200]);
  EXPECT_EQ(back(49, 49), PaletteRgb565[200]);
  EXPECT_EQ(back(50, 50), 0);
  EXPECT_EQ(back(639, 479), PaletteRgb565[200]);
  EXPECT_EQ(back(599, 449), 0);
}

TEST_F(Display, RunPathGivesThePlainLoopsPixels) {
  open();
  uint8_t pal[768];
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
  gfxSetPalette(pal);
  std::vector<uint8_t> src(641 * 480 + 4);
  uint32_t seed = 1;
  for (uint8_t& b : src) {
    seed = seed * 1103515245u + 12345u;
    // About one pixel in four becomes 0, so transparent holes fall at irregular places inside the
    // runs.
    b = (seed >> 16) & 3 ? static_cast<uint8_t>(seed >> 24) : 0;
  }
  // Pitch 640 takes the runs of 160; pitch 641 the plain loop over the same rows.
  std::vector<uint8_t> tight(640 * 480);
  for (int y = 0; y < 480; ++y) memcpy(&tight[y * 640], &src[y * 641], 640);
  grBufferClear(0x102030, 255, 0);
  ASSERT_EQ(gfxBlit8(tight.data(), 640, 0, 0, 640, 480, screen(), 0, 0), 1);
  // Copied out because the second blit draws into the same back buffer. A straight copy holds the
  // whole picture since the pitch is 640 here.
  std::vector<uint16_t> fast(glideBackBuffer(), glideBackBuffer() + 640 * 480);
  // Both blits need the same background, as it shows through the transparent pixels and is
  // compared too.
  grBufferClear(0x102030, 255, 0);
  ASSERT_EQ(gfxBlit8(src.data(), 641, 0, 0, 640, 480, screen(), 0, 0), 1);
  std::vector<uint16_t> plain(glideBackBuffer(), glideBackBuffer() + 640 * 480);
  EXPECT_EQ(fast, plain);
}

TEST_F(Display, PaddedStrideIsHonoured) {
  GlideConfig cfg;
  cfg.lfbStridePixels = 704;
  start(cfg);
  open();
  greyPalette();
  uint8_t src[2 * 2] = {10, 20, 30, 40};
  ASSERT_EQ(gfxBlit8(src, 2, 0, 0, 2, 2, screen(), 5, 7), 1);
  // Source pixel (1, 1) lands at column 6, row 8, which is index 8 * 704 + 6 = 5638. A stride of
  // 640 would put it elsewhere.
  EXPECT_EQ(glideBackBuffer()[8 * 704 + 6], PaletteRgb565[40]);
  EXPECT_EQ(glideBackBuffer()[7 * 704 + 5], PaletteRgb565[10]);
  // The clear takes its size from the record: 3 by 2 pixels cover columns 0 to 2 of rows 0 and 1,
  // so the pixel drawn at (5, 7) has to survive.
  screen()->width = 3;
  screen()->height = 2;
  ASSERT_EQ(gfxClearDisplay(screen()), 1);
  EXPECT_EQ(glideBackBuffer()[8 * 704 + 2], 0);
  EXPECT_EQ(glideBackBuffer()[7 * 704 + 5], PaletteRgb565[10]);
  // The record is global and start does not reset its size; the lock test below relies on both
  // being 0.
  screen()->width = screen()->height = 0;
}

TEST_F(Display, FailedLockWritesNothing) {
  GlideConfig cfg;
  // The open itself succeeds with this setting; blit and clear must each notice the failed lock,
  // return 0 and leave the record unlocked.
  cfg.lfbLockFails = true;
  start(cfg);
  open();
  uint8_t src[1] = {9};
  greyPalette();
  EXPECT_EQ(gfxBlit8(src, 1, 0, 0, 1, 1, screen(), 0, 0), 0);
  EXPECT_EQ(back(0, 0), 0);
  EXPECT_EQ(gfxClearDisplay(screen()), 0);
  EXPECT_EQ(screen()->locked, 0);
}

TEST_F(Display, LockModes) {
  open();
  // Mode 3 is the write lock and fills writePtr; mode 1 is the read lock. One pointer is set at a
  // time, the other being null.
  EXPECT_EQ(glideLfbLock(screen(), 3), 1);
  EXPECT_EQ(glideLfbLock(screen(), 3), 1);
  EXPECT_EQ(count("grLfbLock"), 1);  // the second call does not reach Glide
  // In bytes: 640 pixels of 2 bytes each.
  EXPECT_EQ(screen()->stride, 1280);
  EXPECT_NE(screen()->writePtr, nullptr);
  EXPECT_EQ(screen()->readPtr, nullptr);
  EXPECT_EQ(glideLfbLock(screen(), 1), 1);  // switches: unlock then read lock
  EXPECT_EQ(count("grLfbUnlock(1,1)"), 1);
  EXPECT_EQ(screen()->writePtr, nullptr);
  // Mode 2 is answered with the "unsupported" 2 and also drops the read lock held until now; an
  // unknown mode gives 0.
  EXPECT_EQ(glideLfbLock(screen(), 2), 2);
  EXPECT_EQ(screen()->locked, 0);
  EXPECT_EQ(glideLfbLock(screen(), 7), 0);
  EXPECT_EQ(glideLfbUnlock(screen()), 1);  // not locked
  EXPECT_EQ(gfxClearDisplay(screen()), 1);  // width and height 0: nothing changes
}

}  // namespace
