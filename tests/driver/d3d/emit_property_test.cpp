// Over seeded random batches and states, every member of the table, and the routines in front
// of them, draws the target and z bytes that the plain path draws: each visible triangle as three
// vertices to slots 0, 1, 2 with its own bind and state, in the member's pass order, split by the
// same splitter member.
#include <random>

#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

TriangleRoutineFn gTable[64];  // the real table, while the plain path stands in it

// Finds the member for the context's current state. Variant 5 with a PushBuffer gives index 11,
// and the mask keeps the index within the 64 entries. It reads gTable because compare() overwrites
// the live table with plainPath, whose address matches no EmitterTable row. A routine that is not
// found falls back to row 0.
const EmitterInfo& memberFor(const ContextRecord* c) {
  TriangleRoutineFn fn = gTable[(c->variantBits * 2 + c->usesPushBuffer) & 63];
  for (const EmitterInfo& e : EmitterTable)
    if (e.routine == fn) return e;
  return EmitterTable[0];
}

// Where the plain path writes: the FIFO (waiting for room per group) or the PushBuffer.
struct RefOut {
  ContextRecord* c;
  bool push;
  // Direct mode keeps a running free count: the wait takes the old count and the bytes needed, and
  // its result is stored back. In push mode this does nothing, since Ref::room() checks the buffer
  // instead.
  void group(uint32_t bytes) {
    if (!push) dev().fifoFree = static_cast<uint16_t>(WaitForFifoRoom(dev().fifoFree, bytes));
  }
  void word(uint32_t w) { PushWord(w); }
  // Both branches send the same bind. The push header carries the byte count in its upper half (4
  // here, 0x18 for the state, 0x20 for a vertex) and 0xE000 plus the direct branch's method in its
  // lower half.
  void bind(uint32_t obj) {
    if (push) {
      word(0x0004E000);
      word(obj);
    } else {
      group(4);
      chanBind(7, obj);
    }
  }
  // The six words go to consecutive methods 0x304 to 0x318, so the caller's array order is the
  // register order.
  void state(const uint32_t (&s)[6]) {
    if (push) {
      word(0x0018E304);
      for (uint32_t w : s) word(w);
    } else {
      group(24);
      for (uint32_t i = 0; i < 6; ++i) chanStore(7, 0x304 + 4 * i, s[i]);
    }
  }
  // Each vertex is written at 0x1000, with no stepping through rows as the members do. The slot it
  // loads comes from its first word alone.
  void vertex(const uint32_t (&w)[8]) {
    if (push) {
      word(0x0020F000);
      for (uint32_t x : w) word(x);
    } else {
      group(32);
      for (uint32_t i = 0; i < 8; ++i) chanStore(7, 0x1000 + 4 * i, w[i]);
    }
  }
};

