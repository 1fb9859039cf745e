// The pixel pipeline: triangle coverage, texturing and its filters, colour combine, chroma key,
// blending, and anti-aliased points and lines.
//
// Coverage is exact integer arithmetic on vertices snapped to 1/16 pixel: a pixel is drawn when
// its centre lies inside the triangle, with a tie rule that draws a shared edge once. Each edge's
// bound is stepped from row to row as an exact quotient and remainder (one division per edge
// where a band of rows starts). Clipping is done per span against the clip window, which gives
// the pixels a geometric clip would.
// Perspective texturing divides at every pixel (four or eight at a time): a divide per span with
// affine steps between measured slower on this pipeline, whose spans are short, and would move
// texels. A pixel's texel depends on its position and its triangle only, never on the clip window
// or the band being drawn.
// Blending expands the destination from 565 to 8 bits per channel by bit replication, blends with
// weights out of 256 (255 counts as one) and truncates back; there is no dithering.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/glide/glide_local.h"
#include "platform/glide/raster.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// The AVX2 loops are compiled for their own target and run where the processor has it.
#define QX_GLIDE_AVX2 1
#endif

namespace glide {
namespace {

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
inline void generalPixel(const Pipeline& p, uint16_t* d, uint32_t src, uint32_t a) {
  if ((p.chromaRgb & 0x1000000u) && src == (p.chromaRgb & 0xFFFFFF)) return;
  uint32_t dst = from565(*d);
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t sc = (src >> shift) & 255, dc = (dst >> shift) & 255;
    uint32_t v = (sc * factor(p.rgbSf, true, sc, dc, a) + dc * factor(p.rgbDf, false, sc, dc, a)) >> 8;
    out |= std::min<uint32_t>(v, 255) << shift;
  }
  *d = to565(out);
}

Pipeline pipelineOf(const State& s) {
  Pipeline p;
  p.colorCombine = s.colorCombine;
  p.rgbSf = s.rgbSf;
  p.rgbDf = s.rgbDf;
  p.constantColor = s.constantColor;
  p.chromaRgb = s.chromaMode == GR_CHROMAKEY_ENABLE ? (s.chromaValue & 0xFFFFFF) | 0x1000000u : 0u;
  p.iterAlpha = s.alphaSource == GR_ALPHASOURCE_ITERATED_ALPHA;
  return p;
}

uint32_t sourceColour(const Pipeline& p, uint32_t iter) {
  switch (p.colorCombine) {
    case GR_COLORCOMBINE_CCRGB: return p.constantColor & 0xFFFFFF;
    case GR_COLORCOMBINE_ITRGB: return iter;
    default: return 0;
  }
}

// ---- Colour tables ----

// A few recent tables of each kind, so that alternating textures, blends and alphas find theirs.
// A table that queued commands may still read is only rebuilt after they are drawn.
constexpr int kSrcSlots = 8;
constexpr int kDstSlots = 4;
struct TableCache {
  SrcTable src[kSrcSlots];
  DstTable dst[kDstSlots];
  uint64_t clock = 0;
};
TableCache& cache() {
  static TableCache* c = new TableCache();  // never destroyed, as the state
  return *c;
}

template <typename Slot>
Slot& victim(Slot* slots, int count) {
  Slot* v = &slots[0];
  for (int i = 1; i < count; ++i)
    if (slots[i].lastUse < v->lastUse) v = &slots[i];
  if (v->batch == queueBatch() && queuePending()) finish();
  return *v;
}

// The source terms of one colour under a blend and alpha.
void sourceTerms(uint32_t rgb, Blend blend, uint32_t wa, uint32_t chroma, uint64_t* srcPacked,
                 uint64_t* lanes, uint16_t* c565, uint16_t shadowW[3], uint8_t* keyed) {
  uint32_t r = rgb >> 16, g = (rgb >> 8) & 255, b = rgb & 255;
  *c565 = to565(rgb);
  *keyed = (chroma & 0x1000000u) && rgb == (chroma & 0xFFFFFF);
  *srcPacked = (uint64_t(r * wa) << 42) | (uint64_t(g * wa) << 21) | uint64_t(b * wa);
  shadowW[0] = static_cast<uint16_t>(256 - weight(r));
  shadowW[1] = static_cast<uint16_t>(256 - weight(g));
  shadowW[2] = static_cast<uint16_t>(256 - weight(b));
  uint64_t lr, lg, lb;
  if (blend == Blend::Shadow) {
    lr = shadowW[0], lg = shadowW[1], lb = shadowW[2];
  } else if (blend == Blend::Add) {
    lr = (r * wa) >> 8, lg = (g * wa) >> 8, lb = (b * wa) >> 8;  // (s*w + d*256) >> 8 = (s*w >> 8) + d
  } else {
    lr = r * wa, lg = g * wa, lb = b * wa;
  }
  *lanes = lr | lg << 16 | lb << 32 | (*keyed ? 0xFFFFull << 48 : 0);
}

// The alpha only matters to the blends that weigh the source by it.
inline uint32_t keyAlpha(Blend blend, uint32_t alpha) {
  return blend == Blend::Trans || blend == Blend::Add ? alpha : 0;
}

SrcTable* srcTableFor(State& s, bool p8, Blend blend, uint32_t alpha, uint32_t chroma) {
  TableCache& c = cache();
  alpha = keyAlpha(blend, alpha);
  const uint64_t key = uint64_t(p8) | uint64_t(blend) << 1 | uint64_t(alpha) << 4 | uint64_t(chroma) << 12;
  const uint32_t version = p8 ? s.paletteVersion : 0;
  SrcTable* t = nullptr;
  for (SrcTable& slot : c.src)
    if (slot.key == key && slot.version == version) t = &slot;
  if (!t) {
    t = &victim(c.src, kSrcSlots);
    t->key = key;
    t->version = version;
    const uint32_t wa = weight(alpha);
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t rgb = p8 ? s.palette[i] : expand332(i);
      t->rgb[i] = rgb;
      t->rgbLanes[i] = (rgb & 255) | uint64_t((rgb >> 8) & 255) << 16 | uint64_t(rgb >> 16) << 32;
      sourceTerms(rgb, blend, wa, chroma, &t->srcPacked[i], &t->lanes[i], &t->c565[i], t->shadowW[i],
                  &t->keyed[i]);
    }
  }
  t->lastUse = ++c.clock;
  return t;
}

DstTable* dstTableFor(Blend blend, uint32_t alpha) {
  TableCache& c = cache();
  const uint64_t wd = blend == Blend::Add ? 256 : 256 - weight(alpha);
  DstTable* t = nullptr;
  for (DstTable& slot : c.dst)
    if (slot.key == wd) t = &slot;
  if (!t) {
    t = &victim(c.dst, kDstSlots);
    t->key = wd;
    t->dstWeight = static_cast<uint16_t>(wd);
    for (uint32_t h = 0; h < 256; ++h) {
      uint32_t r5 = h >> 3, gh = h & 7;
      uint32_t r8 = r5 << 3 | r5 >> 2, gPart = gh * 32 + (gh >> 1);
      t->dstHi[h] = ((r8 * wd) << 42) | ((gPart * wd) << 21);
      uint32_t gl = h >> 5, b5 = h & 31;
      uint32_t b8 = b5 << 3 | b5 >> 2;
      t->dstLo[h] = ((gl * 4 * wd) << 21) | (b8 * wd);
    }
  }
  t->lastUse = ++c.clock;
  return t;
}

// The tables a command about to be submitted reads: kept until its batch is drawn. (Marked after
// all of its lookups, since one of them may have drawn the queue.)
template <typename Table>
void keepFor(Table* t) {
  if (t) t->batch = queueBatch();
}

// ---- Spans ----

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

