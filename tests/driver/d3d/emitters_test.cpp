// The direct FIFO members: entry state and binds per kind, the vertex cache, cull and limit
// tests, fog bytes, the deferred and interleaved specular passes, FIFO rows, no channel.
#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

// Runs each test in direct mode, where the writes can be read back as subchannel 7 stores or as
// whole vertices.
class FifoEmitTest : public EmitTest {
 protected:
  void SetUp() override {
    EmitTest::SetUp();
    start(false);
  }
  // A visible (clockwise) triangle's three vertices at 0, 1, 2 from index `at`.
  static void addTriangle(std::vector<D3DTLVERTEX>& v, float x, float y) {
    v.push_back(V(x, y));
    v.push_back(V(x + 8, y));
    v.push_back(V(x, y + 8));
  }
  // Collects the first word of each vertex sent. Its low digit is the slot being loaded. In a
  // launching word the next two digits are the slots of the triangle's first and second vertices,
  // so 0x123 loads slot 3 and draws it with slots 2 and 1.
  std::vector<uint32_t> controls() {
    std::vector<uint32_t> out;
    for (const ChipVertex& v : fifoVertices()) out.push_back(v.w[0]);
    return out;
  }
};

// Checks the table against the code list each member declares, then that none of the 64 entries is
// null.
TEST_F(FifoEmitTest, TheTableHoldsEachMemberAtItsCodes) {
  for (const EmitterInfo& e : EmitterTable) {
    std::string codes = e.codes;
    size_t at = 0;
    while (at < codes.size()) {
      // stoul stops at the first space, so each pass reads one number. The search below moves on
      // to the next one, and npos ends the list.
      uint32_t code = static_cast<uint32_t>(std::stoul(codes.substr(at)));
      EXPECT_EQ(TriangleRoutineTable[code * 2 + (e.push ? 1 : 0)], e.routine) << e.name << " " << code;
      at = codes.find(' ', at);
      if (at == std::string::npos) break;
      ++at;
    }
  }
  int filled = 0;
  for (TriangleRoutineFn f : TriangleRoutineTable) filled += f != nullptr;
  EXPECT_EQ(filled, 64);
}

// Draws empty batches, so that whatever is stored comes from the entry code and not from a
// triangle.
TEST_F(FifoEmitTest, EntryStateAndBindPerKind) {
  const uint32_t words[6] = {c->textureOffsetWord, c->textureFormatWord, c->filterWord,
                             c->fogColor,          c->controlWord,       c->alphaTestWord};
  for (const char* name : {"GouraudTriangles", "FlatTriangles"}) {
    TriangleRoutineFn fn = member(name).routine;
    for (bool same : {false, true}) {
      // With the right object already recorded the entry skips its bind: six stores and 24 bytes
      // instead of seven and 28.
      rec->subchannel7Object = same ? c->textureDma : 0x1234;
      rec->fifoFree = 400;
      uint32_t left = draw(fn, {}, {});
      std::vector<Store> s = sub7();
      ASSERT_EQ(s.size(), same ? 6u : 7u) << name;
      size_t at = 0;
      if (!same) { EXPECT_EQ(s[at++], (Store{0, c->textureDma})); }
      for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(s[at + i], (Store{0x304 + 4 * i, words[i]})) << name << i;
      EXPECT_EQ(left, same ? 400u - 24 : 400u - 28);
      EXPECT_EQ(rec->subchannel7Object, c->textureDma);
      settleChip();
    }
  }
  // Interleaved: one bind when the objects are the same, none at the start otherwise.
  TriangleRoutineFn il = member("GouraudSpecularTriangles").routine;
  // The interleaved member can bind once up front when both passes share an object. With two
  // objects the bind depends on the pass, so an empty batch must store nothing.
  ASSERT_EQ(c->textureDma, c->defaultTextureDma);
  rec->subchannel7Object = 0x1234;
  draw(il, {}, {});
  EXPECT_EQ(sub7(), (std::vector<Store>{{0, c->textureDma}}));
  EXPECT_EQ(rec->subchannel7Object, c->textureDma);
  settleChip();
  c->textureDma = HandleTriangleVid;  // another object (the state words stay drawable)
  rec->subchannel7Object = 0x1234;
  draw(il, {}, {});
  EXPECT_TRUE(sub7().empty());
  EXPECT_EQ(rec->subchannel7Object, 0x1234u) << "nothing bound: unchanged";
  c->textureDma = c->defaultTextureDma;
}

