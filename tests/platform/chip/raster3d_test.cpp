// The 3D engine's rules: coverage and the top-left rule, dropped vertices, culling, sampling and
// addressing, key, modulation, alpha test, depth, fog and blend; and the class-72 object on the
// bus: rows into slots, launching vertices, the clip and the depth buffer.
#include "platform/chip/raster3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/chip/chip.h"
#include "platform/chip/numbers.h"
#include "platform/chip/zephapi.h"
#include "platform/win32/win32.h"

namespace {
using chip3d::Vertex;

Vertex at(float x, float y, uint32_t colour = 0xFFFFFFFF, float z = 0.5f) {
  return Vertex{0, colour, x, y, z, 1.0f, 0.0f, 0.0f};
}

uint32_t spreadBits(uint32_t v) {
  uint32_t r = 0;
  for (int b = 0; b < 16; ++b) r |= ((v >> b) & 1) << (2 * b);
  return r;
}

// A 16-bit texture of 2^n texels a side in Morton order.
struct Texture {
  std::vector<uint8_t> bytes;
  uint32_t n;
  Texture(uint32_t log2, uint32_t offset = 0) : bytes(offset + (2u << (2 * log2)), 0), n(log2), offset(offset) {}
  void set(uint32_t x, uint32_t y, uint16_t t) {
    std::memcpy(&bytes[offset + 2 * (spreadBits(x) | spreadBits(y) << 1)], &t, 2);
  }
  chip3d::State state(uint32_t format, uint32_t control) const {
    return chip3d::State{offset, format | n << 28, 0, 0, control, 0x800, bytes.data(), bytes.size()};
  }
  uint32_t offset;
};

TEST(Raster3d, TwoTrianglesOfASquareCoverEachPixelOnce) {
  Vertex a = at(0, 0), b = at(4, 0), c = at(4, 4), d = at(0, 4);
  int total = 0;
  for (int y = -1; y <= 5; ++y)
    for (int x = -1; x <= 5; ++x) {
      int n = chip3d::covers(a, b, c, x, y) + chip3d::covers(a, c, d, x, y);
      bool in = x >= 0 && x < 4 && y >= 0 && y < 4;
      EXPECT_EQ(n, in ? 1 : 0) << x << "," << y;
      total += n;
    }
  EXPECT_EQ(total, 16) << "left and top edges in, right and bottom out";
  // The winding does not change coverage.
  EXPECT_TRUE(chip3d::covers(a, c, b, 0, 0));
  EXPECT_FALSE(chip3d::covers(a, c, b, 4, 2));
}

TEST(Raster3d, NonFiniteAndFlatTrianglesAreDropped) {
  float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  Vertex a = at(0, 0), b = at(8, 0), c = at(0, 8);
  EXPECT_TRUE(chip3d::covers(a, b, c, 1, 1));
  for (int field = 0; field < 6; ++field) {
    Vertex bad = b;
    float* f[6] = {&bad.sx, &bad.sy, &bad.sz, &bad.rhw, &bad.tu, &bad.tv};
    *f[field] = field & 1 ? inf : nan;
    EXPECT_FALSE(chip3d::covers(a, bad, c, 1, 1)) << field;
  }
  EXPECT_FALSE(chip3d::covers(a, at(4, 0), at(8, 0), 2, 0)) << "no area";
}

struct Canvas {
  std::vector<uint16_t> colour = std::vector<uint16_t>(16 * 16, 0);
  std::vector<uint16_t> depth = std::vector<uint16_t>(16 * 16, 0xFFFF);
  chip3d::Target target(bool withDepth = true) {
    return chip3d::Target{reinterpret_cast<uint8_t*>(colour.data()), 32,
                          withDepth ? reinterpret_cast<uint8_t*>(depth.data()) : nullptr, 32, 0, 0, 16, 16, 16};
  }
  uint16_t at(int x, int y) const { return colour[y * 16 + x]; }
};

chip3d::State white(uint32_t control) {
  static const uint16_t texel = 0x7FFF;  // RGB555 white, 1 x 1 (wraps)
  return chip3d::State{0, 0x00100000, 0, 0, control, 0x800, reinterpret_cast<const uint8_t*>(&texel), 2};
}

TEST(Raster3d, CullingFollowsTheControlBits) {
  Vertex a = at(0, 0), b = at(8, 0), c = at(0, 8);  // area > 0 (clockwise on the screen)
  struct Case {
    uint32_t cull;
    bool drawsPositive, drawsNegative;
  } cases[] = {{0, true, true}, {1, true, true}, {2, true, false}, {3, false, true}};
  for (const Case& k : cases) {
    Canvas cv;
    EXPECT_EQ(chip3d::drawTriangle(white(0x40000000 | k.cull << 12), a, b, c, cv.target()) > 0, k.drawsPositive);
    EXPECT_EQ(chip3d::drawTriangle(white(0x40000000 | k.cull << 12), a, c, b, cv.target()) > 0, k.drawsNegative);
  }
}

TEST(Raster3d, ColoursAreLinearAndClippedToTheTarget) {
  Canvas cv;
  chip3d::Target t = cv.target();
  t.x1 = 3;  // the clip
  Vertex a = at(0, 0, 0xFF000000), b = at(8, 0, 0xFFFF0000), c = at(0, 8, 0xFF000000);
  EXPECT_EQ(chip3d::drawTriangle(white(0x40000000), a, b, c, t), 3u * 8 - 3);
  // At x = 2 the red channel is 2/8 of 255 = 63.75 -> 64.
  EXPECT_EQ(cv.at(2, 0), chip3d::toRgb555(0xFF400000));
  EXPECT_EQ(cv.at(3, 0), 0) << "clipped";
}

TEST(Raster3d, DepthTestsAndWrites) {
  Canvas cv;
  uint32_t lessEqualWrite = 0x40000000 | 0x02000000 | 4 << 16 | 0x200000;
  Vertex a = at(0, 0, 0xFFFF0000, 0.5f), b = at(8, 0, 0xFFFF0000, 0.5f), c = at(0, 8, 0xFFFF0000, 0.5f);
  chip3d::drawTriangle(white(lessEqualWrite), a, b, c, cv.target());
  EXPECT_EQ(cv.depth[16 + 1], chip3d::depthOf(0.5));
  EXPECT_EQ(chip3d::depthOf(0.5), 32768);
  Vertex fa = a, fb = b, fc = c;
  fa.sz = fb.sz = fc.sz = 0.75f;
  fa.colour = fb.colour = fc.colour = 0xFF0000FF;
  EXPECT_EQ(chip3d::drawTriangle(white(lessEqualWrite), fa, fb, fc, cv.target()), 0u) << "farther: hidden";
  EXPECT_EQ(chip3d::drawTriangle(white(0x40000000 | 0x01000000 | 4 << 16), fa, fb, fc, cv.target()), 36u)
      << "no test";
  EXPECT_EQ(cv.at(1, 1), 0x001F);
  EXPECT_EQ(cv.depth[16 + 1], chip3d::depthOf(0.5)) << "no write bit";
  struct Case {
    uint32_t f, v, ref;
    bool pass;
  } cases[] = {{1, 0, 0, false}, {2, 1, 2, true}, {2, 2, 2, false}, {3, 2, 2, true}, {4, 2, 2, true},
               {5, 3, 2, true}, {6, 2, 2, false}, {7, 2, 2, true}, {8, 0, 9, true}, {0, 0, 9, true}};
  for (const Case& k : cases) EXPECT_EQ(chip3d::compare(k.f, k.v, k.ref), k.pass) << k.f;
}

TEST(Raster3d, TexelsInMortonOrderWithAddressingAndFilter) {
  Texture tx(2, 6);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) tx.set(x, y, static_cast<uint16_t>(0x8000 | (x * 8) << 10 | (y * 8) << 5));
  bool keyed = false;
  auto red = [](uint32_t argb) { return (argb >> 16) & 0xFF; };
  auto green = [](uint32_t argb) { return (argb >> 8) & 0xFF; };
  chip3d::State s = tx.state(0, 0);  // ARGB1555, nearest, wrap
  EXPECT_EQ(chip3d::sampleTexture(s, 1.9, 2.2, &keyed), chip3d::expandTexel(0x8000 | 8 << 10 | 16 << 5, 0));
  EXPECT_EQ(red(chip3d::sampleTexture(s, 5.0, 0, &keyed)), red(chip3d::expandTexel(8 << 10, 0))) << "wrap";
  EXPECT_EQ(red(chip3d::sampleTexture(s, -1.0, 0, &keyed)), red(chip3d::expandTexel(24 << 10, 0)));
  s = tx.state(0, 2 << 4);  // mirror in u
  EXPECT_EQ(red(chip3d::sampleTexture(s, 4.5, 0, &keyed)), red(chip3d::expandTexel(24 << 10, 0)));
  EXPECT_EQ(red(chip3d::sampleTexture(s, 7.5, 0, &keyed)), 0u);
  s = tx.state(0, 3 << 4 | 3 << 6);  // clamp
  EXPECT_EQ(red(chip3d::sampleTexture(s, 99, -5, &keyed)), red(chip3d::expandTexel(24 << 10, 0)));
  EXPECT_EQ(green(chip3d::sampleTexture(s, 99, -5, &keyed)), 0u);
  s = tx.state(0, 2 | 3 << 4 | 3 << 6);  // bilinear
  uint32_t mid = chip3d::sampleTexture(s, 1.5, 0, &keyed);
  EXPECT_EQ(red(mid), (red(chip3d::expandTexel(8 << 10, 0)) + red(chip3d::expandTexel(16 << 10, 0)) + 1) / 2);
  // Past the context's limit the texels read 0.
  chip3d::State cut = tx.state(0, 0);
  cut.textureBytes = 6 + 2 * 4;  // texels 0..3 in Morton order: (0..1, 0..1)
  EXPECT_NE(chip3d::sampleTexture(cut, 1, 1, &keyed), 0u);
  EXPECT_EQ(chip3d::sampleTexture(cut, 2, 0, &keyed), 0u);
  // Key: the texel under the point equals the key.
  s = tx.state(0x10000 | (0x8000 | 8 << 10 | 16 << 5), 0);
  chip3d::sampleTexture(s, 1.2, 2.7, &keyed);
  EXPECT_TRUE(keyed);
  chip3d::sampleTexture(s, 2.2, 2.7, &keyed);
  EXPECT_FALSE(keyed);
}

