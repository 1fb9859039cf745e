// The drawing callbacks: execute-buffer instructions and their culling pre-pass, the
// DrawPrimitive entries and their record lists, the second blend pass, the bounds checks, the
// pending-flip answer and the clear's words and pixels.
#include <cstring>
#include <ostream>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

// Drives the driver's Direct3D callbacks on a booted fake chip and checks what comes out at three
// depths: the triangle batches handed to the drawing routines, the method stores or push-buffer
// words sent to the chip, and the pixels in video memory. SetUp puts a recording routine in the
// routine table, so a draw ends in the global `calls` instead of on the chip; the chip-drawing
// tests put the saved routines back. A test calls start() first, which boots the driver and makes
// the context used by the helpers. `calls` grows across draws, so a test with several draws clears
// it between them.
bool operator==(const D3DTRIANGLE& a, const D3DTRIANGLE& b) {
  return a.v1 == b.v1 && a.v2 == b.v2 && a.v3 == b.v3 && a.wFlags == b.wFlags;
}
std::ostream& operator<<(std::ostream& o, const D3DTRIANGLE& t) {
  return o << "(" << t.v1 << ", " << t.v2 << ", " << t.v3 << " / 0x" << std::hex << t.wFlags << std::dec << ")";
}

namespace {
using drvtest::DriverTest;
using drvtest::Surface;
using namespace zeph;

// One recorded routine call. The triangles are copied by value, while `visible` keeps the list's
// own addresses so that a test can tell which source record an entry points at; those addresses
// hold only while the source buffer lives.
struct Call {
  std::vector<D3DTRIANGLE> triangles;
  uint32_t specularPass, controlWord, listActive;
  std::vector<const D3DTRIANGLE*> visible;
  std::vector<uint32_t> split;
};
std::vector<Call> calls;

// Stands in for a drawing routine: it snapshots its arguments and the culling globals at the
// moment of the call, because the driver resets cullListActive afterwards. It stores nothing to
// the chip, so for a FIFO context it returns the free count it was given, and 0 for a push
// context.
uint32_t recorder(uint32_t n, const uint8_t* t, const uint8_t*, ContextRecord* c, uint32_t specularPass, uint32_t fifo) {
  Call k;
  k.triangles.resize(n);
  if (n) std::memcpy(k.triangles.data(), t, 8 * size_t{n});
  k.specularPass = specularPass;
  k.controlWord = c->controlWord;
  k.listActive = cullListActive;
  // The lists are read only while the flag is set. VisibleTriangleList ends with a null pointer,
  // and SplitFlags runs parallel to it, so the same index serves both.
  if (cullListActive)
    for (uint32_t i = 0; VisibleTriangleList[i]; ++i) {
      k.visible.push_back(VisibleTriangleList[i]);
      k.split.push_back(SplitFlags[i]);
    }
  calls.push_back(k);
  return c->usesPushBuffer ? 0 : fifo;
}

struct Target {
  Surface s;
  DDRAWI_DDRAWSURFACE_INT in{};
  // in.lpLcl points into this same object, so a Target must stay where it was built; a copy would
  // still point at the first one's surface. The fixture therefore holds them by unique_ptr.
  Target(DWORD caps, WORD w, WORD h) : s(caps, w, h) { in.lpLcl = &s.lcl; }
};

// A buffer surface in host memory (execute and vertex buffers).
struct Buffer {
  std::vector<uint8_t> bytes;
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  // Copies the records and presents them as a surface whose dwLinearSize is exactly their byte
  // count, which gives the bounds tests their limit: 3 vertices of 32 bytes make 96. The surface
  // structures point into this object, so it must not be copied. An empty vector skips the memcpy,
  // as its data() may be null.
  template <class T>
  explicit Buffer(const std::vector<T>& v) : bytes(v.size() * sizeof(T)) {
    if (!v.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
    lcl.lpGbl = &gbl;
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(bytes.data());
    gbl.dwLinearSize = static_cast<DWORD>(bytes.size());
  }
};

D3DTLVERTEX vtx(float x, float y, float tu = 0, float tv = 0) {
  return D3DTLVERTEX{x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000, tu, tv};
}
// The default flags 0x700 enable all three edges. Comparisons include wFlags, so lists the driver
// builds itself are expected to carry this value too.
D3DTRIANGLE tri(WORD a, WORD b, WORD c, WORD f = 0x700) { return D3DTRIANGLE{a, b, c, f}; }

class DrawingTest : public DriverTest {
 protected:
  // Boots nothing, so that start() can still load a registry setting before the driver reads it.
  void SetUp() override {
    regReset();
    std::memcpy(saved, TriangleRoutineTable, sizeof saved);
    // With each entry replaced, it does not matter which routine the current render state selects.
    for (auto& e : TriangleRoutineTable) e = recorder;
    calls.clear();
  }
  // The routine table and primaryFlip are globals that outlive a test, and some tests leave a flip
  // pending, so both are put back before the base class tears down.
  void TearDown() override {
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    primaryFlip = PendingFlipRecord{};
    DriverTest::TearDown();
  }
  // Boots at 640 x 480 in 16 bits and creates a context on a 64 x 64 target and z-buffer. The
  // registry text must be loaded before boot(), and the check on usesPushBuffer proves that the
  // setting took effect. A failing ASSERT leaves only this helper; the test body still goes on.
  void start(bool push) {
    if (!push) {
      std::vector<std::string> warn;
      ASSERT_TRUE(regLoadText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nDMAPUSHENABLE = dword:0\n", &warn));
    }
    ChipConfig cc;
    cc.agpBytes = 0;
    boot(640, 480, 16, cc);
    settle();
    target = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 64, 64);
    zbuf = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER, 64, 64);
    // Results start at -1, here and in the helpers below, so that a call which never writes its
    // answer cannot pass for DD_OK, which is 0.
    HRESULT r = -1;
    create({&target->s}, &r);
    ASSERT_EQ(r, DD_OK);
    create({&zbuf->s}, &r);
    ASSERT_EQ(r, DD_OK);
    target->s.gbl.lpDD = zbuf->s.gbl.lpDD = &dd->gbl;
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = &target->in;
    d.lpDDSZ = &zbuf->in;
    d.dwPID = 7;
    D3dContextCreate(&d);
    ASSERT_EQ(d.ddrval, DD_OK);
    h = static_cast<uint32_t>(d.dwhContext);
    // This is the driver's own record, not a copy, so tests can read state from it after a draw
    // and also write to it.
    c = static_cast<ContextRecord*>(HandleLookup(contextTableId, h));
    ASSERT_EQ(c->usesPushBuffer, push ? 1u : 0u);
    drain();
  }
  void state(uint32_t s, uint32_t v) {
    HRESULT r = -1;
    SetRenderState(c, s, v, &r);
    ASSERT_EQ(r, DD_OK);
  }
  // Runs one execute-buffer instruction. `offset` is a byte offset into the record buffer, and
  // `status`, when given, carries the status word both in and out.
  HRESULT execute(uint8_t op, uint32_t count, Buffer& records, Buffer& vertices, DWORD* status = nullptr,
                  DWORD offset = 0) {
    D3DHAL_RENDERPRIMITIVEDATA d{};
    d.dwhContext = h;
    d.dwOffset = offset;
    d.dwStatus = status ? *status : 0;
    d.lpExeBuf = &records.lcl;
    d.lpTLBuf = &vertices.lcl;
    // The record size is 8 bytes for a triangle (three indices and flags) and 4 for a point or
    // line (two WORDs).
    d.diInstruction = D3DINSTRUCTION{op, static_cast<BYTE>(op == D3DOP_TRIANGLE ? 8 : 4), static_cast<WORD>(count)};
    d.ddrval = -1;
    EXPECT_EQ(D3dRenderPrimitive(&d), 1u);
    if (status) *status = d.dwStatus;
    return d.ddrval;
  }
  HRESULT drawOne(DWORD type, std::vector<D3DTLVERTEX>& v) {
    D3DHAL_DRAWONEPRIMITIVEDATA d{};
    d.dwhContext = h;
    d.PrimitiveType = type;
    d.VertexType = D3DVT_TLVERTEX;
    d.lpvVertices = v.data();
    d.dwNumVertices = static_cast<DWORD>(v.size());
    d.ddrval = -1;
    EXPECT_EQ(D3dDrawOnePrimitive(&d), 1u);
    return d.ddrval;
  }
  // The indices are taken by value so that a test can write them as a braced list; the copy lives
  // until the callback has returned.
  HRESULT drawIndexed(DWORD type, std::vector<D3DTLVERTEX>& v, std::vector<WORD> idx) {
    D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA d{};
    d.dwhContext = h;
    d.PrimitiveType = type;
    d.lpvVertices = v.data();
    d.dwNumVertices = static_cast<DWORD>(v.size());
    d.lpwIndices = idx.data();
    d.dwNumIndices = static_cast<DWORD>(idx.size());
    d.ddrval = -1;
    EXPECT_EQ(D3dDrawOneIndexedPrimitive(&d), 1u);
    return d.ddrval;
  }
  // Rectangles are x1, y1, x2, y2 with the far edges left out: one ending at x 10 fills up to
  // column 9.
  HRESULT clear(DWORD flags, DWORD colour, DWORD depth, std::vector<D3DRECT> rects) {
    D3DHAL_CLEARDATA d{};
    d.dwhContext = h;
    d.dwFlags = flags;
    d.dwFillColor = colour;
    d.dwFillDepth = depth;
    d.lpRects = rects.data();
    d.dwNumRects = static_cast<DWORD>(rects.size());
    d.ddrval = -1;
    EXPECT_EQ(D3dClear(&d), 1u);
    return d.ddrval;
  }
  // Drains the chip first, since a fill or triangle still waiting there would not be in memory
  // yet. Pixels are 2 bytes wide, so (9, 63) lies 63 * lPitch + 18 bytes in.
  uint16_t pixel(Target& t, uint32_t x, uint32_t y) {
    drain();
    uint16_t p;
    std::memcpy(&p, reinterpret_cast<uint8_t*>(t.s.gbl.fpVidMem) + y * t.s.gbl.lPitch + 2 * x, 2);
    return p;
  }
  // `half` is a byte offset from pushBase, but `i` counts 32-bit words, so word 7 is 28 bytes into
  // the half.
  uint32_t pushWord(uint32_t half, uint32_t i) {
    uint32_t w;
    std::memcpy(&w, c->pushBase + half + 4 * i, 4);
    return w;
  }

