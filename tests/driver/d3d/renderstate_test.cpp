// Render states: dirty bits, the chip words per group, the blend table, the routine choice,
// overrides, the execute-buffer bounds and the bind words.
#include <cstring>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "tests/driver/fixture.h"

namespace {

// The state paths need a device record for the settings and caches only.
class RenderStateTest : public ::testing::Test {
 protected:
  // Puts a bare device record in place of the global one and gives the context a plausible start.
  // The dirty bits hold everything but 0x100, so the first ValidateState builds all the words.
  void SetUp() override {
    saved = gDevice;
    std::memset(&rec, 0, sizeof rec);
    rec.zohMode = 1;
    rec.spreadX = 0x11;
    rec.spreadY = 0x2200;
    rec.sizeAdj = 0xE80000;
    rec.turboAdj = 0x80000000;
    gDevice = &rec;
    std::memset(&c, 0, sizeof c);
    c.colorKeyEnable = 1;
    c.dirtyBits = 0xFFFFFEFF;
    c.fillMode = 3, c.shadeMode = 2, c.cullMode = 3, c.destBlend = 1, c.srcBlend = 2;
    c.textureMapBlend = 2, c.textureMag = c.textureMin = 1, c.zFunc = 4, c.alphaFunc = 8;
    c.textureAddressU = c.textureAddressV = 1;
    c.blendPassWord = 0xFFFFFFFF;
    c.defaultTextureDma = HandleTriangleSys;
    c.defaultTextureOffset = 128;
    c.defaultTextureFormat = 0x22000000;
  }
  // gDevice is global and would otherwise point into a fixture that no longer exists.
  void TearDown() override { gDevice = saved; }
  // Clears the dirty bits first, so the result holds only what this one change raised. The result
  // starts at -1 to prove that SetRenderState writes it.
  uint32_t set(uint32_t s, uint32_t v) {
    HRESULT r = -1;
    c.dirtyBits = 0;
    SetRenderState(&c, s, v, &r);
    EXPECT_EQ(r, DD_OK);
    return c.dirtyBits;
  }
  GlobalDeviceRecord* saved = nullptr;
  GlobalDeviceRecord rec;
  ContextRecord c;
};

TEST_F(RenderStateTest, DirtyBitsOnlyOnChange) {
  struct Case {
    uint32_t state, value, dirty;
  } cases[] = {
      {8, 3, 0}, {8, 2, 0x80}, {22, 3, 0}, {22, 1, 0x10}, {7, 1, 0x4}, {23, 4, 0}, {23, 5, 0x4},
      {19, 5, 0x20}, {27, 1, 0x80000021}, {28, 1, 0x80000000}, {15, 1, 0x61}, {24, 7, 0x40},
      {34, 0x123456, 0}, {35, 3, 0x200}, {36, 0x3F800000, 0x200}, {36, 0x3F800000, 0}, {41, 1, 0},
      {3, 2, 0x2}, {3, 2, 0}, {3, 4, 0}, {44, 0, 0}, {45, 3, 0x2}, {99, 5, 0},
  };
  // The cases run in order on one context, so a repeated value expects 0. Fog colour, state 34, is
  // stored but raises no bit.
  for (const Case& k : cases) EXPECT_EQ(set(k.state, k.value), k.dirty) << k.state << " = " << k.value;
  // State 3 set both addresses to 2 and then ignored the value 4. State 45 changed only V, to 3.
  EXPECT_EQ(c.textureAddressU, 2u) << "3 set both, 44 = 0 ignored";
  EXPECT_EQ(c.textureAddressV, 3u);
  EXPECT_EQ(c.fogColor, 0x123456u);
}

TEST_F(RenderStateTest, AnUnknownTextureHandleIsRefused) {
  HRESULT r = DD_OK;
  textureTableId = 0;  // no table: every lookup fails
  SetRenderState(&c, 1, 5, &r);
  EXPECT_EQ(r, E_INVALIDARG);
  // The bad handle must not be stored, or later validation would work from it.
  EXPECT_EQ(c.textureHandle, 0u);
}

TEST_F(RenderStateTest, TheWholeBlendTable) {
  int special = 0;
  // The table counts from 0 while blend values count from 1; BlendFor makes the shift.
  for (int s = 0; s < 13; ++s)
    for (int d = 0; d < 13; ++d)
      if (BlendTable[s][d].bits != 0x40000C00 || BlendTable[s][d].secondPass != 0xFFFFFFFF) ++special;
  // 53 of the 169 entries differ from the default pair.
  EXPECT_EQ(special, 22 + 5 + 13 + 13);
  EXPECT_EQ(BlendFor(2, 3).bits, 0x60000000u);
  EXPECT_EQ(BlendFor(2, 3).secondPass, 0x10000000u);
  EXPECT_EQ(BlendFor(5, 5).secondPass, 0x80000900u);
  EXPECT_EQ(BlendFor(6, 6).secondPass, 0x80000100u);
  EXPECT_EQ(BlendFor(9, 4).bits, 0x40000C00u) << "DESTCOLOR with INVSRCCOLOR is not listed";
  EXPECT_EQ(BlendFor(12, 7).bits, 0x100u);
  EXPECT_EQ(BlendFor(13, 1).bits, 0x900u);
  // One value outside 1 to 13 on either side is enough to get the default pair, and the table is
  // not read out of bounds.
  for (auto [s, d] : {std::pair{0u, 1u}, {14u, 1u}, {1u, 0u}, {2u, 200u}}) {
    EXPECT_EQ(BlendFor(s, d).bits, 0x40000C00u) << s << "," << d;
    EXPECT_EQ(BlendFor(s, d).secondPass, 0xFFFFFFFFu);
  }
}

TEST_F(RenderStateTest, ChipWordsPerGroup) {
  c.zSurface = reinterpret_cast<DDRAWI_DDRAWSURFACE_LCL*>(&c);  // only tested for presence
  c.zEnable = c.zWriteEnable = 1;
  c.zFunc = 0x14;  // out of range: only the low four bits reach the chip
  c.textureAddressU = 3, c.textureAddressV = 2;
  c.wrapV = 1;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.textureDma, HandleTriangleSys) << "the default texture";
  EXPECT_EQ(c.textureOffsetWord, 128u);
  EXPECT_EQ(c.textureFormatWord, 0x22100000u) << "blending off: ARGB1555 drawn as RGB555";
  EXPECT_EQ(c.textureCoordLimit, 512.0f);
  // The four adjustment values from the device record joined by or: 0x80000000, 0xE80000, 0x2200
  // and 0x11.
  EXPECT_EQ(c.filterWord, 0x80E82211u);
  // Two fields are easy to trace: cull mode 3 appears as 2 << 12, and zFunc 0x14 keeps only its
  // low four bits, 4 << 16.
  EXPECT_EQ(c.controlWord, 0x1u | 3u << 4 | 2u << 12 | 4u << 16 | 1u << 21 | 1u << 25 | 0x40000000u);
  EXPECT_EQ(c.alphaTestWord, 0x800u);
  EXPECT_EQ(c.variantBits, 0x4u);
  EXPECT_EQ(c.dirtyBits, 0u);

