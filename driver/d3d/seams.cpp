// Direct3D entries whose pieces are not built yet: real functions with neutral results. The
// texture heap here is the plain form the contexts need (one block, handles bumped from 128).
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

// The emitters come later: every table entry and the special routines draw nothing yet.
namespace {
uint32_t noTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord* c, uint32_t, uint32_t fifo) {
  return c && c->usesPushBuffer ? 0 : fifo;
}
}  // namespace
TriangleRoutineFn TriangleRoutineTable[64] = {
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles};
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