// The switch to the specular state does not depend on any triangle being drawn. The object is
// already bound, so the cost is 24 bytes of state plus 8 for the switch.
TEST_F(FifoEmitTest, CountZeroWithTheSpecularPassStillSwitches) {
  rec->subchannel7Object = c->textureDma;
  rec->fifoFree = 400;
  uint32_t left = draw(member("DecalTriangles").routine, {}, {}, 1);
  std::vector<Store> s = sub7();
  // State words, then the 8-byte switch (same texture offset and object).
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(s[6], (Store{0x314, (c->controlWord & ~0x100u) | 0x10000000u}));
  EXPECT_EQ(s[7], (Store{0x318, c->alphaTestWord}));
  EXPECT_EQ(left, 400u - 24 - 8);
  EXPECT_EQ(rec->subchannel7Object, c->defaultTextureDma);
}

TEST_F(FifoEmitTest, NoChannelAnswersOneAndWritesNothing) {
  uint32_t ch = rec->channel;
  // Cleared for the loop and put back below, because the fixture still needs its channel
  // afterwards.
  rec->channel = 0;
  std::vector<D3DTLVERTEX> v;
  addTriangle(v, 4, 4);
  for (const EmitterInfo& e : EmitterTable) {
    // The free count passed in is 300, so an answer of 1 cannot be that count handed back.
    uint32_t r = e.routine(1, B(std::vector<D3DTRIANGLE>{T(0, 1, 2)}.data()), B(v.data()), c, 1, 300);
    EXPECT_EQ(r, 1u) << e.name;
  }
  rec->channel = ch;
  EXPECT_TRUE(chipStores().empty());
}

// Two triangles share an edge, so four vertices are sent instead of six. The last word, 0x123,
// loads vertex 3 into slot 3 and reuses slots 2 and 1.
TEST_F(FifoEmitTest, TheCacheSendsOnlyWhatItMisses) {
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10), V(10, 10)};
  rec->subchannel7Object = c->textureDma;
  draw(member("GouraudTriangles").routine, {T(0, 1, 2), T(2, 1, 3)}, v);
  EXPECT_EQ(controls(), (std::vector<uint32_t>{0x000, 0x001, 0x102, 0x123}));
  settleChip();
  // A triangle whose vertices are all cached sends its third again as the launching vertex.
  draw(member("GouraudTriangles").routine, {T(0, 1, 2), T(0, 1, 2)}, v);
  EXPECT_EQ(controls(), (std::vector<uint32_t>{0x000, 0x001, 0x102, 0x102}));
}

// Indices 0, 16 and 32 are sixteen apart and want the same slot. Vertex 0 ends in slot 1, 16 in
// slot 0 and 32 in slot 2, so the launching word is 0x012: own slot 2, first vertex in 1, second
// in 0.
TEST_F(FifoEmitTest, CollidingSlotsMoveUpAndAreMissedLater) {
  std::vector<D3DTLVERTEX> v(33, V(0, 0));
  v[0] = V(0, 0), v[16] = V(10, 0), v[32] = V(0, 10), v[1] = V(10, 10);
  draw(member("GouraudTriangles").routine, {T(0, 16, 32), T(0, 16, 1)}, v);
  std::vector<ChipVertex> cv = fifoVertices();
  ASSERT_GE(cv.size(), 3u);
  EXPECT_EQ(cv[0].w[0], 0x001u);
  EXPECT_EQ(cv[0].w[2], fb(0.0f));
  EXPECT_EQ(cv[1].w[0], 0x000u);
  EXPECT_EQ(cv[1].w[2], fb(10.0f));
  EXPECT_EQ(cv[2].w[0], 0x012u);
  // Vertex 0 is looked for under slot 0, which holds 16: missed; 16 is found; 1 missed.
  ASSERT_EQ(cv.size(), 5u);
  EXPECT_EQ(cv[3].w[3], fb(0.0f)) << "vertex 0 sent again";
}

