// Palette files (.COL): an 8-byte header that readers skip, then 256 entries of R, G, B bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct Rgb { uint8_t r, g, b; };
using Palette = std::array<Rgb, 256>;

constexpr size_t kColHeaderBytes = 8;
constexpr size_t kColFileBytes = kColHeaderBytes + 768;

// The whole file; header holds the 8 header bytes (zeros unless given).
std::vector<uint8_t> writeCol(const Palette& palette, const uint8_t* header = nullptr);
// The 768 entry bytes alone, as the display's palette call takes them.
std::vector<uint8_t> paletteBytes(const Palette& palette);
// A palette of a few ramps for fixtures and demo data: 0 black, 1..15 greys, then ramps of
// red, green, blue, yellow, cyan, magenta, grey and orange in 30 steps each.
Palette demoPalette();

}  // namespace datakit
