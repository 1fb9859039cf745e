// PNG with stored deflate blocks (no compression: the files are for looking at and comparing),
// or binary PPM.
#include "platform/image/png.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Table-driven CRC-32 with the reflected polynomial, as PNG requires. The table is built on the
// first call, each entry being the remainder of one byte value after eight shifts.
uint32_t crc32(const uint8_t* p, size_t n) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 255] ^ (crc >> 8);
  return ~crc;
}

void put32be(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// The length counts the data alone, while the CRC also covers the four type letters; start is
// therefore taken after the length has been written.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

// The pitch counts pixels, not bytes, and may exceed the width when rows are padded.
bool valid(const uint32_t* rgb, int width, int height, int pitch) {
  return rgb && width > 0 && height > 0 && pitch >= width && width <= 65535 && height <= 65535;
}

}  // namespace

std::vector<uint8_t> imageEncodePng(const uint32_t* rgb, int width, int height, int pitch) {
  std::vector<uint8_t> out;
  if (!valid(rgb, width, height, pitch)) return out;
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.assign(sig, sig + 8);
  std::vector<uint8_t> ihdr;
  put32be(ihdr, static_cast<uint32_t>(width));
  put32be(ihdr, static_cast<uint32_t>(height));
  // Bit depth 8, colour type 2 (RGB without alpha), then deflate, the standard filter method and
  // no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // Raw scanlines (filter 0) in stored deflate blocks of at most 65535 bytes.
  std::vector<uint8_t> raw;
  // Each row is a filter byte and three bytes per pixel: a 2 by 2 picture gives 2 * 7 = 14 bytes.
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const uint32_t* row = rgb + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      raw.push_back(static_cast<uint8_t>(row[x] >> 16));
      raw.push_back(static_cast<uint8_t>(row[x] >> 8));
      raw.push_back(static_cast<uint8_t>(row[x]));
    }
  }
  // The two-byte zlib header that must come before the deflate blocks.
  std::vector<uint8_t> z{0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    // 1 marks the last block, and the block type bits stay 0 for stored. 70000 raw bytes give a
    // block of 65535 with flag 0 and one of 4465 with flag 1.
    z.push_back(pos + n == raw.size() ? 1 : 0);
    // The length goes low byte first, followed by its complement: 4465 is 0x1171, written as 71 11
    // 8E EE.
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes, not over the blocks. Unlike the block lengths it is stored high
  // byte first.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32be(z, b << 16 | a);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

bool imageWriteRgb(const char* path, const uint32_t* rgb, int width, int height, int pitch) {
  if (!path || !valid(rgb, width, height, pitch)) return false;
  std::vector<uint8_t> out;
  size_t len = strlen(path);
  // The match is on exact case and needs a name before the suffix; anything else is written as
  // PNG.
  if (len > 4 && !strcmp(path + len - 4, ".ppm")) {
    char head[64];
    int n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
    out.assign(head, head + n);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint32_t c = rgb[static_cast<size_t>(y) * pitch + x];
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
      }
  } else {
    out = imageEncodePng(rgb, width, height, pitch);
  }
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  // fclose comes first in the expression so that the file is closed even after a short write, and
  // an error while flushing also gives false.
  ok = fclose(f) == 0 && ok;
  return ok;
}
