// The overlay: register sets, scale and window words, alternation, autoflip chains, keys, the
// refusals, the bandwidth check's goldens and a frame composed at scan-out.
#include <cstring>

#include "driver/common/fourcc.h"
#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

constexpr DWORD kOverlay = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;

RECTL rc(LONG l, LONG t, LONG r, LONG b) { return RECTL{l, t, r, b}; }

// The display's values for a chosen memory and pixel PLL.
void clocks(uint32_t mm, uint32_t mn, uint32_t mp, uint32_t pm, uint32_t pn, uint32_t pp, uint32_t width = 128) {
  // Frequency is this 14318180 Hz reference * N / M, halved P times: memory (14, 200, 1) gives
  // 102272 kHz and pixel (15, 211, 3) gives 25176 kHz. Value 79 is cleared because a 1 there makes
  // the bandwidth check refuse.
  zephapiSetValue(6, 14318180);
  zephapiSetValue(130, mm), zephapiSetValue(131, mn), zephapiSetValue(133, mp);
  zephapiSetValue(120, pm), zephapiSetValue(121, pn), zephapiSetValue(123, pp);
  zephapiSetValue(110, width);
  zephapiSetValue(79, 0);
}

class OverlayTest : public DriverTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override { start(GetParam()); }
  void start(uint32_t bpp) {
    boot(640, 480, bpp);
    settle();
    // A slow pixel clock: every stretch fits.
    clocks(14, 200, 1, 15, 211, 3);
  }
  // The surfaces must go while the driver is still up; left to the destructor, they would outlive
  // the base class's TearDown.
  void TearDown() override {
    surfaces.clear();
    DriverTest::TearDown();
  }
  Surface& make(WORD w, WORD h, DWORD fcc, DWORD caps = kOverlay) {
    surfaces.push_back(std::make_unique<Surface>(caps, w, h, fcc));
    HRESULT r = -1;
    EXPECT_EQ(create({surfaces.back().get()}, &r), 1u);
    EXPECT_EQ(r, DD_OK);
    return *surfaces.back();
  }
  HRESULT show(Surface& s, RECTL src, RECTL dst, DWORD flags = DDOVER_SHOW, DWORD key = 0) {
    DDHAL_UPDATEOVERLAYDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSrcSurface = &s.lcl;
    d.rSrc = src;
    d.rDest = dst;
    d.dwFlags = flags;
    d.overlayFX.dckDestColorkey.dwColorSpaceLowValue = key;
    // A value no case expects, so a call that does not set its result is noticed.
    d.ddRVal = 0x1234;
    EXPECT_EQ(HalUpdateOverlay(&d), 1u);
    return d.ddRVal;
  }
  HRESULT move(Surface& s, LONG x, LONG y) {
    DDHAL_SETOVERLAYPOSITIONDATA d{};
    d.lpDDSrcSurface = &s.lcl;
    d.lXPos = x, d.lYPos = y;
    EXPECT_EQ(HalSetOverlayPosition(&d), 1u);
    return d.ddRVal;
  }
  std::vector<std::unique_ptr<Surface>> surfaces;
};

TEST_P(OverlayTest, ShowProgramsScaleSetAndWindow) {
  Surface& s = make(320, 240, FOURCC_UYVY);
  chipClearRecords();
  ASSERT_EQ(show(s, rc(0, 0, 320, 240), rc(0, 0, 640, 480)), DD_OK);
  EXPECT_EQ(chipStores().size(), 14u);
  // The scale is (source - 1) / (destination + 1) in 16.16 fixed point, shifted left by 4. For 320
  // to 640, (319 << 16) / 641 is 32614, so 0x7F660 is stored, slightly under one half.
  EXPECT_EQ(storesTo(zeph::HandleOverlayScaler, 0x300), std::vector<uint32_t>{((319u << 16) / 641) << 4});
  EXPECT_EQ(storesTo(zeph::HandleOverlayScaler, 0x304), std::vector<uint32_t>{((239u << 16) / 481) << 4});
  // The window's far corner is stored two beyond the destination's: 480 + 2 in the high half, 640
  // + 2 in the low.
  EXPECT_EQ(storesTo(zeph::HandleOverlayKey, 0x30C), std::vector<uint32_t>{482u << 16 | 642});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x310), std::vector<uint32_t>{s.addr() - rec->vidMemBase})
      << "the first show after a reset programs set 0";
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x31C), std::vector<uint32_t>{0x20001});
  EXPECT_EQ(rec->halInfo.ddCaps.dwCurrVisibleOverlays, 1u);
  EXPECT_EQ(rec->overlayOwner, &s.lcl);
  // The next show takes the other set, from the source's corner.
  chipClearRecords();
  ASSERT_EQ(show(s, rc(10, 4, 310, 240), rc(8, 6, 400, 300), DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, 0x1F), DD_OK);
  // The other set's address starts at the source corner (10, 4): four rows down, then 10 pixels of
  // two bytes, 20 bytes in.
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x324),
            std::vector<uint32_t>{s.addr() - rec->vidMemBase + 4 * uint32_t(s.gbl.lPitch) + 20});
  // The key is stored with marker bits above the depth's own colour bits: 0x1F becomes 0xFF1F at 8
  // bits, 0x801F at 16 and 0xFF00001F at 32.
  const uint32_t marker = GetParam() == 8 ? 0xFF00 : GetParam() == 16 ? 0x8000 : 0xFF000000;
  EXPECT_EQ(storesTo(zeph::HandleOverlayKey, 0x304), std::vector<uint32_t>{0x1F | marker});
  EXPECT_EQ(rec->overlaySrcX, 10);
  EXPECT_EQ(rec->overlaySrcY, 4);
  // Hide: the window closes, the emptied set keeps the surface's format word.
  chipClearRecords();
  ASSERT_EQ(show(s, {}, {}, DDOVER_HIDE), DD_OK);
  EXPECT_EQ(storesTo(zeph::HandleOverlayKey, 0x30C), std::vector<uint32_t>{0});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x31C), std::vector<uint32_t>{0x20001});
  EXPECT_EQ(rec->halInfo.ddCaps.dwCurrVisibleOverlays, 0u);
}

