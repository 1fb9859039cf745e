// Direct3D entries whose pieces are not built yet: real functions with neutral results. The
// texture heap here is the plain form the contexts need (one block, handles bumped from 128).
#include <cstring>
#include <map>

#include "driver/common/estimate.h"
#include "driver/d3d/d3d_internal.h"

using namespace zeph;

namespace {
struct TexHeapState {
  uint32_t base = 0;     // chip address of the aligned block, 0 = no heap
  uint32_t size = 0;
  uint32_t next = 128;   // bump position (handles are offsets from the base)
  std::map<uint32_t, uint32_t> live;  // handle -> bytes
};
TexHeapState& th() {
  static TexHeapState s;
  return s;
}
}  // namespace

void CreateTextureHeap() {
  TexHeapState& s = th();
  GlobalDeviceRecord& d = dev();
  if (s.base || d.texHeap == 0 || d.agpLinearBase) return;
  uint32_t addr = chipPoolAlloc(d.texHeap, 128);
  if (!addr) return;
  s.base = addr;
  s.size = d.texHeap;
  AnnounceTextureDma();
  s.next = 128;
  s.live.clear();
}

void DestroyTextureHeap() {
  TexHeapState& s = th();
  if (!s.base) return;
  chipPoolFree(s.base);
  s = TexHeapState{};
}

uint32_t TexHeapAlloc(uint32_t bytes) {
  TexHeapState& s = th();
  if (!s.base || bytes == 0) return 0;
  uint64_t end = uint64_t{s.next} + bytes;
  if (end > s.size) return 0;
  uint32_t h = s.next;
  s.live[h] = bytes;
  s.next = static_cast<uint32_t>((end + 127) & ~uint64_t{127});
  return h;
}

void TexHeapFree(uint32_t handle) {
  TexHeapState& s = th();
  s.live.erase(handle);
  if (s.live.empty()) s.next = 128;
}

uint8_t* TexHeapAddress(uint32_t handle) {
  TexHeapState& s = th();
  auto it = s.live.find(handle);
  if (!s.base || it == s.live.end()) return nullptr;
  return static_cast<uint8_t*>(chipPtr(s.base + handle, it->second));
}

uint32_t TexHeapBase() { return th().base; }
uint32_t TexDmaLimit() { return th().size ? th().size - 1 : 0; }

// No AGP memory for Direct3D yet.
uintptr_t AgpAlloc(DDRAWI_DIRECTDRAW_GBL*, uint32_t) { return 0; }
void AgpFree(uintptr_t) {}
void AgpForgetAll() {}

// The emitters come later. Until then every table entry is one plain stand-in (direct FIFO or
// PushBuffer by the context): the state words, the area cull and three chip vertices per
// triangle in slots 0, 1 and 2, decal white or the flat first colour by the variant, the fog byte;
// no vertex cache, no splitting, no specular pass.

