// The pixel pipeline: triangle coverage, texturing, colour combine, chroma key and blending.
//
// Coverage is exact integer arithmetic on vertices snapped to 1/16 pixel: a pixel is drawn when
// its centre lies inside the triangle, with a tie rule that draws a shared edge once. Clipping is
// done per span against the clip window, which gives the pixels a geometric clip would.
// Blending expands the destination from 565 to 8 bits per channel by bit replication, blends with
// weights out of 256 (255 counts as one) and truncates back; there is no dithering.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/glide/glide_local.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace glide {
namespace {

enum class Blend { Opaque, Trans, Add, Shadow, General };

Blend classify(const State& s) {
  if (s.rgbSf == GR_BLEND_ONE && s.rgbDf == GR_BLEND_ZERO) return Blend::Opaque;
  if (s.rgbSf == GR_BLEND_SRC_ALPHA && s.rgbDf == GR_BLEND_ONE_MINUS_SRC_ALPHA) return Blend::Trans;
  if (s.rgbSf == GR_BLEND_SRC_ALPHA && s.rgbDf == GR_BLEND_ONE) return Blend::Add;
  if (s.rgbSf == GR_BLEND_ZERO && s.rgbDf == GR_BLEND_ONE_MINUS_SRC_COLOR) return Blend::Shadow;
  return Blend::General;
}

// Blend factor as a weight out of 256. No alpha buffer: destination alpha reads as 255.
inline uint32_t factor(GrAlphaBlendFnc_t f, bool asSource, uint32_t sc, uint32_t dc, uint32_t a) {
  switch (f) {
    case GR_BLEND_ZERO: return 0;
    case GR_BLEND_SRC_ALPHA: return weight(a);
    case GR_BLEND_SRC_COLOR: return weight(asSource ? dc : sc);
    case GR_BLEND_DST_ALPHA: return 256;
    case GR_BLEND_ONE: return 256;
    case GR_BLEND_ONE_MINUS_SRC_ALPHA: return 256 - weight(a);
    case GR_BLEND_ONE_MINUS_SRC_COLOR: return 256 - weight(asSource ? dc : sc);
    default: return 0;
  }
}

// One pixel through the general pipeline: source colour, alpha, key, any blend factors.
inline void generalPixel(const State& s, uint16_t* d, uint32_t src, uint32_t a) {
  if (s.chromaMode == GR_CHROMAKEY_ENABLE && src == (s.chromaValue & 0xFFFFFF)) return;
  uint32_t dst = from565(*d);
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t sc = (src >> shift) & 255, dc = (dst >> shift) & 255;
    uint32_t v = (sc * factor(s.rgbSf, true, sc, dc, a) + dc * factor(s.rgbDf, false, sc, dc, a)) >> 8;
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  *d = to565(out);
}

enum class SrcKind { P8, Rgb332, Constant };

struct TableKey {
  int kind, blend;
  uint32_t alpha, chroma, colourSource;
  bool operator==(const TableKey&) const = default;
};

TableKey lastKey{-1, -1, 0, 0, 0};

const TexelTables& tablesFor(State& s, SrcKind kind, Blend blend, uint32_t alpha) {
  TableKey key{static_cast<int>(kind), static_cast<int>(blend), alpha,
               s.chromaMode == GR_CHROMAKEY_ENABLE ? (s.chromaValue & 0xFFFFFF) | 0x1000000u : 0u,
               kind == SrcKind::Constant ? (s.constantColor & 0xFFFFFF)
                                         : (kind == SrcKind::P8 ? s.paletteVersion : 0u)};
  TexelTables& t = s.tables;
  if (t.key != ~0ull && key == lastKey) return t;
  lastKey = key;
  t.key = 0;
  const int count = kind == SrcKind::Constant ? 1 : 256;
  const uint32_t wa = weight(alpha);
  for (int i = 0; i < count; ++i) {
    uint32_t rgb = kind == SrcKind::P8 ? s.palette[i]
                   : kind == SrcKind::Rgb332 ? expand332(static_cast<uint32_t>(i))
                                             : (s.constantColor & 0xFFFFFF);
    uint32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
    t.rgb[i] = rgb;
    t.c565[i] = to565(rgb);
    t.keyed[i] = (key.chroma & 0x1000000u) && rgb == (key.chroma & 0xFFFFFF);
    t.srcPacked[i] = (uint64_t(r * wa) << 42) | (uint64_t(g * wa) << 21) | uint64_t(b * wa);
    t.shadowW[i][0] = static_cast<uint16_t>(256 - weight(r));
    t.shadowW[i][1] = static_cast<uint16_t>(256 - weight(g));
    t.shadowW[i][2] = static_cast<uint16_t>(256 - weight(b));
    uint64_t lr, lg, lb;
    if (blend == Blend::Shadow) {
      lr = t.shadowW[i][0], lg = t.shadowW[i][1], lb = t.shadowW[i][2];
    } else if (blend == Blend::Add) {
      lr = (r * wa) >> 8, lg = (g * wa) >> 8, lb = (b * wa) >> 8;  // (s*w + d*256) >> 8 = (s*w >> 8) + d
    } else {
      lr = r * wa, lg = g * wa, lb = b * wa;
    }
    t.lanes[i] = lr | lg << 16 | lb << 32 | (t.keyed[i] ? 0xFFFFull << 48 : 0);
  }
  // The expansion of a 565 pixel to 8 bits per channel splits into a part from each byte, so
  // the weighted destination is the sum of two byte lookups.
  const uint64_t wd = blend == Blend::Add ? 256 : 256 - wa;
  t.dstWeight = static_cast<uint16_t>(wd);
  for (uint32_t h = 0; h < 256; ++h) {
    uint32_t r5 = h >> 3, gh = h & 7;
    uint32_t r8 = r5 << 3 | r5 >> 2, gPart = gh * 32 + (gh >> 1);
    t.dstHi[h] = ((r8 * wd) << 42) | ((gPart * wd) << 21);
    uint32_t gl = h >> 5, b5 = h & 31;
    uint32_t b8 = b5 << 3 | b5 >> 2;
    t.dstLo[h] = ((gl * 4 * wd) << 21) | (b8 * wd);
  }
  return t;
}

inline uint16_t packSum(uint64_t sum, bool saturate) {
  uint32_t r = static_cast<uint32_t>(sum >> 50) & 0x1FFF;
  uint32_t g = static_cast<uint32_t>(sum >> 29) & 0x1FFF;
  uint32_t b = static_cast<uint32_t>(sum >> 8) & 0x1FFF;
  if (saturate) {
    r = std::min<uint32_t>(r, 255);
    g = std::min<uint32_t>(g, 255);
    b = std::min<uint32_t>(b, 255);
  }
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Spans of the fast paths: the source is a texel (through the tables) or the constant colour
// (table entry 0), the alpha is the constant alpha.
template <Blend B, bool Textured, bool Keyed>
void spanFast(uint16_t* __restrict dst, int n, const uint8_t* __restrict texels,
              const uint32_t* __restrict idx, const TexelTables& T) {
  for (int k = 0; k < n; ++k) {
    uint32_t i = Textured ? texels[idx[k]] : 0;
    if (Keyed && T.keyed[i]) continue;
    if constexpr (B == Blend::Opaque) {
      dst[k] = T.c565[i];
    } else if constexpr (B == Blend::Trans || B == Blend::Add) {
      uint16_t d = dst[k];
      dst[k] = packSum(T.srcPacked[i] + T.dstHi[d >> 8] + T.dstLo[d & 255], B == Blend::Add);
    } else {
      uint32_t d = from565(dst[k]);
      uint32_t r = ((d >> 16) * T.shadowW[i][0]) >> 8;
      uint32_t g = (((d >> 8) & 255) * T.shadowW[i][1]) >> 8;
      uint32_t b = ((d & 255) * T.shadowW[i][2]) >> 8;
      dst[k] = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
  }
}

#ifdef __SSE2__
// Eight pixels at a time for the blends that read the destination; the same arithmetic as the
// scalar span, which finishes the row.
template <Blend B, bool Textured, bool Keyed>
void spanBlend8(uint16_t* __restrict dst, int n, const uint8_t* __restrict texels,
                const uint32_t* __restrict idx, const TexelTables& T) {
  const __m128i m63 = _mm_set1_epi16(63), m31 = _mm_set1_epi16(31);
  const __m128i mF8 = _mm_set1_epi16(0xF8), mFC = _mm_set1_epi16(0xFC), m255 = _mm_set1_epi16(255);
  __m128i R, G, Bv, K;
  auto transpose = [&](uint64_t e0, uint64_t e1, uint64_t e2, uint64_t e3, uint64_t e4,
                       uint64_t e5, uint64_t e6, uint64_t e7) {
    __m128i v01 = _mm_set_epi64x(static_cast<long long>(e1), static_cast<long long>(e0));
    __m128i v23 = _mm_set_epi64x(static_cast<long long>(e3), static_cast<long long>(e2));
    __m128i v45 = _mm_set_epi64x(static_cast<long long>(e5), static_cast<long long>(e4));
    __m128i v67 = _mm_set_epi64x(static_cast<long long>(e7), static_cast<long long>(e6));
    __m128i a = _mm_unpacklo_epi16(v01, v23), b = _mm_unpackhi_epi16(v01, v23);
    __m128i c = _mm_unpacklo_epi16(v45, v67), d = _mm_unpackhi_epi16(v45, v67);
    __m128i e = _mm_unpacklo_epi16(a, b), f = _mm_unpackhi_epi16(a, b);
    __m128i g = _mm_unpacklo_epi16(c, d), h = _mm_unpackhi_epi16(c, d);
    R = _mm_unpacklo_epi64(e, g);
    G = _mm_unpackhi_epi64(e, g);
    Bv = _mm_unpacklo_epi64(f, h);
    K = _mm_unpackhi_epi64(f, h);
  };
  if (!Textured) {
    const uint64_t e = T.lanes[0];
    transpose(e, e, e, e, e, e, e, e);
  }
  const __m128i wdst = _mm_set1_epi16(static_cast<short>(T.dstWeight));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    if (Textured) {
      const uint32_t* ix = idx + k;
      transpose(T.lanes[texels[ix[0]]], T.lanes[texels[ix[1]]], T.lanes[texels[ix[2]]],
                T.lanes[texels[ix[3]]], T.lanes[texels[ix[4]]], T.lanes[texels[ix[5]]],
                T.lanes[texels[ix[6]]], T.lanes[texels[ix[7]]]);
    }
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    __m128i r5 = _mm_srli_epi16(d, 11), g6 = _mm_and_si128(_mm_srli_epi16(d, 5), m63), b5 = _mm_and_si128(d, m31);
    __m128i r8 = _mm_or_si128(_mm_slli_epi16(r5, 3), _mm_srli_epi16(r5, 2));
    __m128i g8 = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_srli_epi16(g6, 4));
    __m128i b8 = _mm_or_si128(_mm_slli_epi16(b5, 3), _mm_srli_epi16(b5, 2));
    __m128i orr, org, orb;
    if constexpr (B == Blend::Trans) {
      orr = _mm_srli_epi16(_mm_add_epi16(R, _mm_mullo_epi16(r8, wdst)), 8);
      org = _mm_srli_epi16(_mm_add_epi16(G, _mm_mullo_epi16(g8, wdst)), 8);
      orb = _mm_srli_epi16(_mm_add_epi16(Bv, _mm_mullo_epi16(b8, wdst)), 8);
    } else if constexpr (B == Blend::Add) {
      orr = _mm_min_epi16(_mm_add_epi16(R, r8), m255);
      org = _mm_min_epi16(_mm_add_epi16(G, g8), m255);
      orb = _mm_min_epi16(_mm_add_epi16(Bv, b8), m255);
    } else {
      orr = _mm_srli_epi16(_mm_mullo_epi16(r8, R), 8);
      org = _mm_srli_epi16(_mm_mullo_epi16(g8, G), 8);
      orb = _mm_srli_epi16(_mm_mullo_epi16(b8, Bv), 8);
    }
    __m128i out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(orr, mF8), 8),
                                            _mm_slli_epi16(_mm_and_si128(org, mFC), 3)),
                               _mm_srli_epi16(orb, 3));
    if (Keyed) out = _mm_or_si128(_mm_andnot_si128(K, out), _mm_and_si128(K, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), out);
  }
  if (k < n) spanFast<B, Textured, Keyed>(dst + k, n - k, texels, idx + k, T);
}
#endif