// Spans of the fast paths: the source is a texel (through the tables) or the constant colour,
// the alpha is the constant alpha.
template <Blend B, bool Textured, bool Keyed>
void spanFast(uint16_t* __restrict dst, int n, const uint8_t* __restrict texels,
              const uint32_t* __restrict idx, const SpanTables& T) {
  const SrcTable* __restrict S = T.src;
  const DstTable* __restrict D = T.dst;
  const SrcOne one = T.one;
  if constexpr (B == Blend::Opaque && Textured && !Keyed) {
    // The commonest span of a race: four texels at a time.
    int k = 0;
    for (; k + 4 <= n; k += 4) {
      const uint32_t i0 = idx[k], i1 = idx[k + 1], i2 = idx[k + 2], i3 = idx[k + 3];
      dst[k] = S->c565[texels[i0]];
      dst[k + 1] = S->c565[texels[i1]];
      dst[k + 2] = S->c565[texels[i2]];
      dst[k + 3] = S->c565[texels[i3]];
    }
    for (; k < n; ++k) dst[k] = S->c565[texels[idx[k]]];
    return;
  }
  for (int k = 0; k < n; ++k) {
    const uint32_t i = Textured ? texels[idx[k]] : 0;
    if (Keyed && (Textured ? S->keyed[i] : one.keyed)) continue;
    if constexpr (B == Blend::Opaque) {
      dst[k] = Textured ? S->c565[i] : one.c565;
    } else if constexpr (B == Blend::Trans || B == Blend::Add) {
      uint16_t d = dst[k];
      dst[k] = packSum((Textured ? S->srcPacked[i] : one.srcPacked) + D->dstHi[d >> 8] + D->dstLo[d & 255],
                       B == Blend::Add);
    } else {
      const uint16_t* w = Textured ? S->shadowW[i] : one.shadowW;
      uint32_t d = from565(dst[k]);
      uint32_t r = ((d >> 16) * w[0]) >> 8;
      uint32_t g = (((d >> 8) & 255) * w[1]) >> 8;
      uint32_t b = ((d & 255) * w[2]) >> 8;
      dst[k] = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
  }
}

#ifdef __SSE2__
// Eight pixels at a time for the blends that read the destination; the same arithmetic as the
// scalar span, which finishes the row.
template <Blend B, bool Textured, bool Keyed>
void spanBlend8(uint16_t* __restrict dst, int n, const uint8_t* __restrict texels,
                const uint32_t* __restrict idx, const SpanTables& T) {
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
    const uint64_t e = T.one.lanes;
    transpose(e, e, e, e, e, e, e, e);
  }
  const uint64_t* lanes = Textured ? T.src->lanes : nullptr;
  const __m128i wdst = _mm_set1_epi16(static_cast<short>(B == Blend::Shadow ? 0 : T.dst->dstWeight));
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    if (Textured) {
      const uint32_t* ix = idx + k;
      transpose(lanes[texels[ix[0]]], lanes[texels[ix[1]]], lanes[texels[ix[2]]], lanes[texels[ix[3]]],
                lanes[texels[ix[4]]], lanes[texels[ix[5]]], lanes[texels[ix[6]]], lanes[texels[ix[7]]]);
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

// pick's function instantiated for the blend b (pick<B>() for blend B), null for the general blend:
// the one switch from a triangle's blend to its fast spans.
template <typename Pick>
auto byBlend(Blend b, Pick pick) {
  using Fn = decltype(pick.template operator()<Blend::Opaque>());
  switch (b) {
    case Blend::Opaque: return pick.template operator()<Blend::Opaque>();
    case Blend::Trans: return pick.template operator()<Blend::Trans>();
    case Blend::Add: return pick.template operator()<Blend::Add>();
    case Blend::Shadow: return pick.template operator()<Blend::Shadow>();
    default: return Fn(nullptr);
  }
}

SpanFn pickSpan(Blend b, bool textured, bool keyed, [[maybe_unused]] GlideVectors vectors) {
  return byBlend(b, [=]<Blend B>() -> SpanFn {
#ifdef __SSE2__
    if constexpr (B != Blend::Opaque) {
      if (vectors >= GlideVectors::Sse2) {
        if (textured) return keyed ? spanBlend8<B, true, true> : spanBlend8<B, true, false>;
        return keyed ? spanBlend8<B, false, true> : spanBlend8<B, false, false>;
      }
    }
#endif
    if (textured) return keyed ? spanFast<B, true, true> : spanFast<B, true, false>;
    return keyed ? spanFast<B, false, true> : spanFast<B, false, false>;
  });
}

// ---- Texel addresses ----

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

// s/w, t/w and 1/w at column 0 of a row and their steps along it.
struct PerspRow {
  float w0, s0, t0, dw, ds, dt;
  // The bounds of s and t (in texels, or sixteenths for the filter): wide ones that only tame NaN
  // and huge values, or a clamped axis's 0..255 texels.
  float sLo, sHi, tLo, tHi;
};

// The division's vectors: the compiler's generic vector types, so that one body serves every
// width, a plain float being the one-pixel case; the AVX2 caller's target makes its copy 256 bits
// wide.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
typedef uint32_t Uints4 __attribute__((vector_size(16)));
typedef uint32_t Uints8 __attribute__((vector_size(32)));
template <typename F> struct IntsOf { using Type = int32_t; using Unsigned = uint32_t; };
template <> struct IntsOf<Floats4> { using Type = Ints4; using Unsigned = Uints4; };
template <> struct IntsOf<Floats8> { using Type = Ints8; using Unsigned = Uints8; };

// Perspective texel positions of the pixels first..first+n-1, each through its own exact division
// (no reciprocal estimate): the same positions on every processor and at every width. Nearest
// texels (Sixteenths false) go to idx as wrapped offsets t * 256 + s; the filter's positions, in
// sixteenths of a texel, to su and sv. F's lanes at a time: up to lanes - 1 entries past n.
// Written without calls: inlined, the whole body takes its caller's target (a call passing a
// 256-bit vector from code without AVX is refused).
template <typename F, bool Sixteenths>
[[gnu::always_inline]] inline void divideRow(const PerspRow& r, int first, int n, uint32_t* __restrict idx,
                                             int32_t* __restrict su, int32_t* __restrict sv) {
  // Integer lane arithmetic is unsigned: the same bits, and the undefined-behaviour checks of a
  // sanitizer build leave it vectorised (a signed lane's overflow check goes a lane at a time).
  using I = typename IntsOf<F>::Type;
  using U = typename IntsOf<F>::Unsigned;
  constexpr int kLanes = sizeof(F) / sizeof(float);
  F fk;
  if constexpr (kLanes == 1) {
    fk = static_cast<float>(first);
  } else {
    for (int i = 0; i < kLanes; ++i) fk[i] = static_cast<float>(first + i);
  }
  const float lo[2] = {r.sLo, r.tLo}, hi[2] = {r.sHi, r.tHi};
  for (int k = 0; k < n; k += kLanes) {
    const F inv = 1.0f / (r.w0 + fk * r.dw);
    const F over[2] = {r.s0 + fk * r.ds, r.t0 + fk * r.dt};
    U at[2];
    for (int a = 0; a < 2; ++a) {
      F v = over[a] * inv;
      if constexpr (Sixteenths) v = v * 16.0f;
      v = v > lo[a] ? v : lo[a];  // NaN lands on the lower bound
      v = v < hi[a] ? v : hi[a];
      // The floor: the truncation, one less where it went up.
      if constexpr (kLanes == 1) {
        const int32_t t = static_cast<int32_t>(v);
        at[a] = static_cast<uint32_t>(t) - (v < static_cast<float>(t) ? 1u : 0u);
      } else {
        const I t = __builtin_convertvector(v, I);
        at[a] = (U)t + (U)(v < __builtin_convertvector(t, F));  // a true comparison is -1
      }
    }
    if constexpr (Sixteenths) {
      memcpy(su + k, &at[0], sizeof(U));
      memcpy(sv + k, &at[1], sizeof(U));
    } else {
      const U offset = (at[1] & 255u) << 8 | (at[0] & 255u);
      memcpy(idx + k, &offset, sizeof(U));
    }
    fk += static_cast<float>(kLanes);
  }
}

using TexelsFn = void (*)(uint32_t*, int, int, const PerspRow&);
using CoordsFn = void (*)(int32_t*, int32_t*, int, int, const PerspRow&);

void texelsScalar(uint32_t* idx, int first, int n, const PerspRow& r) {
  divideRow<float, false>(r, first, n, idx, nullptr, nullptr);
}
void coordsScalar(int32_t* su, int32_t* sv, int first, int n, const PerspRow& r) {
  divideRow<float, true>(r, first, n, nullptr, su, sv);
}
#ifdef __SSE2__
void texelsSse2(uint32_t* idx, int first, int n, const PerspRow& r) {
  divideRow<Floats4, false>(r, first, n, idx, nullptr, nullptr);
}
void coordsSse2(int32_t* su, int32_t* sv, int first, int n, const PerspRow& r) {
  divideRow<Floats4, true>(r, first, n, nullptr, su, sv);
}
#endif
#ifdef QX_GLIDE_AVX2
__attribute__((target("avx2"))) void texelsAvx2(uint32_t* idx, int first, int n, const PerspRow& r) {
  divideRow<Floats8, false>(r, first, n, idx, nullptr, nullptr);
}
__attribute__((target("avx2"))) void coordsAvx2(int32_t* su, int32_t* sv, int first, int n, const PerspRow& r) {
  divideRow<Floats8, true>(r, first, n, nullptr, su, sv);
}
#endif

// ---- Filtered texturing ----
//
// The board keeps four bits of sub-texel position for its bilinear filter: a texel position is
// floor(s x 16) sixteenths, and the four texels around it are weighed (16 - f) and f sixteenths
// in s and in t, weights out of 256 that sum to 256, on the page's own colours: an 8-bit
// paletted page's texels through the texture palette, an RGB 3-3-2 page's as converted. Texel
// centres lie at half texels, so the filter reads from s - 1/2. Minification or magnification is
// decided per pixel, as the board's level of detail is: the texture's gradients on the screen
// (of s/w and t/w) over (1/w)^2 against one texel per pixel.
// The chroma key and the blend come after the filter, as in the board, where the key is tested
// on the colour leaving the texture unit: a filtered texel next to a keyed one is no longer the
// key colour and is drawn, a fringe that fades towards it. The pages carry no alpha, so the alpha
// stays the constant or iterated one.

// Whether each pixel minifies: its texel step along x or along y, the larger, exceeds one texel.
// The steps are the exact derivatives of s = (s/w) / (1/w) and of t: (d(s/w) - s d(1/w)) / (1/w).
// Worked out alone for a page whose two filters differ, and in single precision one pixel at a
// time, so that it is the same at every vector width.
void minifiedPixels(int32_t* __restrict mini, int first, int n, const PerspRow& r, const float grad[3]) {
  for (int k = 0; k < n; ++k) {
    const float fk = static_cast<float>(first + k);
    const float q = r.w0 + fk * r.dw;
    const float inv = 1.0f / q;
    const float s = (r.s0 + fk * r.ds) * inv, t = (r.t0 + fk * r.dt) * inv;
    const float sx = r.ds - s * r.dw, tx = r.dt - t * r.dw;  // x steps times 1/w
    const float sy = grad[0] - s * grad[2], ty = grad[1] - t * grad[2];
    const float qq = q * q;
    mini[k] = sx * sx + tx * tx > qq || sy * sy + ty * ty > qq ? -1 : 0;
  }
}

// A position or a step in 32.32 texels, the floor of v 2^32 (v kept within 2^20 texels; 0 when
// not finite).
int64_t fixed(double v) {
  v = std::isfinite(v) ? std::clamp(v, -1048576.0, 1048576.0) : 0.0;
  // The floor without a library call (one per row and axis): within 2^52 the truncated value is
  // exact, one less where the truncation went up.
  const double x = v * 4294967296.0;
  const int64_t i = static_cast<int64_t>(x);
  return i - (static_cast<double>(i) > x ? 1 : 0);
}

// An affine triangle's steps along its rows and its clamps, the same on every row.
AffineSteps stepsAlong(const TriCmd& T) { return {0, 0, fixed(T.ps.dx), fixed(T.pt.dx), T.clampS, T.clampT}; }

// A row of n pixels on the triangle's steps, from s, t at its first centre. A clamped axis whose
// row stays inside the clamp (its ends do: the positions are linear in k) saturates nowhere, and
// inside it the low 32 bits are the clamped value: it is taken as wrapped, the same positions.
AffineSteps affineSteps(const AffineSteps& along, int n, double s, double t) {
  AffineSteps a = along;
  a.s = fixed(s);
  a.t = fixed(t);
  auto inside = [n](int64_t f, int64_t d) {
    const int64_t first = f >> 28, last = (f + static_cast<int64_t>(n - 1) * d) >> 28;
    return std::min(first, last) >= -(1 << 30) && std::max(first, last) <= (1 << 30);
  };
  if (a.clampS && n > 0 && inside(a.s, a.ds)) a.clampS = false;
  if (a.clampT && n > 0 && inside(a.t, a.dt)) a.clampT = false;
  return a;
}

// Affine texel positions in sixteenths along a row, from the same 32.32 steps as the nearest
// texels'. A wrapped axis keeps the low bits (the filter wraps them), a clamped one saturates.
void coordsAffine(int32_t* __restrict su, int32_t* __restrict sv, int n, const AffineSteps& A) {
  int64_t sf = A.s, tf = A.t;
  if (A.wrapped()) {
    // Both wrapped: the low 32 bits of f >> 28 are bits 28..59 of f, shifted either way. A loop
    // the compiler can widen.
    uint64_t a = static_cast<uint64_t>(sf), b = static_cast<uint64_t>(tf);
    const uint64_t da = static_cast<uint64_t>(A.ds), db = static_cast<uint64_t>(A.dt);
    for (int k = 0; k < n; ++k) {
      su[k] = static_cast<int32_t>(static_cast<uint32_t>(a >> 28));
      sv[k] = static_cast<int32_t>(static_cast<uint32_t>(b >> 28));
      a += da;
      b += db;
    }
    return;
  }
  auto sixteenths = [](int64_t f, bool clamp) {
    const int64_t v = f >> 28;
    return clamp ? static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30))
                 : static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  };
  for (int k = 0; k < n; ++k) {
    su[k] = sixteenths(sf, A.clampS);
    sv[k] = sixteenths(tf, A.clampT);
    sf += A.ds;
    tf += A.dt;
  }
}

