// The triangle splitter: a triangle whose texture coordinates reach past the chip's reach is moved
// by whole repetitions of the texture and, while still too large, cut into four at its edges'
// midpoints, down to a fixed depth. Pieces go out as three chip vertices in slots 13, 14, 15.
#include <bit>
#include <cmath>
#include <cstring>

#include "driver/d3d/emitters.h"

using namespace zeph;

uint32_t splitDepth = 0;

namespace {
inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The whole-number base of a minimum: truncated toward zero, one less for a negative minimum.
// Computed in floating point (no integer conversion of a huge or non-finite value); rebasing
// keeps the picture only under wrap: mirror needs an even base, clamp none at all.
float baseOf(float minimum, uint32_t address) {
  if (!std::isfinite(minimum) || address == 3) return 0.0f;
  double b = std::trunc(static_cast<double>(minimum));
  if (minimum < 0.0f) b -= 1.0;
  if (address == 2) b = std::floor(b / 2.0) * 2.0;
  return static_cast<float>(b);
}

void rebase(float (&tu)[3], float (&tv)[3], const ContextRecord* c) {
  float mu = tu[0], mv = tv[0];
  for (int i = 1; i < 3; ++i) {
    if (tu[i] < mu) mu = tu[i];
    if (tv[i] < mv) mv = tv[i];
  }
  float bu = baseOf(mu, (c->controlWord >> 4) & 3), bv = baseOf(mv, (c->controlWord >> 6) & 3);
  for (int i = 0; i < 3; ++i) {
    tu[i] -= bu;
    tv[i] -= bv;
  }
}

bool cuts(const float (&tu)[3], const float (&tv)[3], float limit) {
  for (int i = 0; i < 3; ++i)
    if (tu[i] > limit || tv[i] > limit) return true;
  return false;
}

inline uint32_t averageBytes(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

D3DTLVERTEX midpoint(const D3DTLVERTEX& a, const D3DTLVERTEX& b) {
  D3DTLVERTEX m;
  m.sx = (a.sx + b.sx) * 0.5f;
  m.sy = (a.sy + b.sy) * 0.5f;
  m.sz = (a.sz + b.sz) * 0.5f;
  m.rhw = static_cast<float>((static_cast<double>(a.rhw) + b.rhw) * 0.5);
  if (m.rhw != 0.0f) {
    m.tu = static_cast<float>((static_cast<double>(a.tu) * a.rhw + static_cast<double>(b.tu) * b.rhw) / m.rhw * 0.5);
    m.tv = static_cast<float>((static_cast<double>(a.tv) * a.rhw + static_cast<double>(b.tv) * b.rhw) / m.rhw * 0.5);
  } else {
    // No perspective weight to divide by: the plain average.
    m.tu = static_cast<float>((static_cast<double>(a.tu) + b.tu) * 0.5);
    m.tv = static_cast<float>((static_cast<double>(a.tv) + b.tv) * 0.5);
  }
  m.color = averageBytes(a.color, b.color);
  m.specular = averageBytes(a.specular, b.specular);
  return m;
}

// The eight words of a piece's vertex i (slot bits 0x00D, 0x00E, 0xEDF).
void pieceVertex(uint32_t (&w)[8], const D3DTLVERTEX& v, const D3DTLVERTEX& first, float tu, float tv,
                 uint32_t slots, uint32_t variant, float texelOffset) {
  uint32_t fog = (variant & 8) ? first.specular : v.specular;
  w[0] = (variant & 1) ? ((slots | 0xFF000000u) ^ (fog & 0xFF000000u)) : slots;
  w[1] = (variant & 16) ? 0xFFFFFFFFu : (variant & 8) ? first.color : v.color;
  w[2] = fbits(v.sx);
  w[3] = fbits(v.sy);
  w[4] = fbits(v.sz);
  w[5] = fbits(v.rhw);
  w[6] = fbits(tu - texelOffset);
  w[7] = fbits(tv - texelOffset);
}

constexpr uint32_t kSlots[3] = {0x00D, 0x00E, 0xEDF};

void outputFifo(const D3DTLVERTEX* const (&v)[3], const float (&tu)[3], const float (&tv)[3], const ContextRecord* c,
                uint32_t variant) {
  uint32_t n = chanFreeBytes(7), k = 0;
  for (int i = 0; i < 3; ++i) {
    uint32_t w[8];
    pieceVertex(w, *v[i], *v[0], tu[i], tv[i], kSlots[i], variant, c->texelOffset);
    if (n < 32) {
      do n = chanFreeBytes(7);
      while (n < 32);
      k = 0;
    }
    n -= 32;
    uint32_t m = kChipMethodVertexRows + kChipVertexRowBytes * k;
    for (uint32_t j = 0; j < 8; ++j) chanStore(7, m + 4 * j, w[j]);
    k = (k + 1) & 127;
  }
  emitterCounters().triangles += 1;
}

void pushWords(const uint32_t* w, uint32_t n) {
  std::memcpy(PushCursor.halfLinear + 4 * size_t{PushCursor.writeIndex}, w, 4 * size_t{n});
  PushCursor.writeIndex += n;
}

void outputPush(const D3DTLVERTEX* const (&v)[3], const float (&tu)[3], const float (&tv)[3], ContextRecord* c,
                uint32_t variant) {
  if (PushCursor.writeIndex >= kPushFullMark) {
    PushCloseHalf(c);
    uint32_t start[9] = {0x0004E000u,          c->textureDma,    0x0018E304u,   c->textureOffsetWord,
                         c->textureFormatWord, c->filterWord,    c->fogColor,   c->controlWord,
                         c->alphaTestWord};
    pushWords(start, 9);
  }
  for (int i = 0; i < 3; ++i) {
    uint32_t w[9];
    w[0] = 0x0020F000u;
    uint32_t (&body)[8] = *reinterpret_cast<uint32_t(*)[8]>(w + 1);
    pieceVertex(body, *v[i], *v[0], tu[i], tv[i], kSlots[i], variant, c->texelOffset);
    pushWords(w, 9);
  }
  emitterCounters().triangles += 1;
}

void splitFifo(float limit, const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& e, const ContextRecord* c,
               uint32_t variant) {
  ++splitDepth;
  D3DTLVERTEX v[3] = {a, b, e};
  float tu[3] = {a.tu, b.tu, e.tu}, tv[3] = {a.tv, b.tv, e.tv};
  rebase(tu, tv, c);
  for (int i = 0; i < 3; ++i) {
    v[i].tu = tu[i];
    v[i].tv = tv[i];
  }
  if (splitDepth < 5 && cuts(tu, tv, limit)) {
    D3DTLVERTEX m01 = midpoint(v[0], v[1]), m02 = midpoint(v[0], v[2]), m12 = midpoint(v[1], v[2]);
    splitFifo(limit, v[0], m01, m02, c, variant);
    splitFifo(limit, v[1], m12, m01, c, variant);
    splitFifo(limit, v[2], m02, m12, c, variant);
    splitFifo(limit, m01, m12, m02, c, variant);
  } else {
    const D3DTLVERTEX* p[3] = {&v[0], &v[1], &v[2]};
    outputFifo(p, tu, tv, c, variant);
  }
  --splitDepth;
}
}  // namespace

void SplitTriangle(float limit, D3DTLVERTEX v0, D3DTLVERTEX v1, D3DTLVERTEX v2, ContextRecord* ctx,
                   uint32_t variant) {
  splitFifo(limit, v0, v1, v2, ctx, variant);
}

void SplitTrianglePush(float limit, D3DTLVERTEX* v0, D3DTLVERTEX* v1, D3DTLVERTEX* v2, ContextRecord* ctx,
                       uint32_t variant) {
  if (!dev().channel) return;
  ++splitDepth;
  D3DTLVERTEX* v[3] = {v0, v1, v2};
  float savedU[3], savedV[3], tu[3], tv[3];
  for (int i = 0; i < 3; ++i) {
    savedU[i] = tu[i] = v[i]->tu;
    savedV[i] = tv[i] = v[i]->tv;
  }
  rebase(tu, tv, ctx);
  for (int i = 0; i < 3; ++i) {
    v[i]->tu = tu[i];
    v[i]->tv = tv[i];
  }
  if (splitDepth < 4 && cuts(tu, tv, limit)) {
    D3DTLVERTEX m01 = midpoint(*v[0], *v[1]), m02 = midpoint(*v[0], *v[2]), m12 = midpoint(*v[1], *v[2]);
    SplitTrianglePush(limit, v[0], &m01, &m02, ctx, variant);
    SplitTrianglePush(limit, v[1], &m12, &m01, ctx, variant);
    SplitTrianglePush(limit, v[2], &m02, &m12, ctx, variant);
    SplitTrianglePush(limit, &m01, &m12, &m02, ctx, variant);
  } else {
    const D3DTLVERTEX* p[3] = {v[0], v[1], v[2]};
    outputPush(p, tu, tv, ctx, variant);
  }
  // Restored in reverse, so that a vertex passed twice ends with its first saved value.
  for (int i = 2; i >= 0; --i) {
    v[i]->tu = savedU[i];
    v[i]->tv = savedV[i];
  }
  --splitDepth;
}
