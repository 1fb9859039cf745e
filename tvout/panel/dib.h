// Reading a bitmap resource (a 40-byte header, a colour table, bottom-up rows) with every size
// checked against the resource, for the page's pictures.
#pragma once
#include <cstddef>
#include <cstdint>

struct DibView {
  int32_t width = 0, height = 0;
  int bitsPerPixel = 0;
  int colours = 0;                 // entries actually in the table (0 above 8 bits)
  const uint8_t* header = nullptr; // the 40-byte header
  const uint8_t* table = nullptr;  // colours entries of blue, green, red, reserved
  const uint8_t* pixels = nullptr; // height rows of rowBytes, bottom row first
  size_t rowBytes = 0;
};

// False when the resource is not a picture the page can show: another header size, planes not 1,
// a side outside 1..4096, a depth other than 4, 8 or 24, compression, a colour count above what the
// depth holds, or a header, table and rows that do not fit in size bytes.
bool dibParse(const uint8_t* data, size_t size, DibView* out);
// The same, also taking 1 bit per pixel (the masks).
bool dibParseMask(const uint8_t* data, size_t size, DibView* out);