  // The copies in SetUp and TearDown take their length from this array, so it must match the size
  // of the routine table.
  TriangleRoutineFn saved[64];
  std::unique_ptr<Target> target, zbuf;
  uint32_t h = 0;
  ContextRecord* c = nullptr;
};

TEST_F(DrawingTest, ExecuteBuffersCullOnceAndListTheSurvivors) {
  start(false);
  // (0, 1, 2) runs clockwise (area > 0), (0, 2, 1) the other way, (0, 1, 3) has no area.
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10, 1.5f), vtx(20, 0, 1.0f, -1.0f)};
  // Worked as (x1-x0)(y2-y0) - (x2-x0)(y1-y0), the three give 100, -100 and 0. The default culling
  // drops only the negative one.
  std::vector<D3DTRIANGLE> t = {tri(0, 1, 2, 0), tri(0, 2, 1, 0), tri(0, 1, 3, 0)};
  Buffer vb(v), eb(t);
  ASSERT_EQ(execute(D3DOP_TRIANGLE, 3, eb, vb), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].triangles.size(), 3u) << "the routine gets the batch as given";
  EXPECT_EQ(calls[0].listActive, 1u);
  // Comparing addresses shows that the list points into the application's buffer and not at
  // copies.
  const auto* first = reinterpret_cast<const D3DTRIANGLE*>(eb.bytes.data());
  ASSERT_EQ(calls[0].visible.size(), 2u);
  EXPECT_EQ(calls[0].visible[0], first);
  EXPECT_EQ(calls[0].visible[1], first + 2) << "zero area survives the pre-pass";
  EXPECT_EQ(calls[0].split, (std::vector<uint32_t>{1, 0})) << "1.5 is above the smallest limit, 1.0 is not";
  EXPECT_EQ(cullListActive, 0u);
  EXPECT_EQ(rec->renderTargetDrawn, 1u);

  // Clockwise culling keeps only the second.
  calls.clear();
  state(22, 2);
  ASSERT_EQ(execute(D3DOP_TRIANGLE, 3, eb, vb), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  // The zero-area triangle, kept under the default mode, goes here together with the clockwise
  // one, so the two modes treat an area of 0 differently.
  ASSERT_EQ(calls[0].visible.size(), 1u);
  EXPECT_EQ(calls[0].visible[0], first + 1);

  // All culled: nothing drawn, the list is put away again.
  calls.clear();
  Buffer culled(std::vector<D3DTRIANGLE>{tri(0, 1, 2)});
  ASSERT_EQ(execute(D3DOP_TRIANGLE, 1, culled, vb), DD_OK);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(cullListActive, 0u);
}

