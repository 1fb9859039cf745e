// The blit engine end to end on the chip stand-in: every path's stores and pixels, the refusals,
// the binding, clip and key left behind, and the equivalences between the ways of drawing the
// same picture (direct and banded, staged and direct, mirrored and flipped).
#include <cstring>
#include <functional>

#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

constexpr DWORD kVid = DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;
constexpr DWORD kSys = DDSCAPS_SYSTEMMEMORY;
// A value of the tests' own, returned by blt() when HalBlt answers 0 and leaves the operation to
// DirectDraw.
constexpr DWORD kNotHandled = 0xFFFFFFFF;

RECTL rc(LONG l, LONG t, LONG r, LONG b) { return RECTL{l, t, r, b}; }

// Colour depth of the mode and number of entries in the chip's FIFO; each combination boots its
// own driver.
struct Param {
  uint32_t bpp;
  uint32_t fifo;
};

// Boots a 640 x 480 mode for the parameters and owns the surfaces a test makes. A test usually
// paints, clears the chip's records, blits, and then compares the recorded stores, the pixels and
// the state left behind.
class BlitTest : public DriverTest, public ::testing::WithParamInterface<Param> {
 protected:
  void SetUp() override { start(GetParam().bpp, GetParam().fifo); }
  void start(uint32_t bpp, uint32_t fifo = 128) {
    ChipConfig cc;
    cc.fifoEntries = fifo;
    boot(640, 480, bpp, cc);
    settle();
    bytes = bpp / 8;
  }
  void TearDown() override {
    // The surfaces have to go before the base class takes down the driver they were created with.
    surfaces.clear();
    DriverTest::TearDown();
  }
  // Surfaces are held through unique_ptr, so a returned reference stays valid when later calls
  // make the vector grow.
  Surface& make(DWORD caps, WORD w, WORD h, DWORD fourCc = 0) {
    surfaces.push_back(std::make_unique<Surface>(caps, w, h, fourCc));
    HRESULT r = -1;
    EXPECT_EQ(create({surfaces.back().get()}, &r), 1u);
    EXPECT_EQ(r, DD_OK);
    return *surfaces.back();
  }
  // Leaving b at 0 uses the mode's pixel size. YUV surfaces pass 2, because their pixels take two
  // bytes in a 32 bpp mode as well. The offset is worked out in 64 bits because the pitch is
  // signed.
  uint8_t* at(Surface& s, uint32_t x, uint32_t y, uint32_t b = 0) {
    if (!b) b = bytes;
    return reinterpret_cast<uint8_t*>(s.gbl.fpVidMem) + int64_t(y) * s.gbl.lPitch + int64_t(x) * b;
  }
  // Copies only the bytes of one pixel into a zeroed word, so the unused upper bytes compare as 0.
  uint32_t px(Surface& s, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, at(s, x, y), bytes);
    return v;
  }
  void setPx(Surface& s, uint32_t x, uint32_t y, uint32_t v) { std::memcpy(at(s, x, y), &v, bytes); }
  // A picture whose every pixel differs from its neighbours in the mode's colour bits.
  uint32_t gradient(uint32_t x, uint32_t y) const {
    uint32_t v = x * 7 + y * 131 + (x * y) % 13;
    // Values stay within the colour bits, 15 of them at 16 bpp and 24 at 32 bpp, so a picture can
    // be compared without masking. The large odd factor spreads small coordinates over the three
    // colour bytes.
    return bytes == 1 ? v & 0xFF : bytes == 2 ? v & 0x7FFF : (v * 2654435761u) & 0xFFFFFF;
  }
  void paint(Surface& s, std::function<uint32_t(uint32_t, uint32_t)> f) {
    for (uint32_t y = 0; y < s.gbl.wHeight; ++y)
      for (uint32_t x = 0; x < s.gbl.wWidth; ++x) setPx(s, x, y, f(x, y));
  }
  void clear(Surface& s, uint32_t v = 0) { paint(s, [v](uint32_t, uint32_t) { return v; }); }
  // Calls HalBlt; the result is ddRVal, or kNotHandled.
  HRESULT blt(Surface& dst, RECTL dr, Surface* src, RECTL sr, DWORD flags, DWORD rop = 0, DWORD fill = 0,
              DWORD key = 0, DWORD fx = 0) {
    DDHAL_BLTDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDDestSurface = &dst.lcl;
    d.rDest = dr;
    d.lpDDSrcSurface = src ? &src->lcl : nullptr;
    d.rSrc = sr;
    d.dwFlags = flags;
    // dwROP carries the operation code in its third byte, so 0xCC becomes 0x00CC0000, as in
    // SRCCOPY.
    d.bltFX.dwROP = rop << 16;
    d.bltFX.dwFillColor = fill;
    d.bltFX.ddckSrcColorkey.dwColorSpaceLowValue = key;
    d.bltFX.dwDDFX = fx;
    // Preset to a value that is no expected result, so a handled call that forgets to write ddRVal
    // is noticed.
    d.ddRVal = 0x1234;
    DWORD r = HalBlt(&d);
    // The chip must have worked off the pushed commands before a test reads pixels or stores.
    drain();
    if (r == 0) return static_cast<HRESULT>(kNotHandled);
    return d.ddRVal;
  }
  // A copy is the raster operation 0xCC with waiting; extra adds key or mirror flags on top.
  HRESULT copy(Surface& dst, RECTL dr, Surface& src, RECTL sr, DWORD extra = 0, DWORD key = 0, DWORD fx = 0) {
    return blt(dst, dr, &src, sr, DDBLT_ROP | DDBLT_WAIT | extra, 0xCC, 0, key, fx);
  }
  // What every blit leaves behind: the default objects, the full-screen clip, no key.
  void expectDefaults() {
    // Blits rely on this state and do not set it up themselves, so one that leaves its own object,
    // clip or key behind would spoil the next. Subchannel 5 holds another object at 8 bpp than in
    // the deeper modes.
    const uint32_t ch = rec->channel;
    EXPECT_EQ(chipBoundHandle(ch, 1), zeph::HandleSurfaceDst);
    EXPECT_EQ(chipBoundHandle(ch, 2), zeph::HandleRect);
    EXPECT_EQ(chipBoundHandle(ch, 3), 0x80021800u);
    EXPECT_EQ(chipBoundHandle(ch, 4), 0x80021200u);
    EXPECT_EQ(chipBoundHandle(ch, 5), bytes == 1 ? 0x80021400u : 0x80021500u);
    EXPECT_EQ(chipObjectMethod(ch, zeph::HandleDefaultSub6, 0x304), 0u);
    EXPECT_EQ(chipObjectMethod(ch, zeph::HandleClip, 0x300), 0u);
    // The clip size packs the width in the low half and the height in the high half; the height
    // comes from the driver's record and not from the mode.
    EXPECT_EQ(chipObjectMethod(ch, zeph::HandleClip, 0x304), 640u | rec->clipHeight << 16);
  }
  // Counts the stores since the last chipClearRecords(), so call that just before the blit to be
  // measured.
  uint32_t stores() const { return static_cast<uint32_t>(chipStores().size()); }

  uint32_t bytes = 2;
  std::vector<std::unique_ptr<Surface>> surfaces;
};

