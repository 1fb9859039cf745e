// The 3D engine's pixel rules (stated in raster3d.h). Everything is worked out per pixel from
// the vertices in double precision, so a pixel never depends on the order of its neighbours.
#include "platform/chip/raster3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace chip3d {
namespace {

// Moves bit n to bit 2n, leaving a gap for the other axis: 3 (binary 11) becomes 5 (binary 101).
// texelAt merges two of these into a Morton index.
uint32_t spread16(uint32_t v) {
  v &= 0xFFFF;
  v = (v | v << 8) & 0x00FF00FFu;
  v = (v | v << 4) & 0x0F0F0F0Fu;
  v = (v | v << 2) & 0x33333333u;
  v = (v | v << 1) & 0x55555555u;
  return v;
}

// Checked before any edge arithmetic: a NaN edge value is neither below nor equal to 0, so
// `inside` would accept every pixel it was asked about.
bool finite(const Vertex& v) {
  return std::isfinite(v.sx) && std::isfinite(v.sy) && std::isfinite(v.sz) && std::isfinite(v.rhw) &&
         std::isfinite(v.tu) && std::isfinite(v.tv);
}

uint32_t channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The negated comparison also sends NaN to 0, so the cast gets a value in range: 0.5 gives 1,
// 254.5 gives 255.
uint32_t roundByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint32_t>(std::floor(v + 0.5));
}

// Limits the coordinate to 2^30 either way before the cast, because converting an out-of-range
// double to an integer is undefined. It also leaves room for the `+ 1` of the bilinear neighbour.
int64_t floorTexel(double u) {
  if (std::isnan(u)) return 0;
  u = std::clamp(u, -1073741824.0, 1073741824.0);
  return static_cast<int64_t>(std::floor(u));
}

// The masks need `size` to be a power of two, and work for negative texels too: with size 8,
// wrapping turns -1 into 7. Mirroring repeats every 16 texels: 9 gives 15 - 9 = 6, and -1 gives
// 15, then 0.
uint32_t address(int64_t i, uint32_t mode, uint32_t size) {
  int64_t n = size;
  switch (mode) {
    case 2: {
      int64_t m = i & (2 * n - 1);
      return static_cast<uint32_t>(m < n ? m : 2 * n - 1 - m);
    }
    case 3: return static_cast<uint32_t>(std::clamp<int64_t>(i, 0, n - 1));
    default: return static_cast<uint32_t>(i & (n - 1));
  }
}

uint32_t topLevel(uint32_t format) { return (format >> 28) & 15; }

// Levels stored: level 0 with 2^top texels a side, then each half-sized one down to 2^smallest.
// A smallest edge not below the top one means level 0 alone.
uint32_t levelCount(uint32_t format) {
  // With top 8 and smallest 5 this is 4 levels, of 256, 128, 64 and 32 texels a side. The count
  // cannot exceed top + 1, which keeps the shifts by top - level from going negative.
  uint32_t top = topLevel(format), smallest = (format >> 24) & 15;
  return smallest < top ? top - smallest + 1 : 1;
}

// Bytes from level 0's first texel to level `level`'s.
uint64_t levelStart(uint32_t top, uint32_t level) {
  uint64_t at = 0;
  // Level k holds 4^(top - k) texels of two bytes. For top = 3, level 0 takes 128 bytes and level
  // 1 takes 32, so level 2 starts at 160.
  for (uint32_t k = 0; k < level; ++k) at += 2ull << (2 * (top - k));
  return at;
}

uint16_t texelAt(const State& s, uint64_t levelOffset, uint32_t x, uint32_t y) {
  // Texel (3, 1) has index 5 | 1 << 1 = 7, so byte 14 of its level. The sum is kept in 64 bits, so
  // a large offset cannot wrap round and pass the limit test below.
  uint64_t at = uint64_t{s.textureOffset} + levelOffset + 2ull * (spread16(x) | spread16(y) << 1);
  if (!s.texture || at + 2 > s.textureBytes) return 0;
  uint16_t t;
  // Copied byte by byte because the texture offset may leave the texel unaligned.
  std::memcpy(&t, s.texture + at, 2);
  return t;
}

