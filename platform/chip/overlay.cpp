// The overlay at scan-out: the window object's rectangle over the primary picture, filled from
// the overlay buffer's current set through the scaler, keyed against the primary's pixels.
#include <algorithm>

#include "platform/chip/chip_local.h"

namespace chipsim {
namespace {

// Chroma near its extremes pushes the sums in yuvRgb below 0 or above 255, so they are limited
// here before packing; a bare cast would wrap them.
uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Fixed point with 8 fraction bits; the added 128 rounds. With u = v = 128, y = 16 gives 0 and y =
// 235 gives (298 * 219 + 128) >> 8 = 255.
uint32_t yuvRgb(int y, int u, int v) {
  const int c = y - 16, d = u - 128, e = v - 128;
  return uint32_t(clampByte((298 * c + 409 * e + 128) >> 8)) << 16 |
         uint32_t(clampByte((298 * c - 100 * d - 208 * e + 128) >> 8)) << 8 |
         clampByte((298 * c + 516 * d + 128) >> 8);
}

}  // namespace

// Follows the links backwards from the display: window, scaler, buffer set. A missing link leaves
// `rgb` as it was. The first open channel with a display decides; later channels are not looked
// at.
void composeOverlay(std::vector<uint32_t>* rgb, uint32_t base, uint32_t pitch, uint32_t bpp, uint32_t width,
                    uint32_t height) {
  Sim& s = sim();
  for (uint32_t ci = 0; ci < kChipChannels; ++ci) {
    ChipChannel& ch = s.channels[ci];
    if (!ch.open) continue;
    ChipObject* display = nullptr;
    for (auto& [h, o] : ch.objects)
      if (o->cls == kChipClassDisplay) display = o.get();
    if (!display) continue;
    ChipObject* window = producerOf(ci, display->word(0x200));
    if (!window || window->cls != kChipClassOverlayWindow) return;
    const uint32_t size = window->word(0x30C);
    if (!size) return;
    ChipObject* scaler = producerOf(ci, window->word(0x20C));
    if (!scaler || scaler->cls != kChipClassOverlayScaler) return;
    ChipObject* buffer = producerOf(ci, scaler->word(0x204));
    if (!buffer || buffer->cls != kChipClassFlip || buffer->currentSet < 0) return;
    const uint32_t set = uint32_t(buffer->currentSet);
    const uint32_t* cur = buffer->current.data();
    const uint32_t fmt = cur[3];
    // A set tied to a video buffer shows once that buffer has a whole field.
    if ((set == 0 && (fmt >> 26 & 1) && !s.videoFieldDone[0]) || (set == 1 && (fmt >> 25 & 1) && !s.videoFieldDone[1]))
      return;
    const uint32_t sw = cur[2] & 0xFFFF, sh = cur[2] >> 16;
    // The low four bits of this word are flags, so they are masked off the pitch; bit 1 is tested
    // below.
    const uint32_t spitch = cur[1] & ~0xFu;
    if (!sw || !sh) return;
    uint64_t offset = cur[0];
    if (cur[1] & 2) offset += spitch;  // bob: the second field starts a line down
    ChipExec ex{ci, 0, false};
    // The last row counts its pixels and not a whole pitch, so a picture that ends exactly at the
    // context's limit still passes.
    const uint8_t* src = contextSpan(ex, buffer->word(0x300 + 4 * set), static_cast<uint32_t>(offset),
                                     uint64_t(sh - 1) * spitch + uint64_t(sw) * 2);
    if (!src) return;
    const uint32_t wp = window->word(0x308), key = window->word(0x304);
    // The position is signed: 0xFFF0 is -16. Pixels off the screen are skipped while l and k keep
    // counting, so the picture is cropped and not shifted.
    const int32_t wx = int16_t(wp & 0xFFFF), wy = int16_t(wp >> 16);
    const uint32_t ww = size & 0xFFFF, wh = size >> 16;
    // Steps have 20 fraction bits: 0x100000 is one source pixel per screen pixel, 0x80000 doubles
    // the size, so k = 5 reads column 2.
    const uint32_t xs = scaler->word(0x300), ys = scaler->word(0x304);
    const uint32_t bytes = bpp / 8;
    const uint32_t keyBits = bytes == 1 ? 0xFF : bytes == 2 ? 0x7FFF : 0xFFFFFF;
    const bool uyvy = (fmt & 0xFFFF) == 1;
    for (uint32_t l = 0; l < wh; ++l) {
      const int64_t y = wy + int64_t(l);
      if (y < 0 || y >= int64_t(height)) continue;
      const uint32_t row = uint32_t(std::min<uint64_t>((uint64_t(l) * ys) >> 20, sh - 1));
      const uint8_t* line = src + uint64_t(row) * spitch;
      const uint8_t* primary = reinterpret_cast<const uint8_t*>(uintptr_t(base) + uint64_t(y) * pitch);
      for (uint32_t k = 0; k < ww; ++k) {
        const int64_t x = wx + int64_t(k);
        if (x < 0 || x >= int64_t(width)) continue;
        // A key word of 0 turns keying off and the window covers everything under it.
        if (key) {
          uint32_t p = 0;
          for (uint32_t b = 0; b < bytes; ++b) p |= uint32_t(primary[size_t(x) * bytes + b]) << (8 * b);
          if ((p & keyBits) != (key & keyBits)) continue;
        }
        const uint32_t col = uint32_t(std::min<uint64_t>((uint64_t(k) * xs) >> 20, sw - 1));
        // Two pixels share four bytes and one u, v pair: column 5 uses the group at byte 8 and its
        // second luma.
        const uint8_t* q = line + size_t(col & ~1u) * 2;
        const int yy = uyvy ? q[(col & 1) ? 3 : 1] : q[(col & 1) ? 2 : 0];
        const int u = uyvy ? q[0] : q[1], v = uyvy ? q[2] : q[3];
        (*rgb)[size_t(y) * width + size_t(x)] = yuvRgb(yy, u, v);
      }
    }
    return;
  }
}

}  // namespace chipsim
