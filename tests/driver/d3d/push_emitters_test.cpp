// The push twins: preamble, the close at the full mark and the triangle after it, the early
// start, staged mode, a split that switches halves, and the object left in subchannel 7.
#include "tests/driver/d3d/emit_fixture.h"

namespace {
using namespace emittest;

// What a half ends with. The upper 16 bits of a header give the bytes of data after it: 0x0004 is
// one word, 0x0008 two. The first pair binds another object to subchannel 7, so the next triangle
// must bind its texture again.
const std::vector<uint32_t> kCloseWords = {0x0004E000, HandlePushSync, 0x0008E3FC, 0, 0, 0x0004E104, 0, 0x0004E404, 0};

// Checks the words written to the push buffer rather than pixels. pushHalf is the byte offset of
// the half in use and pushWriteIndex the next word in it; both are read before a draw, because the
// draw moves the index and may switch halves.
class PushEmitTest : public EmitTest {
 protected:
  void SetUp() override {
    EmitTest::SetUp();
    start(true);
  }
  // Nine words: a bind of the texture object, then a header of 0x18 bytes and its six state words.
  // It is built from the context as it stands when called.
  std::vector<uint32_t> preamble() {
    return {0x0004E000u,          c->textureDma, 0x0018E304u,    c->textureOffsetWord, c->textureFormatWord,
            c->filterWord,        c->fogColor,   c->controlWord, c->alphaTestWord};
  }
  // The same nine-word shape on the default texture, with bit 0x100 of the control word cleared
  // and 0x10000000 set.
  std::vector<uint32_t> specularBlock() {
    return {0x0004E000u,
            c->defaultTextureDma,
            0x0018E304u,
            c->defaultTextureOffset,
            c->defaultTextureFormat,
            c->filterWord,
            c->fogColor,
            (c->controlWord & ~0x100u) | 0x10000000u,
            c->alphaTestWord};
  }
  // Only vertex 0 has a specular colour that is not black, so a triangle needs a specular pass
  // only if it names vertex 0.
  std::vector<D3DTLVERTEX> quad = {V(0, 0, 0xFF808080, 0xFFFFFFFF), V(10, 0), V(0, 10), V(10, 10)};
};

TEST_F(PushEmitTest, PreambleThenVerticesThenTheObjectLeft) {
  uint32_t half = c->pushHalf, at = c->pushWriteIndex;
  for (const char* name : {"GouraudTrianglesPush", "FlatTrianglesPush"}) {
    half = c->pushHalf, at = c->pushWriteIndex;
    EXPECT_EQ(draw(member(name).routine, {T(0, 1, 2)}, quad), 0u);
    EXPECT_EQ(pushWords(half, at, at + 9), preamble()) << name;
    std::vector<ChipVertex> cv = pushVertices(half, at, c->pushWriteIndex);
    ASSERT_EQ(cv.size(), 3u) << name;
    EXPECT_EQ(cv[0].w[0], 0x000u);
    // The last vertex names the whole triangle, one hex digit per corner in the order v2, v1, v3:
    // T(0, 1, 2) gives 0x102.
    EXPECT_EQ(cv[2].w[0], 0x102u);
    // Nine words of preamble and three vertices of nine words each, a header and 32 bytes.
    EXPECT_EQ(c->pushWriteIndex, at + 9 + 27);
    // The record remembers what is bound, which lets a later block leave out its bind.
    EXPECT_EQ(rec->subchannel7Object, c->textureDma);
    settleChip();
  }
  // count 0 with the deferred pass: preamble and the specular bind and block.
  half = c->pushHalf, at = c->pushWriteIndex;
  draw(member("DecalTrianglesPush").routine, {}, {}, 1);
  std::vector<uint32_t> want = preamble();
  for (uint32_t w : specularBlock()) want.push_back(w);
  EXPECT_EQ(pushWords(half, at, c->pushWriteIndex), want);
  EXPECT_EQ(rec->subchannel7Object, c->defaultTextureDma);
}

TEST_F(PushEmitTest, InterleavedTwinsBindAndSendStatePerTriangle) {
  uint32_t half = c->pushHalf, at = c->pushWriteIndex;
  // The first triangle names vertex 0 and gets both passes; the second does not.
  draw(member("GouraudSpecularTrianglesPush").routine, {T(0, 1, 2), T(2, 1, 3)}, quad);
  // The first: bind, state, 3 vertices, specular block (same object: no bind), 3 vertices. The
  // second has black specular: main pass only.
  std::vector<uint32_t> w = pushWords(half, at, c->pushWriteIndex);
  ASSERT_EQ(w.size(), 9u + 27 + 7 + 27 + 9 + 27);
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 9), preamble());
  std::vector<uint32_t> sheen = specularBlock();
  // The specular block starts at 9 + 27 = 36 and is compared without its first two words, the
  // bind.
  EXPECT_EQ(std::vector<uint32_t>(w.begin() + 36, w.begin() + 43), std::vector<uint32_t>(sheen.begin() + 2, sheen.end()));
  // 9 + 27 + 7 + 27 = 70 is where the second triangle starts, with its own bind and state.
  EXPECT_EQ(std::vector<uint32_t>(w.begin() + 70, w.begin() + 79), preamble());
  EXPECT_EQ(rec->subchannel7Object, c->textureDma);
}