// One level's sample, channels unrounded (ARGB order from bit 0: b, g, r, a); `nearest` is the
// texel at floor(u), floor(v), which the key compares.
void sampleLevel(const State& s, uint32_t level, double u, double v, double out[4], uint16_t* nearest) {
  uint32_t top = topLevel(s.format);
  uint32_t size = 1u << (top - level);
  uint64_t base = levelStart(top, level);
  uint32_t mu = (s.control >> 4) & 3, mv = (s.control >> 6) & 3;
  int64_t iu = floorTexel(u), iv = floorTexel(v);
  uint32_t x0 = address(iu, mu, size), y0 = address(iv, mv, size);
  *nearest = texelAt(s, base, x0, y0);
  uint32_t t0 = expandTexel(*nearest, s.format);
  // Without bilinear filtering the nearest texel is the whole answer, and the three neighbours are
  // not read.
  if ((s.control & 3) != 2) {
    for (int i = 0; i < 4; ++i) out[i] = channel(t0, 8 * i);
    return;
  }
  // Subtracts from the same limited value that floorTexel used, so the fraction stays in [0, 1)
  // even for huge coordinates.
  double fx = std::isnan(u) ? 0.0 : std::clamp(u, -1073741824.0, 1073741824.0) - double(iu);
  double fy = std::isnan(v) ? 0.0 : std::clamp(v, -1073741824.0, 1073741824.0) - double(iv);
  // The neighbour goes through the addressing mode by itself: at the last column wrapping takes
  // column 0, while clamping takes the last column again.
  uint32_t x1 = address(iu + 1, mu, size), y1 = address(iv + 1, mv, size);
  uint32_t t[4] = {t0, expandTexel(texelAt(s, base, x1, y0), s.format), expandTexel(texelAt(s, base, x0, y1), s.format),
                   expandTexel(texelAt(s, base, x1, y1), s.format)};
  // The weights add up to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125,
  // in the order of t.
  double wt[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
  for (int c = 0; c < 4; ++c) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) sum += wt[i] * channel(t[i], 8 * c);
    out[c] = sum;
  }
}

// The triangle after culling, turned to positive orientation, with its edge set-up.
struct Setup {
  // Points at the caller's vertices, so a Setup must not outlive them. `area` is twice the
  // triangle's area and is positive once `prepare` has succeeded.
  const Vertex* v[3];
  double area;
};

// Fills `out` only when it returns true. Culling looks at the sign of the area before the turn
// below, which loses it; swapping b and c negates the area, so the later edge tests need to handle
// one orientation only.
bool prepare(const Vertex& a, const Vertex& b, const Vertex& c, uint32_t control, Setup* out) {
  if (!finite(a) || !finite(b) || !finite(c)) return false;
  double area = (double(b.sx) - a.sx) * (double(c.sy) - a.sy) - (double(b.sy) - a.sy) * (double(c.sx) - a.sx);
  if (area == 0.0 || std::isnan(area)) return false;
  uint32_t cull = (control >> 12) & 3;
  if ((cull == 2 && area < 0) || (cull == 3 && area > 0)) return false;
  if (area > 0) {
    *out = Setup{{&a, &b, &c}, area};
  } else {
    *out = Setup{{&a, &c, &b}, -area};
  }
  return true;
}

// Edge p0 -> p1 at (x, y); > 0 inside for a positively oriented triangle.
double edge(const Vertex& p0, const Vertex& p1, double x, double y) {
  // At the vertex opposite the edge this equals the whole area, and on the edge it is 0; divided
  // by the area it is therefore that vertex's weight.
  return (double(p1.sx) - p0.sx) * (y - p0.sy) - (double(p1.sy) - p0.sy) * (x - p0.sx);
}

// y grows downwards, so in positive orientation a left edge runs up and a top edge runs right. Two
// triangles on either side of a shared edge walk it in opposite directions, so exactly one of them
// owns a pixel centre lying on it: no gap and no double blend.
bool topLeft(const Vertex& p0, const Vertex& p1) {
  double dx = double(p1.sx) - p0.sx, dy = double(p1.sy) - p0.sy;
  return dy < 0 || (dy == 0 && dx > 0);
}

// Writes the weights only for a covered pixel. For (0,0), (4,0), (0,4) and pixel (1, 1) the edge
// values are 8, 4 and 4 and the area is 16, so the weights are 0.5, 0.25 and 0.25. Each edge value
// belongs to the vertex it does not touch.
bool inside(const Setup& t, double x, double y, double w[3]) {
  const Vertex &a = *t.v[0], &b = *t.v[1], &c = *t.v[2];
  double e0 = edge(b, c, x, y), e1 = edge(c, a, x, y), e2 = edge(a, b, x, y);
  if (e0 < 0 || e1 < 0 || e2 < 0) return false;
  if ((e0 == 0 && !topLeft(b, c)) || (e1 == 0 && !topLeft(c, a)) || (e2 == 0 && !topLeft(a, b))) return false;
  w[0] = e0 / t.area;
  w[1] = e1 / t.area;
  w[2] = e2 / t.area;
  return true;
}