// The Gouraud member sends nothing for a triangle with a repeated index. The flat member sends all
// three vertices anyway, so no slot it launches from is left unloaded.
TEST_F(FifoEmitTest, ARepeatedIndexIsNotLaunchedFromAnEmptySlot) {
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10)};
  draw(member("GouraudTriangles").routine, {T(0, 1, 2), T(0, 0, 1), T(2, 2, 2)}, v);
  EXPECT_EQ(fifoVertices().size(), 3u) << "only the first triangle";
  settleChip();
  draw(member("FlatTriangles").routine, {T(0, 0, 1)}, v);
  EXPECT_EQ(fifoVertices().size(), 3u) << "slots 0, 1, 2 are all loaded";
}

// T(0, 1, 2) has area term +100 and T(0, 2, 1) has -100, so modes 3 and 2 each keep one of them.
// T(0, 1, 3) lies on a line and gives 0, which both modes drop and mode 1 draws. T(0, 4, 4) gives
// 0 through its repeated vertex.
TEST_F(FifoEmitTest, CullOnTheAreaBits) {
  std::vector<D3DTLVERTEX> v = {V(0, 0), V(10, 0), V(0, 10), V(20, 0), V(5, 5)};
  struct Case {
    uint32_t mode;
    D3DTRIANGLE t;
    bool drawn;
  } cases[] = {
      {3, T(0, 1, 2), true},  {3, T(0, 2, 1), false}, {2, T(0, 1, 2), false}, {2, T(0, 2, 1), true},
      {1, T(0, 1, 2), true},  {1, T(0, 2, 1), true},  {3, T(0, 1, 3), false}, {2, T(0, 1, 3), false},
      {1, T(0, 1, 3), true},  {2, T(0, 4, 4), false},
  };
  for (const Case& k : cases)
    for (const char* name : {"GouraudTriangles", "FlatTriangles", "GouraudSpecularTriangles"}) {
      c->cullMode = k.mode;
      draw(member(name).routine, {k.t}, v);
      bool sent = !fifoVertices().empty();
      EXPECT_EQ(sent, k.drawn) << name << " mode " << k.mode << " " << k.t.v1 << k.t.v2 << k.t.v3;
      settleChip();
    }
  // Negative zero: (x3 - x1)(y1 - y2) - (y3 - y1)(x1 - x2) = -0 for this line.
  std::vector<D3DTLVERTEX> z = {V(0, 0), V(0, 0), V(-0.0f, 5)};
  for (uint32_t mode : {2u, 3u}) {
    c->cullMode = mode;
    draw(member("FlatTriangles").routine, {T(0, 1, 2)}, z);
    EXPECT_TRUE(fifoVertices().empty()) << mode;
    settleChip();
  }
}