  c.textureMag = 2;
  // Bit 0x8 alone must be enough to bring the new filter into the control word.
  c.dirtyBits = 0x8;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.controlWord & 3, 2u);
  EXPECT_EQ(c.filterWord, 0x80E82211u);

  c.alphaTestEnable = 1, c.alphaRef = 0x1FF, c.alphaFunc = 0x17;
  // A filled upper part, to show that the new value is merged in. The low bits become reference
  // 0xFF and function 7, 0x7FF.
  c.alphaTestWord = 0xABC00000;
  c.dirtyBits = 0x40;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.alphaTestWord, 0xABC007FFu) << "masked reference and function; bits 12-31 kept";
}

TEST_F(RenderStateTest, AlphaTestRestoresTheAlphaFormat) {
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.textureFormatWord & 0x300000, 0x100000u);
  set(15, 1);
  ValidateState(&c, nullptr);
  // Enabling the alpha test must therefore mark more than the alpha-test group, because the
  // texture format word changes too.
  EXPECT_EQ(c.textureFormatWord & 0x300000, 0u) << "ARGB1555 again for the alpha test";
}

TEST_F(RenderStateTest, BlendBitsAndTheSecondPass) {
  c.alphaBlendEnable = 1, c.srcBlend = 2, c.destBlend = 3;
  ValidateState(&c, nullptr);
  // The mask picks the blend bits of the control word; blendPassWord holds the bits for the second
  // pass.
  EXPECT_EQ(c.controlWord & 0xF0000D00u, 0x60000000u);
  EXPECT_EQ(c.blendPassWord, 0x10000000u);
  c.srcBlend = 40;
  c.dirtyBits = 0x20;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.controlWord & 0xF0000D00u, 0x40000C00u);
  // The old second pass has to go as well, or the default blend would be followed by a pass left
  // over from the earlier one.
  EXPECT_EQ(c.blendPassWord, 0xFFFFFFFFu);
}

