// Intro clips (.CDP): "CDP\0", u16 version 100, u16 frame count, u16 loop flag, two u16 header
// values, two unread bytes, a 768-byte palette (R, G, B), then frames of byte code ending in 0xFF.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "datakit/col.h"

namespace datakit {

constexpr size_t kCdpFramesAt = 784;

struct CdpHeader {
  uint16_t version = 100;
  uint16_t frameCount = 0;  // written as given (fault fixtures), or the frames' count
  uint16_t loopFlag = 0;
  uint16_t value1 = 0, value2 = 0;
};

// A clip from frames already coded (each ending in 0xFF, or not, for fault fixtures).
std::vector<uint8_t> writeCdp(const CdpHeader& header, const Palette& palette,
                              const std::vector<std::vector<uint8_t>>& codedFrames);

// Codes one picture against the previous one (same size, or empty: every pixel written):
// unchanged runs as skips (0xF7..0xFA, 0xFB n, 0xFC n), runs of one colour as 0xFD, changed
// stretches as literals, 0xF6 for the values 0xF6..0xFF or 0xFE blocks. Ends with 0xFF.
std::vector<uint8_t> codeCdpFrame(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& next);

// A clip of successive pictures: frame count from the list; the first frame writes every pixel.
std::vector<uint8_t> encodeCdp(const Palette& palette, const std::vector<std::vector<uint8_t>>& pictures,
                               uint16_t loopFlag = 0);

}  // namespace datakit