// The filtered colour of one pixel: B, G, R in the low bytes of 16-bit lanes.
inline uint64_t filterTexel(const uint8_t* __restrict texels, const FilterMode& F, int32_t u, int32_t v, bool point) {
  // Nearest: the texel holding the position, whole; bilinear: the four around it.
  const int32_t off = point ? 0 : 8, keep = point ? ~15 : ~0;
  u = std::clamp((u - off) & keep, F.loS, F.hiS) & 4095;
  v = std::clamp((v - off) & keep, F.loT, F.hiT) & 4095;
  const uint32_t i0 = static_cast<uint32_t>(u) >> 4, fu = static_cast<uint32_t>(u) & 15;
  const uint32_t j0 = static_cast<uint32_t>(v) >> 4, fv = static_cast<uint32_t>(v) & 15;
  // Clamped at the last texel the position has no fraction: the wrapped neighbour weighs 0.
  const uint32_t i1 = (i0 + 1) & 255, r0 = j0 << 8, r1 = ((j0 + 1) & 255) << 8;
  const uint64_t* L = F.lanes;
  const uint64_t sum = L[texels[r0 + i0]] * ((16 - fu) * (16 - fv)) + L[texels[r0 + i1]] * (fu * (16 - fv)) +
                       L[texels[r1 + i0]] * ((16 - fu) * fv) + L[texels[r1 + i1]] * (fu * fv);
  return (sum >> 8) & 0x000000FF00FF00FFull;  // each lane at most 255 x 256: no carries between them
}

inline uint32_t rgbOfLanes(uint64_t c) {
  return static_cast<uint32_t>((c >> 16) & 0xFF0000) | static_cast<uint32_t>((c >> 8) & 0xFF00) |
         static_cast<uint32_t>(c & 0xFF);
}

inline bool pointAt(const FilterMode& F, const FilterRow& R, int k) {
  return R.minify ? (R.minify[k] ? F.minPoint : F.magPoint) : F.magPoint;
}

// The filtered colours (0x00RRGGBB) of a row, one pixel at a time.
void filterRow(uint32_t* __restrict out, int n, const uint8_t* __restrict texels, const FilterRow& R,
               const FilterMode& F) {
  for (int k = 0; k < n; ++k) out[k] = rgbOfLanes(filterTexel(texels, F, R.s[k], R.t[k], pointAt(F, R, k)));
}

#ifdef QX_GLIDE_AVX2
inline long long load64(const uint32_t* p) {
  long long v;
  memcpy(&v, p, sizeof v);
  return v;
}

// The colour pairs at four positions (plus off), each pixel's left and right texel byte by byte:
// one gather, or four plain loads with the positions moved out of the register. Which is faster
// depends on the processor (timeFetches finds out). The positions stay in a register: a stack
// copy of them costs a sanitizer build a poisoned frame on every row.
template <bool Gather>
__attribute__((target("avx2"))) inline __m256i texelPairs(const uint32_t* colours, __m128i at, int off,
                                                          __m256i pair) {
  if constexpr (Gather) {
    return _mm256_shuffle_epi8(_mm256_i32gather_epi64(reinterpret_cast<const long long*>(colours + off), at, 4), pair);
  } else {
    const uint32_t a0 = uint32_t(_mm_extract_epi32(at, 0)), a1 = uint32_t(_mm_extract_epi32(at, 1));
    const uint32_t a2 = uint32_t(_mm_extract_epi32(at, 2)), a3 = uint32_t(_mm_extract_epi32(at, 3));
    return _mm256_shuffle_epi8(_mm256_setr_epi64x(load64(colours + a0 + off), load64(colours + a1 + off),
                                                  load64(colours + a2 + off), load64(colours + a3 + off)),
                               pair);
  }
}

// Bits 28..59 of the 32.32 positions of pixels 0, 1, 4, 5 (lo) and 2, 3, 6, 7 (hi), as pixels
// 0..7: their sixteenths, as coordsAffine's wrapped loop gives them.
__attribute__((target("avx2"))) inline __m256i lowSixteenths(__m256i lo, __m256i hi) {
  return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(_mm256_srli_epi64(lo, 28)),
                                               _mm256_castsi256_ps(_mm256_srli_epi64(hi, 28)),
                                               _MM_SHUFFLE(2, 0, 2, 0)));
}

// The 32.32 positions of pixels k + 0, 1, 4, 5 (lo) and k + 2, 3, 6, 7 (hi) along one axis of
// an affine row, eight pixels on at each step; bits 28..59 of each are the pixel's sixteenths, as
// coordsAffine's wrapped loop gives them.
struct AffineLanes {
  __m256i lo, hi, step;
  __attribute__((target("avx2"))) void start(int64_t f, int64_t d, int k) {
    const uint64_t u = static_cast<uint64_t>(f), du = static_cast<uint64_t>(d);
    auto at = [u, du, k](int j) { return static_cast<long long>(u + static_cast<uint64_t>(k + j) * du); };
    lo = _mm256_setr_epi64x(at(0), at(1), at(4), at(5));
    hi = _mm256_setr_epi64x(at(2), at(3), at(6), at(7));
    step = _mm256_set1_epi64x(static_cast<long long>(8 * du));
  }
  // The eight pixels' sixteenths, in order, then on to the next eight.
  __attribute__((target("avx2"))) __m256i next() {
    const __m256i v = lowSixteenths(lo, hi);
    lo = _mm256_add_epi64(lo, step);
    hi = _mm256_add_epi64(hi, step);
    return v;
  }
};

// Eight bilinear pixels at a time, from the padded page's colours: each pixel's upper and lower
// texel pairs in one 64-bit read each, the weights in s applied to byte pairs and those in t to
// the sums, (16 - ft) ((16 - fs) a + fs b) + ft ((16 - fs) c + fs d): the scalar sum regrouped,
// so the same colours. The positions may lie anywhere (they are kept in range).
template <bool Gather>
struct FilterEight {
  const uint32_t* t32;
  __m256i eight, sixteen, m4095, m15, loS, hiS, loT, hiT, pair, first4, last4, w02, w13, w46, w57, order;
  __attribute__((target("avx2"))) explicit FilterEight(const FilterMode& F) {
    t32 = F.expanded;
    eight = _mm256_set1_epi32(8), sixteen = _mm256_set1_epi32(16), m4095 = _mm256_set1_epi32(4095);
    m15 = _mm256_set1_epi32(15);
    loS = _mm256_set1_epi32(F.loS), hiS = _mm256_set1_epi32(F.hiS);
    loT = _mm256_set1_epi32(F.loT), hiT = _mm256_set1_epi32(F.hiT);
    // B G R of the left texel and of the right one, paired byte by byte, in each 64-bit pixel.
    pair = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13,
                            10, 14, 11, 15);
    first4 = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), last4 = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    w02 = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), w13 = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    w46 = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6), w57 = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
    order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  }
  // The colours (0x00RRGGBB) at sixteenths u, v.
  __attribute__((target("avx2"))) __m256i operator()(__m256i u, __m256i v) const {
    u = _mm256_sub_epi32(u, eight);
    v = _mm256_sub_epi32(v, eight);
    u = _mm256_and_si256(_mm256_min_epi32(_mm256_max_epi32(u, loS), hiS), m4095);
    v = _mm256_and_si256(_mm256_min_epi32(_mm256_max_epi32(v, loT), hiT), m4095);
    const __m256i fu = _mm256_and_si256(u, m15), fv = _mm256_and_si256(v, m15);
    // The row of 257 texels times its pitch, as a shift and an add.
    static_assert(kPaddedPitch == 257);
    const __m256i row = _mm256_srli_epi32(v, 4);
    const __m256i base = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(row, 8), row), _mm256_srli_epi32(u, 4));
    const __m128i at0 = _mm256_castsi256_si128(base), at1 = _mm256_extracti128_si256(base, 1);
    const __m256i top0 = texelPairs<Gather>(t32, at0, 0, pair), top1 = texelPairs<Gather>(t32, at1, 0, pair);
    const __m256i bot0 = texelPairs<Gather>(t32, at0, kPaddedPitch, pair);
    const __m256i bot1 = texelPairs<Gather>(t32, at1, kPaddedPitch, pair);
    // Weights in s as byte pairs (16 - fs, fs), four per pixel; in t as word pairs (16 - ft, ft).
    __m256i ws = _mm256_or_si256(_mm256_sub_epi32(sixteen, fu), _mm256_slli_epi32(fu, 8));
    ws = _mm256_or_si256(ws, _mm256_slli_epi32(ws, 16));
    const __m256i wt = _mm256_or_si256(_mm256_sub_epi32(sixteen, fv), _mm256_slli_epi32(fv, 16));
    const __m256i ws0 = _mm256_permutevar8x32_epi32(ws, first4), ws1 = _mm256_permutevar8x32_epi32(ws, last4);
    // Pixels 0..3 (and 4..7): B G R 0 as 16-bit sums, one pixel to 64 bits.
    const __m256i t0 = _mm256_maddubs_epi16(top0, ws0), t1 = _mm256_maddubs_epi16(top1, ws1);
    const __m256i b0 = _mm256_maddubs_epi16(bot0, ws0), b1 = _mm256_maddubs_epi16(bot1, ws1);
    const __m256i q0 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(t0, b0), _mm256_permutevar8x32_epi32(wt, w02)), 8);  // 0 | 2
    const __m256i q1 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(t0, b0), _mm256_permutevar8x32_epi32(wt, w13)), 8);  // 1 | 3
    const __m256i q2 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpacklo_epi16(t1, b1), _mm256_permutevar8x32_epi32(wt, w46)), 8);  // 4 | 6
    const __m256i q3 = _mm256_srli_epi32(
        _mm256_madd_epi16(_mm256_unpackhi_epi16(t1, b1), _mm256_permutevar8x32_epi32(wt, w57)), 8);  // 5 | 7
    const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(q0, q1), _mm256_packus_epi32(q2, q3));
    return _mm256_permutevar8x32_epi32(packed, order);
  }
};