class Blit16 : public BlitTest {};
class BlitAll : public BlitTest {};
// The depth buffer and texture paths exist in 16 bpp modes only.
class BlitDepth16 : public BlitTest {};

TEST_P(BlitAll, ColourFillWritesTheMaskedColourAndSixStores) {
  Surface& s = make(kVid, 64, 32);
  clear(s, 0);
  chipClearRecords();
  ASSERT_EQ(blt(s, rc(4, 2, 20, 12), nullptr, {}, DDBLT_COLORFILL | DDBLT_WAIT, 0, 0xFFFFFFFF), DD_OK);
  EXPECT_EQ(stores(), 6u);
  // Point and size pack x or width in the high half: the rectangle from (4, 2) to (20, 12) becomes
  // 4, 2 and 16, 10. Right and bottom are exclusive, hence the untouched pixel at 20, 11.
  EXPECT_EQ(storesTo(zeph::HandleRect, 0x400), std::vector<uint32_t>{4u << 16 | 2});
  EXPECT_EQ(storesTo(zeph::HandleRect, 0x404), std::vector<uint32_t>{16u << 16 | 10});
  // The fill colour has all 32 bits set, yet only those in the mode's colour mask may reach the
  // surface.
  EXPECT_EQ(px(s, 4, 2), rec->colourMask);
  EXPECT_EQ(px(s, 19, 11), rec->colourMask);
  EXPECT_EQ(px(s, 20, 11), 0u);
  EXPECT_EQ(px(s, 3, 2), 0u);
  expectDefaults();
}

TEST_P(BlitAll, ConstantAndPatternRopsAreFills) {
  Surface& s = make(kVid, 32, 8);
  struct Case {
    DWORD rop;
    uint32_t storedRop;
    uint32_t colour;
    uint32_t before, after;
  };
  // The chip writes whole pixels: ROP results keep the bits above the colour mask.
  const uint32_t full = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  for (const Case& c : {Case{0x00, 0x00, 0, 5, 0}, Case{0xFF, 0xFF, 0, 5, full},
                        Case{0xF0, 0xCC, 0x21, 5, 0x21}, Case{0x5A, 0x66, 0x21, 5, 5 ^ 0x21}}) {
    clear(s, c.before);
    chipClearRecords();
    ASSERT_EQ(blt(s, rc(0, 0, 32, 8), nullptr, {}, DDBLT_ROP, c.rop, c.colour), DD_OK) << c.rop;
    // A pattern code is turned into the matching source code, with the fill colour in the role of
    // the source: 0xF0 becomes 0xCC and 0x5A becomes 0x66. For the last case 5 ^ 0x21 gives 0x24.
    EXPECT_EQ(storesTo(0x80021030, 0x300), std::vector<uint32_t>{c.storedRop}) << c.rop;
    EXPECT_EQ(px(s, 31, 7), c.after) << c.rop;
  }
  // 0xAA leaves the destination as it is and is not taken on; neither is a call whose flags ask
  // for no operation.
  EXPECT_EQ(blt(s, rc(0, 0, 8, 8), &s, rc(0, 0, 8, 8), DDBLT_ROP, 0xAA), static_cast<HRESULT>(kNotHandled));
  EXPECT_EQ(blt(s, rc(0, 0, 8, 8), nullptr, {}, 0), static_cast<HRESULT>(kNotHandled));
  expectDefaults();
}