TEST_F(DrawingTest, LongBatchesSkipOnlyTheLeadingCulledTriangles) {
  start(false);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  std::vector<D3DTRIANGLE> t(2047, tri(0, 1, 2, 0));
  t[0] = t[1] = tri(0, 2, 1, 0);  // culled under the default counter-clockwise culling
  t[5] = tri(0, 2, 1, 0);          // not leading: left to the routine
  Buffer vb(v), eb(t);
  ASSERT_EQ(execute(D3DOP_TRIANGLE, 2047, eb, vb), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].listActive, 0u) << "2047 records do not fit the list";
  // 2047 less the two leading culled records leaves 2045, which moves t[5] to index 3.
  ASSERT_EQ(calls[0].triangles.size(), 2045u);
  EXPECT_EQ(calls[0].triangles[3], tri(0, 2, 1, 0));
}

TEST_F(DrawingTest, ZVisibleReportsVisibleAndDrawsNothing) {
  start(false);
  state(30, 1);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  Buffer vb(v), eb(std::vector<D3DTRIANGLE>{tri(0, 1, 2)});
  // The flag starts out set so that clearing it shows, and the 5 shows that the other status bits
  // are kept.
  DWORD status = D3DSTATUS_ZNOTVISIBLE | 5;
  ASSERT_EQ(execute(D3DOP_TRIANGLE, 1, eb, vb, &status), DD_OK);
  EXPECT_EQ(status, 5u);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrawingTest, RecordsAndIndicesMustLieInTheirBuffers) {
  start(false);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  Buffer vb(v);
  Buffer far(std::vector<D3DTRIANGLE>{tri(0, 1, 3)});
  Buffer two(std::vector<D3DTRIANGLE>{tri(0, 1, 2)});
  // A point record is a count and a first vertex: {2, 1} covers vertices 1 and 2, while {3, 1}
  // reaches 3, one past the end. With a count of 1 only the good record is looked at, so the same
  // buffer passes below.
  Buffer points(std::vector<D3DPOINT>{D3DPOINT{2, 1}, D3DPOINT{3, 1}});
  Buffer lines(std::vector<D3DLINE>{D3DLINE{0, 2}, D3DLINE{2, 9}});
  EXPECT_EQ(execute(D3DOP_TRIANGLE, 1, far, vb), E_INVALIDARG) << "vertex 3 of 3";
  EXPECT_EQ(execute(D3DOP_TRIANGLE, 2, two, vb), E_INVALIDARG) << "a record past the buffer";
  // Offset 4 plus an 8-byte record ends at 12, past the 8 bytes the buffer has.
  EXPECT_EQ(execute(D3DOP_TRIANGLE, 1, two, vb, nullptr, 4), E_INVALIDARG) << "offset moves it past";
  EXPECT_EQ(execute(D3DOP_POINT, 2, points, vb), E_INVALIDARG) << "points 1..3 of 3";
  EXPECT_EQ(execute(D3DOP_LINE, 2, lines, vb), E_INVALIDARG);
  Buffer shortVertices(std::vector<uint8_t>(64, 0));  // two vertices' room
  EXPECT_EQ(execute(D3DOP_TRIANGLE, 1, two, shortVertices), E_INVALIDARG);
  // The refusals come before any triangle reaches a routine, so a bad batch is not half drawn.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(execute(D3DOP_POINT, 1, points, vb), DD_OK);
  EXPECT_EQ(execute(D3DOP_LINE, 1, lines, vb), DD_OK);
  // Three 4-byte records would need 12 bytes of an 8-byte buffer, yet the answer is DD_OK: the
  // bounds check does not apply to this opcode.
  EXPECT_EQ(execute(7, 3, two, vb), DD_OK) << "other opcodes draw nothing";
}