// The filtered colours of a row from its positions; up to seven past n are read and written.
template <bool Gather>
__attribute__((target("avx2"))) void filterRowAvx2(uint32_t* __restrict out, int n, const int32_t* __restrict su,
                                                   const int32_t* __restrict sv, const FilterMode& F) {
  const FilterEight<Gather> filter(F);
  for (int k = 0; k < n; k += 8) {
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(su + k));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sv + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), filter(u, v));
  }
}

// The same on a wrapped affine row's steps, the positions worked out in place.
template <bool Gather>
__attribute__((target("avx2"))) void filterAffineAvx2(uint32_t* __restrict out, int n, const AffineSteps& A,
                                                      const FilterMode& F) {
  const FilterEight<Gather> filter(F);
  AffineLanes s, t;
  s.start(A.s, A.ds, 0);
  t.start(A.t, A.dt, 0);
  for (int k = 0; k < n; k += 8) {
    const __m256i u = s.next(), v = t.next();
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), filter(u, v));
  }
}
#endif

using FilterRowFn = void (*)(uint32_t*, int, const int32_t*, const int32_t*, const FilterMode&);
using FilterAffineFn = void (*)(uint32_t*, int, const AffineSteps&, const FilterMode&);

// The inner loops in use: those of the widest vectors allowed that this build and processor have,
// and the wide filter's texel fetch.
struct Loops {
  GlideVectors vectors;
  TexelsFn texels;
  CoordsFn coords;
  FilterRowFn filterRow;  // the wide filter; null: one pixel at a time
  FilterAffineFn filterAffine;  // the same on a wrapped affine row's steps; null with filterRow
  GlideFetch fetch;             // Loads or Gather, whether or not the wide filter runs
};

Loops loopsUpTo([[maybe_unused]] GlideVectors widest, GlideFetch fetch) {
#ifdef QX_GLIDE_AVX2
  if (widest >= GlideVectors::Avx2 && __builtin_cpu_supports("avx2")) {
    if (fetch == GlideFetch::Gather)
      return {GlideVectors::Avx2, texelsAvx2, coordsAvx2, filterRowAvx2<true>, filterAffineAvx2<true>, fetch};
    return {GlideVectors::Avx2, texelsAvx2, coordsAvx2, filterRowAvx2<false>, filterAffineAvx2<false>, fetch};
  }
#endif
#ifdef __SSE2__
  if (widest >= GlideVectors::Sse2) return {GlideVectors::Sse2, texelsSse2, coordsSse2, nullptr, nullptr, fetch};
#endif
  return {GlideVectors::None, texelsScalar, coordsScalar, nullptr, nullptr, fetch};
}

// The fetch is settled when a filtered triangle is first drawn (and again after a change of what
// decides it): asked for by the program, else $QX_GLIDE_FETCH, else timed once.
GlideVectors g_widest = GlideVectors::Avx2;
GlideFetch g_fetchAsked = GlideFetch::Auto;
GlideFetch g_fetchFromEnv = GlideFetch::Auto;
GlideFetch g_fetchTimed = GlideFetch::Auto;  // Auto: not timed yet
bool g_fetchSettled = false;
Loops g_loops = loopsUpTo(GlideVectors::Avx2, GlideFetch::Loads);

// Spans of filtered colours under the fast blends (constant alpha): the same arithmetic as the
// table-driven spans, on each pixel's colour.
template <Blend B, bool Keyed>
void spanFiltered(uint16_t* __restrict dst, int n, const uint32_t* __restrict rgb, const FilterMode& F) {
  const uint32_t wa = F.srcWeight, wd = F.dstWeight, key = F.key & 0xFFFFFF;
  for (int k = 0; k < n; ++k) {
    const uint32_t c = rgb[k];
    if (Keyed && c == key) continue;
    const uint32_t r = c >> 16, g = (c >> 8) & 255, b = c & 255;
    if constexpr (B == Blend::Opaque) {
      dst[k] = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    } else {
      const uint32_t d = dst[k];
      const uint32_t r5 = d >> 11, g6 = (d >> 5) & 63, b5 = d & 31;
      const uint32_t dr = r5 << 3 | r5 >> 2, dg = g6 << 2 | g6 >> 4, db = b5 << 3 | b5 >> 2;
      uint32_t orr, org, orb;
      if constexpr (B == Blend::Trans) {
        orr = (r * wa + dr * wd) >> 8, org = (g * wa + dg * wd) >> 8, orb = (b * wa + db * wd) >> 8;
      } else if constexpr (B == Blend::Add) {
        orr = std::min<uint32_t>(((r * wa) >> 8) + dr, 255);
        org = std::min<uint32_t>(((g * wa) >> 8) + dg, 255);
        orb = std::min<uint32_t>(((b * wa) >> 8) + db, 255);
      } else {
        orr = (dr * (256 - weight(r))) >> 8, org = (dg * (256 - weight(g))) >> 8, orb = (db * (256 - weight(b))) >> 8;
      }
      dst[k] = static_cast<uint16_t>((orr >> 3) << 11 | (org >> 2) << 5 | (orb >> 3));
    }
  }
}

#ifdef QX_GLIDE_AVX2
// Eight 0x00RRGGBB colours as 565 pixels (as to565 does each).
__attribute__((target("avx2"))) inline __m256i opaque565(__m256i c) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0xF800)),
                                         _mm256_and_si256(_mm256_srli_epi32(c, 5), _mm256_set1_epi32(0x07E0))),
                         _mm256_and_si256(_mm256_srli_epi32(c, 3), _mm256_set1_epi32(0x1F)));
}

// Eight 16-bit pixels in memory, widened to 32-bit lanes, and back.
__attribute__((target("avx2"))) inline __m256i load8(const uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
__attribute__((target("avx2"))) inline void store8(uint16_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p),
                   _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0x08)));
}

// Eight filtered colours (0x00RRGGBB) over eight 565 pixels d (in 32-bit lanes) under a fast
// blend, as spanFiltered does each: the 565 pixels drawn, before the key.
template <Blend B>
struct BlendEight {
  __m256i m255, m63, m31, wa, wd, w256;
  __attribute__((target("avx2"))) explicit BlendEight(const FilterMode& F) {
    m255 = _mm256_set1_epi32(255), m63 = _mm256_set1_epi32(63), m31 = _mm256_set1_epi32(31);
    wa = _mm256_set1_epi32(static_cast<int>(F.srcWeight)), wd = _mm256_set1_epi32(static_cast<int>(F.dstWeight));
    w256 = _mm256_set1_epi32(256);
  }
  __attribute__((target("avx2"))) __m256i operator()(__m256i c, [[maybe_unused]] __m256i d) const {
    if constexpr (B == Blend::Opaque) {
      return opaque565(c);
    } else {
      const __m256i r = _mm256_and_si256(_mm256_srli_epi32(c, 16), m255),
                    g = _mm256_and_si256(_mm256_srli_epi32(c, 8), m255);
      const __m256i b = _mm256_and_si256(c, m255);
      __m256i orr, org, orb;
      const __m256i r5 = _mm256_srli_epi32(d, 11), g6 = _mm256_and_si256(_mm256_srli_epi32(d, 5), m63);
      const __m256i b5 = _mm256_and_si256(d, m31);
      const __m256i dr = _mm256_or_si256(_mm256_slli_epi32(r5, 3), _mm256_srli_epi32(r5, 2));
      const __m256i dg = _mm256_or_si256(_mm256_slli_epi32(g6, 2), _mm256_srli_epi32(g6, 4));
      const __m256i db = _mm256_or_si256(_mm256_slli_epi32(b5, 3), _mm256_srli_epi32(b5, 2));
      if constexpr (B == Blend::Trans) {
        orr = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(r, wa), _mm256_mullo_epi32(dr, wd)), 8);
        org = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(g, wa), _mm256_mullo_epi32(dg, wd)), 8);
        orb = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(b, wa), _mm256_mullo_epi32(db, wd)), 8);
      } else if constexpr (B == Blend::Add) {
        orr = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(r, wa), 8), dr), m255);
        org = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(g, wa), 8), dg), m255);
        orb = _mm256_min_epi32(_mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(b, wa), 8), db), m255);
      } else {
        const __m256i ir = _mm256_sub_epi32(w256, _mm256_add_epi32(r, _mm256_srli_epi32(r, 7)));
        const __m256i ig = _mm256_sub_epi32(w256, _mm256_add_epi32(g, _mm256_srli_epi32(g, 7)));
        const __m256i ib = _mm256_sub_epi32(w256, _mm256_add_epi32(b, _mm256_srli_epi32(b, 7)));
        orr = _mm256_srli_epi32(_mm256_mullo_epi32(dr, ir), 8);
        org = _mm256_srli_epi32(_mm256_mullo_epi32(dg, ig), 8);
        orb = _mm256_srli_epi32(_mm256_mullo_epi32(db, ib), 8);
      }
      return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(orr, 3), 11),
                                             _mm256_slli_epi32(_mm256_srli_epi32(org, 2), 5)),
                             _mm256_srli_epi32(orb, 3));
    }
  }
};

// Eight at a time, the same arithmetic; the scalar span finishes the row. An opaque row of eight
// or more ends with the last eight pixels, overlapping the group before: drawing an opaque pixel
// again gives it the same colour (a keyed one keeps the one it kept).
template <Blend B, bool Keyed>
__attribute__((target("avx2"))) void spanFilteredAvx2(uint16_t* __restrict dst, int n, const uint32_t* __restrict rgb,
                                                      const FilterMode& F) {
  const BlendEight<B> blend(F);
  const __m256i key = _mm256_set1_epi32(static_cast<int>(F.key & 0xFFFFFF));
  int k = 0;
  for (;; k += 8) {
    if (k + 8 > n) {
      if (B != Blend::Opaque || n < 8 || k >= n) break;
      k = n - 8;
    }
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + k));
    const __m256i d = load8(dst + k);
    __m256i out = blend(c, d);
    if (Keyed) out = _mm256_blendv_epi8(out, d, _mm256_cmpeq_epi32(c, key));
    store8(dst + k, out);
  }
  if (k < n) spanFiltered<B, Keyed>(dst + k, n - k, rgb + k, F);
}
#endif