TEST_P(OverlayTest, RefusalsLeaveTheChipAlone) {
  Surface& s = make(320, 240, FOURCC_YUY2);
  Surface& rgb = make(64, 64, 0, kOverlay);
  Surface plain(DDSCAPS_VIDEOMEMORY, 64, 64, FOURCC_YUY2);
  // plain is never created; it borrows the memory of s so that the missing overlay capability is
  // what gets it refused.
  plain.gbl.fpVidMem = s.gbl.fpVidMem;
  Surface& odd = make(102, 80, FOURCC_YVU9);
  struct Case {
    const char* name;
    Surface* s;
    RECTL src, dst;
    HRESULT want;
  };
  // The shrink case asks for 100/320, about 312 in DirectDraw's thousandths, while the slow clocks
  // set the minimum at 1000.
  const Case cases[] = {
      {"RGB", &rgb, rc(0, 0, 64, 64), rc(0, 0, 64, 64), DDERR_INVALIDSURFACETYPE},
      {"not an overlay", &plain, rc(0, 0, 64, 64), rc(0, 0, 64, 64), DDERR_NOTAOVERLAYSURFACE},
      {"negative position", &s, rc(0, 0, 64, 64), rc(-1, 0, 64, 64), DDERR_INVALIDPOSITION},
      {"empty source", &s, rc(0, 0, 0, 64), rc(0, 0, 64, 64), DDERR_INVALIDRECT},
      {"inverted destination", &s, rc(0, 0, 64, 64), rc(64, 0, 0, 64), DDERR_INVALIDRECT},
      {"shrink below the minimum", &s, rc(0, 0, 320, 240), rc(0, 0, 100, 100), DDERR_OUTOFCAPS},
      {"unconverted planar", &odd, rc(0, 0, 100, 80), rc(0, 0, 200, 160), DDERR_INVALIDSURFACETYPE},
  };
  for (const Case& c : cases) {
    chipClearRecords();
    EXPECT_EQ(show(*c.s, c.src, c.dst), c.want) << c.name;
    EXPECT_EQ(chipStores().size(), 0u) << c.name;
  }
  EXPECT_EQ(move(s, -1, 0), DDERR_INVALIDPOSITION);
  EXPECT_EQ(move(plain, 0, 0), DDERR_NOTAOVERLAYSURFACE);
  chipClearRecords();
  EXPECT_EQ(move(s, 30, 40), DD_OK);
  EXPECT_EQ(chipStores().size(), 4u);
  EXPECT_EQ(storesTo(zeph::HandleOverlayScaler, 0x308), std::vector<uint32_t>{40u << 16 | 30});
  EXPECT_EQ(rec->subchannel7Object, zeph::HandleOverlayScaler);
}

TEST_P(OverlayTest, AutoflipChainOfThreeWritesEverySet) {
  Surface& a = make(320, 240, FOURCC_UYVY, kOverlay | DDSCAPS_VIDEOPORT);
  Surface& b = make(320, 240, FOURCC_UYVY, kOverlay | DDSCAPS_VIDEOPORT);
  Surface& c = make(320, 240, FOURCC_UYVY, kOverlay | DDSCAPS_VIDEOPORT);
  // The chain is linked by hand as a, b, c. The sets take turns, so a and c land in the first set
  // and b in the second, which is why 0x310 sees two stores and 0x324 one.
  ATTACHLIST second{0, nullptr, &c.lcl, nullptr};
  ATTACHLIST first{0, &second, &b.lcl, nullptr};
  a.lcl.lpAttachList = &first;
  chipClearRecords();
  ASSERT_EQ(show(a, rc(0, 0, 320, 240), rc(0, 0, 320, 240), DDOVER_SHOW | DDOVER_AUTOFLIP | DDOVER_BOB), DD_OK);
  EXPECT_EQ(chipStores().size(), 24u);
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x310), (std::vector<uint32_t>{a.addr() - rec->vidMemBase,
                                                                               c.addr() - rec->vidMemBase}));
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x324), std::vector<uint32_t>{b.addr() - rec->vidMemBase});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x31C), (std::vector<uint32_t>{0x04020001, 0x04020001}));
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x330), std::vector<uint32_t>{0x02020001});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x328), std::vector<uint32_t>{uint32_t(b.gbl.lPitch) | 2})
      << "bob: the second set shows the other field";
  // The list nodes are locals of this test, so the surface must not keep pointing at them when
  // TearDown comes to it.
  a.lcl.lpAttachList = nullptr;
}