using SpanFn = void (*)(uint16_t*, int, const uint8_t*, const uint32_t*, const TexelTables&);

template <Blend B>
SpanFn pickSpan(bool textured, bool keyed) {
#ifdef __SSE2__
  if constexpr (B != Blend::Opaque) {
    if (textured) return keyed ? spanBlend8<B, true, true> : spanBlend8<B, true, false>;
    return keyed ? spanBlend8<B, false, true> : spanBlend8<B, false, false>;
  }
#endif
  if (textured) return keyed ? spanFast<B, true, true> : spanFast<B, true, false>;
  return keyed ? spanFast<B, false, true> : spanFast<B, false, false>;
}

SpanFn pickSpan(Blend b, bool textured, bool keyed) {
  switch (b) {
    case Blend::Opaque: return pickSpan<Blend::Opaque>(textured, keyed);
    case Blend::Trans: return pickSpan<Blend::Trans>(textured, keyed);
    case Blend::Add: return pickSpan<Blend::Add>(textured, keyed);
    case Blend::Shadow: return pickSpan<Blend::Shadow>(textured, keyed);
    default: return nullptr;
  }
}

// Texel offsets (t * 256 + s, wrapped) of n pixels along a row.
void texelsAffine(uint32_t* __restrict idx, int n, double s, double t, double dsdx, double dtdx) {
  // 32.32 fixed point; the wrap at 256 texels comes free with unsigned overflow.
  auto fix = [](double v) {
    if (!std::isfinite(v)) v = 0.0;
    v -= 256.0 * std::floor(v / 256.0);
    return static_cast<uint64_t>(static_cast<int64_t>(std::floor(v * 4294967296.0)));
  };
  auto step = [](double d) {
    d = std::isfinite(d) ? std::clamp(d, -1048576.0, 1048576.0) : 0.0;
    return static_cast<uint64_t>(static_cast<int64_t>(std::floor(d * 4294967296.0)));
  };
  uint64_t sf = fix(s), tf = fix(t), ds = step(dsdx), dt = step(dtdx);
  for (int k = 0; k < n; ++k) {
    idx[k] = static_cast<uint32_t>((((tf >> 32) & 255) << 8) | ((sf >> 32) & 255));
    sf += ds;
    tf += dt;
  }
}