TEST_P(BlitAll, ScreenToScreenCopyIsTenStoresAndOverlapSafe) {
  Surface& s = make(kVid, 64, 64);
  paint(s, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  chipClearRecords();
  // Down and right by a few pixels over itself.
  ASSERT_EQ(copy(s, rc(3, 2, 43, 32), s, rc(0, 0, 40, 30)), DD_OK);
  // The source and target overlap, so the chip has to copy from the far corner. In the other
  // direction it would read pixels it had already overwritten, and the comparison with the
  // original picture would fail.
  EXPECT_EQ(stores(), 10u);
  for (uint32_t y = 0; y < 30; ++y)
    for (uint32_t x = 0; x < 40; ++x) ASSERT_EQ(px(s, x + 3, y + 2), gradient(x, y)) << x << "," << y;
  expectDefaults();
}

TEST_P(BlitAll, EveryAcceptedRopCombinesSourceAndDestination) {
  Surface& src = make(kVid, 16, 4);
  Surface& dst = make(kVid, 16, 4);
  // The 32-bit case is written out because shifting a 32-bit value by 32 is undefined in C++.
  const uint32_t m = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  for (uint32_t rop : {0xCCu, 0xEEu, 0x88u, 0x33u, 0x66u, 0xBBu, 0x44u, 0x11u}) {
    paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
    // Swapped coordinates and an offset make the destination differ from the source, so that
    // operations combining the two can be told apart.
    paint(dst, [this](uint32_t x, uint32_t y) { return gradient(y, x + 5); });
    ASSERT_EQ(blt(dst, rc(0, 0, 16, 4), &src, rc(0, 0, 16, 4), DDBLT_ROP, rop), DD_OK);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t s = gradient(x, y), d = gradient(y, x + 5);
        uint32_t want = 0;
        // Bit i of the code is the result for pattern, source and destination given by bits 2, 1
        // and 0 of i. With a zero pattern the entries from 4 up add nothing. For 0xEE the bits 1,
        // 2 and 3 are set, which is source OR destination.
        for (int i = 0; i < 8; ++i)  // pattern 0 everywhere: bits 0-3 of the code
          if (rop >> i & 1) want |= (i & 4 ? 0u : ~0u) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
        ASSERT_EQ(px(dst, x, y), want & m) << std::hex << rop << " " << x << "," << y;
      }
  }
}

TEST_P(BlitAll, SystemMemorySourceIsPushedWithItsLeadPixelsClipped) {
  Surface& src = make(kSys, 40, 12);
  Surface& dst = make(kVid, 64, 16);
  paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  clear(dst, 1);
  chipClearRecords();
  ASSERT_EQ(copy(dst, rc(10, 3, 31, 11), src, rc(5, 2, 26, 10)), DD_OK);
  // Rows are pushed in whole words from a word boundary. Column 5 starts at byte 5 at 8 bpp and at
  // byte 10 at 16 bpp, each one pixel past a boundary; at 32 bpp each pixel is a word and nothing
  // leads.
  const uint32_t lead = bytes == 1 ? 1 : bytes == 2 ? 1 : 0;
  const std::vector<uint32_t> point = storesTo(0x80021200, 0x304);
  ASSERT_EQ(point.size(), 1u);
  // The image starts lead pixels further left, at column 9 instead of 10, and the clip keeps those
  // extra pixels off the surface.
  EXPECT_EQ(point[0], 3u << 16 | (10 - lead));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 21; ++x) ASSERT_EQ(px(dst, 10 + x, 3 + y), gradient(5 + x, 2 + y)) << x << "," << y;
  EXPECT_EQ(px(dst, 9, 3), 1u) << "the lead pixel is clipped";
  EXPECT_EQ(px(dst, 31, 3), 1u);
  // Words pushed: a row of (21 + lead) pixels in whole words.
  const uint32_t words = ((21 + lead) * bytes + 3) / 4;
  uint32_t data = 0;
  for (const ChipStoreRecord& r : chipStores())
    if (r.handle == 0x80021200 && r.method >= 0x400) ++data;
  EXPECT_EQ(data, 8 * words);
  expectDefaults();
}

TEST_P(BlitAll, MirroredCopyIsTheFlippedPicture) {
  Surface& src = make(kVid, 24, 10);
  Surface& dst = make(kVid, 24, 10);
  paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  // The mirror flag counts only along with DDBLT_DDFX, which is why both are given. The result is
  // checked against the source rows read from the bottom.
  ASSERT_EQ(copy(dst, rc(0, 0, 24, 10), src, rc(0, 0, 24, 10), DDBLT_DDFX, 0, DDBLTFX_MIRRORUPDOWN), DD_OK);
  for (uint32_t y = 0; y < 10; ++y)
    for (uint32_t x = 0; x < 24; ++x) ASSERT_EQ(px(dst, x, y), gradient(x, 9 - y)) << x << "," << y;
  expectDefaults();
}