#ifdef QX_GLIDE_AVX2
// Steps a, b, c, e times d, as 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i ramp(uint64_t d, uint64_t a, uint64_t b, uint64_t c, uint64_t e) {
  return _mm256_setr_epi64x(static_cast<long long>(a * d), static_cast<long long>(b * d), static_cast<long long>(c * d),
                            static_cast<long long>(e * d));
}

// Filtered pixels eight at a time under a fast blend, as filterAffineAvx2 then spanFilteredAvx2
// draw them, from the groups the rows of a triangle gave: each group's eight positions from its
// first one and the triangle's steps; the pixels of a group that its row does not have are read
// and written back. One loop over the groups of many rows, whatever their lengths: the work of
// one row goes on while the next one starts.
template <Blend B, bool Keyed, bool Gather>
__attribute__((target("avx2"))) void filterGroupsAvx2(const FilterGroup* groups, int count, int64_t ds, int64_t dt,
                                                      const FilterMode& F) {
  const FilterEight<Gather> filter(F);
  const BlendEight<B> blend(F);
  const uint64_t us = static_cast<uint64_t>(ds), ut = static_cast<uint64_t>(dt);
  const __m256i sLo = ramp(us, 0, 1, 4, 5), sHi = ramp(us, 2, 3, 6, 7);
  const __m256i tLo = ramp(ut, 0, 1, 4, 5), tHi = ramp(ut, 2, 3, 6, 7);
  const __m256i key = _mm256_set1_epi32(static_cast<int>(F.key & 0xFFFFFF));
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128), ones = _mm256_set1_epi32(-1);
  for (int i = 0; i < count; ++i) {
    const FilterGroup& g = groups[i];
    const __m256i s0 = _mm256_set1_epi64x(g.s), t0 = _mm256_set1_epi64x(g.t);
    const __m256i u = lowSixteenths(_mm256_add_epi64(s0, sLo), _mm256_add_epi64(s0, sHi));
    const __m256i v = lowSixteenths(_mm256_add_epi64(t0, tLo), _mm256_add_epi64(t0, tHi));
    const __m256i c = filter(u, v);
    const __m256i mine = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(g.lanes)), bits), bits);
    __m256i keep = _mm256_xor_si256(mine, ones);
    if (Keyed) keep = _mm256_or_si256(keep, _mm256_cmpeq_epi32(c, key));
    const __m256i d = load8(g.at);
    store8(g.at, _mm256_blendv_epi8(blend(c, d), d, keep));
  }
}
#endif

// The filtered groups of a fast blend and these loops, or null.
FilterGroupsFn pickFilterGroups([[maybe_unused]] Blend b, [[maybe_unused]] bool keyed,
                                [[maybe_unused]] const Loops& loops) {
#ifdef QX_GLIDE_AVX2
  if (loops.vectors == GlideVectors::Avx2) {
    const bool gather = loops.fetch == GlideFetch::Gather;
    return byBlend(b, [=]<Blend B>() -> FilterGroupsFn {
      if (gather) return keyed ? filterGroupsAvx2<B, true, true> : filterGroupsAvx2<B, false, true>;
      return keyed ? filterGroupsAvx2<B, true, false> : filterGroupsAvx2<B, false, false>;
    });
  }
#endif
  return nullptr;
}

#ifdef QX_GLIDE_AVX2
// Which fetch is faster here, by drawing a fixed set of filtered groups with each in turn: rows
// of eight-pixel groups across a page of the size the board's are, each fetch's best of several
// rounds. A few hundred microseconds, once a process. It decides nothing a picture shows (both
// fetches give the same pixels), so a run stays deterministic whichever wins.
__attribute__((target("avx2"))) GlideFetch timeFetches() {
  constexpr int kRows = 16, kGroupsPerRow = 40, kRounds = 7;
  std::vector<uint32_t> colours(kPaddedBytes / 4 * 4 + 4);
  uint32_t seed = 1;
  for (uint32_t& c : colours) c = (seed = seed * 1103515245u + 12345u) >> 8;
  std::vector<uint16_t> pixels(static_cast<size_t>(kRows) * kWidth);
  FilterMode F{};
  F.expanded = colours.data();
  F.loS = F.loT = INT32_MIN;
  F.hiS = F.hiT = INT32_MAX;
  F.srcWeight = 256;
  // Under one texel a pixel along s, a fraction of one along t: rows that cross the page at a
  // slant, as a magnified road or backdrop does.
  constexpr int64_t kTexel = int64_t(1) << 32;
  const int64_t ds = kTexel * 4 / 5, dt = kTexel * 3 / 10;
  std::vector<FilterGroup> groups;
  for (int y = 0; y < kRows; ++y)
    for (int g = 0; g < kGroupsPerRow; ++g)
      groups.push_back(FilterGroup{pixels.data() + y * kWidth + g * 8, y * 9 * kTexel + g * 8 * ds,
                                   y * 13 * kTexel + g * 8 * dt, 0xFFu});
  const int count = static_cast<int>(groups.size());
  auto round = [&](FilterGroupsFn fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn(groups.data(), count, ds, dt, F);
    return std::chrono::steady_clock::now() - t0;
  };
  const FilterGroupsFn withLoads = filterGroupsAvx2<Blend::Opaque, false, false>;
  const FilterGroupsFn withGather = filterGroupsAvx2<Blend::Opaque, false, true>;
  round(withLoads);  // the caches warmed for both
  auto loads = round(withLoads), gather = round(withGather);
  for (int r = 1; r < kRounds; ++r) {
    loads = std::min(loads, round(withLoads));
    gather = std::min(gather, round(withGather));
  }
  return gather < loads ? GlideFetch::Gather : GlideFetch::Loads;
}
#endif

// The loops with the fetch that the program, $QX_GLIDE_FETCH or the timing decide, from the
// first filtered triangle on: a program that draws none never times them.
void settleFetch() {
  if (g_fetchSettled) return;
  g_fetchSettled = true;
  GlideFetch f = g_fetchAsked != GlideFetch::Auto ? g_fetchAsked : g_fetchFromEnv;
  if (f == GlideFetch::Auto) {
    f = GlideFetch::Loads;
#ifdef QX_GLIDE_AVX2
    if (g_loops.filterRow) {
      if (g_fetchTimed == GlideFetch::Auto) g_fetchTimed = timeFetches();
      f = g_fetchTimed;
    }
#endif
  }
  if (f == g_loops.fetch) return;
  finish();  // queued triangles read the loops when they are drawn
  g_loops = loopsUpTo(g_widest, f);
}

// A triangle's filtered groups not yet drawn (its rows have no pixel in common).
struct GroupBatch {
  static constexpr int kSize = 128;  // more than a row of the board has
  FilterGroup groups[kSize];
  int count = 0;
  int64_t ds, dt;  // the triangle's steps, the same on every row
  void flush(const TriCmd& T) {
    if (count) T.filterGroups(groups, count, ds, dt, T.filter);
    count = 0;
  }
  // The groups of a row of n pixels at dst from s, t, with room pixels to the end of its row in
  // memory: whole eights, then the rest as eight that stay inside the row (moved back from its
  // end when need be).
  void add(const TriCmd& T, uint16_t* dst, int n, int room, int64_t s, int64_t t) {
    static_assert(kSize >= (kWidth + 7) / 8);
    if (count + (n + 7) / 8 > kSize) flush(T);
    const uint64_t us = static_cast<uint64_t>(ds), ut = static_cast<uint64_t>(dt);
    uint64_t gs = static_cast<uint64_t>(s), gt = static_cast<uint64_t>(t);
    int k = 0;
    for (; k + 8 <= n; k += 8, gs += 8 * us, gt += 8 * ut)
      groups[count++] = FilterGroup{dst + k, static_cast<int64_t>(gs), static_cast<int64_t>(gt), 0xFFu};
    if (k == n) return;
    const int first = std::min(k, room - 8);
    const uint64_t back = static_cast<uint64_t>(static_cast<int64_t>(k - first));
    // Lane j is pixel first + j: the row's when it lies in [k, n).
    const uint32_t lanes = (0xFFu << (k - first)) & (0xFFu >> (8 - (n - first)));
    groups[count++] =
        FilterGroup{dst + first, static_cast<int64_t>(gs - back * us), static_cast<int64_t>(gt - back * ut), lanes};
  }
};

FilterSpanFn pickFilterSpan(Blend b, bool keyed, [[maybe_unused]] GlideVectors vectors) {
  return byBlend(b, [=]<Blend B>() -> FilterSpanFn {
#ifdef QX_GLIDE_AVX2
    if (vectors == GlideVectors::Avx2) return keyed ? spanFilteredAvx2<B, true> : spanFilteredAvx2<B, false>;
#endif
    return keyed ? spanFiltered<B, true> : spanFiltered<B, false>;
  });
}

// ---- Triangles ----

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

constexpr double kMaxCoord = 4194304.0;  // pixels; keeps every coverage product inside 64 bits

bool snap(float v, int64_t* out) {
  double d = static_cast<double>(v) * 16.0;
  if (!(d > -16.0 * kMaxCoord && d < 16.0 * kMaxCoord)) return false;
  // Rounded half away from zero (as llround): a float times 16 below 2^26 plus a half is exact.
  *out = d >= 0.0 ? static_cast<int64_t>(d + 0.5) : -static_cast<int64_t>(0.5 - d);
  return true;
}

inline uint32_t clampChannel(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint32_t>(v);
}

// An edge bound walked down the rows: floor(N / D) = q with remainder r.
struct BoundWalk {
  int64_t q, r, qStep, rStep, D;

  void start(const EdgeBound& e, int64_t y) {
    const int64_t K = e.dx * (16 * y + 8 - e.ay) + e.dy * e.ax;
    const int64_t N = (e.left ? -K + 8 * e.dy : K - 8 * e.dy) + e.adjust;
    D = e.D;
    q = floorDiv(N, D);
    r = N - q * D;
    qStep = e.qStep;
    rStep = e.rStep;
  }
  void step() {
    q += qStep;
    r += rStep;
    const bool carry = r >= D;
    r -= carry ? D : 0;
    q += carry;
  }
};

