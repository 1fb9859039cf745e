#include "datakit/cdp.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> writeCdp(const CdpHeader& h, const Palette& palette,
                              const std::vector<std::vector<uint8_t>>& codedFrames) {
  Bytes b;
  b.chars("CDP").u8(0).u16(h.version).u16(h.frameCount).u16(h.loopFlag).u16(h.value1).u16(h.value2).u16(0);
  b.raw(paletteBytes(palette));
  for (const auto& f : codedFrames) b.raw(f);
  return b.data;
}

std::vector<uint8_t> codeCdpFrame(const std::vector<uint8_t>& prev, const std::vector<uint8_t>& next) {
  Bytes b;
  const size_t n = next.size();
  auto same = [&](size_t i) { return i < prev.size() && prev[i] == next[i]; };
  size_t i = 0;
  while (i < n) {
    if (same(i)) {
      size_t run = 0;
      while (i + run < n && same(i + run) && run < 65535) ++run;
      if (run == 1) {
        // A single unchanged pixel is cheaper written again.
        if (next[i] < 0xF6) b.u8(next[i]);
        else b.u8(0xF6).u8(next[i]);
      } else if (run <= 5) {
        b.u8(0xF7 + (run - 2));
      } else if (run <= 255) {
        b.u8(0xFB).u8(run);
      } else {
        b.u8(0xFC).u16(run);
      }
      i += run;
      continue;
    }
    // A run of one colour.
    size_t run = 1;
    while (i + run < n && next[i + run] == next[i] && !same(i + run) && run < 256) ++run;
    if (run >= 4) {
      b.u8(0xFD).u8(run == 256 ? 0 : run).u8(next[i]);
      i += run;
      continue;
    }
    // A changed stretch: long ones as a block, short ones pixel by pixel.
    size_t len = 0;
    while (i + len < n && !same(i + len) && len < 65535) {
      size_t r = 1;
      while (i + len + r < n && next[i + len + r] == next[i + len] && r < 4) ++r;
      if (r >= 4) break;
      ++len;
    }
    if (len == 0) len = 1;
    if (len >= 64) {
      b.u8(0xFE).u16(len);
      b.raw(next.data() + i, len);
    } else {
      for (size_t k = 0; k < len; ++k) {
        if (next[i + k] < 0xF6) b.u8(next[i + k]);
        else b.u8(0xF6).u8(next[i + k]);
      }
    }
    i += len;
  }
  b.u8(0xFF);
  return b.data;
}

std::vector<uint8_t> encodeCdp(const Palette& palette, const std::vector<std::vector<uint8_t>>& pictures,
                               uint16_t loopFlag) {
  std::vector<std::vector<uint8_t>> frames;
  // The first frame is coded against no picture, every pixel written: the player's picture still
  // holds what was shown before it (the previous clip's last frame, or this clip's own when it
  // starts over), so a pixel skipped there would show that.
  std::vector<uint8_t> prev;
  for (const auto& p : pictures) {
    frames.push_back(codeCdpFrame(prev, p));
    prev = p;
  }
  CdpHeader h;
  h.frameCount = static_cast<uint16_t>(pictures.size());
  h.loopFlag = loopFlag;
  return writeCdp(h, palette, frames);
}

}  // namespace datakit
