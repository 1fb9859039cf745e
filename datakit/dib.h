// Packed device-independent bitmaps as the resources hold them: a 40-byte header, a colour table
// of blue, green, red, 0 entries, then the rows bottom-up, each padded to 4 bytes. 1, 4, 8 and 24
// bits per pixel. Every header field can be set for fixtures (a wrong size, planes, compression).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace datakit {

struct DibColour {
  uint8_t red = 0, green = 0, blue = 0;
};

struct DibImage {
  int32_t width = 0;
  int32_t height = 0;        // positive: rows stored bottom-up
  uint16_t bits = 8;         // 1, 4, 8 or 24
  // Pixels top-down, one value per pixel: a colour index (1, 4, 8 bits) or 0x00RRGGBB (24 bits).
  std::vector<uint32_t> pixels;
  std::vector<DibColour> colours;  // the table written (its count is written as biClrUsed)
  // Header overrides for fixtures.
  std::optional<uint32_t> headerSize;     // default 40
  std::optional<uint16_t> planes;         // default 1
  std::optional<uint32_t> compression;    // default 0
  std::optional<uint32_t> sizeImage;      // default the rows' bytes
  std::optional<uint32_t> clrUsed;        // default colours.size()
  std::optional<uint32_t> clrImportant;   // default 0
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  size_t truncateTo = 0;                  // non-zero: cut the result to this many bytes
};

// The packed DIB (header, table, rows).
std::vector<uint8_t> dibPacked(const DibImage& image);
// A bitmap file: the 14-byte "BM" file header in front of the packed DIB.
std::vector<uint8_t> dibFile(const DibImage& image);
// Bytes per stored row (padded to 4).
uint32_t dibRowBytes(int32_t width, uint16_t bits);
// An icon resource image: the packed DIB of the picture with the height doubled and the 1-bit
// mask rows (set = transparent) after the picture's rows, as icon resources hold them.
std::vector<uint8_t> dibIcon(const DibImage& image, const std::vector<uint8_t>& mask);

}  // namespace datakit