TEST(Raster3d, TexelFormatsWiden) {
  struct Case {
    uint16_t t;
    uint32_t format, argb;
  } cases[] = {{0xFFFF, 0, 0xFFFFFFFF}, {0x7FFF, 0, 0x00FFFFFF}, {0x7C00, 0x100000, 0xFFFF0000},
               {0x8421, 0x100000, 0xFF080808}, {0xF0F0, 0x200000, 0xFF00FF00}, {0x1234, 0x200000, 0x11223344},
               {0xF800, 0x300000, 0xFFFF0000}, {0x07E0, 0x300000, 0xFF00FF00}, {0x0020, 0x300000, 0xFF000400}};
  for (const Case& k : cases) EXPECT_EQ(chip3d::expandTexel(k.t, k.format), k.argb) << std::hex << k.t;
}

TEST(Raster3d, PerspectiveCorrectCoordinates) {
  // A 4 x 4 texture whose texel x is its red: u along the row reveals the interpolation.
  Texture tx(2);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) tx.set(x, y, static_cast<uint16_t>((x * 8) << 10));
  chip3d::State s = tx.state(0x100000, 0x40000000 | 3 << 4 | 3 << 6);
  Canvas cv;
  // Near edge at x = 0 (rhw 1), far at x = 8 (rhw 1/4): halfway on the screen, u is 1/5 of the way.
  Vertex a{0, 0xFFFFFFFF, 0, 0, 0.5f, 1.0f, 0.0f, 0.0f}, b{0, 0xFFFFFFFF, 8, 0, 0.5f, 0.25f, 1.0f, 0.0f},
      c{0, 0xFFFFFFFF, 0, 8, 0.5f, 1.0f, 0.0f, 0.0f};
  chip3d::drawTriangle(s, a, b, c, cv.target(false));
  // At (4, 0): w = (0.5, 0.5, 0) -> u = (0.5 * 0.25) / (0.5 + 0.125) = 0.2 -> texel 0.8 -> 0.
  EXPECT_EQ(cv.at(4, 0) >> 10, 0);
  // At (6, 0): u = 0.75 * 0.25 / (0.25 + 0.1875) = 0.4286 -> texel 1.71 -> 1.
  EXPECT_EQ(cv.at(6, 0) >> 10, chip3d::toRgb555(chip3d::expandTexel(8 << 10, 0x100000)) >> 10);
}