// Branch-free so that the loop around it vectorises; NaN and huge values land on the bounds.
inline int32_t floorToInt(float v) {
  v = v > -1.0e9f ? v : -1.0e9f;
  v = v < 1.0e9f ? v : 1.0e9f;
  int32_t i = static_cast<int32_t>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}

// Values are given at column 0 of the row and evaluated at each pixel's own column, so a pixel's
// texel does not depend on where its span starts (the clip window).
void texelsPerspective(uint32_t* __restrict idx, int first, int n, float w0, float s0, float t0,
                       float dw, float ds, float dt) {
  int k = 0;
#ifdef __SSE2__
  // Four pixels at a time with an exact division (no reciprocal estimate: the same texels on
  // every processor).
  const __m128 lo = _mm_set1_ps(-1.0e9f), hi = _mm_set1_ps(1.0e9f);
  const __m128i mask = _mm_set1_epi32(255);
  const __m128 vdw = _mm_set1_ps(dw), vds = _mm_set1_ps(ds), vdt = _mm_set1_ps(dt);
  const __m128 vw0 = _mm_set1_ps(w0), vs0 = _mm_set1_ps(s0), vt0 = _mm_set1_ps(t0);
  const float f0 = static_cast<float>(first);
  __m128 fk = _mm_setr_ps(f0, f0 + 1.0f, f0 + 2.0f, f0 + 3.0f);
  const __m128 four = _mm_set1_ps(4.0f), one = _mm_set1_ps(1.0f);
  auto floorI = [&](__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, lo), hi);
    __m128i i = _mm_cvttps_epi32(v);
    __m128 back = _mm_cvtepi32_ps(i);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, back)));  // -1 where truncation rounded up
  };
  for (; k + 4 <= n; k += 4) {
    __m128 inv = _mm_div_ps(one, _mm_add_ps(vw0, _mm_mul_ps(fk, vdw)));
    __m128 sv = _mm_mul_ps(_mm_add_ps(vs0, _mm_mul_ps(fk, vds)), inv);
    __m128 tv = _mm_mul_ps(_mm_add_ps(vt0, _mm_mul_ps(fk, vdt)), inv);
    __m128i si = _mm_and_si128(floorI(sv), mask);
    __m128i ti = _mm_and_si128(floorI(tv), mask);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(idx + k), _mm_or_si128(_mm_slli_epi32(ti, 8), si));
    fk = _mm_add_ps(fk, four);
  }