namespace {
uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct StandInVertex {
  uint32_t w[8];
};

// The three chip vertices of triangle i, or false when the area test culls it.
bool standInTriangle(const uint8_t* t, const uint8_t* v, uint32_t i, const ContextRecord* c, StandInVertex out[3]) {
  D3DTRIANGLE tr;
  std::memcpy(&tr, t + 8 * size_t{i}, sizeof tr);
  D3DTLVERTEX x[3];
  std::memcpy(&x[0], v + 32 * size_t{tr.v1}, 32);
  std::memcpy(&x[1], v + 32 * size_t{tr.v2}, 32);
  std::memcpy(&x[2], v + 32 * size_t{tr.v3}, 32);
  float a = (x[2].sx - x[0].sx) * (x[0].sy - x[1].sy) - (x[2].sy - x[0].sy) * (x[0].sx - x[1].sx);
  uint32_t ab = bitsOf(a);
  if ((c->cullMode == 3 && static_cast<int32_t>(ab) <= 0) || (c->cullMode == 2 && ab <= 0x80000000u)) return false;
  bool decal = c->variantBits & 0x10, flat = c->variantBits & 0x8, fog = c->variantBits & 0x1;
  static const uint32_t kSlots[3] = {0x000, 0x001, 0x102};
  for (int k = 0; k < 3; ++k) {
    const D3DTLVERTEX& s = flat ? x[0] : x[k];
    uint32_t* w = out[k].w;
    w[0] = fog ? (kSlots[k] | 0xFF000000u) ^ (s.specular & 0xFF000000u) : kSlots[k];
    w[1] = decal ? 0xFFFFFFFFu : s.color;
    std::memcpy(&w[2], &x[k].sx, 16);
    float tu = x[k].tu - c->texelOffset, tv = x[k].tv - c->texelOffset;
    std::memcpy(&w[6], &tu, 4);
    std::memcpy(&w[7], &tv, 4);
  }
  return true;
}

uint32_t standInFifo(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t, uint32_t fifo) {
  GlobalDeviceRecord& d = dev();
  if (!d.channel) return 1;
  const uint32_t words[6] = {c->textureOffsetWord, c->textureFormatWord, c->filterWord,
                             c->fogColor,          c->controlWord,       c->alphaTestWord};
  if (c->textureDma == d.subchannel7Object) {
    fifo = WaitForFifoRoom(fifo, 24);
  } else {
    fifo = WaitForFifoRoom(fifo, 28);
    chanBind(7, c->textureDma);
    d.subchannel7Object = c->textureDma;
  }
  for (uint32_t i = 0; i < 6; ++i) chanStore(7, 0x304 + 4 * i, words[i]);
  StandInVertex out[3];
  for (uint32_t i = 0; i < n; ++i) {
    if (!standInTriangle(t, v, i, c, out)) continue;
    for (uint32_t k = 0; k < 3; ++k) {
      fifo = WaitForFifoRoom(fifo, 32);
      for (uint32_t j = 0; j < 8; ++j) chanStore(7, 0x1000 + 32 * k + 4 * j, out[k].w[j]);
    }
  }
  return fifo;
}

uint32_t standInPush(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t, uint32_t) {
  GlobalDeviceRecord& d = dev();
  if (!d.channel) return 1;
  LoadPushCursor(c);
  auto state = [&] {
    if (c->textureDma != d.subchannel7Object) {
      PushWord(0x0004E000);
      PushWord(c->textureDma);
      d.subchannel7Object = c->textureDma;
    }
    for (uint32_t w : {0x0018E304u, c->textureOffsetWord, c->textureFormatWord, c->filterWord, c->fogColor,
                       c->controlWord, c->alphaTestWord})
      PushWord(w);
  };
  state();
  StandInVertex out[3];
  for (uint32_t i = 0; i < n; ++i) {
    if (!standInTriangle(t, v, i, c, out)) continue;
    if (PushCursor.writeIndex >= kPushFullMark) {
      KickPushBuffer(c);
      state();
    }
    for (uint32_t k = 0; k < 3; ++k) {
      PushWord(0x0020E000u | (0x1000 + 32 * k));
      for (uint32_t w : out[k].w) PushWord(w);
    }
  }
  if (PushCursor.writeIndex >= kPushFullMark)
    KickPushBuffer(c);
  else
    StorePushCursor(c);
  return 0;
}
}  // namespace
TriangleRoutineFn TriangleRoutineTable[64] = {
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush,
    standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush, standInFifo, standInPush};
uint32_t PlainTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return TriangleRoutineTable[(c->variantBits * 2 + c->usesPushBuffer) & 63](n, t, v, c, s, f);
}
uint32_t FogTableTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
uint32_t WireframeTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
uint32_t PointFillTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
void RebindContext(ContextRecord*) {}
// Points and lines draw nothing yet.
uint32_t DrawPointRecords(uint32_t, const uint8_t*, const uint8_t*, ContextRecord* c, uint32_t, uint32_t f) {
  return c && c->usesPushBuffer ? 0 : f;
}
uint32_t DrawLineRecords(uint32_t, const uint8_t*, const uint8_t*, ContextRecord* c, uint32_t, uint32_t f) {
  return c && c->usesPushBuffer ? 0 : f;
}