EdgeBound boundOf(int64_t ax, int64_t ay, int64_t dx, int64_t dy) {
  EdgeBound e{};
  e.ax = ax, e.ay = ay, e.dx = dx, e.dy = dy;
  e.left = dy < 0;
  e.D = 16 * (dy < 0 ? -dy : dy);
  // Pixel x is inside when its centre 16x + 8 is right of a left edge's crossing or on it, and
  // left of a right edge's (the tie rule gives a shared edge to the triangle on its right): both
  // bounds are the crossing rounded up.
  e.adjust = e.D - 1;
  const int64_t S = e.left ? -16 * dx : 16 * dx;
  e.qStep = floorDiv(S, e.D);
  e.rStep = S - e.qStep * e.D;
  return e;
}

// A span through the general pipeline; texel(k) gives the k-th pixel's texture colour.
template <typename TexelAt>
void generalRow(const Command& c, uint16_t* dst, int xs, int n, double cy, TexelAt texel) {
  const TriCmd& T = c.tri;
  const Pipeline& p = c.pipe;
  const uint32_t ccAlpha = p.constantColor >> 24;
  const double cx = static_cast<double>(xs) + 0.5;
  double r = T.pr.at(cx, cy, T.x0, T.y0), g = T.pg.at(cx, cy, T.x0, T.y0), b = T.pb.at(cx, cy, T.x0, T.y0);
  double a = T.pa.at(cx, cy, T.x0, T.y0);
  for (int k = 0; k < n; ++k) {
    const double fk = k;
    uint32_t iter = clampChannel(r + fk * T.pr.dx) << 16 | clampChannel(g + fk * T.pg.dx) << 8 |
                    clampChannel(b + fk * T.pb.dx);
    uint32_t src = T.textured ? texel(k) : sourceColour(p, iter);
    uint32_t alpha = p.iterAlpha ? clampChannel(a + fk * T.pa.dx) : ccAlpha;
    generalPixel(p, dst + k, src, alpha);
  }
}

// A filtered triangle's rows in one band, and the groups they leave to draw at the end.
struct FilteredRows {
  const TriCmd& T;
  const Loops& loops;
  const AffineSteps along;
  GroupBatch batch;
  FilteredRows(const TriCmd& tri, const Loops& l) : T(tri), loops(l), along(stepsAlong(tri)) {
    batch.ds = along.ds;
    batch.dt = along.dt;
  }
  ~FilteredRows() { batch.flush(T); }
  // The filtered colours (0x00RRGGBB) of the n pixels from xs of the row whose centre is at cy,
  // with room for the vector loops' last group; or the row drawn at dst (room pixels to the end
  // of its row in memory) in the triangle's groups (true), when it has a loop for them. An affine
  // row with both axes wrapped is filtered from its steps; the others from their positions,
  // worked out first.
  bool row(uint16_t* dst, int room, uint32_t* rgb, int xs, int n, double cy);
};

bool FilteredRows::row(uint16_t* dst, int room, uint32_t* rgb, int xs, int n, double cy) {
  const bool mixed = T.filter.mixed && T.perspective;
  const bool wide = loops.filterRow && !mixed && !T.filter.magPoint;  // the wide filter is bilinear throughout
  alignas(64) int32_t su[kWidth + 8], sv[kWidth + 8], mini[kWidth + 8];
  if (T.perspective) {
    const double dy = cy - T.y0;
    const float dw = static_cast<float>(T.pw.dx), ds = static_cast<float>(T.ps.dx), dt = static_cast<float>(T.pt.dx);
    const PerspRow row{static_cast<float>(T.wsAt0[0] + T.pw.dy * dy), static_cast<float>(T.wsAt0[1] + T.ps.dy * dy),
                       static_cast<float>(T.wsAt0[2] + T.pt.dy * dy), dw, ds, dt, -1.0e9f, 1.0e9f, -1.0e9f, 1.0e9f};
    loops.coords(su, sv, xs, n, row);
    if (mixed) {
      const float grad[3] = {static_cast<float>(T.ps.dy), static_cast<float>(T.pt.dy), static_cast<float>(T.pw.dy)};
      minifiedPixels(mini, xs, n, row, grad);
    }
  } else {
    const double cx = static_cast<double>(xs) + 0.5;
    const AffineSteps steps = affineSteps(along, n, T.ps.at(cx, cy, T.x0, T.y0), T.pt.at(cx, cy, T.x0, T.y0));
    if (wide && steps.wrapped()) {
      if (T.filterGroups) {
        batch.add(T, dst, n, room, steps.s, steps.t);
        return true;
      }
      loops.filterAffine(rgb, n, steps, T.filter);
      return false;
    }
    coordsAffine(su, sv, n, steps);
  }
  if (wide) {
    for (int k = n; k < n + 8; ++k) su[k] = sv[k] = 0;  // the vector reads past the row
    loops.filterRow(rgb, n, su, sv, T.filter);
  } else {
    filterRow(rgb, n, T.texels, FilterRow{su, sv, mixed ? mini : nullptr}, T.filter);
  }
  return false;
}

void runTriangle(const Command& c, int y0, int y1) {
  const TriCmd& T = c.tri;
  const int first = std::max(T.yFirst, y0), last = std::min(T.yLast, y1 - 1);
  if (first > last) return;
  alignas(64) uint32_t idx[kWidth + 8];  // room for the last group of the vector loops
  const float dw = static_cast<float>(T.pw.dx), ds = static_cast<float>(T.ps.dx), dt = static_cast<float>(T.pt.dx);
  const Loops loops = g_loops;
  FilteredRows rows(T, loops);
  BoundWalk L{}, R{};
  int end = -1;
  for (int y = first; y <= last; ++y) {
    if (y > end) {  // the first row of a part of the triangle
      const int part = y > T.yMid;
      L.start(T.left[part], y);
      R.start(T.right[part], y);
      end = part ? last : std::min(last, T.yMid);
    }
    const int64_t lo = std::max<int64_t>(L.q, T.clipX0), hi = std::min<int64_t>(R.q, T.clipX1);
    L.step();
    R.step();
    if (lo >= hi) continue;
    const int xs = static_cast<int>(lo), xe = static_cast<int>(hi), n = xe - xs;
    uint16_t* dst = c.target + static_cast<size_t>(y) * c.pitch + xs;
    const double cy = static_cast<double>(y) + 0.5;
    if (T.filtered) {
      alignas(64) uint32_t rgb[kWidth + 8];
      if (rows.row(dst, c.pitch - xs, rgb, xs, n, cy)) continue;
      if (T.filterFast) {
        T.filterFast(dst, n, rgb, T.filter);
        continue;
      }
      generalRow(c, dst, xs, n, cy, [&](int k) { return rgb[k]; });
      continue;
    }
    if (T.textured) {
      if (T.perspective) {
        const double dy = cy - T.y0;
        const PerspRow row{static_cast<float>(T.wsAt0[0] + T.pw.dy * dy), static_cast<float>(T.wsAt0[1] + T.ps.dy * dy),
                           static_cast<float>(T.wsAt0[2] + T.pt.dy * dy), dw, ds, dt,
                           T.clampS ? 0.0f : -1.0e9f, T.clampS ? 255.0f : 1.0e9f,
                           T.clampT ? 0.0f : -1.0e9f, T.clampT ? 255.0f : 1.0e9f};
        loops.texels(idx, xs, n, row);
      } else if (T.clampS || T.clampT) {
        // Clamped nearest texels: the filter's positions, whole.
        alignas(64) int32_t su[kWidth + 8], sv[kWidth + 8];
        const double cx = static_cast<double>(xs) + 0.5;
        const double s0 = T.ps.at(cx, cy, T.x0, T.y0), t0 = T.pt.at(cx, cy, T.x0, T.y0);
        coordsAffine(su, sv, n, affineSteps(rows.along, n, s0, t0));
        for (int k = 0; k < n; ++k) {
          const int32_t a = T.clampS ? std::clamp(su[k] >> 4, 0, 255) : (su[k] >> 4) & 255;
          const int32_t b = T.clampT ? std::clamp(sv[k] >> 4, 0, 255) : (sv[k] >> 4) & 255;
          idx[k] = static_cast<uint32_t>(b << 8 | a);
        }
      } else {
        const double cx = static_cast<double>(xs) + 0.5;
        texelsAffine(idx, n, T.ps.at(cx, cy, T.x0, T.y0), T.pt.at(cx, cy, T.x0, T.y0), T.ps.dx, T.pt.dx);
      }
    }
    if (T.fast) {
      T.fast(dst, n, T.texels, idx, T.tables);
      continue;
    }
    generalRow(c, dst, xs, n, cy, [&](int k) { return T.texTable->rgb[T.texels[idx[k]]]; });
  }
}

// ---- Points, lines, clears ----

uint32_t pointAlpha(const Pipeline& p, float a) {
  return p.iterAlpha ? clampChannel(a) : p.constantColor >> 24;
}

uint32_t iterated(float r, float g, float b) {
  return clampChannel(r) << 16 | clampChannel(g) << 8 | clampChannel(b);
}

// Anti-aliased points and lines give each pixel its coverage, out of 256 (the edge alpha of the
// board's anti-aliasing is eight bits), and blend it into the frame: a blend that weighs the
// source by its alpha weighs it by alpha x coverage; any other (the opaque one) becomes an alpha
// blend by the coverage alone, the part of the pixel covered taking the pipeline's colour and the
// rest keeping the frame's. A wholly covered pixel is drawn as the pipeline draws it.
void coveredPixel(const Pipeline& p, uint16_t* d, uint32_t src, uint32_t alpha, uint32_t cov) {
  if (cov == 0) return;
  if (cov >= 256) return generalPixel(p, d, src, alpha);
  if (p.rgbSf == GR_BLEND_SRC_ALPHA) return generalPixel(p, d, src, (alpha * cov) >> 8);
  if ((p.chromaRgb & 0x1000000u) && src == (p.chromaRgb & 0xFFFFFF)) return;
  uint32_t full = src;
  if (!(p.rgbSf == GR_BLEND_ONE && p.rgbDf == GR_BLEND_ZERO)) {
    uint16_t out = *d;
    generalPixel(p, &out, src, alpha);
    full = from565(out);
  }
  const uint32_t dst = from565(*d);
  uint32_t mixed = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    mixed |= ((((full >> shift) & 255) * cov + ((dst >> shift) & 255) * (256 - cov)) >> 8) << shift;
  *d = to565(mixed);
}

// Positions in sixteenths of a pixel, as the triangles' vertices are snapped.
bool snapPoint(const GrVertex* p, int64_t* x, int64_t* y) { return snap(p->x, x) && snap(p->y, y); }

