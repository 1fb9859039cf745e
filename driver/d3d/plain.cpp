// Everything that is not a plain perspective triangle reaches the emitters through these: solid
// triangles without perspective, table fog computed per vertex, point and wireframe fill, point
// and line primitives, and the re-binding of a context's memory after a chip set-up.
#include <bit>
#include <cmath>
#include <cstring>

#include "driver/d3d/emitters.h"

using namespace zeph;

namespace {
// These are the seven control-word bits that ValidateState clears and sets again for blending, so
// firstPass compares blending alone and ignores filter, cull and z bits.
constexpr uint32_t kBlendMask = 0xF0000D00u;

// The indices point into the nine-vertex array of WireframeTriangles. Each edge takes two
// neighbouring entries that form a thin quad from the edge and its moved copy: edge v1-v2 uses
// vertices 0, 1 and copies 3, 4.
constexpr D3DTRIANGLE kWireList[6] = {{0, 1, 3, 0}, {1, 3, 4, 0}, {1, 2, 5, 0},
                                      {2, 5, 6, 0}, {0, 2, 7, 0}, {0, 7, 8, 0}};
constexpr D3DTRIANGLE kLineList[2] = {{0, 1, 2, 0}, {1, 2, 3, 0}};
constexpr D3DTRIANGLE kPointFillList[3] = {{0, 1, 2, 0}, {3, 4, 5, 0}, {6, 7, 8, 0}};
constexpr D3DTRIANGLE kPointList[1] = {{0, 1, 2, 0}};

inline D3DTLVERTEX* vertexAt(const uint8_t* v, uint32_t i) {
  return reinterpret_cast<D3DTLVERTEX*>(const_cast<uint8_t*>(v) + size_t{i} * sizeof(D3DTLVERTEX));
}
inline const D3DTRIANGLE& triangleAt(const uint8_t* t, uint32_t i) {
  return *reinterpret_cast<const D3DTRIANGLE*>(t + size_t{i} * sizeof(D3DTRIANGLE));
}

TriangleRoutineFn emitterOf(const ContextRecord* c) {
  // The index is the same one ValidateState uses: variant bits above, push buffer in bit 0.
  // Variant bits 0x5 with a push buffer give entry 11.
  return TriangleRoutineTable[(c->variantBits * 2 + (c->usesPushBuffer ? 1 : 0)) & 63];
}

inline const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// The first call of a two-pass blend, or a single pass: the blend bits differ from the second
// pass's word.
bool firstPass(const ContextRecord* c) { return (c->controlWord & kBlendMask) != c->blendPassWord; }

// For the time of a call neither the emitters nor the chip remove the small triangles.
struct CullOff {
  // The destructor puts both saved values back, so the object must live until the last emitter
  // call. Control bits 12-13 become 1, the value ValidateState writes for cull mode 1.
  ContextRecord* c;
  uint32_t cullMode, controlWord;
  explicit CullOff(ContextRecord* ctx) : c(ctx), cullMode(ctx->cullMode), controlWord(ctx->controlWord) {
    c->cullMode = 1;
    c->controlWord = (c->controlWord & ~0x2000u) | 0x1000u;
  }
  ~CullOff() {
    c->cullMode = cullMode;
    c->controlWord = controlWord;
  }
};

// The sign of twice the screen area decides. Corners (0,0), (10,0), (0,10) give +100, so mode 3
// keeps the triangle and mode 2 drops it. Zero area is dropped by both modes and kept by the
// others.
bool keptByCull(uint32_t mode, const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& e) {
  double x1 = a.sx, y1 = a.sy, x2 = b.sx, y2 = b.sy, x3 = e.sx, y3 = e.sy;
  float area = static_cast<float>((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1));
  if (mode == 3) return area > 0.0f;
  if (mode == 2) return area < 0.0f;
  return true;
}

// Moves an edge's pair of copies one pixel across the edge.
void thicken(D3DTLVERTEX& p, D3DTLVERTEX& q) {
  // The copy moves along the axis in which the edge is shorter, so the quad never collapses. An
  // edge from (0,0) to (10,3) moves down one pixel; equal extents and zero length move down too.
  float dx = std::fabs(q.sx - p.sx), dy = std::fabs(q.sy - p.sy);
  if (dy <= dx) {
    p.sy += 1.0f;
    q.sy += 1.0f;
  } else {
    p.sx += 1.0f;
    q.sx += 1.0f;
  }
}

// The fog byte of a fog factor, from the mantissa of f + 1.
uint32_t fogByte(float f) {
  // For f between 0 and 1 the sum lies between 1 and 2, where the exponent is constant and the top
  // eight mantissa bits are f * 256. f = 0.5 gives 1.5, or 0x3FC00000, and so 128.
  float g = f + 1.0f;
  uint32_t b = std::bit_cast<uint32_t>(g);
  // The compare is signed: sums of 2 or more give 255, and negative sums have the sign bit set and
  // fall to 0 in the next test.
  if (static_cast<int32_t>(b) >= 0x40000000) return 255;
  if (static_cast<int32_t>(b) <= 0x3F800000) return 0;
  return (b >> 15) & 0xFF;
}

// e^-t by the exponent bits: t >= 88 gives 0, t <= 0 (or NaN) gives a factor of 1 or more.
float expNeg(float t) {
  if (!(t > 0.0f)) return 1.0f;
  // Just above 88 the sum below would turn negative and set the sign bit of the result; much
  // larger values would not fit the integer.
  if (t >= 88.0f) return 0.0f;
  // The factor is 2^23 / ln 2, so each ln 2 in t lowers the exponent by one: t = 0.6931 gives
  // about 0x3F000000, which is 0.5. Between powers of two the result is a straight line.
  int32_t i = static_cast<int32_t>(-12102203.0f * t) + 0x3F800000;
  return std::bit_cast<float>(static_cast<uint32_t>(i));
}
}  // namespace

