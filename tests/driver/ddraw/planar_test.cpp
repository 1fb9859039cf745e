// Planar YUV conversion at unlock: the chip's packed copy byte for byte against datakit's, the
// store stream, and the sizes and placements that are left unconverted.
#include <cstring>

#include "datakit/yuv.h"
#include "driver/common/fourcc.h"
#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

constexpr DWORD kOverlay = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;

// A test picture in which misplaced data shows: red rises from left to right, green from top to
// bottom, and blue switches between 200 and 40 in 8 x 8 squares. At x = 160 of 320, red is 160 *
// 255 / 320 = 127.
std::vector<uint32_t> picture(uint32_t w, uint32_t h) {
  std::vector<uint32_t> rgb(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      rgb[size_t(y) * w + x] = (x * 255 / w) << 16 | (y * 255 / h) << 8 | ((x / 8 + y / 8) % 2 ? 200 : 40);
  return rgb;
}

// The parameter is the FIFO's size in entries. Every conversion has to give the same result with
// 128 and with 32, where the store stream is far more likely to fill it.
class PlanarTest : public DriverTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    ChipConfig cc;
    cc.fifoEntries = GetParam();
    boot(640, 480, 16, cc);
    settle();
  }
  void TearDown() override {
    surfaces.clear();
    DriverTest::TearDown();
  }
  Surface& make(WORD w, WORD h, DWORD fcc) {
    surfaces.push_back(std::make_unique<Surface>(kOverlay, w, h, fcc));
    HRESULT r = -1;
    EXPECT_EQ(create({surfaces.back().get()}, &r), 1u);
    EXPECT_EQ(r, DD_OK);
    return *surfaces.back();
  }
  std::vector<std::unique_ptr<Surface>> surfaces;
};

TEST_P(PlanarTest, NinePlanarPackedCopyMatchesDatakit) {
  for (auto [w, h] : {std::pair<WORD, WORD>{320, 240}, {100, 80}}) {
    for (DWORD fcc : {FOURCC_YVU9, FOURCC_IF09, FOURCC_IV31, FOURCC_IV32}) {
      Surface& s = make(w, h, fcc);
      const datakit::YuvPlanar want = datakit::yuvPlanar9(picture(w, h), w, h);
      // The planes are written straight into the surface's memory, as an application would between
      // lock and unlock; the unlock then starts the conversion.
      std::memcpy(reinterpret_cast<void*>(s.gbl.fpVidMem), want.planar.data(), want.planar.size());
      chipClearRecords();
      ASSERT_EQ(unlock(s), DD_OK);
      drain();
      // The packed copy follows the planar data, for which 10/8 byte per pixel is set aside: 96000
      // for 320 x 240 and 10000 for 100 x 80, both already multiples of 16.
      const uint32_t at = align16(uint64_t{h} * w * 10 / 8);
      if (w == 320) {
        EXPECT_EQ(at, 96000u);
        EXPECT_EQ(storesTo(0x80023F00, 0x308), (std::vector<uint32_t>{640}));
        // Two chroma planes, each a quarter of the picture's size both ways: 80 x 60.
        EXPECT_EQ(storesTo(0x80021600, 0x304), (std::vector<uint32_t>{60u << 16 | 80, 60u << 16 | 80}));
        EXPECT_EQ(storesTo(0x80021050, 0x318), (std::vector<uint32_t>{0x11111111, 0x44444444}));
        // 80-byte chroma rows: 20 words, in five bursts of four.
        uint32_t words = 0;
        for (const ChipStoreRecord& r : chipStores())
          if (r.handle == 0x80021600 && r.method >= 0x400) ++words;
        EXPECT_EQ(words, 2u * 60 * 20);
      }
      const uint8_t* packed = reinterpret_cast<const uint8_t*>(s.gbl.fpVidMem) + at;
      // Only the two bytes per pixel of each line are compared; padding up to the pitch is not
      // checked.
      for (uint32_t y = 0; y < h; ++y)
        ASSERT_EQ(std::memcmp(packed + size_t(y) * want.packedPitch, &want.packed[size_t(y) * want.packedPitch],
                              size_t(w) * 2),
                  0)
            << w << "x" << h << " line " << y;
      EXPECT_EQ(rec->yuvConversionBusy, 1);
      EXPECT_EQ(rec->subchannel7Object, 0u);
      // The conversion changes objects that other drawing relies on, so it has to put their
      // format, pattern and binding back.
      EXPECT_EQ(chipObjectMethod(rec->channel, 0x80023F00, 0x300), 0x01000000u) << "the mode's format again";
      EXPECT_EQ(chipObjectMethod(rec->channel, 0x80021050, 0x310), 0xFF00u) << "an opaque pattern again";
      EXPECT_EQ(chipBoundHandle(rec->channel, 5), 0x80021500u);
      surfaces.pop_back();
    }
  }
}