TEST_P(BlitAll, SourceKeySkipsKeyedPixelsAndIsClearedAfterwards) {
  Surface& src = make(kVid, 16, 8);
  Surface& dst = make(kVid, 32, 16);
  constexpr uint32_t key = 0x15;
  // Bit 0x40 is clear in the key 0x15, so setting it in the other pixels makes sure none of them
  // equals the key by chance.
  paint(src, [this](uint32_t x, uint32_t y) { return (x + y) % 3 == 0 ? key : gradient(x, y) | 0x40; });
  clear(dst, 2);
  chipClearRecords();
  ASSERT_EQ(copy(dst, rc(0, 0, 16, 8), src, rc(0, 0, 16, 8), DDBLT_KEYSRCOVERRIDE, key), DD_OK);
  // The key is stored with the bits above the colour set; a plain 0 afterwards switches it off, so
  // later blits are not keyed.
  const uint32_t marker = bytes == 1 ? 0xFF00 : bytes == 2 ? 0x8000 : 0xFF000000;
  EXPECT_EQ(storesTo(zeph::HandleDefaultSub6, 0x304), (std::vector<uint32_t>{key | marker, 0}));
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x)
      ASSERT_EQ(px(dst, x, y), (x + y) % 3 == 0 ? 2u : gradient(x, y) | 0x40) << x << "," << y;
  // A keyed 2x stretch: path K, each source pixel covering 2 x 2.
  clear(dst, 2);
  ASSERT_EQ(copy(dst, rc(0, 0, 32, 16), src, rc(0, 0, 16, 8), DDBLT_KEYSRCOVERRIDE, key), DD_OK);
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t x = 0; x < 32; ++x) {
      const uint32_t sx = x / 2, sy = y / 2;
      ASSERT_EQ(px(dst, x, y), (sx + sy) % 3 == 0 ? 2u : gradient(sx, sy) | 0x40) << x << "," << y;
    }
  expectDefaults();
}

TEST_P(BlitAll, StagedKeyedStretchEqualsTheDirectOne) {
  Surface& vid = make(kVid, 320, 240);
  Surface& sys = make(kSys, 320, 240);
  Surface& a = make(kVid, 640, 480);
  Surface& b = make(kVid, 640, 480);
  // Squares of 8 x 8 pixels hold the key 0x0F. The others have bits 4 and 5 set, which the key has
  // not, so they cannot match it.
  auto pic = [this](uint32_t x, uint32_t y) { return (x / 8 + y / 8) % 5 == 0 ? 0x0Fu : gradient(x, y) | 0x30; };
  paint(vid, pic);
  paint(sys, pic);
  clear(a, 3);
  clear(b, 3);
  chipClearRecords();
  ASSERT_EQ(copy(a, rc(0, 0, 640, 480), vid, rc(0, 0, 320, 240), DDBLT_KEYSRCOVERRIDE, 0x0F), DD_OK);
  const std::vector<uint32_t> bands = storesTo(0x80021020, 0x30C);
  ASSERT_FALSE(bands.empty()) << "staged through image to memory";
  // The high half of the size word is the number of lines in a band. A band times the source pitch
  // must stay within 0x3F80 bytes: 16 lines of 640 bytes are 10240.
  const uint32_t u = bands[0] >> 16;
  EXPECT_LE(u * vid.gbl.lPitch, 0x3F80u);
  if (bytes == 2) { EXPECT_EQ(u, 16u) << "pitch 640 at 16 bpp"; }
  // The same picture in system memory is pushed by the CPU. Both ways must sample alike, so the
  // two targets are compared line by line.
  ASSERT_EQ(copy(b, rc(0, 0, 640, 480), sys, rc(0, 0, 320, 240), DDBLT_KEYSRCOVERRIDE, 0x0F), DD_OK);
  for (uint32_t y = 0; y < 480; ++y)
    ASSERT_EQ(std::memcmp(at(a, 0, y), at(b, 0, y), 640 * bytes), 0) << "line " << y;
  EXPECT_EQ(px(a, 0, 0), 3u) << "keyed";
  // At twice the size, target column 16 shows source column 8, which lies in the first square that
  // is not keyed.
  EXPECT_EQ(px(a, 16, 0), pic(8, 0));
  expectDefaults();
}

TEST_P(BlitAll, MirroredStagedStretchIsTheFlippedStretch) {
  Surface& src = make(kVid, 64, 40);
  Surface& flipped = make(kVid, 64, 40);
  Surface& a = make(kVid, 128, 80);
  Surface& b = make(kVid, 128, 80);
  // Bit 0 is set in each pixel, so the key 0 matches none. The key is there to select the keyed
  // stretch, and the whole picture must still arrive.
  paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y) | 1; });
  paint(flipped, [this](uint32_t x, uint32_t y) { return gradient(x, 39 - y) | 1; });
  ASSERT_EQ(copy(a, rc(0, 0, 128, 80), src, rc(0, 0, 64, 40), DDBLT_KEYSRCOVERRIDE | DDBLT_DDFX, 0,
                 DDBLTFX_MIRRORUPDOWN),
            DD_OK);
  ASSERT_EQ(copy(b, rc(0, 0, 128, 80), flipped, rc(0, 0, 64, 40), DDBLT_KEYSRCOVERRIDE, 0), DD_OK);
  for (uint32_t y = 0; y < 80; ++y) ASSERT_EQ(std::memcmp(at(a, 0, y), at(b, 0, y), 128 * bytes), 0) << y;
}