double mix(const double w[3], double a, double b, double c) { return w[0] * a + w[1] * b + w[2] * c; }

}  // namespace

// Control 0 means no culling, so both orientations count. It uses the same `prepare` and `inside`
// as drawTriangle, but knows nothing of the target's clip.
bool covers(const Vertex& a, const Vertex& b, const Vertex& c, int32_t x, int32_t y) {
  Setup t;
  double w[3];
  return prepare(a, b, c, 0, &t) && inside(t, x, y, w);
}

uint32_t expandTexel(uint16_t t, uint32_t format) {
  // Repeating the top bits makes full scale reach 255: 31 gives 255 and 16 gives 132. For four
  // bits, multiplying by 17 does the same.
  auto five = [](uint32_t v) { return (v << 3) | (v >> 2); };
  switch ((format >> 20) & 3) {
    case 0:
      return (t & 0x8000 ? 0xFF000000u : 0u) | five((t >> 10) & 31) << 16 | five((t >> 5) & 31) << 8 | five(t & 31);
    case 1: return 0xFF000000u | five((t >> 10) & 31) << 16 | five((t >> 5) & 31) << 8 | five(t & 31);
    case 2:
      return ((t >> 12) & 15) * 17u << 24 | ((t >> 8) & 15) * 17u << 16 | ((t >> 4) & 15) * 17u << 8 |
             (t & 15) * 17u;
    default: {
      uint32_t g = (t >> 5) & 63;
      return 0xFF000000u | five((t >> 11) & 31) << 16 | ((g << 2) | (g >> 4)) << 8 | five(t & 31);
    }
  }
}

double levelOfDetail(const State& s, double dudx, double dvdx, double dudy, double dvdy) {
  double size = double(1u << topLevel(s.format));
  // Works with squared lengths and halves the logarithm at the end, which saves the square roots.
  // A step of 4 texels gives 16, and 0.5 * log2(16) = 2.
  double x = (dudx * dudx + dvdx * dvdx) * size * size, y = (dudy * dudy + dvdy * dvdy) * size * size;
  double rho2 = std::max(x, y);
  // No usable footprint (zero, NaN or infinite) means level 0, and the bias is not added.
  if (!(rho2 > 0.0) || !std::isfinite(rho2)) return 0.0;
  double bias = double(static_cast<int8_t>((s.filter >> 16) & 0xFF)) / 64.0;
  return 0.5 * std::log2(rho2) + bias;
}

// Picks one level or a pair, samples them and packs the result. `keyed` is written on every call;
// the colour is returned even when it is true, so the caller has to drop the pixel.
uint32_t sampleTexture(const State& s, double u, double v, double lod, bool* keyed) {
  uint32_t levels = levelCount(s.format);
  // The level the footprint asks for and, between two levels (bilinear), the next one's weight.
  uint32_t level = 0;
  double weight = 0.0;
  if (levels > 1 && lod > 0.0) {
    double l = std::min(lod, double(levels - 1));
    if ((s.control & 3) != 2) {
      level = static_cast<uint32_t>(std::floor(l + 0.5));
    } else {
      level = static_cast<uint32_t>(std::floor(l));
      double f = l - level, band = double((s.filter >> 24) & 0xFF) / 256.0;
      // With band byte 0x80 the band is 0.5 of a level: a fraction of 0.6 gives 0.1 / 0.5 + 0.5 =
      // 0.7. Band 0 would divide by zero, hence the plain switch at one half.
      weight = band > 0.0 ? std::clamp((f - 0.5) / band + 0.5, 0.0, 1.0) : (f >= 0.5 ? 1.0 : 0.0);
      if (level + 1 >= levels) weight = 0.0;
      // A full weight moves to the next level by itself, so one sample is taken and not two.
      if (weight >= 1.0) {
        ++level;
        weight = 0.0;
      }
    }
  }
  double scale = std::ldexp(1.0, -static_cast<int>(level));
  double a[4], b[4];
  uint16_t nearA = 0, nearB = 0;
  sampleLevel(s, level, u * scale, v * scale, a, &nearA);
  // `b` stays unset when the weight is 0; the sum below tests the same condition before reading
  // it.
  if (weight > 0.0) sampleLevel(s, level + 1, u * scale * 0.5, v * scale * 0.5, b, &nearB);
  // At equal weights the larger level decides the key. The raw 16-bit texels are compared, before
  // widening or filtering.
  uint16_t nearest = weight > 0.5 ? nearB : nearA;
  *keyed = (s.format & 0x10000) && nearest == (s.format & 0xFFFF);
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    double sum = weight > 0.0 ? (1.0 - weight) * a[c] + weight * b[c] : a[c];
    // Without bilinear filtering the weight is 0 and the channels are whole numbers, so the plain
    // cast loses nothing.
    out |= ((s.control & 3) == 2 ? roundByte(sum) : static_cast<uint32_t>(sum)) << (8 * c);
  }
  return out;
}

