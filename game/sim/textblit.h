// Two routines the race uses from the front end: a string in the race's fixed bitmap font drawn
// straight into an 8-bit picture, and a 16-bit table along a smooth curve through four points.
#pragma once
#include <cstddef>
#include <cstdint>

// The font file's layout: glyph height at 2, extra advance at 4, widths (i8) from 6, glyph
// numbers (i8) of codes 1..127 at 198 + c, pixel offsets (u32) from 454, pixels from 1350.
constexpr size_t TEXT_FONT_HEIGHT = 2, TEXT_FONT_ADVANCE = 4, TEXT_FONT_WIDTHS = 6,
                 TEXT_FONT_GLYPH_OF = 198, TEXT_FONT_OFFSETS = 454, TEXT_FONT_PIXELS = 1350;
constexpr int TEXT_FONT_GLYPHS = 192;  // widths run from 6 up to the glyph-number table

// Draws text at (x, y), pixel p != 0 as (p + colourOffset) mod 256. Only the font's fontSize
// bytes are read and only rows 0..pictureHeight-1 and columns 0..pitch-1 are written; a
// character whose glyph lies outside the tables is skipped.
void textBlit8(int32_t x, int32_t y, const char* text, uint8_t* picture, int32_t pitch,
               int32_t pictureHeight, const uint8_t* font, size_t fontSize, uint8_t colourOffset);

// Fills table[0 .. x3 - x0] with three Hermite segments through the four points (slopes 1.2 at
// the first, 0 at the last), then y3 after the last value written. Writes at most x3 - x0 + 1
// entries whatever the order of the points.
void curveTable(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                int32_t y3, uint16_t* table);