// A point covers a pixel-sized square around its position: up to four pixels, each by the area
// it shares with the square.
void runPoint(const Command& c, int band0, int band1) {
  const PointCmd& P = c.point;
  for (int j = 0; j < 2; ++j) {
    const int y = P.y + j;
    const uint32_t wy = j ? P.fy : 16 - P.fy;
    if (y < std::max(band0, c.clipY0) || y >= std::min(band1, c.clipY1) || wy == 0) continue;
    for (int i = 0; i < 2; ++i) {
      const int x = P.x + i;
      const uint32_t wx = i ? P.fx : 16 - P.fx;
      if (x < c.clipX0 || x >= c.clipX1) continue;
      coveredPixel(c.pipe, c.target + static_cast<size_t>(y) * c.pitch + x, P.src, P.alpha, wx * wy);
    }
  }
}

// A line one pixel wide, drawn along its major axis: in every column (or row) whose centre lies
// between its ends the two pixels nearest the line share it by their distance from it across
// the line, (1 - d) each. Colours and alpha are interpolated to the column's centre.
void runLine(const Command& c, int band0, int band1) {
  const LineCmd& L = c.line;
  const bool xMajor = std::llabs(L.x1 - L.x0) >= std::llabs(L.y1 - L.y0);
  // a: along the major axis, b: across it; from the end with the smaller a.
  const bool flip = xMajor ? L.x1 < L.x0 : L.y1 < L.y0;
  const int64_t a0 = xMajor ? (flip ? L.x1 : L.x0) : (flip ? L.y1 : L.y0);
  const int64_t a1 = xMajor ? (flip ? L.x0 : L.x1) : (flip ? L.y0 : L.y1);
  const int64_t b0 = xMajor ? (flip ? L.y1 : L.y0) : (flip ? L.x1 : L.x0);
  const int64_t b1 = xMajor ? (flip ? L.y0 : L.y1) : (flip ? L.x0 : L.x1);
  const int64_t span = a1 - a0;
  if (span == 0) return;  // no length, nothing covered
  const int rowLo = std::max(band0, c.clipY0), rowHi = std::min(band1, c.clipY1);
  // The columns (x major) or rows whose centres 16i + 8 lie in [a0, a1), within the clip.
  int64_t first = ceilDiv(a0 - 8, 16), last = ceilDiv(a1 - 8, 16) - 1;
  first = std::max<int64_t>(first, xMajor ? c.clipX0 : rowLo);
  last = std::min<int64_t>(last, xMajor ? c.clipX1 - 1 : rowHi - 1);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t along = 16 * i + 8 - a0;  // 0 <= along < span
    // The line's position across, in 1/256 pixel, rounded down.
    const int64_t across = 16 * b0 + floorDiv(16 * along * (b1 - b0), span);
    const int64_t near = floorDiv(across - 128, 256);  // the pixel whose centre is at or before it
    const uint32_t d = static_cast<uint32_t>(across - 128 - 256 * near);
    double t = static_cast<double>(along) / static_cast<double>(span);
    if (flip) t = 1.0 - t;
    const float r = static_cast<float>(L.r0 + (L.r1 - L.r0) * t), g = static_cast<float>(L.g0 + (L.g1 - L.g0) * t);
    const float b = static_cast<float>(L.b0 + (L.b1 - L.b0) * t), a = static_cast<float>(L.a0 + (L.a1 - L.a0) * t);
    const uint32_t src = sourceColour(c.pipe, iterated(r, g, b)), alpha = pointAlpha(c.pipe, a);
    for (int k = 0; k < 2; ++k) {
      const int64_t m = near + k;
      const int64_t x = xMajor ? i : m, y = xMajor ? m : i;
      if (y < rowLo || y >= rowHi || x < c.clipX0 || x >= c.clipX1) continue;
      coveredPixel(c.pipe, c.target + static_cast<size_t>(y) * c.pitch + x, src, alpha, k ? d : 256 - d);
    }
  }
}

void runClear(const Command& c, int y0, int y1) {
  const ClearCmd& C = c.clear;
  for (int y = std::max(C.y0, y0), end = std::min(C.y1, y1); y < end; ++y) {
    uint16_t* row = c.target + static_cast<size_t>(y) * c.pitch;
    std::fill(row + C.x0, row + C.x1, C.colour);
  }
}

Command commandOf(Command::Kind kind) {
  const State& s = st();
  Command c{};
  c.kind = kind;
  c.target = renderTarget();
  c.pitch = s.pitch;
  c.clipX0 = s.clipX0;
  c.clipY0 = s.clipY0;
  c.clipX1 = s.clipX1;
  c.clipY1 = s.clipY1;
  c.pipe = pipelineOf(s);
  return c;
}

// ---- A triangle's set-up, stage by stage ----

// A triangle's vertices snapped to sixteenths of a pixel, ordered so that its area is positive.
struct Snapped {
  const GrVertex* v[3];
  int64_t X[3], Y[3];
  int64_t area2;  // twice the area, in 1/256 pixels
};

bool snapTriangle(const GrVertex* va, const GrVertex* vb, const GrVertex* vc, Snapped* t) {
  const GrVertex** v = t->v;
  int64_t* X = t->X;
  int64_t* Y = t->Y;
  v[0] = va, v[1] = vb, v[2] = vc;
  for (int i = 0; i < 3; ++i)
    if (!snap(v[i]->x, &X[i]) || !snap(v[i]->y, &Y[i])) return false;
  t->area2 = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (t->area2 == 0) return false;
  if (t->area2 < 0) {  // both windings are drawn
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    t->area2 = -t->area2;
  }
  return true;
}

// The rows the triangle covers within the clip window and the edge bounds of their spans
// (false: none).
bool coverRows(const Snapped& t, Command& c) {
  const int64_t* X = t.X;
  const int64_t* Y = t.Y;
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  int64_t yFirst = std::max<int64_t>(c.clipY0, ceilDiv(minY - 8, 16));
  int64_t yLast = std::min<int64_t>(c.clipY1 - 1, floorDiv(maxY - 8, 16));
  // The edges: a horizontal one only decides whether the row through it is drawn (a top edge's
  // is, a bottom edge's is not); the others bound the rows' spans, the upper of a side's two down
  // to the middle vertex and the lower below it. (The triangle is convex: on any row its bound
  // is the innermost of its side's edges, and on the rows of an edge that edge is.)
  TriCmd& T = c.tri;
  EdgeBound* left = T.left;
  EdgeBound* right = T.right;
  int64_t leftTop[2], rightTop[2];
  int lefts = 0, rights = 0;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int64_t dx = X[j] - X[i], dy = Y[j] - Y[i];
    if (dy == 0) {
      if (dx > 0) yFirst = std::max(yFirst, ceilDiv(Y[i] - 8, 16));
      else yLast = std::min(yLast, floorDiv(Y[i] - 9, 16));
    } else if (dy < 0) {
      leftTop[lefts] = Y[j];
      left[lefts++] = boundOf(X[i], Y[i], dx, dy);
    } else {
      rightTop[rights] = Y[i];
      right[rights++] = boundOf(X[i], Y[i], dx, dy);
    }
  }
  if (yFirst > yLast || c.clipX0 >= c.clipX1) return false;
  if (lefts == 1) left[1] = left[0];
  else if (leftTop[1] < leftTop[0]) std::swap(left[0], left[1]);
  if (rights == 1) right[1] = right[0];
  else if (rightTop[1] < rightTop[0]) std::swap(right[0], right[1]);
  const int64_t midY = Y[0] + Y[1] + Y[2] - minY - maxY;
  T.yFirst = static_cast<int>(yFirst);
  T.yLast = static_cast<int>(yLast);
  T.yMid = static_cast<int>(std::clamp<int64_t>(floorDiv(midY - 8, 16), yFirst - 1, yLast));
  T.clipX0 = c.clipX0;
  T.clipX1 = c.clipX1;
  return true;
}

// How a filtered triangle reads its page: the colours, the clamp, which filter minifies and
// which magnifies, and the weights of the fast blends.
void setUpFilter(State& s, Texture& page, bool p8, const SrcTable& src, Blend blend, uint32_t key, TriCmd& T) {
  FilterMode& F = T.filter;
  F.lanes = src.rgbLanes;
  F.rgb = src.rgb;
  if (g_loops.filterRow) {
    // The wide filter reads the page's colours: made again after a download or a new palette.
    const uint64_t made = p8 ? uint64_t(s.paletteVersion) << 1 | 1 : 2;
    if (page.expandedFor != made) {
      finish();  // queued commands may still read the old colours
      page.expanded.resize(kPaddedBytes / 4 * 4 + 4);
      for (size_t i = 0; i < kPaddedPitch * kPaddedPitch; ++i) page.expanded[i] = src.rgb[page.padded[i]];
      page.expandedFor = made;
    }
    F.expanded = page.expanded.data();
  }
  F.loS = T.clampS ? 0 : INT32_MIN;
  F.hiS = T.clampS ? 255 * 16 : INT32_MAX;
  F.loT = T.clampT ? 0 : INT32_MIN;
  F.hiT = T.clampT ? 255 * 16 : INT32_MAX;
  F.minPoint = page.minFilter != GR_TEXTUREFILTER_BILINEAR;
  F.magPoint = page.magFilter != GR_TEXTUREFILTER_BILINEAR;
  F.mixed = F.minPoint != F.magPoint;
  const uint32_t ccAlpha = s.constantColor >> 24;
  F.srcWeight = weight(keyAlpha(blend, ccAlpha));
  F.dstWeight = blend == Blend::Add ? 256 : 256 - weight(ccAlpha);
  F.key = key;
}

