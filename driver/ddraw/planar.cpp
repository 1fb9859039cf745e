// Planar YUV conversion at unlock: the chip builds the packed YUY2 copy that the overlay shows.
// The 4:1:0 formats' chroma planes go through the stretched 8-bit image under a pattern that lets
// one byte of every four through; luma and the YV12 planes move by memory-to-memory copies.
#include "driver/common/chan.h"
#include "driver/common/fourcc.h"
#include "driver/ddraw/ddraw.h"

namespace {

constexpr uint32_t kHandlePattern = 0x80021050;
constexpr uint32_t kHandleStretched8 = 0x80021600;
constexpr uint32_t kCopyLuma9 = 0x80023FE0;
constexpr uint32_t kCopyYv12Y = 0x80023FD0, kCopyYv12U = 0x80023FD1, kCopyYv12V = 0x80023FD2;
constexpr uint32_t kCopyLines = 0x80023FE3;

void copyObject(uint32_t handle, uint32_t in, uint32_t out, uint32_t inPitch, uint32_t outPitch,
                uint32_t length, uint32_t lines, uint32_t format) {
  chanBind(7, handle);
  chanStore(7, 0x30C, in);
  chanStore(7, 0x310, out);
  chanStore(7, 0x314, inPitch);
  chanStore(7, 0x318, outPitch);
  chanStore(7, 0x31C, length);
  chanStore(7, 0x320, lines);
  chanStore(7, 0x324, format);
  chanStore(7, 0x328, 0);
}

// One chroma plane of a 4:1:0 surface, a byte of every group of four under the pattern `bits`.
void chromaPlane(FifoRun& f, const uint8_t* plane, uint32_t w, uint32_t h, uint32_t w4, uint32_t bits,
                 bool withPattern) {
  const uint32_t cw = (w + 3) / 4, ch = (h + 3) / 4;
  if (withPattern) {
    chanBind(7, kHandlePattern);
    chanStore(7, 0x318, bits);
    chanStore(7, 0x31C, bits);
  }
  chanStore(5, 0x304, ch << 16 | cw);
  chanStore(5, 0x310, 0);
  chanStore(5, 0x314, h << 16 | (w4 * 2));
  chanStore(5, 0x308, 0x800000);
  chanStore(5, 0x30C, 0x400000);
  chanStore(5, 0x318, 0);
  // Rows go as whole words; the chip drops the bytes past the row's end.
  const uint32_t words = (cw + 3) / 4;
  for (uint32_t r = 0; r < ch; ++r) {
    const uint8_t* row = plane + size_t(r) * cw;
    auto word = [&](uint32_t k) {
      uint32_t v = 0;
      for (uint32_t b = 0; b < 4 && 4 * k + b < cw; ++b) v |= uint32_t(row[4 * k + b]) << (8 * b);
      return v;
    };
    uint32_t k = 0;
    for (; words - k >= 4; k += 4) {
      f.room(16);
      for (uint32_t j = 0; j < 4; ++j) chanStore(5, 0x400 + 4 * j, word(k + j));
    }
    if (k < words) {
      f.room(16);
      for (uint32_t j = 0; k < words; ++j, ++k) chanStore(5, 0x400 + 4 * j, word(k));
    }
  }
}

}  // namespace

uint32_t Yv12PackedImage(const DDRAWI_DDRAWSURFACE_GBL& g) {
  // Each YV12 surface with a packed image of its own converts into it.
  return static_cast<uint32_t>(g.dwReserved1);
}

bool PlanarConvertible(const DDRAWI_DDRAWSURFACE_LCL& s) {
  const GlobalDeviceRecord& d = dev();
  const DDRAWI_DDRAWSURFACE_GBL& g = *s.lpGbl;
  const uint32_t fcc = g.ddpfSurface.dwFourCC, w = g.wWidth, h = g.wHeight;
  const uint32_t at = static_cast<uint32_t>(g.fpVidMem);
  if (isNinePlanar(fcc))
    return w % 4 == 0 && h % 4 == 0 && (s.ddsCaps.dwCaps & DDSCAPS_LOCALVIDMEM) && at >= d.vidMemBase &&
           at < d.vidMemEnd;
  if (fcc == FOURCC_YV12)
    return w % 4 == 0 && d.yv12Buffer != 0 && at >= d.yv12Buffer && Yv12PackedImage(g) >= d.vidMemBase &&
           Yv12PackedImage(g) < d.vidMemEnd;
  return true;
}

