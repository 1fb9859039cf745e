/*
 * Produces repeatable integer noise in three layers: lattice hashes a grid point with the seed,
 * smooth blends the four points round a texel, and fractal averages smooth at halving scales.
 */
#include "datakit/noise.h"

namespace datakit {

int NoisePainter::lattice(int32_t x, int32_t y) const {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed_ * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return int(h & 255);
}

int NoisePainter::smooth(int32_t x, int32_t y, int scale) const {
  // Rounds down for negatives too: x = -1 at scale 8 gives cell -1 and fx = 7, so the offset is
  // never negative.
  int32_t gx = x >= 0 ? x / scale : (x - scale + 1) / scale, gy = y >= 0 ? y / scale : (y - scale + 1) / scale;
  int fx = x - gx * scale, fy = y - gy * scale;
  int n = period_ > 0 ? period_ / scale : 0;
  // With period 64 and scale 8, cell 8 wraps to 0 and cell -1 to 7.
  auto wrap = [n](int32_t v) { return n > 0 ? ((v % n) + n) % n : v; };
  int32_t x0 = wrap(gx), x1 = wrap(gx + 1), y0 = wrap(gy), y1 = wrap(gy + 1);
  int a = lattice(x0, y0), b = lattice(x1, y0), c = lattice(x0, y1), d = lattice(x1, y1);
  // Smoothstep weights in 1/scale^2 units, all integer.
  auto w = [&](int f) { return f * f * (3 * scale - 2 * f); };  // 0 .. scale^3
  int64_t s3 = int64_t(scale) * scale * scale;
  int64_t wx = w(fx), wy = w(fy);
  int64_t top = a * (s3 - wx) + b * wx, bottom = c * (s3 - wx) + d * wx;
  return int((top * (s3 - wy) + bottom * wy) / (s3 * s3));
}

int NoisePainter::fractal(int32_t x, int32_t y, int scale) const {
  int sum = 0, weight = 0, amp = 8;
  // Scale 16 weights its octaves 8, 4, 2, 1; a scale below 2 has none and yields 0.
  for (int s = scale; s >= 2; s /= 2) {
    sum += smooth(x, y, s) * amp;
    weight += amp;
    if (amp > 1) amp /= 2;
  }
  return weight ? sum / weight : 0;
}

}  // namespace datakit