// Which source the triangle takes (a texture or a colour), whether a fast path draws its spans or
// the general pipeline, and the colour tables they read (false: it draws nothing).
bool choosePipeline(State& s, Command& c) {
  TriCmd& T = c.tri;
  const Pipeline& pipe = c.pipe;
  const bool decal = s.colorCombine == GR_COLORCOMBINE_DECAL_TEXTURE;
  Texture* tex = decal && s.texSource >= 0 && s.texCombine == GR_TEXTURECOMBINE_DECAL
                     ? &s.textures[s.texSource] : nullptr;
  T.textured = tex != nullptr;
  T.texels = tex ? tex->texels.data() : nullptr;
  T.padded = tex ? tex->padded.data() : nullptr;
  const bool p8 = tex && tex->format == GR_TEXFMT_P_8;
  const Blend blend = classify(s);
  const uint32_t ccAlpha = s.constantColor >> 24;
  const bool keyed = (pipe.chromaRgb & 0x1000000u) != 0;
  // The fast paths take the constant alpha and a colour that is not iterated.
  const bool fast = s.colorCombine != GR_COLORCOMBINE_ITRGB && !pipe.iterAlpha && blend != Blend::General;
  T.clampS = tex && tex->sClamp == GR_TEXTURECLAMP_CLAMP;
  T.clampT = tex && tex->tClamp == GR_TEXTURECLAMP_CLAMP;
  T.filtered = tex && (tex->minFilter == GR_TEXTUREFILTER_BILINEAR || tex->magFilter == GR_TEXTUREFILTER_BILINEAR);
  SrcTable* src = nullptr;
  DstTable* dst = nullptr;
  if (T.filtered) {
    settleFetch();
    src = srcTableFor(s, p8, Blend::Opaque, 255, 0);
    T.texTable = src;
    setUpFilter(s, *tex, p8, *src, blend, pipe.chromaRgb, T);
    if (fast) T.filterFast = pickFilterSpan(blend, keyed, g_loops.vectors);
    if (fast) T.filterGroups = pickFilterGroups(blend, keyed, g_loops);
  } else if (fast && (T.textured || s.colorCombine == GR_COLORCOMBINE_CCRGB)) {
    if (T.textured) {
      src = srcTableFor(s, p8, blend, ccAlpha, pipe.chromaRgb);
    } else {
      SrcOne& o = T.tables.one;
      sourceTerms(s.constantColor & 0xFFFFFF, blend, weight(keyAlpha(blend, ccAlpha)), pipe.chromaRgb,
                  &o.srcPacked, &o.lanes, &o.c565, o.shadowW, &o.keyed);
      if (o.keyed) return false;  // the key takes every pixel
    }
    if (blend == Blend::Trans || blend == Blend::Add) dst = dstTableFor(blend, ccAlpha);
    T.fast = pickSpan(blend, T.textured, keyed, g_loops.vectors);
  } else if (T.textured) {
    src = srcTableFor(s, p8, Blend::Opaque, 255, 0);
    T.texTable = src;
  }
  keepFor(src);
  keepFor(dst);
  if (T.fast) {
    T.tables.src = src;
    T.tables.dst = dst;
  }
  return true;
}

// The planes of the attributes the spans interpolate, over the snapped vertex positions: 1/w,
// s/w and t/w (or s and t when w is the same at every vertex), and the colour and alpha the
// general pipeline reads.
void setUpPlanes(const Snapped& t, TriCmd& T) {
  const GrVertex* const* v = t.v;
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = static_cast<double>(t.X[i]) / 16.0;
    py[i] = static_cast<double>(t.Y[i]) / 16.0;
  }
  const double area = static_cast<double>(t.area2) / 256.0;
  auto plane = [&](double q0, double q1, double q2) {
    PlaneEq p;
    p.q0 = q0;
    p.dx = ((q1 - q0) * (py[2] - py[0]) - (q2 - q0) * (py[1] - py[0])) / area;
    p.dy = ((q2 - q0) * (px[1] - px[0]) - (q1 - q0) * (px[2] - px[0])) / area;
    return p;
  };
  if (T.textured) {
    float w0 = v[0]->oow, w1 = v[1]->oow, w2 = v[2]->oow;
    T.perspective = !(w0 == w1 && w1 == w2);
    if (T.perspective) {
      T.pw = plane(w0, w1, w2);
      T.ps = plane(v[0]->tmuvtx[0].sow, v[1]->tmuvtx[0].sow, v[2]->tmuvtx[0].sow);
      T.pt = plane(v[0]->tmuvtx[0].tow, v[1]->tmuvtx[0].tow, v[2]->tmuvtx[0].tow);
      // Each row's values at column 0 are these plus dy times the row's distance from the
      // first vertex: the same sums, in the same order, as evaluating the planes there.
      T.wsAt0[0] = T.pw.q0 + T.pw.dx * (0.5 - px[0]);
      T.wsAt0[1] = T.ps.q0 + T.ps.dx * (0.5 - px[0]);
      T.wsAt0[2] = T.pt.q0 + T.pt.dx * (0.5 - px[0]);
    } else {
      double inv = w0 != 0.0f ? 1.0 / static_cast<double>(w0) : 0.0;
      T.ps = plane(v[0]->tmuvtx[0].sow * inv, v[1]->tmuvtx[0].sow * inv, v[2]->tmuvtx[0].sow * inv);
      T.pt = plane(v[0]->tmuvtx[0].tow * inv, v[1]->tmuvtx[0].tow * inv, v[2]->tmuvtx[0].tow * inv);
    }
  }
  if (!T.fast && !T.filterFast) {
    T.pr = plane(v[0]->r, v[1]->r, v[2]->r);
    T.pg = plane(v[0]->g, v[1]->g, v[2]->g);
    T.pb = plane(v[0]->b, v[1]->b, v[2]->b);
    T.pa = plane(v[0]->a, v[1]->a, v[2]->a);
  }
  T.x0 = px[0];
  T.y0 = py[0];
}

// An affine triangle's texel steps are the same at every pixel: whether it minifies, and so which
// of the page's two filters it takes, is decided once. (A perspective one decides per pixel.)
void chooseAffineFilter(TriCmd& T) {
  const double g = std::max(T.ps.dx * T.ps.dx + T.pt.dx * T.pt.dx, T.ps.dy * T.ps.dy + T.pt.dy * T.pt.dy);
  const bool point = g > 1.0 ? T.filter.minPoint : T.filter.magPoint;
  T.filter.minPoint = T.filter.magPoint = point;
  T.filter.mixed = false;
}

// The widest span the triangle can have within the clip window.
int spanWidth(const Snapped& t, const Command& c) {
  const int64_t minX = std::max<int64_t>(c.clipX0, floorDiv(std::min({t.X[0], t.X[1], t.X[2]}), 16));
  const int64_t maxX = std::min<int64_t>(c.clipX1, ceilDiv(std::max({t.X[0], t.X[1], t.X[2]}), 16));
  return static_cast<int>(std::max<int64_t>(maxX - minX, 1));
}

}  // namespace

void limitVectors(GlideVectors widest) {
  finish();
  g_widest = widest;
  g_loops = loopsUpTo(widest, g_loops.fetch);
  g_fetchSettled = false;
}

void setFetch(GlideFetch f) {
  g_fetchAsked = f;
  g_fetchSettled = false;
}

GlideFetch fetchInUse() {
  settleFetch();
  return g_loops.fetch;
}

void fetchFromEnvironment() {
  g_fetchFromEnv = GlideFetch::Auto;
  g_fetchSettled = false;
  const char* v = std::getenv("QX_GLIDE_FETCH");
  if (!v || !*v) return;
  if (!std::strcmp(v, "loads")) {
    g_fetchFromEnv = GlideFetch::Loads;
  } else if (!std::strcmp(v, "gather")) {
    g_fetchFromEnv = GlideFetch::Gather;
  } else {
    // Refused as a bad option is (status 2): a run that silently took the default would be
    // measured as the fetch it was not.
    std::fprintf(stderr, "QX_GLIDE_FETCH takes loads or gather, not '%s'\n", v);
    std::exit(2);
  }
}

void tablesReset() {
  finish();
  for (SrcTable& t : cache().src) t = SrcTable();
  for (DstTable& t : cache().dst) t = DstTable();
}

void runCommand(const Command& c, int y0, int y1) {
  switch (c.kind) {
    case Command::Triangle: runTriangle(c, y0, y1); break;
    case Command::Line: runLine(c, y0, y1); break;
    case Command::Clear: runClear(c, y0, y1); break;
    case Command::Point: runPoint(c, y0, y1); break;
  }
}

void drawTriangle(const GrVertex* va, const GrVertex* vb, const GrVertex* vc) {
  if (rasterOff()) return;
  Snapped t;
  if (!snapTriangle(va, vb, vc, &t)) return;
  Command c = commandOf(Command::Triangle);
  if (!coverRows(t, c)) return;
  if (!choosePipeline(st(), c)) return;
  setUpPlanes(t, c.tri);
  if (c.tri.filtered && c.tri.filter.mixed && !c.tri.perspective) chooseAffineFilter(c.tri);
  submit(c, c.tri.yFirst, c.tri.yLast, spanWidth(t, c));
}

void drawPoint(const GrVertex* p) {
  const State& s = st();
  if (rasterOff()) return;
  int64_t x, y;
  if (!snapPoint(p, &x, &y)) return;
  // The square's corner and the part of its first column and row that it covers.
  const int64_t px = floorDiv(x - 8, 16), py = floorDiv(y - 8, 16);
  if (px + 1 < s.clipX0 || px >= s.clipX1 || py + 1 < s.clipY0 || py >= s.clipY1) return;
  Command c = commandOf(Command::Point);
  c.point.x = static_cast<int>(px);
  c.point.y = static_cast<int>(py);
  c.point.fx = static_cast<uint8_t>(x - 8 - 16 * px);
  c.point.fy = static_cast<uint8_t>(y - 8 - 16 * py);
  c.point.src = sourceColour(c.pipe, iterated(p->r, p->g, p->b));
  c.point.alpha = pointAlpha(c.pipe, p->a);
  submit(c, std::max(c.point.y, s.clipY0), std::min(c.point.y + 1, s.clipY1 - 1), 2);
}

void drawLine(const GrVertex* a, const GrVertex* b) {
  if (rasterOff()) return;
  int64_t x0, y0, x1, y1;
  if (!snapPoint(a, &x0, &y0) || !snapPoint(b, &x1, &y1)) return;
  const State& s = st();
  // The rows the line's pixels can lie in: one either side of its ends'.
  const int64_t top = std::max<int64_t>(floorDiv(std::min(y0, y1) - 8, 16), s.clipY0);
  const int64_t bottom = std::min<int64_t>(floorDiv(std::max(y0, y1) - 8, 16) + 1, s.clipY1 - 1);
  if (top > bottom || s.clipX0 >= s.clipX1) return;
  Command c = commandOf(Command::Line);
  c.line = LineCmd{x0, y0, x1, y1, a->r, a->g, a->b, a->a, b->r, b->g, b->b, b->a};
  submit(c, static_cast<int>(top), static_cast<int>(bottom), 2);
}

void drawClear(uint32_t colour) {
  const State& s = st();
  // Cleared even without pixels: a frame drawn later for its picture finds what it would have.
  // Only a caller that puts the picture back itself skips it.
  if (s.skipPixels) return;
  if (s.clipX0 >= s.clipX1 || s.clipY0 >= s.clipY1) return;
  Command c = commandOf(Command::Clear);
  c.clear = ClearCmd{s.clipX0, s.clipY0, s.clipX1, s.clipY1, to565(colour)};
  submit(c, s.clipY0, s.clipY1 - 1, s.clipX1 - s.clipX0);
}

}  // namespace glide