TEST_F(DrawingTest, PointAndLineBatchesRestoreTheDisplayClip) {
  start(false);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  Buffer vb(v), lines(std::vector<D3DLINE>{D3DLINE{0, 1}});
  drain();
  // Forgets the stores made by start(), so the exact list below holds only what the batch wrote.
  chipClearRecords();
  ASSERT_EQ(execute(D3DOP_LINE, 1, lines, vb), DD_OK);
  // The clip goes to the target's size for the batch and back to the display's after it.
  EXPECT_EQ(storesTo(HandleClip, 0x304), (std::vector<uint32_t>{64u << 16 | 64, rec->clipHeight << 16 | 640}));
  drain();
}

TEST_F(DrawingTest, StripsFansAndListsInTheirOrder) {
  start(false);
  // Culling is off so that each triangle reaches the recorder whatever its winding. The vertices
  // lie on y = x * x, where no three points are in line, so none has zero area.
  state(22, 1);
  std::vector<D3DTLVERTEX> v;
  for (int i = 0; i < 7; ++i) v.push_back(vtx(float(i), float(i * i)));
  // A strip or fan of n vertices gives n - 2 triangles and a list n / 3, so the seventh list
  // vertex is dropped. Odd strip triangles swap their last two corners, (1, 3, 2) and not (1, 2,
  // 3), to keep the winding; a fan puts its hub last.
  struct Case {
    DWORD type;
    size_t n;
    std::vector<D3DTRIANGLE> want;
  } cases[] = {
      {D3DPT_TRIANGLESTRIP, 5, {tri(0, 1, 2), tri(1, 3, 2), tri(2, 3, 4)}},
      {D3DPT_TRIANGLESTRIP, 6, {tri(0, 1, 2), tri(1, 3, 2), tri(2, 3, 4), tri(3, 5, 4)}},
      {D3DPT_TRIANGLEFAN, 5, {tri(1, 2, 0), tri(2, 3, 0), tri(3, 4, 0)}},
      {D3DPT_TRIANGLELIST, 7, {tri(0, 1, 2), tri(3, 4, 5)}},
      {D3DPT_TRIANGLESTRIP, 2, {}},
      {D3DPT_TRIANGLEFAN, 1, {}},
  };
  for (const Case& k : cases) {
    calls.clear();
    std::vector<D3DTLVERTEX> part(v.begin(), v.begin() + static_cast<long>(k.n));
    EXPECT_EQ(drawOne(k.type, part), DD_OK);
    // Too few vertices means no routine call at all, not a call with a count of 0.
    if (k.want.empty()) {
      EXPECT_TRUE(calls.empty()) << k.type;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << k.type;
    EXPECT_EQ(calls[0].triangles, k.want) << k.type << " of " << k.n;
  }
}

TEST_F(DrawingTest, IndexedListsTakeTheirIndices) {
  start(false);
  state(22, 1);
  std::vector<D3DTLVERTEX> v;
  for (int i = 0; i < 6; ++i) v.push_back(vtx(float(i), float(i * i)));
  EXPECT_EQ(drawIndexed(D3DPT_TRIANGLESTRIP, v, {5, 4, 3, 2}), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  // The strip order applies to positions in the index list: positions (0, 1, 2) and (1, 3, 2) of
  // {5, 4, 3, 2} become (5, 4, 3) and (4, 2, 3).
  EXPECT_EQ(calls[0].triangles, (std::vector<D3DTRIANGLE>{tri(5, 4, 3), tri(4, 2, 3)}));
  calls.clear();
  EXPECT_EQ(drawIndexed(D3DPT_TRIANGLEFAN, v, {1, 2, 3}), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].triangles, (std::vector<D3DTRIANGLE>{tri(2, 3, 1)}));
  calls.clear();
  EXPECT_EQ(drawIndexed(D3DPT_TRIANGLESTRIP, v, {1, 2}), DD_OK) << "two indices make no strip";
  EXPECT_EQ(drawIndexed(D3DPT_TRIANGLEFAN, v, {1}), DD_OK);
  EXPECT_EQ(drawIndexed(D3DPT_POINTLIST, v, {1, 2, 3}), DD_OK);
  EXPECT_EQ(drawIndexed(D3DPT_TRIANGLELIST, v, {1, 2, 6}), E_INVALIDARG) << "index 6 of 6 vertices";
  EXPECT_EQ(drawIndexed(D3DPT_LINESTRIP, v, {0, 9}), E_INVALIDARG);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(drawIndexed(D3DPT_LINESTRIP, v, {0, 1, 2}), DD_OK);
}

TEST_F(DrawingTest, LongListsUseAGlobalBlockAndFreeIt) {
  start(false);
  state(22, 1);
  std::vector<D3DTLVERTEX> v;
  // 152 vertices make 150 triangles, too many for the local array, so the list has to come from
  // GlobalAlloc.
  for (int i = 0; i < 152; ++i) v.push_back(vtx(float(i & 7), float(i >> 3)));
  int blocks = win32GlobalBlocks();
  EXPECT_EQ(drawOne(D3DPT_TRIANGLESTRIP, v), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].triangles.size(), 150u);
  // An equal block count before and after shows that the list was freed; a leak would leave it one
  // higher.
  EXPECT_EQ(win32GlobalBlocks(), blocks);
  calls.clear();
  win32FailCall(Win32Call::GlobalAlloc);
  EXPECT_EQ(drawOne(D3DPT_TRIANGLESTRIP, v), DD_OK) << "a list without memory draws nothing";
  EXPECT_TRUE(calls.empty());
  // 102 vertices make 100 triangles. Drawing them while GlobalAlloc is set to fail proves that
  // this size needs no allocation.
  std::vector<D3DTLVERTEX> small(v.begin(), v.begin() + 102);
  win32FailCall(Win32Call::GlobalAlloc);
  EXPECT_EQ(drawOne(D3DPT_TRIANGLESTRIP, small), DD_OK);
  EXPECT_EQ(calls.size(), 1u) << "100 triangles fit the local array";
  win32FailCall(Win32Call::GlobalAlloc, 0);
}

