// A booted driver with one Direct3D context on a 64 x 64 target and z-buffer, its surfaces bound,
// and helpers to build vertices and triangles and to read what an emitter stored or pushed.
#pragma once
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "driver/d3d/emitters.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace emittest {
using drvtest::DriverTest;
using drvtest::Surface;

inline D3DTLVERTEX V(float x, float y, uint32_t color = 0xFF808080, uint32_t spec = 0xFF000000, float tu = 0,
                     float tv = 0, float z = 0.5f, float rhw = 1.0f) {
  D3DTLVERTEX v;
  v.sx = x, v.sy = y, v.sz = z, v.rhw = rhw;
  v.color = color, v.specular = spec;
  v.tu = tu, v.tv = tv;
  return v;
}
inline D3DTRIANGLE T(WORD a, WORD b, WORD c, WORD flags = 0) { return D3DTRIANGLE{a, b, c, flags}; }
inline const uint8_t* B(const void* p) { return static_cast<const uint8_t*>(p); }
inline uint32_t fb(float f) { return std::bit_cast<uint32_t>(f); }

struct Store {
  uint32_t method, value;
  bool operator==(const Store&) const = default;
};

// A chip vertex as the words the emitter wrote (FIFO rows or a push vertex sequence).
struct ChipVertex {
  uint32_t row;  // FIFO row (push: 0)
  uint32_t w[8];
};

struct Target {
  Surface s;
  DDRAWI_DDRAWSURFACE_INT in{};
  Target(DWORD caps, WORD w, WORD h) : s(caps, w, h) { in.lpLcl = &s.lcl; }
};

class EmitTest : public DriverTest {
 protected:
  void SetUp() override { regReset(); }
  void start(bool push, uint32_t fifoEntries = 128) {
    if (!push) {
      std::vector<std::string> warn;
      ASSERT_TRUE(regLoadText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nDMAPUSHENABLE = dword:0\n", &warn));
    }
    ChipConfig cc;  // AGP memory on the card, none given to DirectDraw: the TextureHeap serves
    cc.fifoEntries = fifoEntries;
    boot(640, 480, 16, cc);
    settle();
    target = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 64, 64);
    zbuf = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER, 64, 64);
    HRESULT r = -1;
    create({&target->s}, &r);
    ASSERT_EQ(r, DD_OK);
    create({&zbuf->s}, &r);
    ASSERT_EQ(r, DD_OK);
    target->s.gbl.lpDD = &dd->gbl;
    zbuf->s.gbl.lpDD = &dd->gbl;
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = &target->in;
    d.lpDDSZ = &zbuf->in;
    d.dwPID = 7;
    ASSERT_EQ(D3dContextCreate(&d), 1u);
    ASSERT_EQ(d.ddrval, DD_OK);
    handle = static_cast<uint32_t>(d.dwhContext);
    c = static_cast<ContextRecord*>(HandleLookup(contextTableId, handle));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->usesPushBuffer, push ? 1u : 0u);
    c->cullMode = 1;
    c->dirtyBits = 0xFFFFFFFF & ~0x100u;
    ValidateState(c, nullptr);
    bindSurfaces();
    settleChip();
  }
  void bindSurfaces() {
    uint32_t flags = SurfaceBindFlags(c);
    rec->fifoFree = static_cast<uint16_t>(BindSurfaces(c, flags, rec->fifoFree));
  }
  // Lets the chip run what waits and forgets the records.
  void settleChip() {
    if (c && c->usesPushBuffer && c->pushWriteIndex) {
      LoadPushCursor(c);
      PushCloseHalf(c);
      StorePushCursor(c);
    }
    drain();
    chipClearRecords();
    rec->fifoFree = static_cast<uint16_t>(chanFreeBytes(7));
  }
  void TearDown() override {
    if (rec) {
      drain();
      D3DHAL_CONTEXTDESTROYDATA d{};
      d.dwhContext = handle;
      if (c) D3dContextDestroy(&d);
    }
    DriverTest::TearDown();
  }

  // Subchannel-7 stores since the last clear.
  std::vector<Store> sub7() {
    std::vector<Store> v;
    for (const ChipStoreRecord& s : chipStores())
      if (s.subchannel == 7) v.push_back({s.method, s.value});
    return v;
  }
  // The FIFO's chip vertices in order (eight stores to one row, word 0 first).
  std::vector<ChipVertex> fifoVertices() {
    std::vector<ChipVertex> out;
    std::vector<Store> s = sub7();
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i].method < 0x1000) continue;
      uint32_t row = (s[i].method - 0x1000) / 32;
      EXPECT_EQ((s[i].method - 0x1000) % 32, 0u) << "a vertex starts at word 0";
      ChipVertex v{row, {}};
      for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_LT(i + k, s.size());
        if (i + k >= s.size()) break;
        EXPECT_EQ(s[i + k].method, 0x1000 + 32 * row + 4 * k);
        v.w[k] = s[i + k].value;
      }
      out.push_back(v);
      i += 7;
    }
    return out;
  }
  uint32_t pushWord(uint32_t half, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, c->pushBase + half + 4 * index, 4);
    return w;
  }
  std::vector<uint32_t> pushWords(uint32_t half, uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(pushWord(half, i));
    return v;
  }
  // Chip vertices appended to a half between two word indexes.
  std::vector<ChipVertex> pushVertices(uint32_t half, uint32_t from, uint32_t to) {
    std::vector<ChipVertex> out;
    for (uint32_t i = from; i < to;) {
      uint32_t h = pushWord(half, i);
      uint32_t n = h >> 18;
      if (h == 0x0020F000u) {
        ChipVertex v{0, {}};
        for (uint32_t k = 0; k < 8; ++k) v.w[k] = pushWord(half, i + 1 + k);
        out.push_back(v);
      }
      i += 1 + n;
    }
    return out;
  }
  // Fills the current half with harmless words up to `index`.
  void fillHalfTo(uint32_t index) {
    LoadPushCursor(c);
    while (PushCursor.writeIndex + 2 <= index) {
      PushWord(0x0004E000);
      PushWord(HandlePushSync);
    }
    while (PushCursor.writeIndex < index) PushWord(0x00000000);
    StorePushCursor(c);
  }
  uint32_t draw(TriangleRoutineFn fn, const std::vector<D3DTRIANGLE>& t, const std::vector<D3DTLVERTEX>& v,
                uint32_t specular = 0) {
    uint32_t r = fn(static_cast<uint32_t>(t.size()), B(t.data()), B(v.data()), c, specular, rec->fifoFree);
    if (!c->usesPushBuffer) rec->fifoFree = static_cast<uint16_t>(r);
    return r;
  }

  std::unique_ptr<Target> target, zbuf;
  uint32_t handle = 0;
  ContextRecord* c = nullptr;
};

inline const EmitterInfo& member(const char* name) {
  for (const EmitterInfo& e : EmitterTable)
    if (std::strcmp(e.name, name) == 0) return e;
  return EmitterTable[0];
}

}  // namespace emittest
