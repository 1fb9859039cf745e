// The splitter: rebasing, cuts down to the depth bound, winding, fog and colours of the pieces,
// odd coordinates (NaN, infinite, zero rhw), the push member's restored vertices.
#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

// Sends single triangles through the splitter and checks the vertices that come out, either
// recorded from the FIFO or read back from the push buffer. The vertices are raw 32-bit words: fog
// sits in the top byte of word 0, the colour in word 1, the position in words 2 and 3, and the
// texture coordinates in words 6 and 7, so floats are recovered by their bits. Each test calls
// start before it touches the context c, with true for the push path. Push calls are bracketed by
// loading and storing the cursor.
float asFloat(uint32_t w) { return std::bit_cast<float>(w); }

struct Piece {
  ChipVertex v[3];
  // Twice the signed area; the tests use only its sign, which tells the winding. With y pointing
  // down, clockwise is positive: (0, 0), (64, 0), (0, 64) gives 64 * 64 = 4096.
  double area() const {
    double x1 = asFloat(v[0].w[2]), y1 = asFloat(v[0].w[3]), x2 = asFloat(v[1].w[2]), y2 = asFloat(v[1].w[3]),
           x3 = asFloat(v[2].w[2]), y3 = asFloat(v[2].w[3]);
    return (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
  }
};

class SplitTest : public EmitTest {
 protected:
  // The low 12 bits of word 0 differ by the vertex's place in the triangle, so this also catches
  // vertices sent out of order. The mask leaves out the fog byte. The loop stops before an
  // incomplete last triangle, since the size check does not end the function.
  std::vector<Piece> pieces(const std::vector<ChipVertex>& cv) {
    std::vector<Piece> out;
    EXPECT_EQ(cv.size() % 3, 0u);
    for (size_t i = 0; i + 2 < cv.size(); i += 3) {
      EXPECT_EQ(cv[i].w[0] & 0xFFF, 0x00Du);
      EXPECT_EQ(cv[i + 1].w[0] & 0xFFF, 0x00Eu);
      EXPECT_EQ(cv[i + 2].w[0] & 0xFFF, 0xEDFu);
      out.push_back(Piece{{cv[i], cv[i + 1], cv[i + 2]}});
    }
    return out;
  }
  std::vector<Piece> splitFifo(float limit, D3DTLVERTEX a, D3DTLVERTEX b, D3DTLVERTEX e, uint32_t variant = 0) {
    // Old records have to go first, or the count would include pieces of an earlier call.
    chipClearRecords();
    SplitTriangle(limit, a, b, e, c, variant);
    // The depth outlives the call, so it must be back at 0 before the next triangle is split.
    EXPECT_EQ(splitDepth, 0u);
    std::vector<Piece> p = pieces(fifoVertices());
    settleChip();
    return p;
  }
};

TEST_F(SplitTest, ATriangleThatFitsAfterRebasingIsDrawnOnce) {
  start(false);
  c->texelOffset = 0.125f;
  // The smallest u is 100.25 and the smallest v 3.5, so 100 and 3 are taken off before the texel
  // offset: the first u becomes 100.25 - 100 - 0.125 = 0.125.
  auto p = splitFifo(8.0f, V(0, 0, 0xFF808080, 0xFF000000, 100.25f, 3.5f), V(10, 0, 0xFF808080, 0xFF000000, 100.75f, 3.5f),
                     V(0, 10, 0xFF808080, 0xFF000000, 100.5f, 4.0f));
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(asFloat(p[0].v[0].w[6]), 0.25f - 0.125f);
  EXPECT_EQ(asFloat(p[0].v[1].w[6]), 0.75f - 0.125f);
  EXPECT_EQ(asFloat(p[0].v[2].w[6]), 0.5f - 0.125f);
  EXPECT_EQ(asFloat(p[0].v[0].w[7]), 0.5f - 0.125f);
  EXPECT_EQ(asFloat(p[0].v[2].w[7]), 1.0f - 0.125f);
}

TEST_F(SplitTest, NegativeMinimaRebaseDownward) {
  start(false);
  c->texelOffset = 0.0f;
  // A negative minimum moves up by one more than its whole part, even when it is a whole number:
  // -2.0 shifts by 3 to 1.0, and -2.5 shifts by 3 to 0.5. -0.0 does not count as negative and
  // stays.
  struct Case {
    float min;
    float shift;
  } cases[] = {{-0.5f, 1.0f}, {-2.0f, 3.0f}, {-2.5f, 3.0f}, {-0.0f, 0.0f}, {2.0f, -2.0f}};
  for (const Case& k : cases) {
    auto p = splitFifo(8.0f, V(0, 0, 0, 0, k.min), V(10, 0, 0, 0, k.min + 1), V(0, 10, 0, 0, k.min + 0.5f));
    ASSERT_EQ(p.size(), 1u) << k.min;
    EXPECT_EQ(asFloat(p[0].v[0].w[6]), k.min + k.shift) << k.min;
  }
}

TEST_F(SplitTest, CutsGoDownToTheDepthBoundAndKeepTheWinding) {
  start(false);
  // tu spans 1000: every level still spans too much, so the bound decides: 4 levels, 256 pieces.
  auto p = splitFifo(1.0f, V(0, 0, 0, 0, 0), V(64, 0, 0, 0, 1000), V(0, 64, 0, 0, 0, 1000));
  // Each cut makes four pieces, hence 4 * 4 * 4 * 4. Four halvings leave a span of 1000 / 16 =
  // 62.5, still far over the limit of 1.
  EXPECT_EQ(p.size(), 256u);
  for (const Piece& q : p) EXPECT_GT(q.area(), 0.0) << "clockwise like the original";
  // The last two corners are swapped together with their texture coordinates, so only the winding
  // changes.
  auto ccw = splitFifo(1.0f, V(0, 0, 0, 0, 0), V(0, 64, 0, 0, 0, 1000), V(64, 0, 0, 0, 1000));
  EXPECT_EQ(ccw.size(), 256u);
  for (const Piece& q : ccw) EXPECT_LT(q.area(), 0.0);
  // One level is enough when the halves fit.
  auto one = splitFifo(6.0f, V(0, 0, 0, 0, 0), V(64, 0, 0, 0, 10), V(0, 64, 0, 0, 0, 0));
  // The span of 10 is over the limit of 6, but its half, 5, fits.
  EXPECT_EQ(one.size(), 4u);
}

TEST_F(SplitTest, OddCoordinatesAreBoundedAndNeverConvertedToIntegers) {
  start(false);
  for (float odd : {NAN, INFINITY, -INFINITY, 3e38f, -3e38f}) {
    auto p = splitFifo(4.0f, V(0, 0, 0, 0, odd), V(10, 0, 0, 0, 1), V(0, 10, 0, 0, 2));
    EXPECT_GE(p.size(), 1u) << odd;
    EXPECT_LE(p.size(), 256u) << odd;
  }
  // NaN does not cut: drawn once.
  EXPECT_EQ(splitFifo(4.0f, V(0, 0, 0, 0, NAN), V(10, 0, 0, 0, 1), V(0, 10, 0, 0, 2)).size(), 1u);
  // rhw 0 on both ends of an edge: the midpoint takes the plain average, not 0/0.
  auto z = splitFifo(4.0f, V(0, 0, 0, 0, 0, 0, 0.5f, 0.0f), V(10, 0, 0, 0, 10, 0, 0.5f, 0.0f),
                     V(0, 10, 0, 0, 0, 0, 0.5f, 0.0f));
  // The u span goes 10, 5, 2.5 and fits under 4 after two cuts: 4 * 4 pieces.
  ASSERT_EQ(z.size(), 16u);
  for (const Piece& q : z)
    for (const ChipVertex& v : q.v) EXPECT_FALSE(std::isnan(asFloat(v.w[6])));
}

TEST_F(SplitTest, MirrorNeedsAnEvenBaseAndClampNone) {
  start(false);
  c->texelOffset = 0.0f;
  uint32_t saved = c->controlWord;
  // Mirroring repeats every two units, so an odd base would flip the image: 5.25 may become 1.25
  // but not 0.25.
  c->controlWord = (saved & ~0xF0u) | 2u << 4;  // u mirrored
  auto p = splitFifo(8.0f, V(0, 0, 0, 0, 5.25f), V(10, 0, 0, 0, 6.0f), V(0, 10, 0, 0, 5.5f));
  EXPECT_EQ(asFloat(p[0].v[0].w[6]), 1.25f) << "base 4, not 5";
  // A clamped coordinate past 1 shows the edge texel; moved down to 0.25 it would show the inside
  // of the texture.
  c->controlWord = (saved & ~0xF0u) | 3u << 4;  // u clamped
  p = splitFifo(8.0f, V(0, 0, 0, 0, 5.25f), V(10, 0, 0, 0, 6.0f), V(0, 10, 0, 0, 5.5f));
  EXPECT_EQ(asFloat(p[0].v[0].w[6]), 5.25f) << "kept";
  c->controlWord = saved;
}

TEST_F(SplitTest, PiecesCarryTheMembersColoursAndFog) {
  start(false);
  D3DTLVERTEX a = V(0, 0, 0x11223344, 0xFF000000), b = V(10, 0, 0x55667788, 0x00000000),
              e = V(0, 10, 0x99AABBCC, 0x80000000);
  auto fog = splitFifo(8.0f, a, b, e, 1);
  ASSERT_EQ(fog.size(), 1u);
  // Fog is 255 minus the specular alpha: 0xFF gives 0, 0x00 gives 255 and 0x80 gives 0x7F.
  EXPECT_EQ(fog[0].v[0].w[0] >> 24, 0u);
  EXPECT_EQ(fog[0].v[1].w[0] >> 24, 255u);
  EXPECT_EQ(fog[0].v[2].w[0] >> 24, 0x7Fu);
  EXPECT_EQ(fog[0].v[1].w[1], 0x55667788u);
  // Variant 9 is the fog bit 1 plus the flat bit 8: all corners take colour and fog from the first
  // vertex.
  auto flat = splitFifo(8.0f, a, b, e, 9);
  EXPECT_EQ(flat[0].v[1].w[0] >> 24, 0u) << "the first vertex's fog";
  EXPECT_EQ(flat[0].v[2].w[1], 0x11223344u);
  auto decal = splitFifo(8.0f, a, b, e, 16);
  // Variant 16 replaces the vertex colour with white.
  EXPECT_EQ(decal[0].v[2].w[1], 0xFFFFFFFFu);
  // The specular bit draws the same.
  for (uint32_t variant : {0u, 1u, 8u, 9u, 16u, 17u}) {
    // A u of 9 against a limit of 1 forces cuts, so the computed midpoints are compared too, over
    // all eight words of each vertex.
    auto with = splitFifo(1.0f, a, V(10, 0, 0x55667788, 0, 9.0f), e, variant | 2);
    auto without = splitFifo(1.0f, a, V(10, 0, 0x55667788, 0, 9.0f), e, variant);
    ASSERT_EQ(with.size(), without.size());
    for (size_t i = 0; i < with.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(std::memcmp(with[i].v[k].w, without[i].v[k].w, 32), 0);
  }
  // Midpoint colours: bytes averaged, the odd bit dropped.
  auto cut = splitFifo(1.0f, V(0, 0, 0x000000FF, 0x01000003), V(10, 0, 0x02000001, 0xFF0000FF, 4.0f),
                       V(0, 10, 0x000000FF, 0x01000003), 1);
  // The span goes 4, 2, 1, and a span equal to the limit is not cut again, so two levels give 16.
  ASSERT_EQ(cut.size(), 16u);
}

TEST_F(SplitTest, ThePushMemberRestoresTheArrayBitForBit) {
  start(true);
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0, 0, -7.25f, 1e20f), V(30, 0, 0, 0, 90.0f, -3.0f), V(0, 30, 0, 0, NAN, 0.5f)};
  std::vector<D3DTLVERTEX> before = v;
  uint32_t at = c->pushWriteIndex, half = c->pushHalf;
  LoadPushCursor(c);
  SplitTrianglePush(2.0f, &v[0], &v[1], &v[2], c, 0);
  StorePushCursor(c);
  // The push member gets pointers into the caller's array, so changes made while splitting must be
  // undone. Comparing bytes is needed because the array holds a NaN, which never equals itself.
  EXPECT_EQ(std::memcmp(v.data(), before.data(), sizeof(D3DTLVERTEX) * 3), 0);
  EXPECT_EQ(splitDepth, 0u);
  // 64 is 4 * 4 * 4, one level fewer than the 256 pieces of the FIFO path.
  EXPECT_EQ(pushVertices(half, at, c->pushWriteIndex).size(), 3u * 64) << "three levels at most";
  // The same vertex passed twice.
  at = c->pushWriteIndex;
  LoadPushCursor(c);
  // Two arguments point to the same vertex, so a shift applied through both would count twice; the
  // original bits must still come back.
  SplitTrianglePush(2.0f, &v[1], &v[1], &v[0], c, 0);
  StorePushCursor(c);
  EXPECT_EQ(std::memcmp(v.data(), before.data(), sizeof(D3DTLVERTEX) * 3), 0);
}

TEST_F(SplitTest, APushPieceAtTheFullMarkGoesToTheOtherHalf) {
  start(true);
  // With the half filled to the mark, even a single uncut piece has to change halves.
  fillHalfTo(kPushFullMark);
  uint32_t half = c->pushHalf;
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0, 0, 0), V(30, 0, 0, 0, 1), V(0, 30)};
  LoadPushCursor(c);
  SplitTrianglePush(8.0f, &v[0], &v[1], &v[2], c, 0);
  StorePushCursor(c);
  EXPECT_EQ(c->pushHalf, half ^ kPushHalfBytes);
  // The new half starts with the context's texture and state words, ahead of the first vertex.
  std::vector<uint32_t> want = {0x0004E000u, c->textureDma, 0x0018E304u, c->textureOffsetWord, c->textureFormatWord,
                                c->filterWord, c->fogColor, c->controlWord, c->alphaTestWord};
  EXPECT_EQ(pushWords(c->pushHalf, 0, 9), want);
  EXPECT_EQ(pushWord(c->pushHalf, 9), 0x0020F000u);
  // Nine state words, then three vertices of one header and eight data words each: 3 * 9 = 27.
  EXPECT_EQ(c->pushWriteIndex, 9u + 27);
}

}  // namespace
