// Pixels on the chip's target: a point, a line, texels nearest and bilinear, fog, specular, z
// order, the blends, a key hole and rotated triangles.
#include "platform/chip/raster3d.h"
#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

// Tests set fields of the context c, call revalidate() to turn them into chip words, draw, drain
// and then read 16-bit pixels back from the 64 by 64 area. Expected values are either worked out
// by hand or computed with the chip3d functions. A field changed without revalidate() would not
// reach the derived words.
class GoldenTest : public EmitTest {
 protected:
  void SetUp() override {
    EmitTest::SetUp();
    start(false);
    // With z off and cull mode 1, which culls nothing, a test sees its pixels whatever the
    // winding. NearerPixelsStay turns z on again for itself.
    c->zEnable = 0;
    c->zWriteEnable = 0;
    c->cullMode = 1;
    revalidate();
    clear(0);
  }
  void revalidate() {
    // Marks all state groups but bit 0x100 as changed, so that ValidateState derives its words
    // anew from the fields a test has just set.
    c->dirtyBits = 0xFFFFFFFF & ~0x100u;
    ValidateState(c, nullptr);
    // Must come after ValidateState, which writes this field too. A limit far above the
    // coordinates used here keeps triangles from being split.
    c->textureCoordLimit = 512.0f;
  }
  uint32_t pitch() const { return static_cast<uint32_t>(target->s.gbl.lPitch); }
  // Returns a reference, so clear() writes through it and the tests read through it. Rows are
  // pitch() bytes apart and a pixel takes two bytes: px(10, 20) lies 20 pitches and 20 bytes past
  // the start.
  uint16_t& px(int x, int y) {
    return *static_cast<uint16_t*>(chipPtr(target->s.addr() + y * pitch() + 2 * x, 2));
  }
  void clear(uint16_t v) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) px(x, y) = v;
  }
  void clearZ(uint16_t v) {
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        *static_cast<uint16_t*>(chipPtr(zbuf->s.addr() + y * zbuf->s.gbl.lPitch + 2 * x, 2)) = v;
  }
  // Counts pixels that are not zero, so the result means something only after clear(0).
  int lit() {
    int n = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) n += px(x, y) != 0;
    return n;
  }
  // Reads the table directly instead of c->triangleRoutine. The index is twice variantBits plus
  // the push flag, and the mask keeps it within the 64 entries. It depends on variantBits, so
  // revalidate() has to run first.
  TriangleRoutineFn routine() { return TriangleRoutineTable[(c->variantBits * 2 + c->usesPushBuffer) & 63]; }
  // The drain comes before any pixel is read; without it the chip might not have drawn yet. A spec
  // of 1 asks the routine for a specular pass after the main one.
  void drawAll(const std::vector<D3DTRIANGLE>& t, const std::vector<D3DTLVERTEX>& v, uint32_t spec = 0) {
    draw(routine(), t, v, spec);
    drain();
  }
  // A square of two triangles from (x0, y0) to (x1, y1), texture 0..tmax.
  static std::vector<D3DTLVERTEX> square(float x0, float y0, float x1, float y1, uint32_t colour, uint32_t spec,
                                         float z = 0.5f, float tmax = 1.0f) {
    // Corners run top left, top right, bottom left, bottom right. squareTris() relies on this
    // order: its two triangles share the diagonal from 1 to 2 and wind the same way.
    return {V(x0, y0, colour, spec, 0, 0, z), V(x1, y0, colour, spec, tmax, 0, z), V(x0, y1, colour, spec, 0, tmax, z),
            V(x1, y1, colour, spec, tmax, tmax, z)};
  }
  static std::vector<D3DTRIANGLE> squareTris() { return {T(0, 1, 2), T(1, 3, 2)}; }
  // ValidateState with a null texture binds the default texture, so texels written here are the
  // ones the next draw samples.
  uint16_t* defaultTexels() { return reinterpret_cast<uint16_t*>(TexHeapAddress(c->defaultTextureOffset)); }
};

uint16_t rgb555(uint32_t argb) { return chip3d::toRgb555(argb); }

TEST_F(GoldenTest, APointAtIntegerCoordinatesIsOnePixel) {
  std::vector<D3DTLVERTEX> v = {V(10, 20, 0xFFFF0000)};
  // The count comes first, then the index of the first vertex: one point, vertex 0.
  D3DPOINT p{1, 0};
  // The routine takes the free FIFO count and returns the new one, which must be stored back or
  // the next draw would start from a stale count.
  rec->fifoFree = static_cast<uint16_t>(DrawPointRecords(1, B(&p), B(v.data()), c, 0, rec->fifoFree));
  drain();
  EXPECT_EQ(lit(), 1);
  // Red 255 keeps its top five bits, 31, and 31 << 10 is 0x7C00.
  EXPECT_EQ(px(10, 20), 0x7C00);
}