TEST_F(RenderStateTest, RoutineIndex) {
  c.zSurface = reinterpret_cast<DDRAWI_DDRAWSURFACE_LCL*>(&c);
  c.zEnable = 1, c.texturePerspective = 1, c.fogEnable = 1, c.usesPushBuffer = 1;
  // Distinguishable entries for the check.
  TriangleRoutineFn saved[64];
  std::memcpy(saved, TriangleRoutineTable, sizeof saved);
  // A function found nowhere else in the table, so a match proves the index and not just an equal
  // routine. The plus sign below turns the lambda into a plain pointer.
  static const auto mark = [](uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t) -> uint32_t {
    return 0;
  };
  TriangleRoutineTable[11] = +mark;
  ValidateState(&c, nullptr);
  // Variant 5 gives 5 * 2 + 1 = 11 with the push buffer and 10 without it.
  EXPECT_EQ(c.variantBits, 5u);
  EXPECT_EQ(c.triangleRoutine, TriangleRoutineTable[11]);
  c.usesPushBuffer = 0;
  c.dirtyBits = 0x80000000;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.triangleRoutine, TriangleRoutineTable[10]);
  // No dirty bit is set from here on, yet the routine changes: the choice is made at each
  // validation. Table fog then wins over the plain routine, and wireframe over both.
  c.texturePerspective = 0;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.triangleRoutine, PlainTriangles);
  c.fogTableMode = 3;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.triangleRoutine, FogTableTriangles);
  c.fillMode = 2;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.triangleRoutine, WireframeTriangles);
  c.fillMode = 9;
  ValidateState(&c, nullptr);
  EXPECT_EQ(c.triangleRoutine, WireframeTriangles) << "other values keep the routine";
  // Other tests use the same table, so the marked entry must not stay in it.
  std::memcpy(TriangleRoutineTable, saved, sizeof saved);
}

// Through the callback: an execute buffer of D3DSTATE records.
class RenderStateCallbackTest : public drvtest::DriverTest {
 protected:
  void SetUp() override {
    boot();
    ASSERT_EQ(HandleAlloc(contextTableId, &h), 1u);
    c = static_cast<ContextRecord*>(HandleLookup(contextTableId, h));
    // A handle's record may hold bytes from an earlier use, so it is zeroed before the test relies
    // on it.
    std::memset(c, 0, sizeof *c);
    c->fillMode = 3;
    eb.lpGbl = &ebg;
  }
  // Builds an execute buffer with the states at offset and sends it through the callback. room
  // overrides the size the buffer claims to have; 0 means the real size.
  HRESULT run(const std::vector<D3DSTATE>& states, DWORD offset = 0, DWORD room = 0) {
    bytes.assign(offset + states.size() * 8, 0);
    std::memcpy(bytes.data() + offset, states.data(), states.size() * 8);
    ebg.fpVidMem = reinterpret_cast<FLATPTR>(bytes.data());
    ebg.dwLinearSize = room ? room : static_cast<DWORD>(bytes.size());
    D3DHAL_RENDERSTATEDATA d{};
    d.dwhContext = h;
    d.dwOffset = offset;
    d.dwCount = static_cast<DWORD>(states.size());
    d.lpExeBuf = &eb;
    d.ddrval = -1;
    // The callback returns 1 even when it refuses the request; the outcome is in ddrval, which
    // starts at -1 so that a missing write shows.
    EXPECT_EQ(D3dRenderState(&d), 1u);
    return d.ddrval;
  }
  uint32_t h = 0;
  ContextRecord* c = nullptr;
  DDRAWI_DDRAWSURFACE_LCL eb{};
  DDRAWI_DDRAWSURFACE_GBL ebg{};
  std::vector<uint8_t> bytes;
};

