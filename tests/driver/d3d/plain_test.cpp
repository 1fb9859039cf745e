// The routines in front of the emitters: rhw 0 made 1.0, table fog bytes, the second pass left
// alone, points, point fill, wireframe edges, lines, the cull switch restored, RebindContext.
#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

// A copy of what a triangle routine was given at the moment of the call. It has to be a copy: the
// callers put cullMode and controlWord back afterwards, and the arrays they pass may not outlive
// the call.
struct Call {
  std::vector<D3DTRIANGLE> tris;
  std::vector<D3DTLVERTEX> verts;  // the vertices the triangles name, in list order
  uint32_t cullMode, controlWord, specularPass, fifoFree;
};
// Global because a table entry is a plain function pointer with nowhere to carry a test object.
// SetUp empties it.
std::vector<Call> gCalls;

// Takes the place of the emitters in the routine table, so the tests see what the front routines
// hand on without drawing.
uint32_t recordCall(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  Call call{{}, {}, c->cullMode, c->controlWord, s, f};
  for (uint32_t i = 0; i < n; ++i) {
    D3DTRIANGLE tr;
    // The arrays arrive as raw bytes, so records are copied out: 8 bytes for a triangle, 32 for a
    // vertex.
    std::memcpy(&tr, t + 8 * i, 8);
    call.tris.push_back(tr);
    for (uint32_t idx : {tr.v1, tr.v2, tr.v3}) {
      D3DTLVERTEX x;
      std::memcpy(&x, v + 32 * idx, 32);
      call.verts.push_back(x);
    }
  }
  gCalls.push_back(call);
  // One more than it was given, so the final result tells how many calls were made: three points
  // starting at 5 return 8.
  return f + 1;
}

class PlainTest : public EmitTest {
 protected:
  void SetUp() override {
    EmitTest::SetUp();
    start(false);
    // The table is shared by the whole program, so TearDown must put it back or later tests would
    // draw into the recorder.
    std::memcpy(saved, TriangleRoutineTable, sizeof saved);
    for (auto& r : TriangleRoutineTable) r = recordCall;
    gCalls.clear();
    // All ones means that the blend has no second pass.
    c->blendPassWord = 0xFFFFFFFF;
    // Mode 3 drops counter-clockwise triangles and differs from the mode 1 the routines switch to,
    // so a forgotten restore shows.
    c->cullMode = 3;
  }
  void TearDown() override {
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    EmitTest::TearDown();
  }
  TriangleRoutineFn saved[64];
};

TEST_F(PlainTest, ZeroRhwBecomesOneInTheCallersArray) {
  // Zero, negative zero and an ordinary value: the first two compare equal to zero and must both
  // be replaced.
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0, 0, 0, 0, 0.5f, 0.0f), V(10, 0, 0, 0, 0, 0, 0.5f, -0.0f),
                                V(0, 10, 0, 0, 0, 0, 0.5f, 0.25f)};
  std::vector<D3DTRIANGLE> t = {T(0, 1, 2)};
  EXPECT_EQ(PlainTriangles(1, B(t.data()), B(v.data()), c, 1, 40), 41u);
  EXPECT_EQ(v[0].rhw, 1.0f);
  EXPECT_EQ(v[1].rhw, 1.0f);
  EXPECT_EQ(v[2].rhw, 0.25f);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].verts[0].rhw, 1.0f);
  EXPECT_EQ(gCalls[0].specularPass, 1u);
  // The second pass of a two-pass blend leaves the vertices alone.
  v[0].rhw = 0.0f;
  // Makes the control word's blend bits equal to the second-pass word, which is how PlainTriangles
  // recognises the second pass.
  c->blendPassWord = c->controlWord & 0xF0000D00u;
  PlainTriangles(1, B(t.data()), B(v.data()), c, 0, 40);
  EXPECT_EQ(v[0].rhw, 0.0f);
}