#endif
  for (; k < n; ++k) {
    float fk = static_cast<float>(first + k);
    float inv = 1.0f / (w0 + fk * dw);
    int32_t si = floorToInt((s0 + fk * ds) * inv);
    int32_t ti = floorToInt((t0 + fk * dt) * inv);
    idx[k] = static_cast<uint32_t>(((ti & 255) << 8) | (si & 255));
  }
}

struct PlaneEq {
  double q0 = 0, dx = 0, dy = 0;  // value at the first vertex and its gradients
  double at(double x, double y, double x0, double y0) const { return q0 + dx * (x - x0) + dy * (y - y0); }
};

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

constexpr double kMaxCoord = 4194304.0;  // pixels; keeps every coverage product inside 64 bits

bool snap(float v, int64_t* out) {
  double d = static_cast<double>(v);
  if (!(d > -kMaxCoord && d < kMaxCoord)) return false;
  *out = static_cast<int64_t>(std::llround(d * 16.0));
  return true;
}

uint32_t sourceColour(const State& s, uint32_t iter) {
  switch (s.colorCombine) {
    case GR_COLORCOMBINE_CCRGB: return s.constantColor & 0xFFFFFF;
    case GR_COLORCOMBINE_ITRGB: return iter;
    default: return 0;
  }
}