// Draws a batch with no cache and no shared state groups: each triangle pays for its own bind,
// state and three vertices. The member's variant bits choose the colours and fog, and its kind
// chooses the pass order.
struct Ref {
  ContextRecord* c;
  const EmitterInfo& m;
  RefOut out;
  bool fog() const { return m.variant & 1; }
  bool flat() const { return m.variant & 8; }
  bool decal() const { return m.variant & 16; }
  void triangle(const D3DTLVERTEX* v[3], bool specular) {
    // The third word names its own slot 2 in the low digit and slots 0 and 1 in the next two,
    // which launches the triangle.
    uint32_t slots[3] = {0x000, 0x001, 0x102};
    for (int i = 0; i < 3; ++i) {
      const D3DTLVERTEX& x = *v[i];
      const D3DTLVERTEX& first = *v[0];
      uint32_t w[8];
      uint32_t fogSrc = flat() ? first.specular : x.specular;
      // Setting the top byte and then XORing in the specular alpha yields the alpha's complement:
      // 0x40 becomes 0xBF. The slot bits below are untouched.
      w[0] = fog() ? ((slots[i] | 0xFF000000u) ^ (fogSrc & 0xFF000000u)) : slots[i];
      // The specular pass sends the specular colour with its top byte cleared. In the main pass
      // decal wins over flat, so a variant with both bits sends white.
      if (specular) w[1] = (flat() ? first.specular : x.specular) & 0xFFFFFF;
      else w[1] = decal() ? 0xFFFFFFFFu : flat() ? first.color : x.color;
      w[2] = fb(x.sx), w[3] = fb(x.sy), w[4] = fb(x.sz), w[5] = fb(x.rhw);
      w[6] = fb(x.tu - c->texelOffset), w[7] = fb(x.tv - c->texelOffset);
      out.vertex(w);
    }
  }
  // Tested before each state group and not between a group and its vertices, so this class does
  // not close a half between a triangle's state and its three vertices.
  void room() {
    if (out.push && PushCursor.writeIndex >= kPushFullMark) PushCloseHalf(c);
  }
  void mainState() {
    uint32_t s[6] = {c->textureOffsetWord, c->textureFormatWord, c->filterWord,
                     c->fogColor,          c->controlWord,       c->alphaTestWord};
    room();
    out.bind(c->textureDma);
    out.state(s);
  }
  // Uses the default texture and changes two control bits: 0x100 is cleared and 0x10000000 is set.
  // Filter, fog colour and alpha test stay those of the main pass.
  void specularState() {
    uint32_t s[6] = {c->defaultTextureOffset, c->defaultTextureFormat,
                     c->filterWord,           c->fogColor,
                     (c->controlWord & ~0x100u) | 0x10000000u, c->alphaTestWord};
    room();
    out.bind(c->defaultTextureDma);
    out.state(s);
  }
  // Works in double, rounds once to float and then tests the bits. Points (0,0), (10,0), (0,10)
  // give +100, which mode 3 keeps and mode 2 drops. Modes other than 2 and 3 keep everything.
  static bool culled(uint32_t mode, const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& e) {
    double x1 = a.sx, y1 = a.sy, x2 = b.sx, y2 = b.sy, x3 = e.sx, y3 = e.sy;
    uint32_t bits = fb(static_cast<float>((x3 - x1) * (y1 - y2) - (y3 - y1) * (x1 - x2)));
    // As a signed number, negative zero (0x80000000) is the lowest value, so both zeros are
    // dropped along with negative areas.
    if (mode == 3) return static_cast<int32_t>(bits) <= 0;
    // As an unsigned number, positive floats and both zeros lie at or below 0x80000000, which
    // leaves the negative areas to be drawn.
    if (mode == 2) return bits <= 0x80000000u;
    return false;
  }
  // A coordinate equal to the limit still passes, since the comparison is strict. NaN fails every
  // ordered comparison and needs its own test. Wrapping on either axis turns the limit off.
  bool over(const D3DTLVERTEX* v[3]) const {
    if (c->wrapU || c->wrapV) return false;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(v[i]->tu) > c->textureCoordLimit || std::fabs(v[i]->tv) > c->textureCoordLimit ||
          std::isnan(v[i]->tu) || std::isnan(v[i]->tv))
        return true;
    return false;
  }
  // ORs the three colours and ignores the alpha and the low two bits of each channel. 0x030303
  // counts as black, while a single channel of 4 in one vertex does not.
  static bool black(const D3DTLVERTEX* v[3]) {
    return ((v[0]->specular | v[1]->specular | v[2]->specular) & 0x00FCFCFC) == 0;
  }
  void mainOf(const D3DTRIANGLE& t, uint8_t* verts) {
    auto* vv = reinterpret_cast<D3DTLVERTEX*>(verts);
    const D3DTLVERTEX* v[3] = {&vv[t.v1], &vv[t.v2], &vv[t.v3]};
    mainState();
    if (over(v)) {
      if (out.push) {
        SplitTrianglePush(c->textureCoordLimit, &vv[t.v1], &vv[t.v2], &vv[t.v3], c, m.variant);
      } else {
        SplitTriangle(c->textureCoordLimit, *v[0], *v[1], *v[2], c, m.variant);
      }
      return;
    }
    triangle(v, false);
  }
  // There is no limit test here, so even a triangle that was split in the main pass is sent whole
  // in the specular pass.
  void specularOf(const D3DTRIANGLE& t, uint8_t* verts) {
    auto* vv = reinterpret_cast<D3DTLVERTEX*>(verts);
    const D3DTLVERTEX* v[3] = {&vv[t.v1], &vv[t.v2], &vv[t.v3]};
    if (black(v) || !c->defaultTextureDma) return;
    specularState();
    triangle(v, true);
  }
  // Interleaved members draw both passes per triangle and ignore specularPass. The others finish
  // the main pass for the whole batch first, and the order matters wherever triangles overlap and
  // blend.
  void draw(const std::vector<const D3DTRIANGLE*>& visible, uint8_t* verts, bool specularPass) {
    if (out.push) LoadPushCursor(c);
    if (m.kind == EmitterKind::Interleaved) {
      for (const D3DTRIANGLE* t : visible) {
        mainOf(*t, verts);
        specularOf(*t, verts);
      }
    } else {
      for (const D3DTRIANGLE* t : visible) mainOf(*t, verts);
      if (specularPass)
        for (const D3DTRIANGLE* t : visible) specularOf(*t, verts);
    }
    if (out.push) StorePushCursor(c);
    // The binds above are not recorded in this field, so it is zeroed. A stale value could make
    // the next routine believe its object is bound and skip the bind.
    dev().subchannel7Object = 0;
  }
};