TEST_F(DrawingTest, LeadingCulledTrianglesOfABuiltListAreSkipped) {
  start(false);
  // As a fan this gives (1, 2, 0) and (2, 3, 0), each with a signed area of -100, so default
  // culling leaves nothing and no routine is called.
  std::vector<D3DTLVERTEX> ccw = {vtx(0, 0), vtx(0, 10), vtx(10, 10), vtx(10, 0)};
  calls.clear();
  EXPECT_EQ(drawOne(D3DPT_TRIANGLEFAN, ccw), DD_OK);
  EXPECT_TRUE(calls.empty()) << "both culled";
  calls.clear();
  // (1, 2, 0) runs counter-clockwise and goes; (2, 3, 0) is kept.
  std::vector<D3DTLVERTEX> mixed = {vtx(0, 0), vtx(0, 10), vtx(10, 10), vtx(0, 20)};
  EXPECT_EQ(drawOne(D3DPT_TRIANGLEFAN, mixed), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].triangles, (std::vector<D3DTRIANGLE>{tri(2, 3, 0)}));
}

TEST_F(DrawingTest, ASecondBlendPassRunsEveryRoutineTwice) {
  start(false);
  state(22, 1);
  state(29, 1);  // specular
  state(27, 1);
  state(20, 3);  // ONE, SRCCOLOR: two passes
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  EXPECT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DD_OK);
  ASSERT_EQ(calls.size(), 2u);
  // Read after the draw and equal to what the first pass saw, so the changed word of the second
  // pass does not stay in the context.
  uint32_t control = c->controlWord;
  EXPECT_EQ(c->blendPassWord, 0x10000000u);
  EXPECT_EQ(calls[0].specularPass, 0u);
  EXPECT_EQ(calls[0].controlWord, control);
  // Specular belongs to the last pass only: the first of two gets 0, and a single pass, below,
  // gets 1.
  EXPECT_EQ(calls[1].specularPass, 1u);
  // The mask clears bits 28 to 31, 16 to 19, 11, 10 and 8 of the first word; the second pass then
  // sets bit 28 from blendPassWord and bits 16 and 17.
  EXPECT_EQ(calls[1].controlWord, 0x10000000u | (control & 0x0FF0F2FFu) | 0x30000u);
  calls.clear();
  state(20, 1);  // one pass
  EXPECT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DD_OK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].specularPass, 1u);
}