inline uint32_t clampChannel(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint32_t>(v);
}

}  // namespace

void drawTriangle(const GrVertex* va, const GrVertex* vb, const GrVertex* vc) {
  State& s = st();
  if (rasterOff()) return;
  const GrVertex* v[3] = {va, vb, vc};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i)
    if (!snap(v[i]->x, &X[i]) || !snap(v[i]->y, &Y[i])) return;
  int64_t area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area2 == 0) return;
  if (area2 < 0) {  // both windings are drawn
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area2 = -area2;
  }
  const int clipX0 = s.clipX0, clipX1 = s.clipX1;
  int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t yFirst = std::max<int64_t>(s.clipY0, ceilDiv(minY - 8, 16));
  int64_t yLast = std::min<int64_t>(s.clipY1 - 1, floorDiv(maxY - 8, 16));
  if (yFirst > yLast || clipX0 >= clipX1) return;

  // Which source and pipeline this triangle takes.
  const bool decal = s.colorCombine == GR_COLORCOMBINE_DECAL_TEXTURE;
  const Texture* tex = decal && s.texSource >= 0 && s.texCombine == GR_TEXTURECOMBINE_DECAL
                           ? &s.textures[s.texSource] : nullptr;
  const bool textured = tex != nullptr;
  const bool iterColour = s.colorCombine == GR_COLORCOMBINE_ITRGB;
  const bool iterAlpha = s.alphaSource == GR_ALPHASOURCE_ITERATED_ALPHA;
  const Blend blend = classify(s);
  const bool keyed = s.chromaMode == GR_CHROMAKEY_ENABLE;
  const uint32_t ccAlpha = s.constantColor >> 24;
  SpanFn fast = nullptr;
  const TexelTables* tables = nullptr;
  if (!iterColour && !iterAlpha && blend != Blend::General &&
      (textured || s.colorCombine == GR_COLORCOMBINE_CCRGB)) {
    SrcKind kind = !textured ? SrcKind::Constant
                   : tex->format == GR_TEXFMT_P_8 ? SrcKind::P8 : SrcKind::Rgb332;
    tables = &tablesFor(s, kind, blend, ccAlpha);
    fast = pickSpan(blend, textured, keyed);
  }

  // Attribute planes over the snapped vertex positions.
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = static_cast<double>(X[i]) / 16.0;
    py[i] = static_cast<double>(Y[i]) / 16.0;
  }
  const double area = static_cast<double>(area2) / 256.0;
  auto plane = [&](double q0, double q1, double q2) {
    PlaneEq p;
    p.q0 = q0;
    p.dx = ((q1 - q0) * (py[2] - py[0]) - (q2 - q0) * (py[1] - py[0])) / area;
    p.dy = ((q2 - q0) * (px[1] - px[0]) - (q1 - q0) * (px[2] - px[0])) / area;
    return p;
  };
  PlaneEq pw, ps, pt, pr, pg, pb, pa;
  bool perspective = false;
  if (textured) {
    float w0 = v[0]->oow, w1 = v[1]->oow, w2 = v[2]->oow;
    perspective = !(w0 == w1 && w1 == w2);
    if (perspective) {
      pw = plane(w0, w1, w2);
      ps = plane(v[0]->tmuvtx[0].sow, v[1]->tmuvtx[0].sow, v[2]->tmuvtx[0].sow);
      pt = plane(v[0]->tmuvtx[0].tow, v[1]->tmuvtx[0].tow, v[2]->tmuvtx[0].tow);
    } else {
      double inv = w0 != 0.0f ? 1.0 / static_cast<double>(w0) : 0.0;
      ps = plane(v[0]->tmuvtx[0].sow * inv, v[1]->tmuvtx[0].sow * inv, v[2]->tmuvtx[0].sow * inv);
      pt = plane(v[0]->tmuvtx[0].tow * inv, v[1]->tmuvtx[0].tow * inv, v[2]->tmuvtx[0].tow * inv);
    }
  }
  if (!fast) {
    pr = plane(v[0]->r, v[1]->r, v[2]->r);
    pg = plane(v[0]->g, v[1]->g, v[2]->g);
    pb = plane(v[0]->b, v[1]->b, v[2]->b);
    pa = plane(v[0]->a, v[1]->a, v[2]->a);
  }

  struct Edge { int64_t ax, ay, dx, dy; bool inclusive; };
  Edge e[3];
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    e[i] = {X[i], Y[i], X[j] - X[i], Y[j] - Y[i], false};
    e[i].inclusive = e[i].dy < 0 || (e[i].dy == 0 && e[i].dx > 0);
  }

  uint16_t* target = renderTarget();
  const uint8_t* texels = textured ? tex->texels.data() : nullptr;
  const TexelTables* texTables = nullptr;
  if (textured && !fast)
    texTables = &tablesFor(s, tex->format == GR_TEXFMT_P_8 ? SrcKind::P8 : SrcKind::Rgb332,
                           Blend::Opaque, 255);
  alignas(64) uint32_t idx[kWidth];
  const double x0 = px[0], y0 = py[0];

  for (int64_t y = yFirst; y <= yLast; ++y) {
    const int64_t pyc = 16 * y + 8;
    int64_t xs = clipX0, xe = clipX1;
    for (const Edge& ed : e) {
      int64_t K = ed.dx * (pyc - ed.ay) + ed.dy * ed.ax;
      if (ed.dy > 0) {
        int64_t N = K - 8 * ed.dy, D = 16 * ed.dy;
        xe = std::min(xe, ed.inclusive ? floorDiv(N, D) + 1 : ceilDiv(N, D));
      } else if (ed.dy < 0) {
        int64_t nn = -ed.dy;
        int64_t N = -K - 8 * nn, D = 16 * nn;
        xs = std::max(xs, ed.inclusive ? ceilDiv(N, D) : floorDiv(N, D) + 1);
      } else if (K < 0 || (K == 0 && !ed.inclusive)) {
        xe = xs;
      }
    }
    if (xs >= xe) continue;
    const int n = static_cast<int>(xe - xs);
    uint16_t* dst = target + static_cast<size_t>(y) * s.pitch + xs;
    const double cx = static_cast<double>(xs) + 0.5, cy = static_cast<double>(y) + 0.5;
    if (textured) {
      if (perspective)
        texelsPerspective(idx, static_cast<int>(xs), n, static_cast<float>(pw.at(0.5, cy, x0, y0)),
                          static_cast<float>(ps.at(0.5, cy, x0, y0)),
                          static_cast<float>(pt.at(0.5, cy, x0, y0)), static_cast<float>(pw.dx),
                          static_cast<float>(ps.dx), static_cast<float>(pt.dx));
      else
        texelsAffine(idx, n, ps.at(cx, cy, x0, y0), pt.at(cx, cy, x0, y0), ps.dx, pt.dx);
    }
    if (fast) {
      fast(dst, n, texels, idx, *tables);
      continue;
    }
    double r = pr.at(cx, cy, x0, y0), g = pg.at(cx, cy, x0, y0), b = pb.at(cx, cy, x0, y0);
    double a = pa.at(cx, cy, x0, y0);
    for (int k = 0; k < n; ++k) {
      const double fk = k;
      uint32_t iter = clampChannel(r + fk * pr.dx) << 16 | clampChannel(g + fk * pg.dx) << 8 |
                      clampChannel(b + fk * pb.dx);
      uint32_t src = textured ? texTables->rgb[texels[idx[k]]] : sourceColour(s, iter);
      uint32_t alpha = iterAlpha ? clampChannel(a + fk * pa.dx) : ccAlpha;
      generalPixel(s, dst + k, src, alpha);
    }
  }
}