TEST_F(RenderStateCallbackTest, OverridesSkipStatesUntilCleared) {
  EXPECT_EQ(run({{256 + 8, 1}, {8, 2}}), DD_OK);
  // State 8 uses bit 8 - 1 = 7 of the first word, 0x80. Adding 256 to a state number sets or
  // clears its override.
  EXPECT_EQ(c->overrideBits[0], 0x80u);
  EXPECT_EQ(c->fillMode, 3u) << "overridden";
  EXPECT_EQ(run({{256 + 8, 0}, {8, 2}}), DD_OK);
  EXPECT_EQ(c->fillMode, 2u);
  // Requests outside 1..256 would name a bit past the eight words.
  EXPECT_EQ(run({{256, 1}, {513, 1}, {0xFFFFFFFF, 1}, {256 + 256, 1}}), DD_OK);
  // Of the four requests only 512 counts. It names state 256, which is bit 255: the top bit of the
  // last word.
  EXPECT_EQ(c->overrideBits[7], 0x80000000u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(c->overrideBits[i], 0u) << i;
}

TEST_F(RenderStateCallbackTest, RecordsOutsideTheBufferAreRefused) {
  // Two records of 8 bytes at offset 4 end at 20, past the 16 allowed. The bounds are checked
  // before the first state is applied; with 20, below, the end fits exactly.
  EXPECT_EQ(run({{8, 2}, {22, 1}}, 4, 16), E_INVALIDARG);
  EXPECT_EQ(c->fillMode, 3u) << "nothing applied";
  EXPECT_EQ(run({{8, 2}, {22, 1}}, 4, 20), DD_OK);
  EXPECT_EQ(c->cullMode, 1u);
  D3DHAL_RENDERSTATEDATA d{};
  d.dwhContext = 77;
  EXPECT_EQ(D3dRenderState(&d), 1u);
  EXPECT_EQ(d.ddrval, D3DHAL_CONTEXT_BAD);
}

TEST_F(RenderStateCallbackTest, ABadTextureEndsTheWalkKeepingWhatCameBefore) {
  // The walk stops at the unknown texture 99: state 22 before it stays applied and state 8 after
  // it is never reached.
  EXPECT_EQ(run({{22, 2}, {1, 99}, {8, 1}}), E_INVALIDARG);
  EXPECT_EQ(c->cullMode, 2u);
  EXPECT_EQ(c->fillMode, 3u);
}

TEST_F(RenderStateCallbackTest, PushBindWords) {
  drvtest::Surface t(DDSCAPS_VIDEOMEMORY, 320, 200), z(DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER, 320, 200);
  t.gbl.fpVidMem = rec->vidMemBase + 0x1000;
  t.gbl.lPitch = 640;
  z.gbl.fpVidMem = rec->vidMemBase + 0x40000;
  z.gbl.lPitch = 640;
  c->targetSurface = &t.lcl;
  c->zSurface = &z.lcl;
  c->zEnable = 1;
  EXPECT_EQ(SurfaceBindFlags(c), 0x7u) << "smaller than the display: clip too";
  std::vector<uint8_t> buf(kPushBytes);
  c->usesPushBuffer = 1;
  c->pushBase = buf.data();
  // With a push buffer no FIFO room is used, so the count passed in comes back unchanged.
  EXPECT_EQ(BindSurfaces(c, 0x7, 123), 123u);
  // Surface addresses are sent relative to vidMemBase, so the target shows up as 0x1000 and the z
  // buffer as 0x40000. The clip size packs height above width.
  const uint32_t want[] = {0x00082308, 640, 0x1000, 0x00042000, 0x80021060, 0x00082300, 0,
                           200u << 16 | 320, 0x00042000, 0x80023F00, 0x0004E000, 0x80023F30,
                           0x0008E308, 640, 0x40000};
  ASSERT_EQ(c->pushWriteIndex, 15u);
  for (int i = 0; i < 15; ++i) {
    uint32_t w;
    std::memcpy(&w, buf.data() + 4 * i, 4);
    EXPECT_EQ(w, want[i]) << i;
  }
  // The device record keeps the full addresses, not the offsets that were sent.
  EXPECT_EQ(rec->boundZBuffer, z.gbl.fpVidMem);
  EXPECT_EQ(rec->renderTarget, t.gbl.fpVidMem);
  // The buffer is a local vector, so the context must let go of it before the test ends.
  c->usesPushBuffer = 0;
  c->pushBase = nullptr;
  HandleFree(contextTableId, h);
}

}  // namespace