TEST_P(OverlayTest, ComposedFrameShowsTheOverlayInsideTheKeyedShape) {
  Surface& s = make(64, 32, FOURCC_YUY2);
  // A flat grey-ish YUV picture: Y 180, U 90, V 200.
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      // YUY2 packs two pixels into four bytes as Y, U, Y, V, so 32 steps cover the 64 pixels of a
      // row.
      uint8_t* p = reinterpret_cast<uint8_t*>(s.gbl.fpVidMem) + y * s.gbl.lPitch + x * 4;
      p[0] = 180, p[1] = 90, p[2] = 180, p[3] = 200;
    }
  // The display driver's own picture: 0 everywhere, the key colour in a square.
  const uint32_t bytes = GetParam() / 8, pitch = 640 * bytes;
  uint8_t* screen = chipPtrAs<uint8_t>(rec->vidMemBase);
  std::memset(screen, 0, size_t(pitch) * 480);
  // The key fits in one byte, so writing the lowest byte of each zeroed pixel gives the right
  // colour at every depth.
  const uint32_t key = 0x15;
  for (uint32_t y = 110; y < 150; ++y)
    for (uint32_t x = 110; x < 150; ++x) screen[y * pitch + x * bytes] = key;
  ASSERT_EQ(show(s, rc(0, 0, 64, 32), rc(100, 100, 228, 164), DDOVER_SHOW | DDOVER_KEYDESTOVERRIDE, key), DD_OK);
  drain();
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(chipScanOut(&rgb, &w, &h));
  ASSERT_EQ(w, 640u);
  // Integer BT.601 conversion. Here c = 164, d = -38 and e = 72; red comes to 306 and is clamped
  // to 255, green is 147 and blue 114, so want is 0xFF9372.
  const int c = 180 - 16, d = 90 - 128, e = 200 - 128;
  auto cl = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  const uint32_t want = cl((298 * c + 409 * e + 128) >> 8) << 16 | cl((298 * c - 100 * d - 208 * e + 128) >> 8) << 8 |
                        cl((298 * c + 516 * d + 128) >> 8);
  // The window spans x 100 to 227 and y 100 to 163, the key square 110 to 149 both ways. The
  // points are one inside, the square's last pixel, one in the window but off the key, and the
  // first pixel to the right of the square.
  EXPECT_EQ(rgb[120 * 640 + 120], want) << "inside the key";
  EXPECT_EQ(rgb[149 * 640 + 149], want);
  EXPECT_NE(rgb[105 * 640 + 105], want) << "window, but not the key colour";
  EXPECT_NE(rgb[120 * 640 + 150], want);
}

TEST_P(OverlayTest, BandwidthGoldens) {
  const uint32_t bpp = GetParam();
  // Memory PLL (14, 200, 1) = 102272 kHz; pixel (7, 66, 0) = 134999 kHz; (15, 211, 3) = 25176 kHz.
  clocks(14, 200, 1, 7, 66, 0);
  // At the fast pixel clock the check fails for 32-bit modes, and the minimum stretch is then
  // 40000, the value reported with a failed check. 8 and 16 bits still pass but need 1600.
  EXPECT_EQ(OverlayBandwidthOk(0) != 0, bpp != 32);
  EXPECT_EQ(MinOverlayStretch(0), bpp != 32 ? 1600u : 40000u);
  clocks(14, 200, 1, 15, 211, 3);
  EXPECT_NE(OverlayBandwidthOk(0), 0u);
  EXPECT_EQ(MinOverlayStretch(0), 1000u);
  EXPECT_TRUE(ArbitrationCalc(bpp, 25176, 102272, 128));
  EXPECT_FALSE(ArbitrationCalc(bpp, 134999, 0, 128)) << "no memory clock";
}

TEST_P(OverlayTest, BandwidthRefusals) {
  zephapiSetValue(79, 1);
  EXPECT_EQ(OverlayBandwidthOk(0), 0u);
  EXPECT_EQ(MinOverlayStretch(0), 40000u);
  zephapiSetValue(79, 0);
  // M is a divisor and P a shift count, so M = 0 and P = 32 have no usable result and count as a
  // refusal.
  clocks(0, 200, 1, 15, 211, 3);
  EXPECT_EQ(OverlayBandwidthOk(0), 0u) << "M = 0";
  clocks(14, 200, 1, 15, 211, 32);
  EXPECT_EQ(OverlayBandwidthOk(0), 0u) << "P = 32";
  clocks(14, 200, 1, 15, 211, 3);
  EXPECT_NE(OverlayBandwidthOk(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Depths, OverlayTest, ::testing::Values(8u, 16u, 32u));

}  // namespace