// An 8 x 8 RGB555 texture with levels down to 2 x 2, each level one colour: red, green, blue.
struct Levels {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2 * (64 + 16 + 4));
  static constexpr uint16_t kColour[3] = {0x7C00, 0x03E0, 0x001F};
  Levels() {
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
      uint16_t t = kColour[i < 64 ? 0 : i < 80 ? 1 : 2];
      std::memcpy(&bytes[2 * i], &t, 2);
    }
  }
  chip3d::State state(uint32_t control, uint32_t filter = 0) const {
    return chip3d::State{0, 0x100000 | 3u << 28 | 1u << 24, filter, 0, control, 0x800, bytes.data(), bytes.size()};
  }
  static uint32_t of(int level) { return chip3d::expandTexel(kColour[level], 0x100000); }
};

TEST(Raster3d, TheFootprintChoosesTheLevel) {
  Levels tx;
  bool keyed = false;
  chip3d::State s = tx.state(0);
  // Steps per pixel in texture units: 1/8 is one level-0 texel.
  EXPECT_DOUBLE_EQ(chip3d::levelOfDetail(s, 1 / 8.0, 0, 0, 1 / 8.0), 0.0);
  EXPECT_DOUBLE_EQ(chip3d::levelOfDetail(s, 0, 2 / 8.0, 1 / 8.0, 0), 1.0) << "the longer axis";
  EXPECT_DOUBLE_EQ(chip3d::levelOfDetail(s, 3 / 8.0, 4 / 8.0, 0, 0), std::log2(5.0));
  EXPECT_DOUBLE_EQ(chip3d::levelOfDetail(tx.state(0, 0xE80000), 4 / 8.0, 0, 0, 0), 2.0 - 0.375) << "the bias";
  EXPECT_DOUBLE_EQ(chip3d::levelOfDetail(s, 0, 0, 0, 0), 0.0);
  struct Case {
    double lod;
    int level;
  } nearest[] = {{-3, 0}, {0.49, 0}, {0.5, 1}, {1.2, 1}, {1.6, 2}, {2.0, 2}, {7.0, 2}};
  for (const Case& k : nearest)
    EXPECT_EQ(chip3d::sampleTexture(s, 3.5, 5.5, k.lod, &keyed), Levels::of(k.level)) << k.lod;
  // Bilinear: the next level comes in over the band of byte 3 around the middle of a level.
  auto blue = [](uint32_t argb) { return argb & 0xFF; };
  chip3d::State half = tx.state(2, 0x80u << 24), none = tx.state(2, 0), full = tx.state(2, 0xFFu << 24);
  EXPECT_EQ(chip3d::sampleTexture(half, 3.5, 5.5, 1.2, &keyed), Levels::of(1));
  EXPECT_EQ(chip3d::sampleTexture(half, 3.5, 5.5, 1.8, &keyed), Levels::of(2));
  EXPECT_EQ(blue(chip3d::sampleTexture(half, 3.5, 5.5, 1.5, &keyed)), 128u) << "halfway: half of each";
  EXPECT_EQ(blue(chip3d::sampleTexture(half, 3.5, 5.5, 1.625, &keyed)), 191u);
  EXPECT_EQ(chip3d::sampleTexture(none, 3.5, 5.5, 1.49, &keyed), Levels::of(1));
  EXPECT_EQ(chip3d::sampleTexture(none, 3.5, 5.5, 1.5, &keyed), Levels::of(2));
  EXPECT_EQ(blue(chip3d::sampleTexture(full, 3.5, 5.5, 1.3, &keyed)), 76u) << "(0.3 - 0.5) / (255 / 256) + 0.5 of blue";
  EXPECT_EQ(chip3d::sampleTexture(full, 3.5, 5.5, 2.5, &keyed), Levels::of(2)) << "no level below the smallest";
  // One level only: the format's smallest edge is level 0's.
  chip3d::State single = s;
  single.format = 0x100000 | 3u << 28 | 3u << 24;
  EXPECT_EQ(chip3d::sampleTexture(single, 3.5, 5.5, 2.0, &keyed), Levels::of(0));
}