TEST_F(DrawingTest, DrawPrimitivesWalksItsRecords) {
  start(false);
  // Each record is an 8-byte header, 8 bytes per state change, then vertices from the next
  // multiple of 32. Aligning the array makes rounding an address and rounding an offset give the
  // same place.
  alignas(32) uint8_t data[512] = {};
  auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(data + at, p, n); };
  D3DHAL_DRAWPRIMCOUNTS a{1, D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, 3};
  uint32_t cullNone[2] = {22, 1};
  put(0, &a, 8);
  put(8, cullNone, 8);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10), vtx(10, 10)};
  put(32, v.data(), 96);  // (0 + 8 + 8 + 31) & ~31
  D3DHAL_DRAWPRIMCOUNTS b{0, D3DPT_TRIANGLESTRIP, D3DVT_TLVERTEX, 4};
  put(128, &b, 8);
  // The second header ends at 136, which rounds up to 160; four 32-byte vertices then end at 288,
  // where the closing record with no vertices goes.
  put(160, v.data(), 128);
  D3DHAL_DRAWPRIMCOUNTS end{1, 0, 0, 0};
  uint32_t specular[2] = {29, 1};
  put(288, &end, 8);
  put(296, specular, 8);
  D3DHAL_DRAWPRIMITIVESDATA d{};
  d.dwhContext = h;
  d.lpvData = data;
  d.ddrval = -1;
  EXPECT_EQ(D3dDrawPrimitives(&d), 1u);
  EXPECT_EQ(d.ddrval, DD_OK);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].triangles, (std::vector<D3DTRIANGLE>{tri(0, 1, 2)}));
  EXPECT_EQ(calls[1].triangles, (std::vector<D3DTRIANGLE>{tri(0, 1, 2), tri(1, 3, 2)}));
  EXPECT_EQ(c->cullMode, 1u);
  EXPECT_EQ(c->specularEnable, 1u) << "the last record's state changes apply";

  calls.clear();
  uint32_t badTexture[2] = {1, 77};
  // Overwrites the first record's state change. The failure ends the walk there, so neither that
  // record's triangle nor the second record's strip is drawn.
  put(8, badTexture, 8);
  d.ddrval = -1;
  D3dDrawPrimitives(&d);
  EXPECT_EQ(d.ddrval, E_INVALIDARG);
  EXPECT_TRUE(calls.empty());
}

