// The race's fixed bitmap font (FONTS\VANTREL.FNT): i16 glyph height at 2, i16 extra advance at
// 4, i8 glyph widths from 6 (192 glyphs), i8 glyph numbers of codes 0..255 at 198 + code, u32
// pixel offsets from 454 (counted from 1350), pixels from 1350: each glyph height rows of width
// bytes, top row first, 0 transparent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct TextFontGlyph {
  int8_t width = 0;
  std::vector<uint8_t> pixels;  // width x height
};

struct TextFont {
  int16_t height = 8;
  int16_t advance = 1;
  std::vector<TextFontGlyph> glyphs;  // glyph numbers 0..191
  int8_t glyphOf[256] = {};           // code -> glyph number (-1: none)
  // Raw offsets for fault fixtures: when set, written in place of the computed ones.
  std::vector<uint32_t> offsetOverride;
};

std::vector<uint8_t> writeTextFont(const TextFont& font);

}  // namespace datakit