TEST_P(BlitAll, RefusalsAndTheirResults) {
  Surface& v = make(kVid, 64, 64);
  Surface& sys = make(kSys, 64, 64);
  Surface z(DDSCAPS_ZBUFFER, 64, 64);
  struct Case {
    const char* name;
    Surface* dst;
    RECTL dr;
    Surface* src;
    RECTL sr;
    DWORD flags, rop;
    HRESULT want;
  };
  // Each case breaks one rule, with the result expected for it. The stretch onto a single line is
  // accepted at 8 bpp and refused in the deeper modes.
  const Case cases[] = {
      {"destination key", &v, rc(0, 0, 8, 8), &v, rc(8, 8, 16, 16), DDBLT_ROP | DDBLT_KEYDEST, 0xCC, DDERR_NOCOLORKEYHW},
      {"destination key override", &v, rc(0, 0, 8, 8), nullptr, {}, DDBLT_COLORFILL | DDBLT_KEYDESTOVERRIDE, 0,
       DDERR_NOCOLORKEYHW},
      {"system-memory destination", &sys, rc(0, 0, 8, 8), nullptr, {}, DDBLT_COLORFILL, 0,
       static_cast<HRESULT>(kNotHandled)},
      {"empty destination", &v, rc(8, 8, 8, 16), nullptr, {}, DDBLT_COLORFILL, 0, DDERR_INVALIDRECT},
      {"inverted destination", &v, rc(8, 8, 4, 16), nullptr, {}, DDBLT_COLORFILL, 0, DDERR_INVALIDRECT},
      {"inverted source", &v, rc(0, 0, 8, 8), &v, rc(16, 16, 8, 24), DDBLT_ROP, 0xCC, DDERR_INVALIDRECT},
      {"stretch one line high", &v, rc(0, 0, 32, 1), &v, rc(0, 8, 16, 16), DDBLT_ROP, 0xCC,
       bytes == 1 ? DD_OK : DDERR_INVALIDRECT},
  };
  for (const Case& c : cases) {
    chipClearRecords();
    const HRESULT r = blt(*c.dst, c.dr, c.src, c.sr, c.flags, c.rop);
    EXPECT_EQ(r, c.want) << c.name;
    // An empty or inverted destination must be turned down before anything reaches the chip.
    if (c.want == DDERR_INVALIDRECT && c.dr.right <= c.dr.left) { EXPECT_EQ(stores(), 0u) << c.name; }
    // Checked after each case, because a refusal halfway through must also put the bindings and
    // the clip back.
    expectDefaults();
  }
  (void)z;
}

// A YV12 surface's own memory is its planar image outside video memory: the chip cannot draw
// there, so every operation into one is refused before a store is made (the fixture's tear-down
// finds no chip fault).
TEST_P(BlitAll, Yv12DestinationsAreRefused) {
  Surface& yv12 = make(kVid, 32, 16, FOURCC_YV12);
  Surface& src = make(kVid, 32, 16);
  ASSERT_NE(yv12.gbl.fpVidMem, 0u);
  uint8_t* planar = reinterpret_cast<uint8_t*>(yv12.gbl.fpVidMem);
  // The planar image takes 32 x 16 luma bytes and two chroma planes of a quarter each, 768 bytes
  // together. The fill value is looked for again at the end to show that nothing was written.
  std::memset(planar, 0x5A, 32 * 16 * 3 / 2);
  struct Case {
    const char* name;
    Surface* src;
    RECTL sr;
    DWORD flags, rop;
  };
  const Case cases[] = {
      {"colour fill", nullptr, {}, DDBLT_COLORFILL | DDBLT_WAIT, 0},
      {"BLACKNESS", nullptr, {}, DDBLT_ROP | DDBLT_WAIT, 0x00},
      {"PATCOPY", nullptr, {}, DDBLT_ROP | DDBLT_WAIT, 0xF0},
      {"copy", &src, rc(0, 0, 32, 16), DDBLT_ROP | DDBLT_WAIT, 0xCC},
      {"stretched copy", &src, rc(0, 0, 16, 8), DDBLT_ROP | DDBLT_WAIT, 0xCC},
  };
  for (const Case& c : cases) {
    chipClearRecords();
    // The target is the whole surface, so the rectangle itself is valid and the refusal has to
    // come from the format.
    EXPECT_EQ(blt(yv12, rc(0, 0, 32, 16), c.src, c.sr, c.flags, c.rop, 0x1234), DDERR_UNSUPPORTEDFORMAT) << c.name;
    EXPECT_EQ(stores(), 0u) << c.name;
    EXPECT_TRUE(chipFaults().empty()) << c.name << ": " << chipFaultText();
  }
  for (uint32_t i = 0; i < 32 * 16 * 3 / 2; ++i) ASSERT_EQ(planar[i], 0x5A) << i;
  expectDefaults();
}