TEST_F(PushEmitTest, AFullHalfIsClosedAndTheTriangleFollowsThePreambleAtWordNine) {
  fillHalfTo(kPushFullMark - 9);  // the preamble reaches the mark
  uint32_t half = c->pushHalf;
  draw(member("GouraudTrianglesPush").routine, {T(0, 1, 2)}, quad);
  EXPECT_EQ(pushWords(half, kPushFullMark, kPushFullMark + 9), kCloseWords);
  // The two halves lie kPushHalfBytes apart, so the exclusive or switches from one to the other.
  EXPECT_EQ(c->pushHalf, half ^ kPushHalfBytes);
  EXPECT_EQ(pushWords(c->pushHalf, 0, 9), preamble());
  // 0x0020 is 32 bytes, the eight data words of a vertex. The new half repeats the preamble first
  // because the close left another object bound.
  EXPECT_EQ(pushWord(c->pushHalf, 9), 0x0020F000u) << "the triangle at word 9";
  EXPECT_EQ(c->pushWriteIndex, 9u + 27);
  EXPECT_EQ(rec->pendingNotifiers & 2, 2);
  EXPECT_EQ(rec->subchannel7Object, c->textureDma);
  drain();
  EXPECT_FALSE(notifierBusy(rec->pushNotifier)) << "the chip fetched the half";
}

TEST_F(PushEmitTest, TheEarlyStartNeedsEnoughWordsAndAnIdleChip) {
  // Starting early needs at least 100 words in the half; one triangle makes 9 + 27 = 36.
  rec->dmaMinPushCount = 100;
  uint32_t half = c->pushHalf;
  draw(member("FlatTrianglesPush").routine, {T(0, 1, 2)}, quad);
  EXPECT_EQ(c->pushHalf, half) << "36 words: kept";
  fillHalfTo(100);
  draw(member("FlatTrianglesPush").routine, {T(0, 1, 2)}, quad);
  EXPECT_EQ(c->pushHalf, half ^ kPushHalfBytes) << "started";
  EXPECT_EQ(c->pushWriteIndex, 0u);
  EXPECT_EQ(rec->subchannel7Object, 0u) << "the close leaves it unknown";
  // The previous half still being read: no start.
  fillHalfTo(200);
  drain();
  // Makes the notifier look busy after the drain had made it idle, so only the busy check can hold
  // back the start.
  status(rec->pushNotifier) = 0xFF;
  uint32_t now = c->pushHalf;
  draw(member("FlatTrianglesPush").routine, {T(0, 1, 2)}, quad);
  EXPECT_EQ(c->pushHalf, now);
  status(rec->pushNotifier) = 0;
}

TEST_F(PushEmitTest, StagedModeDrawsTheListWithoutItsOwnCull) {
  // A global switch: the routine now takes its triangles from VisibleTriangleList. It is cleared
  // again at the end so that later tests cull as usual.
  cullListActive = 1;
  c->cullMode = 3;
  // An empty list: nothing whatever the arguments say.
  VisibleTriangleList[0] = nullptr;
  uint32_t half = c->pushHalf, at = c->pushWriteIndex;
  std::vector<D3DTRIANGLE> t = {T(0, 1, 2), T(0, 1, 1)};
  draw(member("GouraudTrianglesPush").routine, t, quad);
  // Nine words are the preamble alone. The null entry ends the list at once and the two triangles
  // in the arguments are ignored.
  EXPECT_EQ(c->pushWriteIndex, at + 9);
  // A zero-area triangle and a counter-clockwise one in the list are sent as they are.
  std::vector<D3DTRIANGLE> listed = {T(0, 2, 1), T(0, 0, 0)};
  VisibleTriangleList[0] = &listed[0];
  VisibleTriangleList[1] = &listed[1];
  VisibleTriangleList[2] = nullptr;
  half = c->pushHalf, at = c->pushWriteIndex;
  draw(member("FlatSpecularTrianglesPush").routine, {}, quad);
  // Two triangles, each with a main and a specular pass of three vertices, since both name vertex
  // 0.
  EXPECT_EQ(pushVertices(half, at, c->pushWriteIndex).size(), 12u) << "both drawn, with their specular";
  // Flat twins have no staged mode: they cull their arguments.
  half = c->pushHalf, at = c->pushWriteIndex;
  draw(member("FlatTrianglesPush").routine, {T(0, 2, 1)}, quad);
  EXPECT_EQ(pushVertices(half, at, c->pushWriteIndex).size(), 0u);
  cullListActive = 0;
  VisibleTriangleList[0] = nullptr;
}

