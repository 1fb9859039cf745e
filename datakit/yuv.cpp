/*
 * Converts RGB pictures, one 0xRRGGBB word per pixel in rows of the picture's width, to YUV bytes.
 * Packed output averages chroma over each horizontal pixel pair. Planar output goes through one
 * shared routine that takes the block size and the chroma plane size: it fills luma, then block
 * chroma, then builds the packed image from those finished planes, so both images carry the same
 * samples.
 */
#include "datakit/yuv.h"

#include <algorithm>

namespace datakit {
namespace {

// Division truncates, so adding to - 1 first rounds up: 5 to a multiple of 4 is 8 / 4 * 4 = 8, and
// 8 stays 8.
uint32_t roundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

// The mean of a block's chroma (the block clipped to the picture).
YuvSample blockMean(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height, uint32_t bx,
                    uint32_t by, uint32_t size) {
  uint32_t su = 0, sv = 0, n = 0;
  for (uint32_t y = by; y < std::min(by + size, height); ++y)
    for (uint32_t x = bx; x < std::min(bx + size, width); ++x) {
      const YuvSample s = yuvFromRgb(rgb[size_t(y) * width + x]);
      su += s.u, sv += s.v, ++n;
    }
  // A rounded-up chroma plane can have blocks wholly outside the picture: width 5 in yuvPlanar12
  // gives 4 columns, and the last starts at x = 6. These get neutral chroma, and the division by
  // zero is avoided.
  if (!n) return {16, 128, 128};
  return {0, uint8_t(su / n), uint8_t(sv / n)};
}

void putPacked(std::vector<uint8_t>& out, uint32_t pitch, uint32_t x, uint32_t y, uint8_t luma, uint8_t u,
               uint8_t v) {
  // Two pixels share four bytes, so clearing the low bit of x finds the pair: x = 5 starts at byte
  // 8 and puts its luma at byte 10.
  uint8_t* pair = &out[size_t(y) * pitch + (x & ~1u) * 2];
  pair[(x & 1) ? 2 : 0] = luma;
  pair[1] = u;
  pair[3] = v;
}

}  // namespace

YuvSample yuvFromRgb(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  const int y = ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
  const int u = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
  const int v = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
  return {uint8_t(y), uint8_t(u), uint8_t(v)};
}

std::vector<uint8_t> yuvPacked(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height,
                               uint32_t pitch, bool uyvy) {
  std::vector<uint8_t> out(size_t(pitch) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += 2) {
      const YuvSample a = yuvFromRgb(rgb[size_t(y) * width + x]);
      // An odd last column pairs with itself but still fills four bytes, which the pitch must have
      // room for.
      const YuvSample b = x + 1 < width ? yuvFromRgb(rgb[size_t(y) * width + x + 1]) : a;
      const uint8_t u = uint8_t((a.u + b.u) / 2), v = uint8_t((a.v + b.v) / 2);
      uint8_t* p = &out[size_t(y) * pitch + size_t(x) * 2];
      if (uyvy) p[0] = u, p[1] = a.y, p[2] = v, p[3] = b.y;
      else p[0] = a.y, p[1] = u, p[2] = b.y, p[3] = v;
    }
  return out;
}

namespace {
// Both planar layouts: a full luma plane at a pitch of four, then V and U planes of one sample per
// block x block pixels; the packed copy repeats each block's chroma over its pixels.
YuvPlanar yuvPlanarBlocks(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height, uint32_t block,
                          uint32_t cw, uint32_t ch) {
  const uint32_t w4 = roundUp(width, 4), h4 = roundUp(height, 4);
  YuvPlanar p;
  p.packedPitch = roundUp(roundUp(width, 2) * 2, 16);
  p.planar.assign(size_t(w4) * h4 + 2 * size_t(cw) * ch, 0);
  p.packed.assign(size_t(p.packedPitch) * height, 0);
  uint8_t* vPlane = &p.planar[size_t(w4) * h4];
  uint8_t* uPlane = vPlane + size_t(cw) * ch;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p.planar[size_t(y) * w4 + x] = yuvFromRgb(rgb[size_t(y) * width + x]).y;
  for (uint32_t by = 0; by < ch; ++by)
    for (uint32_t bx = 0; bx < cw; ++bx) {
      const YuvSample m = blockMean(rgb, width, height, bx * block, by * block, block);
      vPlane[size_t(by) * cw + bx] = m.v;
      uPlane[size_t(by) * cw + bx] = m.u;
    }
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t c = size_t(y / block) * cw + x / block;
      putPacked(p.packed, p.packedPitch, x, y, p.planar[size_t(y) * w4 + x], uPlane[c], vPlane[c]);
    }
  return p;
}
}  // namespace

YuvPlanar yuvPlanar9(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height) {
  return yuvPlanarBlocks(rgb, width, height, 4, (width + 3) / 4, (height + 3) / 4);
}

YuvPlanar yuvPlanar12(const std::vector<uint32_t>& rgb, uint32_t width, uint32_t height) {
  // Chroma is half the rounded luma size: width 5 gives a luma pitch of 8 and 4 chroma columns,
  // not 3.
  return yuvPlanarBlocks(rgb, width, height, 2, roundUp(width, 4) / 2, roundUp(height, 4) / 2);
}

}  // namespace datakit
