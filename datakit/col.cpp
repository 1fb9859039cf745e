/*
 * Lays out 256-colour palettes as bytes and builds a demo palette. The entry bytes come from one
 * function, so the bare palette and the file's body share the same R, G, B order.
 */
#include "datakit/col.h"
#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> paletteBytes(const Palette& palette) {
  Bytes b;
  for (const Rgb& c : palette) b.u8(c.r).u8(c.g).u8(c.b);
  return b.data;
}

std::vector<uint8_t> writeCol(const Palette& palette, const uint8_t* header) {
  Bytes b;
  // A given header must point to at least kColHeaderBytes readable bytes.
  if (header) b.raw(header, kColHeaderBytes);
  else b.zeros(kColHeaderBytes);
  b.raw(paletteBytes(palette));
  return b.data;
}

Palette demoPalette() {
  Palette p{};
  for (int i = 1; i < 16; ++i) {
    uint8_t v = static_cast<uint8_t>(i * 17);
    p[i] = Rgb{v, v, v};
  }
  static const Rgb hues[8] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                              {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {255, 128, 0}};
  for (int h = 0; h < 8; ++h)
    for (int k = 0; k < 30; ++k) {
      // The eight ramps fill 16..255 exactly: the last is 16 + 7 * 30 + 29 = 255.
      int i = 16 + h * 30 + k;
      // Levels run from 8 at k = 0 to 255 at k = 29, so no ramp starts at black.
      int level = (k + 1) * 255 / 30;
      p[i] = Rgb{static_cast<uint8_t>(hues[h].r * level / 255), static_cast<uint8_t>(hues[h].g * level / 255),
                 static_cast<uint8_t>(hues[h].b * level / 255)};
    }
  return p;
}

}  // namespace datakit