TEST_F(PushEmitTest, StagedFlagsDecideTheLimitTestAboveTwo) {
  cullListActive = 1;
  c->textureCoordLimit = 8.0f;
  // The second vertex has tu 9.5, over the limit of 8, so the triangle would be split if it were
  // tested.
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFF000000, 0, 0), V(10, 0, 0xFF808080, 0xFF000000, 9.5f),
                                V(0, 10)};
  std::vector<D3DTRIANGLE> listed = {T(0, 1, 2)};
  VisibleTriangleList[0] = &listed[0];
  VisibleTriangleList[1] = nullptr;
  for (uint32_t flag : {0u, 1u}) {
    // SplitFlags runs parallel to the list. With 0 the test is skipped and nothing is split,
    // although 9.5 is over the limit.
    SplitFlags[0] = flag;
    uint64_t before = emitterCounters().splits;
    draw(member("DecalTrianglesPush").routine, {}, v);
    EXPECT_EQ(emitterCounters().splits - before, flag) << flag;
  }
  // Below 2.0 the flags (from 2.0 up) cannot tell: every triangle is tested.
  c->textureCoordLimit = 1.0f;
  // 1.5 is over the limit of 1.0 yet under 2.0, so a cleared flag says nothing about it and the
  // split must still happen.
  v[1].tu = 1.5f;
  SplitFlags[0] = 0;
  uint64_t before = emitterCounters().splits;
  draw(member("DecalTrianglesPush").routine, {}, v);
  EXPECT_EQ(emitterCounters().splits - before, 1u);
  cullListActive = 0;
  VisibleTriangleList[0] = nullptr;
  SplitFlags[0] = 0;
  // Outside staged mode the triangle is tested anyway.
  before = emitterCounters().splits;
  draw(member("DecalTrianglesPush").routine, {T(0, 1, 2)}, v);
  EXPECT_EQ(emitterCounters().splits - before, 1u);
}

TEST_F(PushEmitTest, ASplitThatSwitchesHalvesLeavesTheTwinInTheNewHalf) {
  c->textureCoordLimit = 4.0f;
  std::vector<D3DTLVERTEX> v = {V(0, 0, 0xFF808080, 0xFF000000, 0, 0), V(40, 0, 0xFF808080, 0xFF000000, 64.0f),
                                V(0, 40, 0xFF808080, 0xFF000000, 0, 64.0f), V(40, 40), V(40, 0), V(0, 40)};
  std::vector<D3DTLVERTEX> before = v;
  // Leaves 60 words once the preamble is written, room for two triangles of 27 words. The mark is
  // therefore reached inside the split and not before it.
  fillHalfTo(kPushFullMark - 9 - 60);
  uint32_t half = c->pushHalf;
  draw(member("GouraudTrianglesPush").routine, {T(0, 1, 2), T(4, 3, 5)}, v);
  EXPECT_EQ(c->pushHalf, half ^ kPushHalfBytes);
  // The new half: the splitter's bind and state block, its pieces, then the twin's triangle.
  EXPECT_EQ(pushWords(c->pushHalf, 0, 9), preamble());
  std::vector<ChipVertex> cv = pushVertices(c->pushHalf, 9, c->pushWriteIndex);
  ASSERT_GE(cv.size(), 3u);
  // Read as v2, v1, v3, T(4, 3, 5) gives 0x345. The new bind and state must already be in place
  // for it.
  EXPECT_EQ(cv.back().w[0] & 0xFFF, 0x345u) << "the twin's own triangle last, through the cache";
  EXPECT_EQ(std::memcmp(v.data(), before.data(), v.size() * sizeof(D3DTLVERTEX)), 0) << "restored";
  EXPECT_EQ(splitDepth, 0u);
}

TEST_F(PushEmitTest, NoChannelTouchesNothing) {
  uint32_t ch = rec->channel;
  rec->channel = 0;
  uint32_t at = c->pushWriteIndex;
  // Tries the push entries of the emitter table, with the specular pass asked for. Without a
  // channel they return 1 and write nothing.
  for (const EmitterInfo& e : EmitterTable)
    if (e.push) { EXPECT_EQ(draw(e.routine, {T(0, 1, 2)}, quad, 1), 1u) << e.name; }
  D3DTLVERTEX a = quad[0], b = quad[1], d = quad[2];
  SplitTrianglePush(0.5f, &a, &b, &d, c, 0);
  // Put back before the checks, so the rest of the fixture has its channel again.
  rec->channel = ch;
  EXPECT_EQ(c->pushWriteIndex, at);
  EXPECT_EQ(splitDepth, 0u);
}

}  // namespace