bool gStaged = false;

// The plain path in the place of every table entry.
uint32_t plainPath(uint32_t n, const uint8_t* tris, const uint8_t* verts, ContextRecord* c, uint32_t sheen, uint32_t /*flags*/) {
  const EmitterInfo& m = memberFor(c);
  std::vector<const D3DTRIANGLE*> visible;
  bool staged = gStaged && cullListActive && m.staged;
  if (staged) {
    // The list ends at a null entry, and the count n is not used in this case.
    for (uint32_t i = 0; VisibleTriangleList[i]; ++i) visible.push_back(VisibleTriangleList[i]);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      auto* t = reinterpret_cast<const D3DTRIANGLE*>(tris + 8 * i);
      const auto* vv = reinterpret_cast<const D3DTLVERTEX*>(verts);
      if (Ref::culled(c->cullMode, vv[t->v1], vv[t->v2], vv[t->v3])) continue;
      // A repeated index covers nothing on either path.
      if (t->v1 == t->v2 || t->v2 == t->v3 || t->v1 == t->v3) continue;
      visible.push_back(t);
    }
  }
  Ref r{c, m, RefOut{c, c->usesPushBuffer != 0}};
  r.draw(visible, const_cast<uint8_t*>(verts), sheen != 0);
  // compare() stores this result as the new free count, so direct mode must hand back what the
  // waits left.
  return c->usesPushBuffer ? 0 : dev().fifoFree;
}