TEST_F(DrawingTest, APendingFlipOfTheTargetAnswersStillDrawing) {
  start(false);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  primaryFlip.pending = 1;
  // The flip only matters when its address is that of the surface being drawn to. A notifier
  // status of 0xFF means it is still under way, 0 that it is done.
  primaryFlip.surfaceAddress = target->s.addr();
  status(rec->primaryFlipNotifier) = 0xFF;
  EXPECT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DDERR_WASSTILLDRAWING);
  EXPECT_TRUE(calls.empty());
  status(rec->primaryFlipNotifier) = 0;
  EXPECT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DD_OK);
  // The draw that finds the flip finished clears the record itself, so later draws need not ask
  // again.
  EXPECT_EQ(primaryFlip.pending, 0u);
  D3DHAL_DRAWONEPRIMITIVEDATA bad{};
  bad.dwhContext = 99;
  D3dDrawOnePrimitive(&bad);
  EXPECT_EQ(bad.ddrval, D3DHAL_CONTEXT_BAD);
}

TEST_F(DrawingTest, PushContextsDoNotWaitForTheFlip) {
  start(true);
  std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(10, 0), vtx(0, 10)};
  primaryFlip.pending = 1;
  primaryFlip.surfaceAddress = target->s.addr();
  status(rec->primaryFlipNotifier) = 0xFF;
  // The notifier still reads busy here, the same set-up that makes a FIFO context answer
  // DDERR_WASSTILLDRAWING.
  EXPECT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DD_OK);
  EXPECT_EQ(calls.size(), 1u);
  status(rec->primaryFlipNotifier) = 0;
  drain();
}

TEST_F(DrawingTest, FifoClearWritesTheRectanglesAndFillsBothSurfaces) {
  start(false);
  chipClearRecords();
  EXPECT_EQ(clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF8040, 0x1234, {{-5, -5, 10, 100}, {60, 2, 70, 4}}),
            DD_OK);
  // The fill colour is cut to 5 bits a channel: FF, 80 and 40 become 31, 16 and 8, and 31 << 10 |
  // 16 << 5 | 8 is 0x7E08.
  EXPECT_EQ(storesTo(HandleRect, 0x3FC), (std::vector<uint32_t>{0x7E08}));
  // Clipped to the 64 x 64 surfaces; colour points are left << 16 | top, depth points the other way.
  EXPECT_EQ(storesTo(HandleRect, 0x400), (std::vector<uint32_t>{0, 60u << 16 | 2}));
  // Sizes follow the clipped rectangles: -5..10 by -5..100 becomes 10 x 64, and 60..70 by 2..4
  // becomes 4 x 2. Colour sizes hold the width in the high half, depth sizes the height.
  EXPECT_EQ(storesTo(HandleRect, 0x404), (std::vector<uint32_t>{10u << 16 | 64, 4u << 16 | 2}));
  EXPECT_EQ(storesTo(0x80021A00, 0x400), (std::vector<uint32_t>{0, 2u << 16 | 60}));
  EXPECT_EQ(storesTo(0x80021A00, 0x404), (std::vector<uint32_t>{64u << 16 | 10, 2u << 16 | 4}));
  EXPECT_EQ(pixel(*target, 9, 63), 0x7E08);
  EXPECT_EQ(pixel(*target, 10, 0), 0);
  EXPECT_EQ(pixel(*zbuf, 0, 0), 0x1234);
  EXPECT_EQ(pixel(*zbuf, 63, 3), 0x1234);
  EXPECT_EQ(pixel(*zbuf, 63, 4), 0);
  // The clear borrows subchannels, and later drawing relies on their usual objects, so these must
  // be bound again when it ends.
  EXPECT_EQ(chipBoundHandle(rec->channel, 1), HandleSurfaceDst);
  EXPECT_EQ(chipBoundHandle(rec->channel, 3), HandleDefaultSub3);
  EXPECT_EQ(clear(0, 1, 1, {{0, 0, 1, 1}}), DD_OK) << "no flag, nothing";
}

TEST_F(DrawingTest, PushClearWritesDepthFirst) {
  start(true);
  uint32_t half = c->pushHalf;
  ASSERT_EQ(c->pushWriteIndex, 0u);
  uint32_t zo = zbuf->s.addr() - rec->vidMemBase, to = target->s.addr() - rec->vidMemBase;
  uint32_t zp = static_cast<uint32_t>(zbuf->s.gbl.lPitch), tp = static_cast<uint32_t>(target->s.gbl.lPitch);
  EXPECT_EQ(clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF8040, 0x4321, {{1, 2, 5, 9}}), DD_OK);
  // A command word holds the byte count of its data from bit 16, the subchannel from bit 13 and
  // the method below that: 0x00086400 sends two words to subchannel 3 from method 0x400. The
  // rectangle {1, 2, 5, 9} becomes point (1, 2) and size 4 x 7, row first for depth and column
  // first for colour.
  std::vector<uint32_t> want = {0x0004E000, 0x80023F20, 0x0008E308, zp, zo, 0x00046000, 0x80021A00,
                                0x00046304, 0x4321, 0x00086400, 2u << 16 | 1, 7u << 16 | 4, 0x00046000,
                                0x80021800, 0x00040300, 0xCC, 0x00082308, tp, to, 0x000443FC, 0x7E08,
                                0x00084400, 1u << 16 | 2, 4u << 16 | 7};
  for (uint32_t i = 0; i < want.size(); ++i) EXPECT_EQ(pushWord(half, i), want[i]) << i;
  // The two halves are kPushHalfBytes apart, so an exclusive-or switches from either one to the
  // other.
  EXPECT_EQ(c->pushHalf, half ^ kPushHalfBytes) << "the chip was idle: started at once";
  EXPECT_EQ(pixel(*target, 4, 8), 0x7E08);
  EXPECT_EQ(pixel(*target, 5, 8), 0);
  EXPECT_EQ(pixel(*zbuf, 1, 2), 0x4321);
}