TEST(Raster3d, MinifiedTrianglesSampleTheirLevels) {
  Levels tx;
  chip3d::State s = tx.state(0x40000000 | 3 << 4 | 3 << 6);
  // The texture over 8, 4 and 2 pixels: one, two and four texels a pixel.
  for (int level = 0; level < 3; ++level) {
    Canvas cv;
    float e = float(8 >> level);
    Vertex a{0, 0xFFFFFFFF, 0, 0, 0.5f, 1.0f, 0, 0}, b{0, 0xFFFFFFFF, e, 0, 0.5f, 1.0f, 1, 0},
        c{0, 0xFFFFFFFF, 0, e, 0.5f, 1.0f, 0, 1};
    EXPECT_GT(chip3d::drawTriangle(s, a, b, c, cv.target(false)), 0u);
    EXPECT_EQ(cv.at(0, 0), chip3d::toRgb555(Levels::of(level))) << level;
  }
  // A receding strip: rows near the viewer sample level 0, far ones smaller levels, in order.
  Canvas cv;
  Vertex n0{0, 0xFFFFFFFF, 0, 15, 0.5f, 1.0f, 0, 1}, n1{0, 0xFFFFFFFF, 16, 15, 0.5f, 1.0f, 1, 1},
      f0{0, 0xFFFFFFFF, 0, 0, 0.5f, 1 / 16.0f, 0, 0}, f1{0, 0xFFFFFFFF, 16, 0, 0.5f, 1 / 16.0f, 1, 0};
  chip3d::drawTriangle(s, f0, f1, n0, cv.target(false));
  chip3d::drawTriangle(s, f1, n1, n0, cv.target(false));
  EXPECT_EQ(cv.at(8, 14), chip3d::toRgb555(Levels::of(0)));
  EXPECT_EQ(cv.at(8, 0), chip3d::toRgb555(Levels::of(2)));
  int last = 2;
  for (int y = 0; y < 15; ++y) {
    int level = 0;
    while (level < 3 && cv.at(8, y) != chip3d::toRgb555(Levels::of(level))) ++level;
    ASSERT_LT(level, 3) << y;
    EXPECT_LE(level, last) << y;
    last = level;
  }
}