DWORD ConvertPlanarYuv(DDHAL_UNLOCKDATA* data) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_LCL& s = *data->lpDDSurface;
  const DDRAWI_DDRAWSURFACE_GBL& g = *s.lpGbl;
  const uint32_t fcc = (s.dwFlags & DDRAWISURF_HASPIXELFORMAT) ? g.ddpfSurface.dwFourCC : 0;
  data->ddRVal = DD_OK;
  if (!isNinePlanar(fcc) && fcc != FOURCC_YV12) return 1;
  // Sizes the layouts do not cover would write past the surface: left unconverted, and the
  // overlay refuses to show them.
  if (!PlanarConvertible(s)) return 1;
  const uint32_t w = g.wWidth, h = g.wHeight;
  const uint32_t w4 = (w + 3) & ~3u, h4 = (h + 3) & ~3u;
  const uint32_t pitch = packedPitch(w);
  DrainNotifiers();
  FifoRun f;
  if (isNinePlanar(fcc)) {
    const uint32_t surface = static_cast<uint32_t>(g.fpVidMem) - d.vidMemBase;
    const uint32_t packed = surface + align16((uint64_t{h} * w4 * 10) / 8);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(g.fpVidMem);
    const uint8_t* vPlane = base + size_t(h4) * w4;
    const uint8_t* uPlane = vPlane + size_t((w + 3) / 4) * ((h + 3) / 4);
    d.yuvConversionBusy = 1;
    f.room(68);
    chanStore(0, 0x300, 0xC0);
    chanStore(1, 0x300, 0x01010000);
    chanStore(1, 0x30C, packed);
    chanStore(1, 0x308, pitch);
    chanBind(7, kHandlePattern);
    chanStore(7, 0x308, 1);
    chanStore(7, 0x314, 0xFFFFFFFF);
    chanStore(7, 0x310, 0);
    chanStore(7, 0x318, 0x11111111);
    chanStore(7, 0x31C, 0x11111111);
    chanBind(5, kHandleStretched8);
    chromaPlane(f, vPlane, w, h, w4, 0x11111111, false);
    f.room(44);
    chromaPlane(f, uPlane, w, h, w4, 0x44444444, true);
    f.room(48);
    const uint32_t depth = d.bitsPerPixel;
    chanBind(5, depth == 8 ? zeph::HandleDefaultSub5At8 : zeph::HandleDefaultSub5);
    chanStore(7, 0x310, 0xFF00);
    chanStore(1, 0x300, depth == 8 ? 0x01010000u : depth == 16 ? 0x01000000u : 0x00000001u);
    copyObject(kCopyLuma9, surface, packed, w4, pitch, w4, h, 0x201);
  } else {
    const uint32_t out = Yv12PackedImage(g) - d.vidMemBase;
    const uint32_t y = static_cast<uint32_t>(g.fpVidMem) - d.yv12Buffer;
    const uint32_t v = y + h4 * w4, u = v + (h4 * w4) / 4;
    f.room(72);
    copyObject(kCopyYv12V, v, out + 3, w4 / 2, 2 * pitch, w4 / 2, h4 / 2, 0x401);
    copyObject(kCopyYv12U, u, out + 1, w4 / 2, 2 * pitch, w4 / 2, h4 / 2, 0x401);
    f.room(72);
    copyObject(kCopyYv12Y, y, out, w4, pitch, w4, h, 0x201);
    copyObject(kCopyLines, out + 1, out + pitch + 1, 2 * pitch, 2 * pitch, pitch / 2, h / 2, 0x202);
  }
  d.subchannel7Object = 0;
  f.done();
  return 1;
}