TEST_F(DrawingTest, PushClearPastTheFullMarkStartsTheNextHalfWithItsSetUp) {
  start(true);
  uint32_t half = c->pushHalf;
  c->pushWriteIndex = kPushFullMark - 10;  // zero words: empty commands
  std::vector<D3DRECT> rects(3, D3DRECT{0, 0, 2, 2});
  EXPECT_EQ(clear(D3DCLEAR_TARGET, 0xFFFFFF, 0, rects), DD_OK);
  // The set-up takes 7 words, from mark - 10 to mark - 4, and the first 3-word rectangle fills
  // mark - 3 to mark - 1. The closing command therefore lands exactly on the mark, and the other
  // two rectangles follow the repeated set-up at words 7 and 10.
  EXPECT_EQ(pushWord(half, kPushFullMark - 10), 0x00040300u);
  EXPECT_EQ(pushWord(half, kPushFullMark - 3), 0x00084400u) << "the first rectangle fits";
  EXPECT_EQ(pushWord(half, kPushFullMark), 0x0004E000u) << "then the half is closed";
  EXPECT_EQ(pushWord(half ^ kPushHalfBytes, 0), 0x00040300u) << "set-up repeated";
  EXPECT_EQ(pushWord(half ^ kPushHalfBytes, 7), 0x00084400u);
  EXPECT_EQ(pushWord(half ^ kPushHalfBytes, 10), 0x00084400u);
  EXPECT_EQ(pixel(*target, 1, 1), 0x7FFF);
}

}  // namespace

namespace {

// The stand-in routines of the table draw through the chip, by the FIFO and by the PushBuffer.
class ChipDrawingTest : public DrawingTest {
 protected:
  // Puts the real routines back over the recorder, then draws one triangle from start to pixel.
  // Its long edge is x + y = 40, so (2, 2) is inside and (30, 30) outside.
  void redTriangle(bool push) {
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    start(push);
    ASSERT_EQ(clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0xFFFF, {{0, 0, 64, 64}}), DD_OK);
    std::vector<D3DTLVERTEX> v = {vtx(0, 0), vtx(40, 0), vtx(0, 40)};
    for (auto& x : v) x.color = 0xFFFF0000;
    ASSERT_EQ(drawOne(D3DPT_TRIANGLELIST, v), DD_OK);
    D3DHAL_SCENECAPTUREDATA sc{};
    sc.dwhContext = h;
    sc.dwFlag = D3DHAL_SCENE_CAPTURE_END;
    // The scene end comes before the pixels are read, because pixel() only drains the chip.
    D3dSceneCapture(&sc);
    EXPECT_EQ(pixel(*target, 2, 2), 0x7C00);
    EXPECT_EQ(pixel(*target, 30, 30), 0);
    // The vertices' z of 0.5 is half the 16-bit range and passes against the cleared 0xFFFF.
    EXPECT_EQ(pixel(*zbuf, 2, 2), 32768) << "z written";
  }
};
TEST_F(ChipDrawingTest, ByTheFifo) { redTriangle(false); }
TEST_F(ChipDrawingTest, ByThePushBuffer) { redTriangle(true); }

// A kick's own direct binds happen before the half runs, and the half ends by binding the sync
// object: subchannel 7 is unknown afterwards.
TEST_F(DrawingTest, AKickLeavesSubchannelSevenUnknown) {
  start(true);
  rec->renderTarget = 0;  // the target is bound again through the FIFO during the kick
  // PushWord appends at the global cursor, so this context's position must be loaded into it
  // first.
  LoadPushCursor(c);
  PushWord(0x0004E000);
  PushWord(HandleTriangleVid);
  KickPushBuffer(c);
  // 0 stands for unknown: a remembered object here would let a later draw skip a bind it needs.
  EXPECT_EQ(rec->subchannel7Object, 0u);
  drain();
}

}  // namespace
