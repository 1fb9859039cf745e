/*
 * Header fields go in at fixed offsets, then the pixels follow in the order their offsets were
 * summed.
 */
#include "datakit/textfont.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> writeTextFont(const TextFont& f) {
  Bytes b;
  b.zeros(1350);
  b.putU16(2, static_cast<uint16_t>(f.height));
  b.putU16(4, static_cast<uint16_t>(f.advance));
  uint32_t offset = 0;
  for (size_t g = 0; g < f.glyphs.size() && g < 192; ++g) {
    b.data[6 + g] = static_cast<uint8_t>(f.glyphs[g].width);
    // An override changes only the stored offset; the running sum still counts real pixel sizes,
    // so later glyphs without one are unaffected.
    const uint32_t at = g < f.offsetOverride.size() ? f.offsetOverride[g] : offset;
    b.putU32(454 + 4 * g, at);
    offset += static_cast<uint32_t>(f.glyphs[g].pixels.size());
  }
  for (int c = 0; c < 256; ++c) b.data[198 + c] = static_cast<uint8_t>(f.glyphOf[c]);
  for (size_t g = 0; g < f.glyphs.size() && g < 192; ++g) b.raw(f.glyphs[g].pixels);
  return b.data;
}

}  // namespace datakit