TEST_F(PlainTest, TableFogBytes) {
  // The distance is 1 / rhw. Linear fog from 0 to 100 at rhw 1/64 leaves (100 - 64) / 100 = 0.36,
  // or 92. The bytes are the routine's own and not exact everywhere: exp(-1) would be about 94,
  // while 99 is expected.
  struct Case {
    uint32_t mode;
    float start, end, density, rhw;
    uint32_t byte;
  } cases[] = {
      {3, 0, 100, 0, 1.0f, 253},          {3, 0, 100, 0, 1.0f / 64, 92},   {3, 0, 100, 0, 1.0f / 128, 0},
      {3, 0, 100, 0, 0.02f, 129},         {3, 50, 50, 0, 1.0f, 0},         {1, 0, 0, 1.0f / 64, 1.0f / 64, 99},
      {1, 0, 0, 1.0f / 64, 1.0f / 128, 35}, {2, 0, 0, 1.0f / 64, 1.0f / 64, 99}, {2, 0, 0, 1.0f / 64, 1.0f / 128, 4},
      {1, 0, 0, 0, 1.0f, 255},            {2, 0, 0, 0, 1.0f, 255},         {1, 0, 0, 100.0f, 1.0f, 0},
      {1, 0, 0, NAN, 1.0f, 255},          {1, 0, 0, -5.0f, 1.0f, 255},
  };
  for (const Case& k : cases) {
    c->fogTableMode = k.mode;
    c->fogTableStart = k.start, c->fogTableEnd = k.end, c->fogTableDensity = k.density;
    // The reciprocal of the range, kept at 0 when start and end meet so that nothing is divided by
    // zero. That case expects byte 0.
    c->fogTableScale = k.end == k.start ? 0.0f : 1.0f / (k.end - k.start);
    std::vector<D3DTLVERTEX> v = {V(0, 0, 0, 0x00123456, 0, 0, 0.5f, k.rhw), V(10, 0), V(0, 10)};
    std::vector<D3DTRIANGLE> t = {T(0, 1, 2)};
    FogTableTriangles(1, B(t.data()), B(v.data()), c, 0, 0);
    // Only the top byte of specular is replaced; the colour below it stays. A zero, negative or
    // NaN density gives 255, no fog at all.
    EXPECT_EQ(v[0].specular >> 24, k.byte) << k.mode << " " << k.rhw << " " << k.density;
    EXPECT_EQ(v[0].specular & 0xFFFFFF, 0x123456u);
  }
  // Another mode leaves the vertices.
  c->fogTableMode = 4;
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0, 0x77123456), V(10, 0), V(0, 10)};
  std::vector<D3DTRIANGLE> t = {T(0, 1, 2)};
  FogTableTriangles(1, B(t.data()), B(v.data()), c, 0, 0);
  EXPECT_EQ(v[0].specular, 0x77123456u);
}

TEST_F(PlainTest, PointFillDrawsThreeSmallTrianglesPerKeptTriangle) {
  // Sets one of the cull bits of the control word, so that both the change during the call and the
  // restore after it can be seen.
  uint32_t control = c->controlWord | 0x2000;
  c->controlWord = control;
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10), V(5, 0)};
  // In turn clockwise, counter-clockwise, and flat because its three corners all lie on y = 0.
  // Mode 3 keeps just the first.
  std::vector<D3DTRIANGLE> t = {T(0, 1, 2), T(0, 2, 1), T(0, 1, 3)};
  EXPECT_EQ(PointFillTriangles(3, B(t.data()), B(v.data()), c, 0, 10), 11u);
  ASSERT_EQ(gCalls.size(), 1u) << "the counter-clockwise and the flat one removed";
  const Call& k = gCalls[0];
  EXPECT_EQ(k.cullMode, 1u);
  EXPECT_EQ(k.controlWord & 0x3000, 0x1000u);
  // One small triangle per corner. The nine vertices lie in order, so verts[3] begins the second
  // triangle, at v2 with x = 10.
  ASSERT_EQ(k.tris.size(), 3u);
  EXPECT_EQ(k.verts[1].sx, v[0].sx + 1.0f);
  EXPECT_EQ(k.verts[2].sy, v[0].sy + 1.0f);
  EXPECT_EQ(k.verts[3].sx, 10.0f);
  EXPECT_EQ(c->cullMode, 3u);
  EXPECT_EQ(c->controlWord, control) << "restored";
  gCalls.clear();
  c->cullMode = 1;
  PointFillTriangles(3, B(t.data()), B(v.data()), c, 0, 10);
  EXPECT_EQ(gCalls.size(), 3u) << "no culling: zero area drawn too";
}

TEST_F(PlainTest, PointsAreOnePixelTriangles) {
  std::vector<D3DTLVERTEX> v = {V(3, 4), V(5, 6), V(7, 8)};
  // Two points starting at vertex 1, then one at vertex 0, so the order drawn is 1, 2, 0.
  D3DPOINT p[2] = {{2, 1}, {1, 0}};
  EXPECT_EQ(DrawPointRecords(2, B(p), B(v.data()), c, 0, 5), 8u);
  ASSERT_EQ(gCalls.size(), 3u);
  // The point at (5, 6) becomes the triangle (5, 6), (6, 6), (5, 7), one pixel along each leg.
  EXPECT_EQ(gCalls[0].verts[0].sx, 5.0f);
  EXPECT_EQ(gCalls[0].verts[1].sx, 6.0f);
  EXPECT_EQ(gCalls[0].verts[2].sy, 7.0f);
  EXPECT_EQ(gCalls[2].verts[0].sx, 3.0f);
  EXPECT_EQ(gCalls[0].cullMode, 1u);
  EXPECT_EQ(c->cullMode, 3u);
}