TEST(Raster3d, ModulateAlphaTestFogAndBlend) {
  EXPECT_EQ(chip3d::modulate(0xFF80FF00, 0x80FFFF80), 0x8080FF00u);
  EXPECT_EQ(chip3d::applyFog(0x80FF0000, 0x0000FF, 255), 0x800000FFu);
  EXPECT_EQ(chip3d::applyFog(0x80FF0000, 0x0000FF, 0), 0x80FF0000u);
  EXPECT_EQ(chip3d::applyFog(0x00FF0000, 0x0000FF, 51), 0x00CC0033u);
  uint32_t src = 0x40FF8000, dst = 0xFF0080FF;
  struct Case {
    uint32_t control, out;
  } cases[] = {
      {0x00000100, 0x004080BF},  // src alpha: 64/255 of src, the rest of dst
      {0x00000900, 0x00BF8040},  // inverse source alpha
      {0x10000000, 0x00FFFFFF},  // add, saturated
      {0x50000000, 0x00FFFFFF},  // bit 28 adds over the other bits (the specular pass)
      {0x40000100, 0x00402000},  // alpha x src
      {0x40000C00, 0x00FF8000},  // bit 11 without bit 8: f = 1
      {0x60000000, 0x00004000},  // dst x src
      {0x60000400, 0x000040FF},  // dst x (1 - src)
      {0x80000100, 0x000060BF},  // (1 - alpha) dst
      {0xC0000000, 0x00000000},  // black
  };
  for (const Case& k : cases)
    EXPECT_EQ(chip3d::blendPixel(src, dst, k.control) & 0xFFFFFF, k.out) << std::hex << k.control;
  // The alpha test drops the pixel before anything is written.
  Canvas cv;
  chip3d::State s = white(0x40000000 | 0x01000000);
  s.alphaTest = 5 << 8 | 0x80;  // greater than 0x80
  Vertex a = at(0, 0, 0x80FFFFFF), b = at(8, 0, 0x80FFFFFF), c = at(0, 8, 0x80FFFFFF);
  EXPECT_EQ(chip3d::drawTriangle(s, a, b, c, cv.target()), 0u);
  s.alphaTest = 7 << 8 | 0x80;
  EXPECT_EQ(chip3d::drawTriangle(s, a, b, c, cv.target()), 36u);
}

