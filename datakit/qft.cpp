/*
 * Serialises a bitmap font as header, offset table, width table and pixels.
 */
#include "datakit/qft.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> writeQft(const QftFont& font) {
  uint32_t offsets[224];
  int16_t widths[224] = {};
  for (uint32_t& o : offsets) o = kQftNoGlyph;
  std::vector<uint8_t> pixels;
  for (const QftGlyph& g : font.glyphs) {
    // Lower codes would index before the start of the tables.
    if (g.code < 32) continue;
    // For a repeated code the later glyph wins; the earlier pixels stay in the file unreferenced.
    offsets[g.code - 32] = static_cast<uint32_t>(pixels.size());
    widths[g.code - 32] = g.width;
    pixels.insert(pixels.end(), g.pixels.begin(), g.pixels.end());
  }
  Bytes b;
  b.chars("QFT").u8(0).u16(font.version).u16(font.headerWord).i16(font.cellWidth).i16(font.height);
  for (uint32_t o : offsets) b.u32(o);
  b.zeros(768);
  for (int16_t w : widths) b.i16(w);
  b.raw(pixels);
  return b.data;
}

}  // namespace datakit