TEST_F(PlainTest, WireframeDrawsTheEnabledEdges) {
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10)};
  struct Case {
    WORD flags;
    // Two triangles per enabled edge: 0x100 is v1-v2, 0x200 is v2-v3 and 0x400 is v3-v1. With no
    // edge set the routine may make no call at all, hence the test for an empty list.
    size_t tris;
  } cases[] = {{0x700, 6}, {0x300, 4}, {0x100, 2}, {0x400, 2}, {0, 0}};
  for (const Case& k : cases) {
    gCalls.clear();
    std::vector<D3DTRIANGLE> t = {T(0, 1, 2, k.flags)};
    WireframeTriangles(1, B(t.data()), B(v.data()), c, 0, 0);
    size_t n = gCalls.empty() ? 0 : gCalls[0].tris.size();
    EXPECT_EQ(n, k.tris) << std::hex << k.flags;
  }
  gCalls.clear();
  std::vector<D3DTRIANGLE> t = {T(0, 1, 2, 0x300)};
  WireframeTriangles(1, B(t.data()), B(v.data()), c, 0, 0);
  ASSERT_EQ(gCalls.size(), 1u);
  // v1-v2 is horizontal: its copies move down; v2-v3 is diagonal: down as well.
  EXPECT_EQ(gCalls[0].tris[0].v1, 0);
  // The original corners keep indices 0 to 2 and the moved copies follow, so 3 is the copy of v1.
  EXPECT_EQ(gCalls[0].tris[0].v3, 3);
  EXPECT_EQ(gCalls[0].verts[2].sy, 1.0f) << "copy of v1 moved down";
  // Culled with the kept mode.
  gCalls.clear();
  t = {T(0, 2, 1, 0x700)};
  WireframeTriangles(1, B(t.data()), B(v.data()), c, 0, 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(PlainTest, LinesThickenAcrossTheirDirection) {
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10), V(10, 10)};
  struct Case {
    D3DLINE l;
    // The expected shift of the copies. A mostly horizontal line moves down and a vertical one
    // moves right; the two exact diagonals, {0, 3} and {1, 2}, both move down.
    float dx, dy;
  } cases[] = {{{0, 1}, 0, 1}, {{0, 2}, 1, 0}, {{0, 3}, 0, 1}, {{1, 2}, 0, 1}};
  for (const Case& k : cases) {
    gCalls.clear();
    DrawLineRecords(1, B(&k.l), B(v.data()), c, 0, 0);
    ASSERT_EQ(gCalls.size(), 1u);
    ASSERT_EQ(gCalls[0].tris.size(), 2u);
    // Triangle (0, 1, 2): its third vertex is the moved copy of v1.
    const D3DTLVERTEX& moved = gCalls[0].verts[2];
    EXPECT_EQ(moved.sx - v[k.l.v1].sx, k.dx);
    EXPECT_EQ(moved.sy - v[k.l.v1].sy, k.dy);
    EXPECT_EQ(gCalls[0].cullMode, 1u);
  }
  EXPECT_EQ(c->cullMode, 3u);
}

TEST_F(PlainTest, RebindClearsTheBitAndReloadsAMarkedTexture) {
  c->dirtyBits |= 0x100;
  uint32_t offset = c->defaultTextureOffset;
  RebindContext(c, nullptr);
  EXPECT_EQ(c->dirtyBits & 0x100, 0u);
  EXPECT_EQ(c->defaultTextureOffset, offset) << "a default texture in the TextureHeap is kept";
  // A default texture in video memory is made anew.
  FreeDefaultTexture(c);
  // With no TextureHeap the new default texture has to go to video memory, and the made-up offset
  // below must be replaced.
  rec->texHeap = 0;
  uint32_t heapLess = 0;
  (void)heapLess;
  c->defaultTextureDma = HandleTriangleVid;
  c->defaultTextureOffset = 0x12340;
  RebindContext(c, nullptr);
  EXPECT_EQ(c->defaultTextureDma, HandleTriangleVid);
  EXPECT_NE(c->defaultTextureOffset, 0x12340u);
  // The validation passes its texture on: a marked one is laid out and loaded again.
  uint32_t th = 0;
  ASSERT_EQ(HandleAlloc(textureTableId, &th), 1u);
  auto* tex = static_cast<TextureRecord*>(HandleLookup(textureTableId, th));
  // The mark that asks for a reload. RebindContext has to clear it, or the texture would be loaded
  // again each time.
  tex->texFlags = 0x40;
  c->dirtyBits |= 0x100;
  RebindContext(c, tex);
  EXPECT_EQ(tex->texFlags & 0x40, 0u);
  HandleFree(textureTableId, th);
}

}  // namespace