// ---- The class-72 object on the bus ----

class Triangles : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    chipConfigure(ChipConfig());
    ch = ZephapiOpenChannel(0);
    ASSERT_NE(ch, 0u);
    const ChipArena& a = chipArena();
    // Video memory, the target surface and its clip, the depth buffer, and the triangle object
    // linked to them: its output through a clipping stage to the surface, its depth link from the
    // depth buffer's output.
    create(kChipClassDmaReadWrite, kVidMem);
    load(kVidMem, a.vidMemBase, a.vidMemBytes - 1, kChipDisplaySelector);
    for (uint32_t h : {kTriangleOut, kStageOut}) create(kChipClassConnector, h);
    create(kChipClassSurface, kTarget);
    st(1, 0, kTarget);
    st(1, kChipMethodFirstInput, kStageOut);
    st(1, kChipMethodSurfaceFormat, 0x1000000);
    st(1, kChipMethodSurfaceContext, kVidMem);
    st(1, kChipMethodSurfacePitch, 128);
    st(1, kChipMethodSurfaceOffset, 0);
    create(kChipClassClip, kClip);
    st(1, 0, kClip);
    st(1, kChipMethodOutput, kClipOut);
    st(1, 0x300, 0);
    st(1, 0x304, 16u << 16 | 64);
    create(kChipClassChainMiddle, kStage);
    st(1, 0, kStage);
    st(1, kChipMethodOutput, kStageOut);
    st(1, kChipMethodFirstInput, kTriangleOut);
    st(1, 0x208, kClipOut);
    create(kChipClassDepth, kDepth);
    st(1, 0, kDepth);
    st(1, kChipMethodOutput, kDepthOut);
    st(1, kChipMethodSurfaceContext, kVidMem);
    st(1, kChipMethodSurfacePitch, 128);
    st(1, kChipMethodSurfaceOffset, 0x10000);
    create(kChipClassTriangle, kTriangle);
    st(7, 0, kTriangle);
    st(7, kChipMethodOutput, kTriangleOut);
    st(7, kChipMethodTriangleDepthLink, kDepthOut);
    st(7, kChipMethodTextureContext, kVidMem);
    uint32_t words[6] = {0x100000, 0x100000, 0, 0, 0x40000000 | 0x02000000 | 2 << 16 | 0x200000, 0x800};
    for (int i = 0; i < 6; ++i) st(7, kChipMethodTextureOffset + 4 * i, words[i]);
    // A white texel at offset 0x100000 (a 1 x 1 texture).
    *static_cast<uint16_t*>(chipPtr(a.vidMemBase + 0x100000, 2)) = 0x7FFF;
    std::memset(chipPtr(a.vidMemBase + 0x10000, 128 * 32), 0xFF, 128 * 32);  // depth: far
    settle();
  }
  void TearDown() override { EXPECT_TRUE(chipFaults().empty()) << chipFaultText(); }
  void st(uint32_t sub, uint32_t method, uint32_t value) { chipStore32(ch + sub * kChipSubchannelBytes + method, value); }
  void create(uint32_t cls, uint32_t h) {
    st(0, kChipObjectWord, cls);
    st(0, kChipMethodCreate, h);
  }
  static constexpr uint32_t kVidMem = 0x1010, kTarget = 0x3F00, kClip = 0x1060, kClipOut = 0x1061, kDepth = 0x3F30,
                            kDepthOut = 0x3F31, kStage = 0x2F20, kStageOut = 0x2F21, kTriangle = 0x1B03,
                            kTriangleOut = 0x1B04;
  void load(uint32_t h, uint32_t base, uint32_t limit, uint32_t sel) {
    st(7, kChipObjectWord, h);
    st(7, kChipMethodDmaBase, base);
    st(7, kChipMethodDmaSelector, sel);
    st(7, kChipMethodDmaLimit, limit);
  }
  void settle() {
    for (int i = 0; i < 100000 && chipFifoCount(ch); ++i) chipLoad16(ch + 0x10);
  }
  void vertex(uint32_t row, uint32_t control, uint32_t colour, float x, float y, float z) {
    float f[6] = {x, y, z, 1.0f, 0.0f, 0.0f};
    uint32_t m = kChipMethodVertexRows + kChipVertexRowBytes * row;
    st(7, m, control);
    st(7, m + 4, colour);
    for (int i = 0; i < 6; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &f[i], 4);
      st(7, m + 8 + 4 * i, bits);
    }
  }
  uint16_t pixel(int x, int y) {
    settle();
    return *static_cast<uint16_t*>(chipPtr(chipArena().vidMemBase + y * 128 + x * 2, 2));
  }
  uint32_t ch = 0;
};

