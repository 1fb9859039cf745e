/*
 * Checks a bitmap resource and describes it as a view. Both entry points share parse() and differ
 * only in whether 1-bit pictures pass. The view points into the caller's bytes and copies nothing,
 * so it is valid only as long as they are.
 */
#include "tvout/panel/dib.h"

namespace {
uint32_t u32(const uint8_t* p) {
  // Reading bytewise needs no alignment. The top byte is widened to unsigned before the shift, as
  // 0x80 << 24 would overflow an int.
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
}  // namespace

namespace {
bool parse(const uint8_t* data, size_t size, DibView* out, bool oneBit) {
  constexpr size_t HEADER = 40;
  constexpr int32_t MAX_SIDE = 4096;
  if (!data || size < HEADER || u32(data) != HEADER) return false;
  const int32_t width = static_cast<int32_t>(u32(data + 4));
  const int32_t height = static_cast<int32_t>(u32(data + 8));
  const uint16_t planes = u16(data + 12), bits = u16(data + 14);
  const uint32_t compression = u32(data + 16), used = u32(data + 32);
  if (planes != 1 || compression != 0) return false;
  // Negative heights, which mark top-down rows, are refused here. The limit also keeps the size
  // sums small: 4096 x 4096 at 24 bits is about 50 million bytes.
  if (width < 1 || width > MAX_SIDE || height < 1 || height > MAX_SIDE) return false;
  if (bits != 4 && bits != 8 && bits != 24 && !(oneBit && bits == 1)) return false;
  uint32_t colours = 0;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    if (used > most) return false;
    // A count of zero means a full table, so 16 entries at 4 bits.
    colours = used ? used : most;
  } else if (used != 0) {
    return false;
  }
  // Rows are padded to 4 bytes: 155 pixels at 4 bits are 620 bits, which take 80 bytes.
  const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  const size_t need = HEADER + colours * 4 + rowBytes * static_cast<size_t>(height);
  if (need > size) return false;
  // The view is filled in only after every check has passed, so a failure leaves it untouched.
  out->width = width;
  out->height = height;
  out->bitsPerPixel = bits;
  out->colours = static_cast<int>(colours);
  out->header = data;
  out->table = data + HEADER;
  out->pixels = data + HEADER + colours * 4;
  out->rowBytes = rowBytes;
  return true;
}
}  // namespace

bool dibParse(const uint8_t* data, size_t size, DibView* out) { return parse(data, size, out, false); }
bool dibParseMask(const uint8_t* data, size_t size, DibView* out) { return parse(data, size, out, true); }
