// YUV pictures as the display card's surfaces hold them, made from RGB: the packed formats (UYVY:
// U Y0 V Y1; YUY2: Y0 U Y1 V), the 4:1:0 planar family (YVU9, IF09, IV31, IV32: a Y plane of
// width rounded up to 4, then V and U planes of one sample per 4 x 4 block, rows packed back to
// back) and YV12 (Y, then V and U planes of one sample per 2 x 2 block, at half the rounded
// width). Each planar picture comes with the packed YUY2 image its conversion must produce.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

struct YuvSample {
  uint8_t y, u, v;
};
// BT.601 studio range.
YuvSample yuvFromRgb(uint32_t rgb);

// Packed 16-bit YUV, `pitch` bytes a row (at least 2 x width rounded up to even).
std::vector<uint8_t> yuvPacked(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height,
                               uint32_t pitch, bool uyvy);

struct YuvPlanar {
  std::vector<uint8_t> planar;  // the surface's bytes from its start
  std::vector<uint8_t> packed;  // the YUY2 image, pitch packedPitch, `height` lines
  uint32_t packedPitch = 0;
};
// The 4:1:0 family (one layout for the four codes).
YuvPlanar yuvPlanar9(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height);
YuvPlanar yuvPlanar12(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height);

}  // namespace datakit
