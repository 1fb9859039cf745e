/*
 * Draws text into an 8-bit picture from a packed font, and fills a lookup table with a smooth
 * curve through four points. The two jobs share no state. The text routine clips to the picture
 * and checks pixel reads against the font's size, while the curve routine relies on the caller for
 * a table of x3 - x0 + 1 entries.
 */
#include "game/sim/textblit.h"

#include <cmath>

namespace {
int32_t i16At(const uint8_t* p, size_t at) { return int16_t(uint16_t(p[at] | p[at + 1] << 8)); }
uint32_t u32At(const uint8_t* p, size_t at) {
  return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}
}  // namespace

void textBlit8(int32_t x, int32_t y, const char* text, uint8_t* picture, int32_t pitch,
               int32_t pictureHeight, const uint8_t* font, size_t fontSize, uint8_t colourOffset) {
  if (!text || !picture || !font || fontSize < TEXT_FONT_PIXELS || pitch <= 0) return;
  const int64_t height = i16At(font, TEXT_FONT_HEIGHT);
  const int64_t advance = i16At(font, TEXT_FONT_ADVANCE);
  int64_t penX = x;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    // The glyph number is a signed byte; a negative one marks a character without a glyph, which
    // is skipped without moving the pen.
    const int32_t g = int8_t(font[TEXT_FONT_GLYPH_OF + *c]);
    if (g < 0 || g >= TEXT_FONT_GLYPHS) continue;
    const int64_t w = int8_t(font[TEXT_FONT_WIDTHS + g]);
    const uint64_t start = uint64_t(TEXT_FONT_PIXELS) + u32At(font, TEXT_FONT_OFFSETS + 4 * size_t(g));
    for (int64_t row = 0; row < height && w > 0; ++row) {
      const int64_t py = int64_t(y) + row;
      if (py < 0 || py >= pictureHeight) continue;
      for (int64_t col = 0; col < w; ++col) {
        // Glyph rows are packed at the glyph's own width, with no padding between them.
        const uint64_t at = start + uint64_t(row * w + col);
        if (at >= fontSize) return;  // the glyph runs past the font: nothing further is trusted
        const int64_t px = penX + col;
        const uint8_t p = font[at];
        // Font value 0 is transparent. The pitch doubles as the right-hand clipping edge, so a
        // pixel cannot spill into the next row.
        if (p == 0 || px < 0 || px >= pitch) continue;
        // The sum wraps at 8 bits: 250 with an offset of 10 gives 4.
        picture[py * pitch + px] = uint8_t(p + colourOffset);
      }
    }
    penX += w + advance;
  }
}

namespace {
// Float to integer toward zero, held inside the 32-bit range (a value that is no number gives 0).
int32_t truncSaturated(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

float slope(int32_t ya, int32_t yb, int32_t xa, int32_t xb) {
  const int64_t dx = int64_t(xb) - xa;
  // Never for ordered points; a zero divisor would make every value of the segment NaN.
  if (dx == 0) return 0.0f;
  return static_cast<float>(int64_t(yb) - ya) / static_cast<float>(dx);
}
}  // namespace

void curveTable(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                int32_t y3, uint16_t* table) {
  const int64_t room = int64_t(x3) - x0 + 1;
  if (!table || room <= 0) return;
  // The slope at each inner point is that of the line joining its two neighbours. Adjoining
  // segments share it, so the curve has no kink there.
  const float m1 = slope(y0, y2, x0, x2);
  const float m2 = slope(y1, y3, x1, x3);
  struct Segment { int32_t xa, ya, xb, yb; float sa, sb; };
  const Segment segments[3] = {{x0, y0, x1, y1, 1.2f, m1}, {x1, y1, x2, y2, m1, m2}, {x2, y2, x3, y3, m2, 0.0f}};
  int64_t at = 0;
  for (const Segment& s : segments) {
    const int64_t len = int64_t(s.xb) - s.xa;
    if (len <= 0) continue;
    const float L = static_cast<float>(len);
    // Exact for every length whose cube fits 32 bits; wider ones cannot overflow.
    const float L2 = static_cast<float>(double(len) * double(len));
    const float L3 = static_cast<float>(double(len) * double(len) * double(len));
    // These coefficients make the cubic reach yb with slope sb at t = L; it starts at ya with
    // slope sa.
    const float b = (static_cast<float>(3 * (int64_t(s.yb) - s.ya)) - (2.0f * s.sa + s.sb) * L) / L2;
    const float a = ((s.sa + s.sb) * L + static_cast<float>(2 * (int64_t(s.ya) - s.yb))) / L3;
    const float ya = static_cast<float>(s.ya);
    // A segment leaves out its end point, which the next one writes as its start. The bound keeps
    // the last entry free for y3.
    for (int64_t t = 0; t < len && at < room - 1; ++t) {
      const float ft = static_cast<float>(t);
      // The cast keeps the low 16 bits, so a curve dipping to -1 stores 65535.
      table[at++] = static_cast<uint16_t>(truncSaturated(((a * ft + b) * ft + s.sa) * ft + ya));
    }
  }
  table[at] = static_cast<uint16_t>(y3);
}