// Tries each direct member on both sides of the limit, with NaN, with infinity and with wrapping
// on. Exactly 8 stays whole in either sign, and wrapping lets even 1e30 through unsplit.
TEST_F(FifoEmitTest, TheLimitSendsTriangleToTheSplitter) {
  c->textureCoordLimit = 8.0f;
  c->texelOffset = 0.0f;
  // The nearest float above 8, so a limit test with any slack would fail.
  float above = std::nextafter(8.0f, 100.0f);
  struct Case {
    float tu;
    uint32_t wrapU;
    bool split;
  } cases[] = {{8.0f, 0, false}, {-8.0f, 0, false}, {above, 0, true}, {-above, 0, true},
               {NAN, 0, true},   {INFINITY, 0, true}, {above, 1, false}, {1e30f, 1, false}};
  for (const Case& k : cases)
    for (const EmitterInfo& e : EmitterTable) {
      if (e.push) continue;
      std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFF000000, 0, 0), V(10, 0), V(0, 10, 0xFF808080, 0xFF000000, k.tu)};
      c->wrapU = k.wrapU;
      // The counter keeps its value between draws, so the test compares the difference.
      uint64_t before = emitterCounters().splits;
      draw(e.routine, {T(0, 1, 2)}, v);
      EXPECT_EQ(emitterCounters().splits - before, k.split ? 1u : 0u) << e.name << " " << k.tu;
      std::vector<ChipVertex> cv = fifoVertices();
      ASSERT_FALSE(cv.empty());
      // The mask removes the fog byte, which some members put in the top of the word. What remains
      // tells the splitter's first vertex, 0x00D, from a direct one.
      bool splitterSlots = (cv[0].w[0] & 0xFFF) == 0x00D;
      EXPECT_EQ(splitterSlots, k.split) << e.name << " " << k.tu;
      settleChip();
    }
  c->wrapU = 0;
}

// Alphas FF, 00 and 40 become fog bytes 00, FF and BF. The flat member takes the byte from the
// triangle's first vertex for all three, here vertex 1 with alpha 00, hence FF.
TEST_F(FifoEmitTest, FogBytesAreTheComplementOfTheSpecularAlpha) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFF000000), V(10, 0, 0xFF808080, 0x00000000),
                                V(0, 10, 0xFF808080, 0x40000000)};
  draw(member("GouraudFogTriangles").routine, {T(0, 1, 2)}, v);
  EXPECT_EQ(controls(), (std::vector<uint32_t>{0x00000000, 0xFF000001, 0xBF000102}));
  settleChip();
  draw(member("FlatFogTriangles").routine, {T(1, 0, 2)}, v);
  EXPECT_EQ(controls(), (std::vector<uint32_t>{0xFF000000, 0xFF000001, 0xFF000102})) << "the first vertex's";
  settleChip();
  draw(member("GouraudTriangles").routine, {T(0, 1, 2)}, v);
  EXPECT_EQ(controls(), (std::vector<uint32_t>{0x000, 0x001, 0x102})) << "no fog byte without fog";
}

// The specular pass is on, so each member sends six vertices: three with its main colours, then
// three with the specular colour. The top byte is stripped there, so 0x01020304 goes out as
// 0x020304. The flat member repeats the first vertex's specular as well.
TEST_F(FifoEmitTest, ColoursPerMember) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0x11111111, 0x01020304), V(10, 0, 0x22222222, 0x05060708),
                                V(0, 10, 0x33333333, 0x090A0B0C)};
  struct Case {
    const char* name;
    uint32_t main[3];
  } cases[] = {{"GouraudTriangles", {0x11111111, 0x22222222, 0x33333333}},
               {"FlatTriangles", {0x11111111, 0x11111111, 0x11111111}},
               {"DecalTriangles", {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}}};
  for (const Case& k : cases) {
    draw(member(k.name).routine, {T(0, 1, 2)}, v, 1);
    std::vector<ChipVertex> cv = fifoVertices();
    ASSERT_EQ(cv.size(), 6u) << k.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cv[i].w[1], k.main[i]) << k.name;
    bool flat = std::string(k.name) == "FlatTriangles";
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(cv[3 + i].w[1], (flat ? v[0].specular : v[i].specular) & 0xFFFFFF) << k.name;
    settleChip();
  }
}