TEST_F(GoldenTest, ATenPixelLine) {
  std::vector<D3DTLVERTEX> v = {V(5, 30, 0xFF00FF00), V(15, 30, 0xFF00FF00)};
  D3DLINE l{0, 1};
  rec->fifoFree = static_cast<uint16_t>(DrawLineRecords(1, B(&l), B(v.data()), c, 0, rec->fifoFree));
  drain();
  // The far end is not drawn: from 5 to 15 the pixels are 5 to 14, in a single row.
  EXPECT_EQ(lit(), 10);
  for (int x = 5; x < 15; ++x) EXPECT_EQ(px(x, 30), 0x03E0) << x;
  // Vertical: thickened to the right.
  clear(0);
  v = {V(40, 5, 0xFF0000FF), V(40, 15, 0xFF0000FF)};
  rec->fifoFree = static_cast<uint16_t>(DrawLineRecords(1, B(&l), B(v.data()), c, 0, rec->fifoFree));
  drain();
  EXPECT_EQ(lit(), 10);
  EXPECT_EQ(px(40, 5), 0x001F);
}

TEST_F(GoldenTest, RotatedTrianglesGiveTheSamePixels) {
  std::vector<D3DTLVERTEX> v = {V(3.3f, 2.7f, 0xFFFF0000), V(50.6f, 9.1f, 0xFF00FF00), V(17.2f, 55.9f, 0xFF0000FF)};
  std::vector<uint16_t> first;
  // The three index orders are rotations of one another, so the winding stays the same and only
  // the starting vertex changes.
  for (auto t : {T(0, 1, 2), T(1, 2, 0), T(2, 0, 1)}) {
    clear(0);
    drawAll({t}, v);
    std::vector<uint16_t> now;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) now.push_back(px(x, y));
    // The first rotation becomes the reference and is compared with itself; the later two do the
    // real checking.
    if (first.empty()) first = now;
    EXPECT_EQ(now, first);
  }
  // Guards against three equal but empty images. The triangle covers about 1214 pixels, so 500
  // leaves a wide margin.
  EXPECT_GT(lit(), 500);
}

TEST_F(GoldenTest, FogOf255IsTheFogColour) {
  c->fogEnable = 1;
  c->fogColor = 0x0000FF00;
  revalidate();
  // The top byte of specular is the share of the pixel's own colour that survives the fog. At 0
  // the red square turns fully into the green fog colour; at 255, below, it stays red.
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFFFF0000, 0x00000000));
  EXPECT_EQ(px(3, 3), 0x03E0);
  clear(0);
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFFFF0000, 0xFF000000));
  EXPECT_EQ(px(3, 3), 0x7C00) << "specular alpha 255: no fog";
}

TEST_F(GoldenTest, TheSpecularPassIsAdded) {
  c->alphaBlendEnable = 1;  // ONE, ONE: the main pass adds too
  c->srcBlend = c->destBlend = 2;
  revalidate();
  // The last argument asks for the deferred specular pass. Over black, red 0x40 gives 64 >> 3 = 8
  // and specular green 0x20 gives 32 >> 3 = 4, so both passes show up in separate channels.
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFF400000, 0x00002000), 1);
  EXPECT_EQ(px(3, 3), 8u << 10 | 4u << 5);
  // Interleaved members add it per triangle.
  c->specularEnable = 1;
  revalidate();
  // Proves that the routine picked next is a specular one. It adds specular by itself, which is
  // why the following draw passes no spec argument.
  ASSERT_EQ(c->variantBits, 2u);
  clear(0);
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFF400000, 0x00002000));
  EXPECT_EQ(px(3, 3), 8u << 10 | 4u << 5);
}

TEST_F(GoldenTest, NearerPixelsStay) {
  c->zEnable = 1;
  c->zWriteEnable = 1;
  c->zFunc = 4;  // less or equal
  revalidate();
  // Both orders are needed: near first shows that the far square is rejected, far first shows that
  // the near one overwrites it.
  for (int order = 0; order < 2; ++order) {
    clear(0);
    // 0xFFFF is the farthest depth, so the first square drawn passes the test everywhere.
    clearZ(0xFFFF);
    auto nearSq = square(0, 0, 16, 16, 0xFFFF0000, 0xFF000000, 0.2f);
    auto farSq = square(8, 8, 24, 24, 0xFF00FF00, 0xFF000000, 0.8f);
    if (order == 0) {
      drawAll(squareTris(), nearSq);
      drawAll(squareTris(), farSq);
    } else {
      drawAll(squareTris(), farSq);
      drawAll(squareTris(), nearSq);
    }
    // The squares overlap from 8 to 15. Pixel (10, 10) lies in both and must be red, (20, 20) only
    // in the far one, (2, 2) only in the near one.
    EXPECT_EQ(px(10, 10), 0x7C00) << order;
    EXPECT_EQ(px(20, 20), 0x03E0) << order;
    EXPECT_EQ(px(2, 2), 0x7C00) << order;
  }
}