TEST_P(PlanarTest, Yv12ConvertsIntoEachSurfacesOwnImage) {
  Surface& a = make(320, 240, FOURCC_YV12);
  Surface& b = make(320, 240, FOURCC_YV12);
  Surface& c = make(100, 80, FOURCC_YV12);
  EXPECT_EQ(Yv12PackedImage(a.gbl), rec->yv12TargetA);
  EXPECT_NE(Yv12PackedImage(c.gbl), Yv12PackedImage(b.gbl)) << "a third surface has its own image";
  for (Surface* s : {&a, &b, &c}) {
    const uint32_t w = s->gbl.wWidth, h = s->gbl.wHeight;
    const datakit::YuvPlanar want = datakit::yuvPlanar12(picture(w, h), w, h);
    std::memcpy(reinterpret_cast<void*>(s->gbl.fpVidMem), want.planar.data(), want.planar.size());
    chipClearRecords();
    ASSERT_EQ(unlock(*s), DD_OK);
    drain();
    if (w == 320) {
      // 1280 is twice the packed pitch of 640, and 120 is half the 240 lines.
      EXPECT_EQ(storesTo(0x80023FD2, 0x318), (std::vector<uint32_t>{1280}));
      EXPECT_EQ(storesTo(0x80023FD2, 0x320), (std::vector<uint32_t>{120}));
      EXPECT_EQ(storesTo(0x80023FD0, 0x324), (std::vector<uint32_t>{0x201}));
      EXPECT_EQ(storesTo(0x80023FE3, 0x320), (std::vector<uint32_t>{120}));
      EXPECT_EQ(chipStores().size(), 36u);
    }
    // The packed image lies apart from the planes and is known by its chip address, so it is
    // translated to a pointer before reading.
    const uint8_t* packed = chipPtrAs<uint8_t>(Yv12PackedImage(s->gbl));
    ASSERT_NE(packed, nullptr);
    for (uint32_t y = 0; y < h; ++y)
      ASSERT_EQ(std::memcmp(packed + size_t(y) * want.packedPitch, &want.packed[size_t(y) * want.packedPitch],
                            size_t(w) * 2),
                0)
          << w << "x" << h << " line " << y;
  }
}

// A width of 102 fits neither planar layout, so the unlock succeeds without a store. UYVY sends
// nothing either, but because it is packed already; PlanarConvertible tells the two apart.
TEST_P(PlanarTest, SizesTheLayoutsDoNotCoverAreLeftAlone) {
  Surface& nine = make(102, 80, FOURCC_YVU9);
  Surface& twelve = make(102, 80, FOURCC_YV12);
  Surface& uyvy = make(64, 64, FOURCC_UYVY);
  for (Surface* s : {&nine, &twelve, &uyvy}) {
    chipClearRecords();
    EXPECT_EQ(unlock(*s), DD_OK);
    EXPECT_EQ(chipStores().size(), 0u);
  }
  EXPECT_FALSE(PlanarConvertible(nine.lcl));
  EXPECT_FALSE(PlanarConvertible(twelve.lcl));
  EXPECT_TRUE(PlanarConvertible(uyvy.lcl));
}

INSTANTIATE_TEST_SUITE_P(Fifo, PlanarTest, ::testing::Values(128u, 32u));

}  // namespace
