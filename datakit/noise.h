// A seeded value-noise painter: the same seed gives the same texels on every build (integer
// hashing, no library random source).
#pragma once
#include <cstdint>

namespace datakit {

class NoisePainter {
 public:
  // period: texels after which the pattern repeats (64 makes every 64 x 64 cell tile seamlessly);
  // 0 for none.
  explicit NoisePainter(uint32_t seed, int period = 64) : seed_(seed), period_(period) {}
  // Hash of a lattice point, 0..255.
  int lattice(int32_t x, int32_t y) const;
  // Smooth noise 0..255 at (x, y) with a lattice period of `scale` texels (a power of two keeps
  // tiles seamless when their size is a multiple of it).
  int smooth(int32_t x, int32_t y, int scale) const;
  // Sum of octaves from `scale` down to 2, 0..255.
  int fractal(int32_t x, int32_t y, int scale) const;

 private:
  uint32_t seed_;
  int period_;
};

}  // namespace datakit