class PropertyTest : public EmitTest, public ::testing::WithParamInterface<std::tuple<bool, uint32_t>> {
 protected:
  // Two copies are taken: saved restores the table, while gTable answers lookups during the swap.
  void SetUp() override {
    EmitTest::SetUp();
    std::memcpy(saved, TriangleRoutineTable, sizeof saved);
    std::memcpy(gTable, TriangleRoutineTable, sizeof gTable);
  }
  void TearDown() override {
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    cullListActive = 0;
    VisibleTriangleList[0] = nullptr;
    gStaged = false;
    EmitTest::TearDown();
  }
  // Settles the chip before reading, then returns 8192 target bytes followed by 8192 z bytes.
  // compare() relies on that order when it counts lit bytes in the first half.
  std::vector<uint8_t> snapshot() {
    settleChip();
    std::vector<uint8_t> out;
    for (Target* t : {target.get(), zbuf.get()}) {
      auto* p = static_cast<uint8_t*>(chipPtr(t->s.addr(), 64 * 128));
      out.insert(out.end(), p, p + 64 * 128);
    }
    return out;
  }
  void wipe() {
    for (Target* t : {target.get(), zbuf.get()}) std::memset(chipPtr(t->s.addr(), 64 * 128), 0, 64 * 128);
  }
  // Sets the fields that should make ValidateState arrive at the given variant: 1 is fog, 2
  // specular, 4 z, 8 flat and 16 decal. The test asserts the outcome. The remaining fields are
  // random, so they vary within a variant.
  void randomState(std::mt19937& rng, uint32_t variant) {
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    c->fogEnable = variant & 1;
    c->specularEnable = (variant >> 1) & 1;
    c->shadeMode = (variant & 8) ? 1 : 2;
    c->textureHandle = (variant & 16) ? 1 : 0;
    c->textureMapBlend = (variant & 16) ? 1 : 2;
    c->zEnable = (variant >> 2) & 1;
    c->zWriteEnable = pick(4) != 0;
    c->zFunc = 4;
    c->cullMode = 1 + pick(3);
    static const uint32_t blends[][2] = {{2, 1}, {5, 6}, {2, 2}, {1, 3}, {9, 1}};
    // Five of the six outcomes pick a blend pair, and the sixth turns blending off.
    uint32_t b = pick(6);
    c->alphaBlendEnable = b < 5;
    if (b < 5) c->srcBlend = blends[b][0], c->destBlend = blends[b][1];
    c->fogColor = rng() & 0xFFFFFF;
    c->wrapU = pick(5) == 0;
    c->wrapV = 0;
    c->textureMag = c->textureMin = 1 + pick(2);
    c->dirtyBits = 0xFFFFFFFF & ~0x100u;
    ValidateState(c, nullptr);
    // Set after validation so that this value is the one in force. Texture coordinates run from
    // -12 to 12, so a limit of 8 leaves some triangles whole and splits others.
    c->textureCoordLimit = 8.0f;
  }
  std::vector<D3DTLVERTEX> randomVertices(std::mt19937& rng, uint32_t n) {
    std::uniform_real_distribution<float> pos(-16.0f, 80.0f), z(0.0f, 1.0f), w(0.25f, 2.0f), t(-12.0f, 12.0f);
    std::vector<D3DTLVERTEX> v;
    for (uint32_t i = 0; i < n; ++i) {
      float x = std::round(pos(rng) * 4) / 4, y = std::round(pos(rng) * 4) / 4;
      // About a third of the vertices get specular channels of at most 3, so that the skipping of
      // black triangles is exercised. The alpha stays random for fog.
      uint32_t sheen = rng() % 3 == 0 ? (rng() & 0xFF030303) : rng();
      v.push_back(V(x, y, rng(), sheen, t(rng), t(rng), z(rng), w(rng)));
    }
    // Coordinates past the limit by far, and one vertex far off-screen.
    v[1].tu = 300.0f;
    // The fixed indices here and above need n to be at least 3.
    v[2].sx = 5000.0f;
    return v;
  }
  // Returns n + 1 records. The shared edge is taken in reverse from the previous record, which
  // gives the vertex cache something to hit. At i = 31 both rules apply and the shared edge wins.
  std::vector<D3DTRIANGLE> randomTriangles(std::mt19937& rng, uint32_t vertices, uint32_t n) {
    std::vector<D3DTRIANGLE> t;
    for (uint32_t i = 0; i < n; ++i) {
      WORD a = WORD(rng() % vertices), b = WORD(rng() % vertices), e = WORD(rng() % vertices);
      if (i % 7 == 3) b = a;                            // repeated index
      if (i % 5 == 1 && i) a = t.back().v3, b = t.back().v2;  // shared edge
      t.push_back(T(a, b, e, WORD(0x100 * (rng() % 8))));
    }
    t.push_back(T(0, 0, 0));
    return t;
  }
  // Draws once with fn and once with the reference, each on wiped targets and a fresh vertex copy,
  // and counts differing bytes. A table member is replaced by plainPath. Any other routine runs
  // again itself, with plainPath in every table entry it may call.
  void compare(TriangleRoutineFn fn, uint32_t n, const void* records, std::vector<D3DTLVERTEX> verts,
               uint32_t specular, const std::string& what) {
    std::vector<D3DTLVERTEX> copy = verts;
    wipe();
    rec->fifoFree = static_cast<uint16_t>(fn(n, B(records), B(copy.data()), c, specular, rec->fifoFree));
    std::vector<uint8_t> got = snapshot();
    bool member = false;
    for (TriangleRoutineFn e : gTable) member = member || e == fn;
    for (auto& e : TriangleRoutineTable) e = plainPath;
    TriangleRoutineFn ref = member ? plainPath : fn;
    copy = verts;
    wipe();
    rec->fifoFree = static_cast<uint16_t>(ref(n, B(records), B(copy.data()), c, specular, rec->fifoFree));
    std::vector<uint8_t> want = snapshot();
    // Put back before the next call, since later comparisons fetch their routine from this table.
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    size_t diff = 0;
    for (size_t i = 0; i < got.size(); ++i) diff += got[i] != want[i];
    size_t litGot = 0, litWant = 0;
    for (size_t i = 0; i < 64 * 128; ++i) litGot += got[i] != 0, litWant += want[i] != 0;
    EXPECT_EQ(diff, 0u) << what << " lit " << litGot << " / " << litWant << " variant " << c->variantBits
                        << " sub7 " << std::hex << rec->subchannel7Object;
    size_t lit = 0;
    for (size_t i = 0; i < 64 * 128; ++i) lit += want[i] != 0;
    drawnSomething += lit != 0;
  }
  TriangleRoutineFn saved[64];
  int drawnSomething = 0;
};