TEST_P(BlitAll, NoChannelAndPendingFlip) {
  Surface& v = make(kVid, 16, 16);
  const uint32_t saved = rec->channel;
  rec->channel = 0;
  // A zero channel means the driver cannot reach the chip, and the caller is told that its surface
  // is lost.
  EXPECT_EQ(blt(v, rc(0, 0, 4, 4), nullptr, {}, DDBLT_COLORFILL), DDERR_SURFACELOST);
  rec->channel = saved;
  // A flip of the destination still showing its old picture.
  primaryFlip = {v.addr(), 1, v.addr()};
  // A nonzero status byte stands for a flip that is not finished, and the destination named in
  // primaryFlip is the surface being blitted to.
  status(rec->primaryFlipNotifier) = 0xFF;
  DDHAL_BLTDATA d{};
  d.lpDDDestSurface = &v.lcl;
  d.rDest = rc(0, 0, 4, 4);
  d.dwFlags = DDBLT_COLORFILL;
  EXPECT_EQ(HalBlt(&d), 1u);
  // Without DDBLT_WAIT the call returns at once and leaves it to the caller to try again.
  EXPECT_EQ(d.ddRVal, DDERR_WASSTILLDRAWING);
  // Lets the chip clear the status byte later, while the next call is waiting. Without this the
  // waiting blit would have nothing to end its wait.
  chipScheduleWrite8(rec->primaryFlipNotifier + 15, 0, 500);
  d.dwFlags |= DDBLT_WAIT;
  EXPECT_EQ(HalBlt(&d), 1u);
  EXPECT_EQ(d.ddRVal, DD_OK);
  EXPECT_EQ(status(rec->primaryFlipNotifier), 0);
  // The blit that saw the flip finish also clears the pending mark, so later blits do not check it
  // again.
  EXPECT_EQ(primaryFlip.pending, 0u);
}

// ---- 16 and 32 bpp: scaled images, YUV sources, depth fill and textures ----

TEST_P(Blit16, StretchStepsAndTheDirectCommand) {
  Surface& src = make(kVid, 320, 240);
  Surface& dst = make(kVid, 640, 480);
  paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  chipClearRecords();
  ASSERT_EQ(copy(dst, rc(0, 0, 640, 480), src, rc(0, 0, 320, 240)), DD_OK);
  // Steps are fixed point numbers with 20 fraction bits. Dividing by 641 instead of 640 gives
  // 523470, slightly under one half (524288), so the last column samples 639 x 523470 >> 20 = 319
  // and stays inside the source.
  EXPECT_EQ(storesTo(0x80021510, 0x318), std::vector<uint32_t>{(320u << 20) / 641});
  EXPECT_EQ(storesTo(0x80021510, 0x31C), std::vector<uint32_t>{(240u << 20) / 483});
  EXPECT_EQ(stores(), 3u + 5 + 7 + 1) << "ROP, surface; bind and steps; the command; the bind back";
  // Every destination pixel samples the documented column and row.
  const uint32_t xs = (320u << 20) / 641, ys = (240u << 20) / 483;
  for (uint32_t y = 0; y < 480; y += 7)
    for (uint32_t x = 0; x < 640; x += 5)
      ASSERT_EQ(px(dst, x, y), gradient(uint64_t(x) * xs >> 20, uint64_t(y) * ys >> 20)) << x << "," << y;
  expectDefaults();
}