// A triangle counts as black when no channel of its three vertices reaches 4, whatever the alpha.
// Vertices 0 to 2 stay at 3 or below, while vertex 3 has one channel of exactly 4.
TEST_F(FifoEmitTest, TheDeferredPassSkipsBlackSpecular) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFF030303), V(10, 0, 0xFF808080, 0xFF000003),
                                V(0, 10, 0xFF808080, 0x00030300), V(10, 10, 0xFF808080, 0xFF000400)};
  draw(member("GouraudTriangles").routine, {T(0, 1, 2)}, v, 1);
  EXPECT_EQ(fifoVertices().size(), 3u) << "every channel below 4: skipped";
  settleChip();
  draw(member("FlatTriangles").routine, {T(2, 1, 3)}, v, 1);
  EXPECT_EQ(fifoVertices().size(), 6u) << "one channel of 4 draws the whole triangle";
  settleChip();
  // Culled triangles are skipped in the pass too.
  c->cullMode = 3;
  // This triangle includes vertex 3, so its specular is not black. Its area term is -100, and
  // culling alone must keep it out of both passes.
  draw(member("GouraudTriangles").routine, {T(3, 1, 2)}, v, 1);
  EXPECT_TRUE(fifoVertices().empty());
}

// The switch stores as little as it can: two words when offset and object both match, four when
// the offset differs, and seven with a bind when the object differs. Each form ends with the alpha
// test word and leaves the default texture's object recorded.
TEST_F(FifoEmitTest, TheDeferredSwitchHasThreeForms) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFFFFFFFF), V(10, 0), V(0, 10)};
  uint32_t ownOffset = c->textureOffsetWord;
  struct Case {
    uint32_t offset, dma;
    size_t stores;
  } cases[] = {{ownOffset, c->defaultTextureDma, 2}, {ownOffset + 128, c->defaultTextureDma, 4},
               {ownOffset, HandleTriangleVid, 7}};
  for (const Case& k : cases) {
    c->textureOffsetWord = k.offset;
    c->textureDma = k.dma;
    draw(member("GouraudTriangles").routine, {T(0, 1, 2)}, v, 1);
    std::vector<Store> s = sub7();
    // Skip the entry (bind?) + state and the three vertices.
    size_t entry = (s[0].method == 0) ? 7 : 6;
    // Three vertices of eight words make the 24 stores skipped after the entry.
    std::vector<Store> sw(s.begin() + entry + 24, s.begin() + entry + 24 + k.stores);
    EXPECT_EQ(sw.back(), (Store{0x318, c->alphaTestWord}));
    if (k.stores == 7) { EXPECT_EQ(sw[0], (Store{0, c->defaultTextureDma})); }
    if (k.stores == 4) { EXPECT_EQ(sw[0], (Store{0x304, c->defaultTextureOffset})); }
    EXPECT_EQ(rec->subchannel7Object, c->defaultTextureDma);
    settleChip();
  }
  c->textureOffsetWord = ownOffset;
  c->textureDma = c->defaultTextureDma;
}

// With a zero default texture object there is nothing to bind for the specular pass. Both kinds
// must then send the main pass's three vertices and no more, though the specular is white.
TEST_F(FifoEmitTest, WithoutADefaultTextureNoSpecularPassIsDrawn) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFFFFFFFF), V(10, 0), V(0, 10)};
  uint32_t def = c->defaultTextureDma;
  c->defaultTextureDma = 0;
  for (const char* name : {"GouraudTriangles", "GouraudSpecularTriangles"}) {
    draw(member(name).routine, {T(0, 1, 2)}, v, 1);
    EXPECT_EQ(fifoVertices().size(), 3u) << name;
    settleChip();
  }
  c->defaultTextureDma = def;
}

