// The chip's 3D engine: how a triangle object turns three vertex slots into pixels of the 16-bit
// target, with the depth buffer. One rule set, used by the class handler and by tests that work
// out the pixels they expect:
//
// Vertices (eight words per row: control, colour ARGB, sx, sy, sz, rhw, tu, tv). A triangle with
//   a non-finite sx, sy, sz, rhw, tu or tv is dropped; so is one of zero area.
// Culling (control bits 12-13), on area = (x2 - x1)(y3 - y1) - (y2 - y1)(x3 - x1) in launch order:
//   2 draws only area > 0, 3 only area < 0, 0 and 1 both.
// Coverage: pixel (x, y) has its centre at integer (x, y). A centre inside all three edges is
//   covered; one exactly on an edge only when that edge is a top edge (horizontal, the triangle
//   below it) or a left edge (the triangle to its right). Clipped to the clip rectangle, the
//   surface's DMA context and video memory.
// Interpolation: barycentric weights at the centre (in double). Colour channels, the fog byte
//   (control bits 24-31) and sz are linear in screen space; tu, tv are perspective-correct
//   (tu*rhw, tv*rhw and rhw interpolated, divided at the pixel; linear when that rhw is not > 0).
//   Colours and the fog byte are rounded to the nearest integer.
// Depth (the depth-buffer object: 0x304 context, 0x308 pitch, 0x30C offset): z =
//   round(sz * 65535) clamped to 0..65535. Control bits 24-25 = 2: test z against the stored value
//   with the function in bits 16-19 (1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not
//   equal, 7 greater-equal, others always); bit 21: a drawn pixel writes z.
// Texture (0x300 the DMA context, 0x304 level 0's offset in it, 0x308 the format word): level 0
//   is a square of 2^(format bits 28-31) texels in Morton order (texel x, y at spread(x) |
//   spread(y) << 1), 16 bits each, format bits 20-21: 0 ARGB1555, 1 RGB555, 2 ARGB4444, 3 RGB565
//   (channels widened by bit replication). Each smaller level (half the edge) follows the one
//   before, down to 2^(format bits 24-27) texels a side (no smaller level when that is not below
//   level 0's). Texel coordinates u = tu * size, v = tv * size in level 0; level n takes u / 2^n.
//   Filter (control bits 0-1): 2 bilinear over texels floor(u), floor(u) + 1 (and v) weighted by
//   the fractions, else nearest: texel floor(u), floor(v). Addressing per axis (control bits 4-5
//   for u, 6-7 for v): 0 and 1 wrap, 2 mirror, 3 clamp. Reads past the context's limit give 0.
// Level of detail (filter word 0x30C): lod = log2 of the footprint, the longer of the steps of
//   (u, v) one pixel across and one pixel down (derivatives of the perspective-correct
//   coordinates, in level-0 texels), plus byte 2 as a signed bias in 64ths of a level (0xE8:
//   -0.375). lod <= 0 samples level 0; above, it is limited to the smallest level. Nearest
//   filter: the level nearest lod. Bilinear: levels floor(lod) and the next, the next weighted
//   by the fraction f of lod over a band of byte 3 / 256 of a level centred on f = 0.5 (weight
//   0 below the band, 1 above; byte 3 = 0: the nearest level only). Bytes 0-1 have no effect.
//   Key (format bit 16): the pixel is dropped when the nearest texel of the level with the
//   larger weight equals format bits 0-15.
// Pixel colour: texel x vertex colour per channel (a * b + 127) / 255, alpha included. Alpha test
//   (0x318: bits 0-7 reference, bits 8-11 function as for depth, 8 always) on that alpha. Fog:
//   rgb = (rgb * (255 - f) + fogColour (0x310) * f + 127) / 255, alpha kept.
// Order per pixel: depth test, key, alpha test (each failure drops the pixel), depth write, fog,
//   blend, colour write.
// Blend (control bits 28-31), channels 0..255: f = source alpha with bit 8 (255 - it with bits 8
//   and 11), else 255. 0: (f*src + (255 - f)*dst + 127) / 255; 1, and any value with bit 28
//   (the specular pass sets it over the main blend): src + dst, saturated; 4: (f*src + 127) / 255;
//   6: dst * src (dst * (255 - src) with bit 10), (a * b + 127) / 255; 8: ((255 - f)*dst + 127) /
//   255; 0xC: black; others: src. The destination reads RGB555 widened; the result is written as
//   RGB555 (each channel >> 3).
#pragma once
#include <cstdint>

namespace chip3d {

struct Vertex {
  uint32_t control;
  uint32_t colour;  // ARGB
  float sx, sy, sz, rhw, tu, tv;
};

// The triangle object's latched words 0x304-0x318 and what they reach.
struct State {
  uint32_t textureOffset;  // 0x304
  uint32_t format;         // 0x308
  uint32_t filter;         // 0x30C: the level-of-detail bias and band
  uint32_t fogColour;      // 0x310, 0x00RRGGBB
  uint32_t control;        // 0x314
  uint32_t alphaTest;      // 0x318
  const uint8_t* texture;  // the 0x300 context's first byte, null when it has none
  uint64_t textureBytes;   // its limit + 1
};

struct Target {
  uint8_t* colour;  // pixel (0, 0) of the 16-bit surface
  uint32_t pitch;
  uint8_t* depth;   // null: no depth buffer reachable
  uint32_t depthPitch;
  // The pixels that may be written: [x0, x1) x [y0, y1), already limited to memory.
  int32_t x0, y0, x1, y1;
  int32_t depthRows;  // rows of the depth buffer inside its memory
};

// Draws the triangle (a, b, c) in launch order; returns the pixels written.
uint64_t drawTriangle(const State& s, const Vertex& a, const Vertex& b, const Vertex& c, const Target& t);

// The single rules, for tests that build their expected pixels.
bool covers(const Vertex& a, const Vertex& b, const Vertex& c, int32_t x, int32_t y);
uint32_t expandTexel(uint16_t texel, uint32_t format);  // to ARGB 8888
// The level of detail of a footprint: the steps of (u, v) in level-0 texture units (tu, tv) per
// pixel across (dudx, dvdx) and down (dudy, dvdy).
double levelOfDetail(const State& s, double dudx, double dvdx, double dudy, double dvdy);
// u, v in level-0 texels.
uint32_t sampleTexture(const State& s, double u, double v, double lod, bool* keyed);
inline uint32_t sampleTexture(const State& s, double u, double v, bool* keyed) { return sampleTexture(s, u, v, 0.0, keyed); }
uint32_t modulate(uint32_t texel, uint32_t colour);
uint32_t applyFog(uint32_t argb, uint32_t fogColour, uint32_t fogByte);
uint32_t blendPixel(uint32_t src, uint32_t dst, uint32_t control);
bool compare(uint32_t function, uint32_t value, uint32_t reference);
uint16_t depthOf(double sz);
inline uint16_t toRgb555(uint32_t argb) {
  return static_cast<uint16_t>(((argb >> 19) & 0x1F) << 10 | ((argb >> 11) & 0x1F) << 5 | ((argb >> 3) & 0x1F));
}
inline uint32_t fromRgb555(uint16_t p) {
  uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
  return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
}

}  // namespace chip3d
