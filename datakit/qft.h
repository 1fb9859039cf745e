// QFT bitmap fonts: "QFT\0", u16 version (100), u16 header word, i16 cell width, i16 glyph height,
// u32[224] glyph offsets for codes 32..255 counted from byte 2124 (0xFFFFFFFF = no glyph), 768
// unread bytes, i16[224] glyph widths, then each glyph's width x height pixels row after row.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

constexpr uint32_t kQftPixelsAt = 2124;
constexpr uint32_t kQftOffsetsAt = 12;
constexpr uint32_t kQftWidthsAt = 1676;
constexpr uint32_t kQftNoGlyph = 0xFFFFFFFFu;

struct QftGlyph {
  uint8_t code;                 // 32..255
  int16_t width;
  std::vector<uint8_t> pixels;  // width x font height, colour 0 transparent
};

struct QftFont {
  uint16_t version = 100;
  uint16_t headerWord = 0;
  int16_t cellWidth = 8;
  int16_t height = 8;
  std::vector<QftGlyph> glyphs;  // codes not listed have no glyph
};

// The whole file. Glyph pixels are laid out in the order given.
std::vector<uint8_t> writeQft(const QftFont& font);

}  // namespace datakit
