// The generated pictures that show cars: each model in its own race livery (the colours of its
// cell on the car set's texture page), drawn only in colours every palette shares.
#include <gtest/gtest.h>

#include <map>

#include "datakit/carset.h"
#include "datakit/palette.h"
#include "tools/mkdata/car_pictures.h"
#include "tools/mkdata/tracks.h"

namespace {

// The colour a model's body shows most on the set's page 0 (its livery cell, cell = model).
uint8_t liveryOf(const datakit::CarSet& set, int model) {
  const std::vector<uint8_t>& tex = set.files.at("TEX");
  std::map<uint8_t, int> n;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ++n[tex[size_t((model / 4) * 64 + y) * 256 + size_t((model % 4) * 64 + x)]];
  uint8_t best = 0;
  for (const auto& [c, k] : n)
    if (!best || k > n[best]) best = c;
  return best;
}

TEST(CarPictures, EachModelShowsItsLiveryInSharedColours) {
  const datakit::CarSet set = datakit::buildCarSet();
  const datakit::Palette palette = mkdata::menuScenePalette();
  const std::vector<uint8_t> shared = mkdata::sharedPictureColours();
  for (uint8_t c : shared) EXPECT_TRUE(datakit::paletteIndexShared(c) && c >= 16) << int(c);
  for (int m = 0; m < 11; ++m) {
    const datakit::Picture p = mkdata::carPicture(set, m, 150, 52, mkdata::CarView{}, palette, shared);
    const datakit::Rgb want = palette[liveryOf(set, m)];
    int drawn = 0, livery = 0;
    for (uint8_t c : p.pixels) {
      if (!c) continue;
      ++drawn;
      EXPECT_NE(std::find(shared.begin(), shared.end(), c), shared.end()) << "model " << m << " colour " << int(c);
      // Lit or shaded, the body keeps the livery's hue: the same strongest channel.
      const datakit::Rgb got = palette[c];
      auto strongest = [](datakit::Rgb x) { return x.r >= x.g && x.r >= x.b ? 0 : x.g >= x.b ? 1 : 2; };
      const bool grey = std::max({want.r, want.g, want.b}) - std::min({want.r, want.g, want.b}) < 40;
      if (!grey && strongest(got) == strongest(want) &&
          std::max({got.r, got.g, got.b}) - std::min({got.r, got.g, got.b}) >= 40)
        ++livery;
    }
    EXPECT_GT(drawn, 150 * 52 / 6) << "model " << m << " fills a good part of its picture";
    const bool grey = std::max({want.r, want.g, want.b}) - std::min({want.r, want.g, want.b}) < 40;
    if (!grey) {
      EXPECT_GT(livery, drawn / 4) << "model " << m << " in its livery";
    }
  }
}

}  // namespace
