// The 3D classes: class 72 triangle objects (state latches 0x304-0x318 and 128 vertex rows),
// class 69 (the depth buffer's place, read by the triangles) and class 70 (their links). Depth
// fills use the solid-rectangle class of the 2D engine. The pixel rules are raster3d's.
#include <algorithm>
#include <cstring>

#include "platform/chip/chip_local.h"
#include "platform/chip/raster3d.h"

namespace chipsim {
namespace {

constexpr uint32_t kSurfaceDst = 0x80023F00;
constexpr uint32_t kClip = 0x80021060;
constexpr uint32_t kDepth = 0x80023F30;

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

bool dmaClass(uint32_t cls) { return cls == 2 || cls == 3 || cls == 61; }

ChipObject* contextOf(uint32_t channel, uint32_t handle) {
  ChipObject* c = findObject(channel, handle);
  return c && dmaClass(c->cls) ? c : nullptr;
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
  ChipObject* surf = findObject(ex.channel, kSurfaceDst);
  if (!surf) {
    fault(ChipFaultKind::MissingLink, &ex, o.handle, 0x1000, kSurfaceDst, "triangle without a target surface");
    return;
  }
  chip3d::Target t{};
  uint64_t bytes = 0;
  t.pitch = surf->word(0x308);
  t.colour = spanOf(contextOf(ex.channel, surf->word(0x304)), surf->word(0x30C), &bytes);
  if (!t.colour || t.pitch < 2) {
    fault(ChipFaultKind::OutsideContext, &ex, surf->handle, 0x30C, surf->word(0x30C),
          "triangle target outside its context");
    return;
  }
  int64_t rows = int64_t(bytes / t.pitch), cols = t.pitch / 2;
  int64_t x0 = 0, y0 = 0, x1 = cols, y1 = rows;
  if (ChipObject* clip = findObject(ex.channel, kClip)) {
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

  chip3d::State s{o.word(0x304), o.word(0x308), o.word(0x30C), o.word(0x310), o.word(0x314), o.word(0x318),
                  nullptr, 0};
  s.texture = spanOf(contextOf(ex.channel, o.word(0x300)), 0, &s.textureBytes);
  bool zUsed = ((s.control >> 24) & 3) == 2 || (s.control & 0x200000);
  if (ChipObject* z = zUsed ? findObject(ex.channel, kDepth) : nullptr) {
    uint64_t zb = 0;
    t.depthPitch = z->word(0x308);
    t.depth = t.depthPitch >= 2 ? spanOf(contextOf(ex.channel, z->word(0x304)), z->word(0x30C), &zb) : nullptr;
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
  if (method < 0x1000 || (method & 0x1C) != 0x1C) return;
  uint32_t row = method & ~0x1Fu;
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
  setClassHandler(72, triangleHandler);
  setClassHandler(69, latchOnly);
  setClassHandler(70, latchOnly);
}

}  // namespace chipsim