uint32_t PlainTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  // The repair is written into the caller's vertices, so a second blend pass finds it already
  // done.
  if (firstPass(c)) {
    for (uint32_t i = 0; i < n; ++i) {
      const D3DTRIANGLE& tr = triangleAt(t, i);
      for (uint32_t idx : {tr.v1, tr.v2, tr.v3}) {
        D3DTLVERTEX* x = vertexAt(v, idx);
        // The mask drops the sign, so -0.0 is replaced as well.
        if ((std::bit_cast<uint32_t>(x->rhw) & 0x7FFFFFFF) == 0) x->rhw = 1.0f;
      }
    }
  }
  return emitterOf(c)(n, t, v, c, s, f);
}

uint32_t FogTableFactorByte(const ContextRecord* c, float rhw) {
  // Subtracting the bits negates the exponent for a first guess at 1 / rhw, and one Newton step
  // refines it. rhw = 0.5 gives 2.0 exactly; rhw = 1.5 gives 0.75, then 0.656.
  float x0 = std::bit_cast<float>(0x7F000000u - std::bit_cast<uint32_t>(rhw));
  float w = x0 * (2.0f - rhw * x0);
  float factor;
  switch (c->fogTableMode) {
    case 1: factor = expNeg(c->fogTableDensity * w); break;
    case 2: {
      float dw = c->fogTableDensity * w;
      factor = expNeg(dw * dw);
      break;
    }
    // The scale comes from ValidateState. With start 2 and end 10 it is 0.125, so w = 4 gives 0.75
    // and a fog byte of 192.
    case 3: factor = (c->fogTableEnd - w) * c->fogTableScale; break;
    default: return 0x100;
  }
  return fogByte(factor);
}

uint32_t FogTableTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s,
                           uint32_t f) {
  // Later passes reuse the bytes stored by the first. Modes above 3 also arrive here, because
  // ValidateState only tests for non-zero; they keep the vertex's own fog byte.
  if (firstPass(c) && c->fogTableMode >= 1 && c->fogTableMode <= 3) {
    for (uint32_t i = 0; i < n; ++i) {
      const D3DTRIANGLE& tr = triangleAt(t, i);
      for (uint32_t idx : {tr.v1, tr.v2, tr.v3}) {
        D3DTLVERTEX* x = vertexAt(v, idx);
        x->specular = (x->specular & 0x00FFFFFFu) | FogTableFactorByte(c, x->rhw) << 24;
      }
    }
  }
  return emitterOf(c)(n, t, v, c, s, f);
}

uint32_t PointFillTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s,
                            uint32_t f) {
  // The mode must be read before CullOff overwrites it, since the cull test is made here on the
  // whole triangle.
  uint32_t mode = c->cullMode;
  CullOff off(c);
  TriangleRoutineFn emit = emitterOf(c);
  for (uint32_t i = 0; i < n; ++i) {
    const D3DTRIANGLE& tr = triangleAt(t, i);
    const D3DTLVERTEX *a = vertexAt(v, tr.v1), *b = vertexAt(v, tr.v2), *e = vertexAt(v, tr.v3);
    if (!keptByCull(mode, *a, *b, *e)) continue;
    D3DTLVERTEX local[9];
    const D3DTLVERTEX* src[3] = {a, b, e};
    for (int k = 0; k < 3; ++k) {
      // Corner k fills entries 3k to 3k + 2 with a one-pixel right triangle. Working on copies
      // leaves the caller's vertices unmoved.
      local[3 * k] = local[3 * k + 1] = local[3 * k + 2] = *src[k];
      local[3 * k + 1].sx += 1.0f;
      local[3 * k + 2].sy += 1.0f;
    }
    // Each call takes the free FIFO count that the previous one returned.
    f = emit(3, bytes(kPointFillList), bytes(local), c, s, f);
  }
  return f;
}