TEST_F(Triangles, TheLaunchingVertexDrawsFromItsSlots) {
  vertex(0, 0x000, 0xFFFF0000, 0, 0, 0.5f);
  vertex(1, 0x001, 0xFFFF0000, 20, 0, 0.5f);
  EXPECT_EQ(pixel(1, 1), 0) << "two slots draw nothing";
  vertex(2, 0x102, 0xFFFF0000, 0, 20, 0.5f);
  EXPECT_EQ(pixel(1, 1), 0x7C00);
  EXPECT_EQ(pixel(1, 17), 0) << "clipped to 16 rows";
  // The other half of the square from slots 2, 1 and 3: nearer is drawn, farther hidden.
  auto half = [&](uint32_t colour, float z) {
    vertex(3, 0x001, colour, 20, 0, z);
    vertex(4, 0x002, colour, 0, 20, z);
    vertex(5, 0x123, colour, 20, 20, z);
  };
  half(0xFF00FF00, 0.25f);
  EXPECT_EQ(pixel(15, 15), 0x03E0);
  EXPECT_EQ(pixel(1, 1), 0x7C00);
  half(0xFF0000FF, 0.75f);
  EXPECT_EQ(pixel(15, 15), 0x03E0);
  vertex(5, 0x000, 0xFF0000FF, 40, 0, 0.1f);
  vertex(6, 0x011, 0xFF0000FF, 60, 0, 0.1f);
  EXPECT_EQ(pixel(45, 1), 0) << "slot 1 twice: no launch";
}

TEST_F(Triangles, TheTargetAndTheDepthBufferAreFoundThroughTheLinks) {
  auto square = [&](uint32_t colour, float z) {
    vertex(0, 0x000, colour, 0, 0, z);
    vertex(1, 0x001, colour, 20, 0, z);
    vertex(2, 0x102, colour, 0, 20, z);
  };
  // Without the depth link the depth test has nothing to read: the far triangle is drawn too.
  square(0xFFFF0000, 0.25f);
  st(7, kChipMethodTriangleDepthLink, 0);
  square(0xFF0000FF, 0.75f);
  EXPECT_EQ(pixel(1, 1), 0x001F);
  st(7, kChipMethodTriangleDepthLink, kDepthOut);
  square(0xFFFF0000, 0.9f);
  EXPECT_EQ(pixel(1, 1), 0x001F) << "linked again: the depth buffer hides it";
  // Without an output link there is no target: nothing is drawn and the missing link recorded.
  st(7, kChipMethodOutput, 0);
  square(0xFF00FF00, 0.1f);
  EXPECT_EQ(pixel(1, 1), 0x001F);
  ASSERT_FALSE(chipFaults().empty());
  EXPECT_EQ(chipFaults()[0].kind, ChipFaultKind::MissingLink);
  chipClearRecords();
}

}  // namespace