// With two objects each pass needs its own bind, so two triangles with visible specular give four.
// With one shared object a single bind serves the whole call.
TEST_F(FifoEmitTest, InterleavedBindsBeforeEachPassWithTwoObjects) {
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFFFFFFFF), V(10, 0), V(0, 10), V(10, 10, 0, 0xFF00FF00)};
  c->textureDma = HandleTriangleVid;
  draw(member("DecalSpecularTriangles").routine, {T(0, 1, 2), T(2, 1, 3)}, v);
  std::vector<uint32_t> binds;
  for (const Store& s : sub7())
    if (s.method == 0) binds.push_back(s.value);
  EXPECT_EQ(binds, (std::vector<uint32_t>{HandleTriangleVid, c->defaultTextureDma, HandleTriangleVid,
                                          c->defaultTextureDma}));
  EXPECT_EQ(rec->subchannel7Object, c->defaultTextureDma);
  settleChip();
  // The second triangle's specular is black: the object bound last is the triangle's own.
  v[3].specular = 0;
  draw(member("DecalSpecularTriangles").routine, {T(0, 1, 2), T(2, 1, 3)}, v);
  EXPECT_EQ(rec->subchannel7Object, HandleTriangleVid);
  settleChip();
  c->textureDma = c->defaultTextureDma;
  v[3].specular = 0xFFFFFFFF;
  draw(member("DecalSpecularTriangles").routine, {T(0, 1, 2), T(2, 1, 3)}, v);
  binds.clear();
  for (const Store& s : sub7())
    if (s.method == 0) binds.push_back(s.value);
  EXPECT_EQ(binds, (std::vector<uint32_t>{c->textureDma})) << "once per call";
}

// The vertex window holds 128 rows of 32 bytes from 0x1000, and a free count of 16000 would allow
// 500. The member must wrap at the window's end instead of following the count.
TEST_F(FifoEmitTest, RowsStayBelow128WithAFreeCountAbove4K) {
  std::vector<D3DTLVERTEX> v;
  std::vector<D3DTRIANGLE> t;
  for (int i = 0; i < 100; ++i) {
    addTriangle(v, float(i % 8) * 8, float(i / 8) * 4);
    t.push_back(T(WORD(3 * i), WORD(3 * i + 1), WORD(3 * i + 2)));
  }
  c->cullMode = 1;
  // Recorded as bound, so the entry costs 24 bytes. With 300 vertices of 32 bytes, 6376 of the
  // 16000 are left.
  rec->subchannel7Object = c->textureDma;
  uint32_t left = member("FlatTriangles").routine(100, B(t.data()), B(v.data()), c, 0, 16000);
  EXPECT_EQ(left, 16000u - 24 - 300 * 32);
  uint32_t maxRow = 0;
  for (const Store& s : sub7()) {
    // A store at 0x2000 or above would fall past the last row.
    ASSERT_LT(s.method, 0x2000u);
    if (s.method >= 0x1000) maxRow = std::max(maxRow, (s.method - 0x1000) / 32);
  }
  // Reaching row 127 exactly shows that the whole window is used before the wrap.
  EXPECT_EQ(maxRow, 127u);
  EXPECT_EQ(fifoVertices().size(), 300u);
  drain();
  chipClearRecords();  // the count was the test's own: the FIFO overflowed
}

// Every second triangle has a coordinate of 20, past the limit of 8, and goes to the splitter. The
// splitter writes vertices of its own in between, so the member must pick its row afresh
// afterwards or it could run past the window.
TEST_F(FifoEmitTest, AlternatingSplitsAndDirectTrianglesRestartTheRows) {
  c->textureCoordLimit = 8.0f;
  std::vector<D3DTLVERTEX> v;
  std::vector<D3DTRIANGLE> t;
  for (int i = 0; i < 60; ++i) {
    v.push_back(V(0, 0, 0xFF808080, 0xFF000000, 0, 0));
    v.push_back(V(10, 0, 0xFF808080, 0xFF000000, i % 2 ? 20.0f : 1.0f, 0));
    v.push_back(V(0, 10));
    t.push_back(T(WORD(3 * i), WORD(3 * i + 1), WORD(3 * i + 2)));
  }
  for (const char* name : {"GouraudTriangles", "FlatTriangles", "GouraudSpecularTriangles"}) {
    draw(member(name).routine, t, v);
    for (const Store& s : sub7()) ASSERT_LT(s.method, 0x2000u) << name;
    EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
    settleChip();
  }
}

}  // namespace