uint32_t DrawPointRecords(uint32_t n, const uint8_t* records, const uint8_t* v, ContextRecord* c, uint32_t s,
                          uint32_t f) {
  CullOff off(c);
  TriangleRoutineFn emit = emitterOf(c);
  for (uint32_t i = 0; i < n; ++i) {
    D3DPOINT p;
    std::memcpy(&p, records + size_t{i} * sizeof(D3DPOINT), sizeof p);
    for (uint32_t k = 0; k < p.wCount; ++k) {
      D3DTLVERTEX local[3];
      // The sum is made in 32 bits, so a run that starts near 65535 does not wrap round to vertex
      // 0.
      local[0] = local[1] = local[2] = *vertexAt(v, uint32_t{p.wFirst} + k);
      local[1].sx += 1.0f;
      local[2].sy += 1.0f;
      f = emit(1, bytes(kPointList), bytes(local), c, s, f);
    }
  }
  return f;
}

uint32_t WireframeTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s,
                            uint32_t f) {
  uint32_t mode = c->cullMode;
  CullOff off(c);
  TriangleRoutineFn emit = emitterOf(c);
  for (uint32_t i = 0; i < n; ++i) {
    const D3DTRIANGLE& tr = triangleAt(t, i);
    const D3DTLVERTEX *a = vertexAt(v, tr.v1), *b = vertexAt(v, tr.v2), *e = vertexAt(v, tr.v3);
    if (!keptByCull(mode, *a, *b, *e)) continue;
    // Bits 0x100, 0x200 and 0x400 enable the edges v1-v2, v2-v3 and v3-v1; a triangle with none of
    // them draws nothing.
    uint32_t edges = tr.wFlags & 0x700;
    if (!edges) continue;
    D3DTLVERTEX local[9] = {*a, *b, *e, *a, *b, *b, *e, *e, *a};
    thicken(local[3], local[4]);
    thicken(local[5], local[6]);
    thicken(local[7], local[8]);
    if (edges == 0x700) {
      f = emit(6, bytes(kWireList), bytes(local), c, s, f);
      continue;
    }
    D3DTRIANGLE list[6];
    uint32_t count = 0;
    // Only the quads of enabled edges are copied: flags 0x500 take entries 0, 1, 4 and 5, so the
    // count is 4.
    for (uint32_t e2 = 0; e2 < 3; ++e2)
      if (edges & (0x100u << e2)) {
        list[count++] = kWireList[2 * e2];
        list[count++] = kWireList[2 * e2 + 1];
      }
    f = emit(count, bytes(list), bytes(local), c, s, f);
  }
  return f;
}

uint32_t DrawLineRecords(uint32_t n, const uint8_t* records, const uint8_t* v, ContextRecord* c, uint32_t s,
                         uint32_t f) {
  CullOff off(c);
  TriangleRoutineFn emit = emitterOf(c);
  for (uint32_t i = 0; i < n; ++i) {
    D3DLINE l;
    std::memcpy(&l, records + size_t{i} * sizeof(D3DLINE), sizeof l);
    // The first two vertices stay on the line and the last two are moved, which gives kLineList a
    // quad one pixel wide.
    D3DTLVERTEX local[4] = {*vertexAt(v, l.v1), *vertexAt(v, l.v2), *vertexAt(v, l.v1), *vertexAt(v, l.v2)};
    thicken(local[2], local[3]);
    f = emit(2, bytes(kLineList), bytes(local), c, s, f);
  }
  return f;
}

// ValidateState calls this while dirty bit 0x100 is set, before it reads the default texture's
// words, so the new allocation is what the texture group picks up.
void RebindContext(ContextRecord* c, TextureRecord* tex) {
  GlobalDeviceRecord& d = dev();
  if (c->defaultTextureDma == HandleTriangleVid || (c->defaultTextureDma == HandleTriangleSys && d.agpLinearBase))
    AllocDefaultTexture(c);
  if (c->usesPushBuffer && d.agpLinearBase) AllocPushBuffer(c);
  if (tex && (tex->texFlags & 0x40)) {
    LayoutTexture(tex);
    LoadTexture(c, tex);
    tex->texFlags &= ~0x40u;
  }
  // Only this bit is dropped; the other groups must stay marked for the rest of ValidateState.
  c->dirtyBits &= ~0x100u;
}