uint32_t modulate(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  // Adding 127 rounds the division, and white changes nothing: (255 * c + 127) / 255 = c. 128
  // times 128 gives 16511 / 255 = 64.
  for (int sh = 0; sh < 32; sh += 8) out |= ((channel(a, sh) * channel(b, sh) + 127) / 255) << sh;
  return out;
}

uint32_t applyFog(uint32_t argb, uint32_t fogColour, uint32_t f) {
  // Fog byte 0 keeps the colour exactly and 255 replaces it exactly with the fog colour.
  f &= 0xFF;
  uint32_t out = argb & 0xFF000000u;
  for (int sh = 0; sh < 24; sh += 8)
    out |= ((channel(argb, sh) * (255 - f) + channel(fogColour, sh) * f + 127) / 255) << sh;
  return out;
}

uint32_t blendPixel(uint32_t src, uint32_t dst, uint32_t control) {
  uint32_t f = 255;
  // Bit 11 has no effect unless bit 8 is set as well.
  if (control & 0x100) f = control & 0x800 ? 255 - channel(src, 24) : channel(src, 24);
  uint32_t op = control >> 28, out = 0;
  for (int sh = 0; sh < 24; sh += 8) {
    uint32_t s = channel(src, sh), d = channel(dst, sh), r;
    // Bit 28 adds whatever the rest say: the specular pass sets it over the main pass's blend.
    switch (op & 1 ? 1 : op) {
      case 0: r = (f * s + (255 - f) * d + 127) / 255; break;
      case 1: r = std::min<uint32_t>(s + d, 255); break;
      case 4: r = (f * s + 127) / 255; break;
      case 6: r = (d * (control & 0x400 ? 255 - s : s) + 127) / 255; break;
      case 8: r = ((255 - f) * d + 127) / 255; break;
      case 0xC: r = 0; break;
      default: r = s; break;
    }
    out |= r << sh;
  }
  // The source's alpha is handed on unblended; toRgb555 then drops it, as the target has no alpha.
  return out | (src & 0xFF000000u);
}

// The new value stands on the left and the stored or reference value on the right, for depth and
// alpha alike.
bool compare(uint32_t function, uint32_t value, uint32_t reference) {
  switch (function & 15) {
    case 1: return false;
    case 2: return value < reference;
    case 3: return value == reference;
    case 4: return value <= reference;
    case 5: return value > reference;
    case 6: return value != reference;
    case 7: return value >= reference;
    default: return true;
  }
}

// 0.5 gives 32767.5 + 0.5, so 32768. NaN and negative depths become 0.
uint16_t depthOf(double sz) {
  double z = sz * 65535.0;
  if (!(z > 0.0)) return 0;
  if (z >= 65535.0) return 65535;
  return static_cast<uint16_t>(std::floor(z + 0.5));
}