// Rows keep their full position only in the direct command (the band's start carries sixteenths),
// so the equivalence is pinned where every position is whole: a 2:1 shrink across the lines.
TEST_P(Blit16, DirectShrinkEqualsBanded) {
  Surface& vid = make(kVid, 640, 240);
  Surface& sys = make(kSys, 640, 240);
  Surface& a = make(kVid, 320, 240);
  Surface& b = make(kVid, 320, 240);
  paint(vid, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  paint(sys, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  chipClearRecords();
  ASSERT_EQ(copy(a, rc(0, 0, 320, 240), vid, rc(0, 0, 640, 240)), DD_OK);
  EXPECT_EQ(storesTo(0x80021510, 0x40C).size(), 1u) << "one direct command";
  EXPECT_EQ(storesTo(0x80021510, 0x318), std::vector<uint32_t>{(640u << 20) / 323});
  // The height does not change, so the step is exactly one line and no position has a fraction.
  EXPECT_EQ(storesTo(0x80021510, 0x31C), std::vector<uint32_t>{1u << 20});
  chipClearRecords();
  ASSERT_EQ(copy(b, rc(0, 0, 320, 240), sys, rc(0, 0, 640, 240)), DD_OK);
  // A system memory source goes through another object in several commands, yet it has to give the
  // same pixels as the single direct one.
  EXPECT_GT(storesTo(0x80021500, 0x40C).size(), 1u) << "banded";
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x) ASSERT_EQ(px(a, x, y), px(b, x, y)) << x << "," << y;
  expectDefaults();
}

TEST_P(Blit16, MirroredScaledIsTheFlippedScale) {
  // Runs once from video memory and once from system memory, since the two take different ways to
  // the chip. Only the width is scaled, so each mirrored line has an exact counterpart.
  for (DWORD caps : {kVid, kSys}) {
    Surface& src = make(caps, 100, 60);
    Surface& flipped = make(caps, 100, 60);
    Surface& a = make(kVid, 170, 60);
    Surface& b = make(kVid, 170, 60);
    paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
    paint(flipped, [this](uint32_t x, uint32_t y) { return gradient(x, 59 - y); });
    ASSERT_EQ(copy(a, rc(0, 0, 170, 60), src, rc(0, 0, 100, 60), DDBLT_DDFX, 0, DDBLTFX_MIRRORUPDOWN), DD_OK);
    ASSERT_EQ(copy(b, rc(0, 0, 170, 60), flipped, rc(0, 0, 100, 60)), DD_OK);
    for (uint32_t y = 0; y < 60; ++y)
      ASSERT_EQ(std::memcmp(at(a, 0, y), at(b, 0, y), 170 * bytes), 0) << caps << " line " << y;
  }
}

TEST_P(Blit16, WideSourceHasNoSeam) {
  for (DWORD caps : {kVid, kSys}) {
    Surface& src = make(caps, 1280, 8);
    Surface& dst = make(kVid, 640, 4);
    // Columns carry their own value: the halving must land on every even column.
    paint(src, [](uint32_t x, uint32_t) { return x; });
    // Source columns go up to 1279, so 0x7777 cannot come from the source and marks a target pixel
    // that was never drawn.
    clear(dst, 0x7777);
    ASSERT_EQ(copy(dst, rc(0, 0, 640, 4), src, rc(0, 0, 1280, 8)), DD_OK);
    // Within 1/16 of the one-pass column (the second pass starts on a sixteenth), never back.
    const uint32_t step = (1280u << 20) / 643;
    for (uint32_t x = 1; x < 640; ++x) {
      const uint32_t c0 = px(dst, x - 1, 1), c1 = px(dst, x, 1);
      ASSERT_NE(c1, 0x7777u) << caps << " column " << x << " not drawn";
      const uint32_t want = uint32_t((uint64_t(x) * step) >> 20);
      ASSERT_LE(c1 > want ? c1 - want : want - c1, 1u) << caps << " column " << x;
      ASSERT_GE(c1, c0 + 1) << caps << " column " << x;
      ASSERT_LE(c1, c0 + 3) << caps << " column " << x;
    }
  }
}

TEST_P(Blit16, YuvSourcesConvertAndAreChecked) {
  Surface& uyvy = make(kVid, 64, 16, FOURCC_UYVY);
  Surface& yuy2 = make(kVid, 64, 16, FOURCC_YUY2);
  Surface& dst = make(kVid, 64, 16);
  auto sample = [](uint32_t x, uint32_t y, int c) { return uint8_t(40 + x * 3 + y * 5 + c * 29); };
  for (uint32_t y = 0; y < 16; ++y)
    for (uint32_t p = 0; p < 32; ++p) {
      // Two pixels share one U and one V and take four bytes, so the address is that of pixel p *
      // 2 at two bytes each.
      uint8_t* u = at(uyvy, p * 2, y, 2);
      uint8_t* v = at(yuy2, p * 2, y, 2);
      const uint8_t Y0 = sample(2 * p, y, 0), Y1 = sample(2 * p + 1, y, 0), U = sample(p, y, 1), V = sample(p, y, 2);
      // The two formats hold the same samples in a different byte order, so both must convert to
      // the same picture.
      u[0] = U, u[1] = Y0, u[2] = V, u[3] = Y1;
      v[0] = Y0, v[1] = U, v[2] = Y1, v[3] = V;
    }
  // The usual integer conversion from video range YUV, with 8 fraction bits, rounding by 128 and
  // clamping to 0 to 255. At (0, 0) Y is 40, U 69 and V 98, so green is (7152 + 5900 + 6240 + 128)
  // >> 8 = 75, while red and blue come out negative and become 0.
  auto rgb = [&](uint32_t x, uint32_t y) {
    const int C = sample(x, y, 0) - 16, D = sample(x / 2, y, 1) - 128, E = sample(x / 2, y, 2) - 128;
    auto cl = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    const uint32_t r = cl((298 * C + 409 * E + 128) >> 8), g = cl((298 * C - 100 * D - 208 * E + 128) >> 8),
                   b = cl((298 * C + 516 * D + 128) >> 8);
    return bytes == 2 ? (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 : r << 16 | g << 8 | b;
  };
  for (Surface* s : {&uyvy, &yuy2}) {
    clear(dst, 0);
    ASSERT_EQ(copy(dst, rc(0, 0, 64, 16), *s, rc(0, 0, 64, 16)), DD_OK);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(px(dst, x, y), rgb(x, y)) << x << "," << y;
  }
  // A left edge at 3 and a width of 15 would each cut through a pair of pixels that shares its
  // colour samples. A source key is refused too, with its own error.
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 8), uyvy, rc(3, 0, 19, 8)), DDERR_INVALIDRECT);
  EXPECT_EQ(copy(dst, rc(0, 0, 15, 8), uyvy, rc(0, 0, 15, 8)), DDERR_INVALIDRECT);
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 8), uyvy, rc(0, 0, 16, 8), DDBLT_KEYSRCOVERRIDE, 5), DDERR_NOCOLORKEYHW);
  expectDefaults();
}