TEST_P(PropertyTest, EveryMemberDrawsWhatThePlainPathDraws) {
  auto [push, fifoEntries] = GetParam();
  start(push, fifoEntries);
  // The seed depends on the parameters alone, so a failure repeats with the same batches.
  std::mt19937 rng(push * 1000 + fifoEntries);
  for (uint32_t code = 0; code < 32; ++code) {
    for (int round = 0; round < 2; ++round) {
      randomState(rng, code);
      ASSERT_EQ(memberFor(c).routine, TriangleRoutineTable[code * 2 + push]);
      std::vector<D3DTLVERTEX> v = randomVertices(rng, 24);
      std::vector<D3DTRIANGLE> t = randomTriangles(rng, 24, 40);
      std::string what = std::string(memberFor(c).name) + " code " + std::to_string(code) + " round " +
                         std::to_string(round) + " cull " + std::to_string(c->cullMode);
      // The round doubles as the specular argument: off in round 0, on in round 1.
      compare(TriangleRoutineTable[code * 2 + push], uint32_t(t.size()), t.data(), v, round, what);
      if (round == 0) {
        compare(PlainTriangles, uint32_t(t.size()), t.data(), v, 1, what + " plain");
        c->fogTableMode = 1 + rng() % 3;
        c->fogTableStart = 0, c->fogTableEnd = 2, c->fogTableDensity = 0.5f, c->fogTableScale = 0.5f;
        compare(FogTableTriangles, uint32_t(t.size()), t.data(), v, 1, what + " table fog");
        compare(PointFillTriangles, 12, t.data(), v, 1, what + " point fill");
        compare(WireframeTriangles, 12, t.data(), v, 1, what + " wireframe");
        D3DPOINT p[2] = {{5, 0}, {3, 10}};
        compare(DrawPointRecords, 2, p, v, 0, what + " points");
        // The last line starts and ends at vertex 6, which covers the zero-length case.
        D3DLINE l[4] = {{0, 1}, {2, 3}, {4, 5}, {6, 6}};
        compare(DrawLineRecords, 4, l, v, 0, what + " lines");
      }
      if (push && memberFor(c).staged) {
        // Staged: the list the execute path would keep (area kept at or above zero under 3).
        std::vector<const D3DTRIANGLE*> list;
        for (const D3DTRIANGLE& tr : t) {
          if (tr.v1 == tr.v2 || tr.v2 == tr.v3 || tr.v1 == tr.v3) continue;
          if (!Ref::culled(c->cullMode, v[tr.v1], v[tr.v2], v[tr.v3])) list.push_back(&tr);
        }
        for (size_t i = 0; i < list.size(); ++i) {
          VisibleTriangleList[i] = list[i];
          const D3DTRIANGLE& tr = *list[i];
          float m = 0;
          for (WORD k : {tr.v1, tr.v2, tr.v3}) m = std::max({m, std::fabs(v[k].tu), std::fabs(v[k].tv)});
          // Flagged from 2.0, well below the limit of 8. A triangle at 3.0 is therefore flagged
          // although the plain path draws it whole, and the member must match that.
          SplitFlags[i] = m >= 2.0f || std::isnan(m);
        }
        VisibleTriangleList[list.size()] = nullptr;
        cullListActive = 1;
        gStaged = true;
        // The count is 0 and the records are null, so both paths have just the list to draw from.
        compare(TriangleRoutineTable[code * 2 + push], 0, nullptr, v, round, what + " staged");
        cullListActive = 0;
        gStaged = false;
      }
    }
  }
  // Equal but blank images would pass every comparison, so enough of them must have lit the
  // target.
  EXPECT_GT(drawnSomething, 50) << "the batches reach the target";
}

INSTANTIATE_TEST_SUITE_P(Families, PropertyTest,
                         ::testing::Values(std::make_tuple(false, 128u), std::make_tuple(false, 32u),
                                           std::make_tuple(true, 128u)));

}  // namespace