// Walks the bounding box and tests every centre exactly. Returns 0 with nothing touched when there
// is no colour buffer or `prepare` drops the triangle.
uint64_t drawTriangle(const State& s, const Vertex& a, const Vertex& b, const Vertex& c, const Target& t) {
  Setup tri;
  if (!t.colour || !prepare(a, b, c, s.control, &tri)) return 0;
  const Vertex &p = *tri.v[0], &q = *tri.v[1], &r = *tri.v[2];
  // Limits in double before the cast, since a finite coordinate may still be far outside the range
  // of int32_t.
  auto bound = [](double v, int32_t lo, int32_t hi) {
    return static_cast<int32_t>(std::clamp(v, double(lo), double(hi)));
  };
  // The end is exclusive: a triangle from 1.2 to 4.0 visits columns 2, 3 and 4. The box may be
  // generous, because `inside` makes the decision.
  int32_t xs = bound(std::ceil(std::min({double(p.sx), double(q.sx), double(r.sx)})), t.x0, t.x1);
  int32_t xe = bound(std::floor(std::max({double(p.sx), double(q.sx), double(r.sx)})) + 1, t.x0, t.x1);
  int32_t ys = bound(std::ceil(std::min({double(p.sy), double(q.sy), double(r.sy)})), t.y0, t.y1);
  int32_t ye = bound(std::floor(std::max({double(p.sy), double(q.sy), double(r.sy)})) + 1, t.y0, t.y1);
  bool zTest = ((s.control >> 24) & 3) == 2, zWrite = (s.control & 0x200000) != 0;
  uint32_t zFunc = (s.control >> 16) & 15;
  uint32_t aFunc = (s.alphaTest >> 8) & 15, aRef = s.alphaTest & 0xFF;
  double size = double(1u << topLevel(s.format));
  double fog[3] = {double(p.control >> 24), double(q.control >> 24), double(r.control >> 24)};
  // The weights' steps per pixel across and down, for the texel footprint of a mipped texture.
  const bool mipped = levelCount(s.format) > 1;
  // The change of each weight for one pixel across, from differentiating `edge`. Passed to `mix`
  // in place of the weights, these give an attribute's own step per pixel.
  const double gx[3] = {-(double(r.sy) - q.sy) / tri.area, -(double(p.sy) - r.sy) / tri.area,
                        -(double(q.sy) - p.sy) / tri.area};
  const double gy[3] = {(double(r.sx) - q.sx) / tri.area, (double(p.sx) - r.sx) / tri.area,
                        (double(q.sx) - p.sx) / tri.area};
  uint64_t written = 0;
  for (int32_t y = ys; y < ye; ++y) {
    uint16_t* row = reinterpret_cast<uint16_t*>(t.colour + size_t(y) * t.pitch);
    // Rows and columns beyond the depth buffer get a null pointer: such pixels skip the depth test
    // and the depth write but are still drawn.
    uint16_t* zrow = t.depth && y < t.depthRows ? reinterpret_cast<uint16_t*>(t.depth + size_t(y) * t.depthPitch)
                                                : nullptr;
    for (int32_t x = xs; x < xe; ++x) {
      double w[3];
      if (!inside(tri, x, y, w)) continue;
      uint16_t* zp = zrow && uint64_t(x) * 2 + 2 <= t.depthPitch ? zrow + x : nullptr;
      uint16_t z = depthOf(mix(w, p.sz, q.sz, r.sz));
      if (zTest && zp && !compare(zFunc, z, *zp)) continue;
      double rhw = mix(w, p.rhw, q.rhw, r.rhw), tu, tv;
      const bool perspective = rhw > 0.0 && std::isfinite(rhw);
      if (perspective) {
        tu = mix(w, double(p.tu) * p.rhw, double(q.tu) * q.rhw, double(r.tu) * r.rhw) / rhw;
        tv = mix(w, double(p.tv) * p.rhw, double(q.tv) * q.rhw, double(r.tv) * r.rhw) / rhw;
      } else {
        tu = mix(w, p.tu, q.tu, r.tu);
        tv = mix(w, p.tv, q.tv, r.tv);
      }
      double lod = 0.0;
      if (mipped) {
        // d(N / D) = (dN - (N / D) dD) / D for the perspective-correct coordinates.
        double d[4];
        for (int axis = 0; axis < 2; ++axis) {
          const double* g = axis ? gy : gx;
          if (perspective) {
            double dr = mix(g, p.rhw, q.rhw, r.rhw);
            d[2 * axis] = (mix(g, double(p.tu) * p.rhw, double(q.tu) * q.rhw, double(r.tu) * r.rhw) - tu * dr) / rhw;
            d[2 * axis + 1] = (mix(g, double(p.tv) * p.rhw, double(q.tv) * q.rhw, double(r.tv) * r.rhw) - tv * dr) / rhw;
          } else {
            d[2 * axis] = mix(g, p.tu, q.tu, r.tu);
            d[2 * axis + 1] = mix(g, p.tv, q.tv, r.tv);
          }
        }
        lod = levelOfDetail(s, d[0], d[1], d[2], d[3]);
      }
      bool keyed = false;
      uint32_t texel = sampleTexture(s, tu * size, tv * size, lod, &keyed);
      // Keyed texels leave before the depth write, so a hole in a texture does not hide what is
      // drawn behind it later.
      if (keyed) continue;
      uint32_t colour = 0;
      for (int sh = 0; sh < 32; sh += 8)
        colour |= roundByte(mix(w, channel(p.colour, sh), channel(q.colour, sh), channel(r.colour, sh))) << sh;
      uint32_t px = modulate(texel, colour);
      if (!compare(aFunc, px >> 24, aRef)) continue;
      // Kept after the alpha test for the same reason: a rejected pixel must leave the stored
      // depth alone.
      if (zWrite && zp) *zp = z;
      px = applyFog(px, s.fogColour, roundByte(mix(w, fog[0], fog[1], fog[2])));
      px = blendPixel(px, fromRgb555(row[x]), s.control);
      row[x] = toRgb555(px);
      ++written;
    }
  }
  return written;
}

}  // namespace chip3d