namespace {

void onePixel(State& s, int64_t x, int64_t y, const GrVertex& c) {
  if (x < s.clipX0 || x >= s.clipX1 || y < s.clipY0 || y >= s.clipY1) return;
  uint32_t iter = clampChannel(c.r) << 16 | clampChannel(c.g) << 8 | clampChannel(c.b);
  uint32_t alpha = s.alphaSource == GR_ALPHASOURCE_ITERATED_ALPHA ? clampChannel(c.a)
                                                                  : s.constantColor >> 24;
  generalPixel(s, renderTarget() + static_cast<size_t>(y) * s.pitch + x, sourceColour(s, iter), alpha);
}

bool pixelOf(const GrVertex* p, int64_t* x, int64_t* y) {
  double fx = p->x, fy = p->y;
  if (!(fx > -kMaxCoord && fx < kMaxCoord && fy > -kMaxCoord && fy < kMaxCoord)) return false;
  *x = static_cast<int64_t>(std::floor(fx));
  *y = static_cast<int64_t>(std::floor(fy));
  return true;
}

}  // namespace

void drawPoint(const GrVertex* p) {
  if (rasterOff()) return;
  int64_t x, y;
  if (pixelOf(p, &x, &y)) onePixel(st(), x, y, *p);
}

void drawLine(const GrVertex* a, const GrVertex* b) {
  State& s = st();
  if (rasterOff()) return;
  int64_t x0, y0, x1, y1;
  if (!pixelOf(a, &x0, &y0) || !pixelOf(b, &x1, &y1)) return;
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const int64_t steps = std::max(dx, dy);
  // Only the part that can reach the clip window is walked.
  if (steps > 4 * (kWidth + kHeight) &&
      (std::max(x0, x1) < 0 || std::min(x0, x1) >= kWidth || std::max(y0, y1) < 0 ||
       std::min(y0, y1) >= kHeight))
    return;
  int64_t err = dx - dy, x = x0, y = y0;
  GrVertex c = *a;
  for (int64_t i = 0;; ++i) {
    if (steps > 0) {
      double t = static_cast<double>(i) / static_cast<double>(steps);
      c.r = static_cast<float>(a->r + (b->r - a->r) * t);
      c.g = static_cast<float>(a->g + (b->g - a->g) * t);
      c.b = static_cast<float>(a->b + (b->b - a->b) * t);
      c.a = static_cast<float>(a->a + (b->a - a->a) * t);
    }
    onePixel(s, x, y, c);
    if (x == x1 && y == y1) break;
    int64_t e2 = 2 * err;
    if (e2 > -dy) { err -= dy; x += sx; }
    if (e2 < dx) { err += dx; y += sy; }
  }
}

}  // namespace glide