TEST_P(Blit16, UnsupportedSourceFormats) {
  Surface& dst = make(kVid, 32, 32);
  // Not created through the driver; it borrows the memory of dst, so the address is good and only
  // the pixel format can be the reason for the refusal.
  Surface odd(kSys, 16, 16, 0, true);
  odd.gbl.fpVidMem = dst.gbl.fpVidMem;
  odd.gbl.lPitch = dst.gbl.lPitch;
  odd.gbl.ddpfSurface.dwRBitMask = 0xF800;  // not the mode's masks
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 16), odd, rc(0, 0, 16, 16)), DDERR_UNSUPPORTEDFORMAT);
  Surface other(kVid, 16, 16, makeFourCC('I', '4', '2', '0'));
  other.gbl.fpVidMem = dst.gbl.fpVidMem;
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 16), other, rc(0, 0, 16, 16)), DDERR_UNSUPPORTEDFORMAT);
  Surface yv12(kVid, 16, 16, FOURCC_YV12);
  yv12.gbl.fpVidMem = dst.gbl.fpVidMem;
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 16), yv12, rc(0, 0, 16, 16)), DDERR_UNSUPPORTEDFORMAT);
  // A part 14 pixels wide gets the rectangle error rather than the format error, so for YV12 the
  // rectangle is checked first.
  EXPECT_EQ(copy(dst, rc(0, 0, 16, 16), yv12, rc(0, 0, 14, 16)), DDERR_INVALIDRECT);
  expectDefaults();
}

TEST_P(BlitDepth16, DepthFillAndTextureCopies) {
  Surface& v = make(kVid, 32, 32);
  Surface& z = make(DDSCAPS_ZBUFFER, 32, 32);
  // A depth fill is accepted only on a depth buffer, not on a plain video memory surface.
  EXPECT_EQ(blt(v, rc(0, 0, 4, 4), nullptr, {}, DDBLT_DEPTHFILL), DDERR_INVALIDSURFACETYPE);
  chipClearRecords();
  ASSERT_EQ(blt(z, rc(2, 3, 10, 7), nullptr, {}, DDBLT_DEPTHFILL, 0, 0xBEEF), DD_OK);
  EXPECT_EQ(stores(), 9u);
  EXPECT_EQ(px(z, 2, 3), 0xBEEFu);
  EXPECT_EQ(px(z, 9, 6), 0xBEEFu);
  // The rectangle ends before column 10, so this pixel keeps its zero.
  EXPECT_EQ(px(z, 10, 6), 0u);
  // The depth fill leaves this field set.
  EXPECT_EQ(rec->yuvConversionBusy, 1);
  expectDefaults();
  Surface& tex = make(DDSCAPS_TEXTURE, 16, 16);
  Surface& src = make(kVid, 16, 16);
  paint(src, [this](uint32_t x, uint32_t y) { return gradient(x, y); });
  // Clearing the mark first shows that the copy itself sets it. Drawing into a texture surface
  // must set bit 31, because the texture code loads its stored copy again only on that mark or a
  // changed address.
  tex.lcl.dwReserved1 = 0;
  ASSERT_EQ(copy(tex, rc(0, 0, 16, 16), src, rc(0, 0, 16, 16)), DD_OK);
  EXPECT_EQ(px(tex, 15, 15), gradient(15, 15));
  EXPECT_EQ(tex.lcl.dwReserved1 & 0x80000000u, 0x80000000u);
  tex.lcl.dwReserved1 = 0;
  ASSERT_EQ(blt(tex, rc(0, 0, 4, 4), nullptr, {}, DDBLT_COLORFILL, 0, 0xFFFF), DD_OK);
  // The fill colour is masked to the 15 colour bits, as on other surfaces.
  EXPECT_EQ(px(tex, 3, 3), 0x7FFFu);
  EXPECT_EQ(tex.lcl.dwReserved1 & 0x80000000u, 0x80000000u);
  // On a texture the colour fill is handled, but the same kind of fill asked for as a raster
  // operation is left to DirectDraw.
  EXPECT_EQ(blt(tex, rc(0, 0, 4, 4), nullptr, {}, DDBLT_ROP, 0x00), static_cast<HRESULT>(kNotHandled));
  Surface& uyvy = make(kVid, 16, 16, FOURCC_UYVY);
  EXPECT_EQ(copy(tex, rc(0, 0, 16, 16), uyvy, rc(0, 0, 16, 16)), DDERR_UNSUPPORTEDFORMAT);
}

// The fourth set repeats 16 bpp with a FIFO of 32 entries instead of 128, so the same stores and
// pixels are demanded when the driver has less room to write ahead.
INSTANTIATE_TEST_SUITE_P(Depths, BlitAll,
                         ::testing::Values(Param{8, 128}, Param{16, 128}, Param{32, 128}, Param{16, 32}),
                         [](const auto& i) {
                           // The FIFO size is part of the name because 16 bpp occurs twice and
                           // test names must be unique. GoogleTest allows only letters, digits and
                           // underscores here.
                           return std::to_string(i.param.bpp) + "bpp_fifo" + std::to_string(i.param.fifo);
                         });
// Leaves out 8 bpp, since these tests cover scaled and YUV sources in the deeper modes only.
INSTANTIATE_TEST_SUITE_P(Depths, Blit16, ::testing::Values(Param{16, 128}, Param{32, 128}, Param{16, 32}),
                         [](const auto& i) {
                           return std::to_string(i.param.bpp) + "bpp_fifo" + std::to_string(i.param.fifo);
                         });
INSTANTIATE_TEST_SUITE_P(Depths, BlitDepth16, ::testing::Values(Param{16, 128}, Param{16, 32}),
                         [](const auto& i) {
                           return std::to_string(i.param.bpp) + "bpp_fifo" + std::to_string(i.param.fifo);
                         });

}  // namespace
