// Packed DIB writer, from the layout: header, colour table (blue, green, red, 0), rows bottom-up
// padded to 4 bytes.
#include "datakit/dib.h"

#include "datakit/bytes.h"

namespace datakit {

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 16
// bytes. The product is taken in 64 bits so that it cannot overflow, and a negative width counts
// as 0.
uint32_t dibRowBytes(int32_t width, uint16_t bits) {
  uint64_t rowBits = static_cast<uint64_t>(width < 0 ? 0 : width) * bits;
  return static_cast<uint32_t>(((rowBits + 31) / 32) * 4);
}

namespace {

// Walks the top-down pixels from the last row to the first. Each row starts zeroed, so its padding
// is 0, and pixels beyond the end of the list are written as 0.
void putRows(Bytes& b, const DibImage& im, int32_t rows) {
  uint32_t rowBytes = dibRowBytes(im.width, im.bits);
  for (int32_t r = rows - 1; r >= 0; --r) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < im.width; ++x) {
      size_t i = static_cast<size_t>(r) * static_cast<size_t>(im.width) + static_cast<size_t>(x);
      uint32_t v = i < im.pixels.size() ? im.pixels[i] : 0;
      switch (im.bits) {
        // The leftmost pixel takes the highest bit: x = 0 sets 0x80, x = 7 sets 0x01.
        case 1: if (v & 1) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); break;
        // Even x goes in the high four bits, odd x in the low four.
        case 4: row[x / 2] |= static_cast<uint8_t>((v & 0xF) << ((x % 2) ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(v); break;
        case 24:
          // Low byte first turns 0x00RRGGBB into the stored order blue, green, red.
          row[x * 3] = static_cast<uint8_t>(v);
          row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
          row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
          break;
        case 32:
          row[x * 4] = static_cast<uint8_t>(v);
          row[x * 4 + 1] = static_cast<uint8_t>(v >> 8);
          row[x * 4 + 2] = static_cast<uint8_t>(v >> 16);
          break;
        default: break;
      }
    }
    b.raw(row);
  }
}

// The height is passed separately from the image because an icon stores twice its picture's
// height. Overrides change only the header's values; the colour table and rows are still laid out
// from the image itself.
void putHeader(Bytes& b, const DibImage& im, int32_t storedHeight, uint32_t imageBytes) {
  b.u32(im.headerSize.value_or(40));
  b.i32(im.width);
  b.i32(storedHeight);
  b.u16(im.planes.value_or(1));
  b.u16(im.bits);
  b.u32(im.compression.value_or(0));
  b.u32(im.sizeImage.value_or(imageBytes));
  b.i32(im.xPelsPerMeter);
  b.i32(im.yPelsPerMeter);
  b.u32(im.clrUsed.value_or(static_cast<uint32_t>(im.colours.size())));
  b.u32(im.clrImportant.value_or(0));
  for (const DibColour& c : im.colours) b.u8(c.blue).u8(c.green).u8(c.red).u8(0);
}

}  // namespace

std::vector<uint8_t> dibPacked(const DibImage& im) {
  Bytes b;
  // A negative height is kept in the header but yields no rows.
  int32_t rows = im.height < 0 ? 0 : im.height;
  putHeader(b, im, im.height, dibRowBytes(im.width, im.bits) * static_cast<uint32_t>(rows));
  putRows(b, im, rows);
  if (im.truncateTo && im.truncateTo < b.data.size()) b.data.resize(im.truncateTo);
  return b.data;
}

std::vector<uint8_t> dibFile(const DibImage& im) {
  std::vector<uint8_t> packed = dibPacked(im);
  size_t table = im.colours.size() * 4;
  Bytes b;
  b.chars("BM").u32(static_cast<uint32_t>(14 + packed.size())).u16(0).u16(0);
  // Offset of the pixels from the file's start: with a 40-byte header and 256 colours, 14 + 40 +
  // 1024 = 1078.
  b.u32(static_cast<uint32_t>(14 + im.headerSize.value_or(40) + table));
  b.raw(packed);
  return b.data;
}

std::vector<uint8_t> dibIcon(const DibImage& im, const std::vector<uint8_t>& mask) {
  Bytes b;
  int32_t rows = im.height < 0 ? 0 : im.height;
  uint32_t imageBytes = dibRowBytes(im.width, im.bits) * static_cast<uint32_t>(rows);
  uint32_t maskBytes = dibRowBytes(im.width, 1) * static_cast<uint32_t>(rows);
  // A picture 32 rows high is stored as 64, covering picture and mask together.
  putHeader(b, im, im.height * 2, imageBytes + maskBytes);
  putRows(b, im, rows);
  DibImage m;
  // The mask has one value per pixel, of which only the low bit counts; its height stays unset
  // because putRows takes the row count as an argument.
  m.width = im.width;
  m.bits = 1;
  m.pixels.assign(mask.begin(), mask.end());
  putRows(b, m, rows);
  if (im.truncateTo && im.truncateTo < b.data.size()) b.data.resize(im.truncateTo);
  return b.data;
}

}  // namespace datakit
