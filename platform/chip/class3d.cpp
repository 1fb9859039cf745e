// The 3D classes: triangle objects (state latches 0x304-0x318 and 128 vertex rows), the depth
// buffer's place, read by the triangles, and their links. Depth fills use the solid-rectangle
// class of the 2D engine. The pixel rules are raster3d's. A triangle object finds its target and
// clip through its drawing chain (output link, middle stage, surface) and its depth buffer as the
// producer of its depth link, the way the 2D classes find theirs.
#include <algorithm>
#include <cstring>

#include "platform/chip/chip_local.h"
#include "platform/chip/raster3d.h"

namespace chipsim {
namespace {

// The bytes [offset, offset + n) of a valid DMA context, clipped to its limit; null when it
// reaches nothing.
uint8_t* spanOf(const ChipObject* ctx, uint32_t offset, uint64_t* bytes) {
  *bytes = 0;
  if (!ctx || !ctx->dmaValid || offset > ctx->dmaLimit) return nullptr;
  uint64_t n = uint64_t(ctx->dmaLimit) + 1 - offset;
  uint64_t at = uint64_t(ctx->dmaBase) + offset;
  if (at > 0xFFFFFFFFu || !inPlainMemory(static_cast<uint32_t>(at), n)) return nullptr;
  *bytes = n;
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(at));
}

ChipObject* contextOf(uint32_t channel, uint32_t handle) {
  ChipObject* c = findObject(channel, handle);
  return c && chipIsDmaClass(c->cls) ? c : nullptr;
}

chip3d::Vertex slotVertex(const std::array<uint32_t, 8>& w) {
  chip3d::Vertex v;
  v.control = w[0];
  v.colour = w[1];
  float* f[6] = {&v.sx, &v.sy, &v.sz, &v.rhw, &v.tu, &v.tv};
  for (int i = 0; i < 6; ++i) std::memcpy(f[i], &w[2 + i], 4);
  return v;
}

void drawFromSlots(ChipExec& ex, ChipObject& o, uint32_t s1, uint32_t s2, uint32_t own) {
  ChipChannel& ch = *channelAt(ex.channel);
  ensureChain(ex, o);
  if (!o.chain.ok) return;  // the walk named the fault
  ChipObject* surf = o.chain.surface;
  chip3d::Target t{};
  uint64_t bytes = 0;
  t.pitch = surf->word(kChipMethodSurfacePitch);
  t.colour = spanOf(contextOf(ex.channel, surf->word(kChipMethodSurfaceContext)), surf->word(kChipMethodSurfaceOffset),
                    &bytes);
  if (!t.colour || t.pitch < 2) {
    fault(ChipFaultKind::OutsideContext, &ex, surf->handle, kChipMethodSurfaceOffset, surf->word(kChipMethodSurfaceOffset),
          "triangle target outside its context");
    return;
  }
  int64_t rows = int64_t(bytes / t.pitch), cols = t.pitch / 2;
  int64_t x0 = 0, y0 = 0, x1 = cols, y1 = rows;
  if (ChipObject* clip = o.chain.clip) {
    int64_t cx = clip->word(0x300) & 0xFFFF, cy = clip->word(0x300) >> 16;
    x0 = std::max<int64_t>(x0, cx);
    y0 = std::max<int64_t>(y0, cy);
    x1 = std::min<int64_t>(x1, cx + (clip->word(0x304) & 0xFFFF));
    y1 = std::min<int64_t>(y1, cy + (clip->word(0x304) >> 16));
  }
  auto toInt = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 0x7FFFFFFF)); };
  t.x0 = toInt(x0);
  t.y0 = toInt(y0);
  t.x1 = toInt(x1);
  t.y1 = toInt(y1);
  if (t.x1 <= t.x0 || t.y1 <= t.y0) return;

  chip3d::State s{};
  s.textureOffset = o.word(kChipMethodTextureOffset);
  s.format = o.word(kChipMethodTextureFormat);
  s.filter = o.word(kChipMethodFilter);
  s.fogColour = o.word(kChipMethodFogColour);
  s.control = o.word(kChipMethodControl);
  s.alphaTest = o.word(kChipMethodAlphaTest);
  s.texture = spanOf(contextOf(ex.channel, o.word(kChipMethodTextureContext)), 0, &s.textureBytes);
  bool zUsed = ((s.control >> 24) & 3) == 2 || (s.control & 0x200000);
  ChipObject* z = zUsed ? producerOf(ex.channel, o.word(kChipMethodTriangleDepthLink)) : nullptr;
  if (z && z->cls == kChipClassDepth) {
    uint64_t zb = 0;
    t.depthPitch = z->word(kChipMethodSurfacePitch);
    t.depth = t.depthPitch >= 2 ? spanOf(contextOf(ex.channel, z->word(kChipMethodSurfaceContext)),
                                         z->word(kChipMethodSurfaceOffset), &zb)
                                : nullptr;
    t.depthRows = t.depth ? toInt(int64_t(zb / t.depthPitch)) : 0;
    if (!t.depthRows) t.depth = nullptr;
  }
  chip3d::Vertex a = slotVertex(ch.vertexSlots[s1]), b = slotVertex(ch.vertexSlots[s2]),
                 c = slotVertex(ch.vertexSlots[own]);
  addPixels(chip3d::drawTriangle(s, a, b, c, t));
}

void triangleHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t) {
  // Word 7 of a row completes it: the row goes to the slot its control word names, and a vertex
  // naming two other slots launches the triangle (first, second, itself).
  if (method < kChipMethodVertexRows || (method & 0x1C) != 0x1C) return;
  uint32_t row = method & ~(kChipVertexRowBytes - 1);
  std::array<uint32_t, 8> w;
  for (uint32_t i = 0; i < 8; ++i) w[i] = o.word(row + 4 * i);
  uint32_t own = w[0] & 15, s1 = (w[0] >> 4) & 15, s2 = (w[0] >> 8) & 15;
  channelAt(ex.channel)->vertexSlots[own] = w;
  if (own != s1 && own != s2 && s1 != s2) {
    ++sim().triangles;
    drawFromSlots(ex, o, s1, s2, own);
  }
}

void latchOnly(ChipExec&, ChipObject&, uint32_t, uint32_t) {}

}  // namespace

void install3dClasses() {
  setClassHandler(kChipClassTriangle, triangleHandler);
  setClassHandler(kChipClassDepth, latchOnly);
  setClassHandler(kChipClassTriangleLink, latchOnly);
}

}  // namespace chipsim
