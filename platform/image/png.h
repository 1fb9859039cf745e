// Picture files: 24-bit PNG (stored deflate blocks) or binary PPM when the name ends in ".ppm".
#pragma once
#include <cstdint>
#include <vector>

// rgb: 0xRRGGBB per pixel, pitch in pixels. True when the whole file was written.
bool imageWriteRgb(const char* path, const uint32_t* rgb, int width, int height, int pitch);
// The encoded bytes of a PNG of the same picture.
std::vector<uint8_t> imageEncodePng(const uint32_t* rgb, int width, int height, int pitch);