TEST_F(GoldenTest, TexelsNearestAndBilinear) {
  uint16_t* tx = defaultTexels();
  ASSERT_NE(tx, nullptr);
  // A 4 x 4 ARGB1555 texture with sixteen different colours, Morton ordered.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) tx[spread(x) | spread(y) << 1] = uint16_t(0x8000 | (x * 8) << 10 | (y * 8) << 5 | 31);
  c->textureHandle = 1;
  c->textureMapBlend = 1;  // decal
  revalidate();
  // Four texels spread over eight pixels, two pixels each. Pixel (3, 5) samples at u = 1.5, v =
  // 2.5 and so takes texel (1, 2); pixel (7, 7) samples at 3.5 and takes texel (3, 3).
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFFFFFFFF, 0xFF000000));
  // Pixel centres at integers: u = x / 2 texels.
  EXPECT_EQ(px(3, 5), uint16_t((1 * 8) << 10 | (2 * 8) << 5 | 31));
  EXPECT_EQ(px(0, 0), uint16_t(31));
  EXPECT_EQ(px(7, 7), uint16_t((3 * 8) << 10 | (3 * 8) << 5 | 31));

  c->textureMag = c->textureMin = 2;  // bilinear
  revalidate();
  // The low two bits of the control word carry the filter. Without this check the draw below could
  // still be nearest.
  ASSERT_EQ(c->controlWord & 3, 2u);
  clear(0);
  drawAll(squareTris(), square(0, 0, 8, 8, 0xFFFFFFFF, 0xFF000000));
  // The reference sampler gets the same words the context holds for the chip. The last value turns
  // the inclusive DMA limit into a size by adding one.
  chip3d::State s{c->textureOffsetWord, c->textureFormatWord, c->filterWord, c->fogColor, c->controlWord,
                  c->alphaTestWord, static_cast<const uint8_t*>(chipPtr(TexHeapBase(), 1)), uint64_t{TexDmaLimit()} + 1};
  bool keyed = false;
  for (int x : {1, 3, 6})
    for (int y : {1, 4}) {
      // The expected sample point includes the context's texelOffset, scaled by the texture's four
      // texels. At x = 1 and 3 the unshifted u is 0.5 and 1.5, at x = 6 it is exactly 3.
      double u = x / 2.0 - c->texelOffset * 4, v = y / 2.0 - c->texelOffset * 4;
      uint32_t want = chip3d::sampleTexture(s, u, v, &keyed);
      EXPECT_EQ(px(x, y), rgb555(want)) << x << "," << y;
    }
}

TEST_F(GoldenTest, AColourKeyCutsAHole) {
  uint16_t* tx = defaultTexels();
  ASSERT_NE(tx, nullptr);
  tx[0] = 0x8001;  // texel (0, 0)
  c->textureHandle = 1;
  c->textureMapBlend = 1;
  revalidate();
  // Patched after revalidate(), which would otherwise rebuild the word. The low 16 bits take the
  // key colour 0x8001, the value stored in texel (0, 0), and bit 16 is set with it.
  c->textureFormatWord = (c->textureFormatWord & ~0x1FFFFu) | 0x10000u | 0x8001u;
  drawAll(squareTris(), square(0, 0, 16, 16, 0xFFFFFFFF, 0xFF000000));
  EXPECT_EQ(px(1, 1), 0) << "keyed texel";
  EXPECT_EQ(px(3, 3), 0);
  EXPECT_EQ(px(4, 1), 0x7FFF);
  EXPECT_EQ(px(12, 12), 0x7FFF);
  // Sixteen pixels over four texels make each texel 4 by 4 pixels, so the hole takes 16 of the
  // 256. The other texels are white.
  EXPECT_EQ(lit(), 256 - 16);
}

TEST_F(GoldenTest, EveryBlendOnConstantColours) {
  const uint16_t dst = 0x4210;  // 16, 16, 16
  // All 169 pairs are drawn, including those for which the blend table holds only its default
  // entry.
  for (uint32_t sb = 1; sb <= 13; ++sb)
    for (uint32_t db = 1; db <= 13; ++db) {
      c->alphaBlendEnable = 1;
      c->srcBlend = sb;
      c->destBlend = db;
      revalidate();
      clear(dst);
      // An alpha of 0x80 makes the alpha factors neither 0 nor 1, and three different channels
      // show up a swapped one.
      uint32_t colour = 0x80C04020;
      drawAll(squareTris(), square(0, 0, 4, 4, colour, 0xFF000000));
      uint32_t texel = chip3d::expandTexel(0xFFFF, c->textureFormatWord);
      uint32_t src = chip3d::modulate(texel, colour);
      // The expected colour is computed from the context's own control word. This checks the
      // drawing against that word, not the word itself; the blend table is checked in
      // RenderStateTest.
      uint32_t want = chip3d::blendPixel(src, chip3d::fromRgb555(dst), c->controlWord);
      EXPECT_EQ(px(1, 1), rgb555(want)) << sb << "," << db << " control " << std::hex << c->controlWord;
      // A pixel outside the 4 by 4 square must keep the background.
      EXPECT_EQ(px(10, 10), dst);
    }
}

}  // namespace
