// The hardware overlay: showing, moving and hiding a YUV surface in a window of the screen, and
// the display-bandwidth check that decides whether graphics and an overlay fit together.
#include "driver/common/chan.h"
#include "driver/common/fourcc.h"
#include "driver/ddraw/ddraw.h"

namespace {

constexpr uint32_t kMaxAutoflip = 8;  // surfaces one show programs at most (guards a ringed list)
// Thousandths, so 1000 is one to one. ArbitrationCalc writes it on success and leaves the old
// value on failure, so readers call OverlayBandwidthOk first and use this only when it returns
// nonzero.
uint32_t gMinStretch = 0;

uint32_t fourCcOf(const DDRAWI_DDRAWSURFACE_LCL& s) {
  return (s.dwFlags & DDRAWISURF_HASPIXELFORMAT) ? s.lpGbl->ddpfSurface.dwFourCC : 0;
}

// Clock in kHz from a PLL's values; 0 when the values cannot make one.
uint32_t pllClock(uint32_t ref, uint32_t m, uint32_t n, uint32_t p) {
  // m is a divisor, and shifting a 32-bit value by 32 or more is undefined in C++, so both are
  // turned away before the arithmetic.
  if (m == 0 || p >= 32) return 0;
  // With ref 13500000, n 100, p 1 and m 5: 1350000000 is halved to 675000000, then divided to
  // 135000000 and to 135000 kHz.
  return ((ref * n) >> p) / m / 1000;
}

struct OverlaySet {
  uint32_t offset, pitch, size, format;
};

// Builds the register values for one of the two buffer sets. Offsets count from the start of video
// memory, and planar formats point at the packed copy made by ConvertPlanarYuv, since the planes
// themselves are not shown.
OverlaySet setFor(const DDRAWI_DDRAWSURFACE_LCL& s, uint32_t set, uint32_t sl, uint32_t st, uint32_t sw,
                  uint32_t sh, DWORD flags) {
  const GlobalDeviceRecord& d = dev();
  const DDRAWI_DDRAWSURFACE_GBL& g = *s.lpGbl;
  const uint32_t fcc = fourCcOf(s);
  const uint32_t at = static_cast<uint32_t>(g.fpVidMem);
  OverlaySet r{};
  if (isNinePlanar(fcc)) {
    // The packed copy lies behind the planes, which are given 10 bits a pixel: 96000 bytes for
    // 320x240. ConvertPlanarYuv computes the same place when it writes, so the two formulas must
    // change together.
    r.offset = align16(uint64_t{at - d.vidMemBase} + (uint64_t{g.wHeight} * g.wWidth * 10) / 8);
    r.pitch = packedPitch(g.wWidth);
  } else if (fcc == FOURCC_YV12) {
    r.offset = Yv12PackedImage(g) - d.vidMemBase;
    r.pitch = packedPitch(g.wWidth);
  } else {
    r.offset = at - d.vidMemBase;
    r.pitch = static_cast<uint32_t>(g.lPitch);
  }
  // Moves to the source rectangle's corner at two bytes a pixel: with a pitch of 640, top 10 and
  // left 8 add 6400 + 16 bytes.
  r.offset += r.pitch * st + sl * 2;
  const bool portUyvy = fcc == FOURCC_UYVY && (s.ddsCaps.dwCaps & DDSCAPS_VIDEOPORT);
  if (portUyvy && (flags & DDOVER_BOB) && set == 1 && sh >= 120) r.pitch |= 2;
  // Height in the upper half, width in the lower: 320x240 gives 0x00F00140.
  r.size = sh << 16 | sw;
  r.format = fcc == FOURCC_UYVY ? 0x20001 : 0x20000;
  if (portUyvy && (flags & DDOVER_AUTOFLIP)) r.format = set == 0 ? 0x04020001 : 0x02020001;
  return r;
}

// The sets lie 20 bytes apart, set 0 at 0x310 and set 1 at 0x324. The caller must already have
// bound the overlay buffer object in subchannel 7 and reserved 20 bytes of room.
void writeSet(uint32_t set, const OverlaySet& s) {
  const uint32_t base = 0x310 + 20 * set;
  chanStore(7, base + 0, s.offset);
  chanStore(7, base + 4, s.pitch);
  chanStore(7, base + 8, s.size);
  chanStore(7, base + 12, s.format);
  chanStore(7, base + 16, 0);
}

}  // namespace

// Searches the smallest stretch (thousandths) at which the overlay's and the graphics' demands
// leave the memory enough slack, trying bursts of 128, 64 and 32.
bool ArbitrationCalc(uint32_t bpp, uint32_t pixelKhz, uint32_t memoryKhz, uint32_t memoryWidth) {
  if (memoryKhz == 0 || pixelKhz == 0) return false;
  // Fixed point with 1024 as one. A pixel clock of 135000 over a memory clock of 100000 gives R =
  // 1382, and a 128-bit memory gives W = 16384.
  const int64_t R = int64_t(pixelKhz) * 1024 / memoryKhz;
  const int64_t W = int64_t(memoryWidth) * 1024 / 8;
  const int64_t K = -22528 * (int64_t(memoryWidth) / 8);
  const int64_t B = bpp / 8;
  // A burst is tried at stretches 1000 to 8000 before the next smaller one starts again at 1000,
  // so 128 at 3000 wins over 64 at 1000.
  for (int64_t v : {128, 64, 32}) {
    int64_t S = 1000, L1 = 0;
    bool retry = false;
    for (;;) {
      // X is the overlay's demand, which falls as the stretch grows: R = 1382 gives 2830 at S =
      // 1000 and 1415 at 2000. Y is the graphics' demand and does not depend on S.
      const int64_t X = R * 2048 / S, Y = B * R;
      bool success = false;
      // Both demands must stay below the memory's width; this also keeps the divisors W - X and W
      // - Y above zero.
      if (X < W && Y < W) {
        if (!retry) L1 = (31 * X + 65536) / 8192 + 1;
        if (L1 >= 32 - v / 8) {
          retry = false;
        } else {
          const int64_t L2 = (((24 * 8192 + 31 * (W - X) + K) / (W - X) + 31) * Y + 65536) / 8192 + 1;
          if (L2 >= 32) {
            retry = false;
          } else {
            const int64_t U = ((31 * (W - Y) + 32 * 8192 + K) / (W - Y)) * X;
            if (U > (24 - v / 8) * 8192) retry = true;
            else success = true;
          }
        }
      }
      if (success) {
        gMinStretch = static_cast<uint32_t>(S);
        return true;
      }
      // A retry keeps S and raises L1 until it reaches 32 - v / 8 (16 for a burst of 128); that
      // clears retry, and the search moves on to the next stretch.
      if (retry) {
        ++L1;
      } else if (S < 8000) {
        S += 200;
      } else {
        break;
      }
    }
  }
  return false;
}

// The clocks are read again on each call, so the answer follows the current mode. A PLL that
// yields 0 makes ArbitrationCalc refuse.
DWORD OverlayBandwidthOk(DWORD /*caps*/) {
  if (ZephapiReadValue(79) != 0) return 0;
  const uint32_t ref = ZephapiReadValue(6);
  const uint32_t memory = pllClock(ref, ZephapiReadValue(130), ZephapiReadValue(131), ZephapiReadValue(133));
  const uint32_t pixel = pllClock(ref, ZephapiReadValue(120), ZephapiReadValue(121), ZephapiReadValue(123));
  return ArbitrationCalc(dev().bitsPerPixel, pixel, memory, ZephapiReadValue(110)) ? 1 : 0;
}

// 40000 lies far above the 8000 at which the search ends, so it cannot be mistaken for a found
// stretch.
DWORD MinOverlayStretch(DWORD caps) { return OverlayBandwidthOk(caps) ? gMinStretch : 40000; }

DWORD HalUpdateOverlay(DDHAL_UPDATEOVERLAYDATA* data) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_LCL& src = *data->lpDDSrcSurface;
  const uint32_t fcc = fourCcOf(src);
  if (!isKnownYuv(fcc)) {
    data->ddRVal = DDERR_INVALIDSURFACETYPE;
    return 1;
  }
  if (!(src.ddsCaps.dwCaps & DDSCAPS_OVERLAY)) {
    data->ddRVal = DDERR_NOTAOVERLAYSURFACE;
    return 1;
  }
  DrainNotifiers();
  if (d.channel == 0) {
    data->ddRVal = DDERR_SURFACELOST;
    return 1;
  }
  // Alternates between sets 0 and 1, so a plain show writes the other set than the call before it.
  d.overlayBufferIndex ^= 1;
  const uint32_t s = d.overlayBufferIndex;
  if (data->dwFlags & DDOVER_HIDE) {
    FifoRun f;
    f.room(32);
    chanBind(7, zeph::HandleOverlayKey);
    chanStore(7, 0x30C, 0);
    chanBind(7, zeph::HandleOverlayBuffer);
    writeSet(s, {0, 0, 0, fcc == FOURCC_UYVY ? 0x20001u : 0x20000u});
    d.subchannel7Object = 0;
    d.halInfo.ddCaps.dwCurrVisibleOverlays = 0;
    f.done();
    data->ddRVal = DD_OK;
    return 1;
  }
  const RECTL& rd = data->rDest;
  const RECTL& rs = data->rSrc;
  if (rd.left < 0 || rd.top < 0) {
    data->ddRVal = DDERR_INVALIDPOSITION;
    return 1;
  }
  // Rectangles come from the application: an empty one would divide by zero below.
  if (rd.right <= rd.left || rd.bottom <= rd.top || rs.right <= rs.left || rs.bottom <= rs.top || rs.left < 0 ||
      rs.top < 0) {
    data->ddRVal = DDERR_INVALIDRECT;
    return 1;
  }
  // A planar surface its conversion left alone has no packed copy to show.
  if (!PlanarConvertible(src)) {
    data->ddRVal = DDERR_INVALIDSURFACETYPE;
    return 1;
  }
  const uint32_t sw = uint32_t(rs.right - rs.left), sh = uint32_t(rs.bottom - rs.top);
  // Rounds up to an even size of at least 2: 1 becomes 2, 320 becomes 322. The divisors dw - 1 and
  // dh - 1 below therefore cannot be zero.
  const uint32_t dw = (uint32_t(rd.right - rd.left) + 2) & ~1u, dh = (uint32_t(rd.bottom - rd.top) + 2) & ~1u;
  if (!OverlayBandwidthOk(src.ddsCaps.dwCaps) || uint64_t(dw) * 1000 / sw < gMinStretch) {
    data->ddRVal = DDERR_OUTOFCAPS;
    return 1;
  }
  // Source step per destination pixel with 20 fraction bits: 320 shown over 642 gives 20905984 /
  // 641 = 32614, shifted to 521824, about half of 1 << 20.
  const uint32_t xs = uint32_t((int32_t((sw - 1) << 16) / int32_t(dw - 1)) << 4);
  const uint32_t ys = uint32_t((int32_t((sh - 1) << 16) / int32_t(dh - 1)) << 4);
  // The surfaces this show programs.
  DDRAWI_DDRAWSURFACE_LCL* list[kMaxAutoflip] = {&src};
  uint32_t count = 1;
  if (data->dwFlags & DDOVER_AUTOFLIP)
    for (ATTACHLIST* a = src.lpAttachList; a && count < kMaxAutoflip; a = a->lpLink) {
      if (!a->lpAttached || a->lpAttached == &src) break;
      list[count++] = a->lpAttached;
    }
  notifierSpin(d.overlayFlipNotifier);
  FifoRun f;
  // Four bytes for each of three binds and six stores, plus five stores per buffer set: 56 bytes
  // for a single surface. Adding a store means raising this count.
  f.room(4 * (9 + 5 * count));
  notifierSetStatus(d.overlayFlipNotifier, 0xFF);
  const uint32_t point = uint32_t(rd.top) << 16 | uint32_t(rd.left);
  chanBind(7, zeph::HandleOverlayScaler);
  chanStore(7, 0x308, point);
  chanStore(7, 0x300, xs);
  chanStore(7, 0x304, ys);
  chanBind(7, zeph::HandleOverlayBuffer);
  const uint32_t sl = uint32_t(rs.left), st = uint32_t(rs.top);
  if (!(data->dwFlags & DDOVER_AUTOFLIP)) {
    writeSet(s, setFor(src, s, sl, st, sw, sh, data->dwFlags));
  } else {
    // Surfaces go to the sets in turn, so a chain of four writes 0, 1, 0, 1.
    for (uint32_t i = 0; i < count; ++i) writeSet(i & 1, setFor(*list[i], i & 1, sl, st, sw, sh, data->dwFlags));
  }
  d.subchannel7Object = 0;
  d.overlaySrcX = static_cast<uint16_t>(sl);
  d.overlaySrcY = static_cast<uint16_t>(st);
  // The marker sets bits above the colour, so a key of colour 0 still differs from the 0 that
  // means no key. At 16 bits, 0x7C1F becomes 0xFC1F.
  static const uint32_t marker[3] = {0xFF00, 0x8000, 0xFF000000};
  const uint32_t key = (data->dwFlags & DDOVER_KEYDESTOVERRIDE)
                           ? data->overlayFX.dckDestColorkey.dwColorSpaceLowValue |
                                 marker[d.bitsPerPixel == 8 ? 0 : d.bitsPerPixel == 16 ? 1 : 2]
                           : 0;
  chanBind(7, zeph::HandleOverlayKey);
  chanStore(7, 0x308, point);
  chanStore(7, 0x30C, dh << 16 | dw);
  chanStore(7, 0x304, key);
  // The first show records the owner, against which createFourCc checks new overlays; later shows
  // leave it alone while the overlay is visible.
  if (d.halInfo.ddCaps.dwCurrVisibleOverlays == 0) {
    d.halInfo.ddCaps.dwCurrVisibleOverlays = 1;
    d.overlayOwner = &src;
  }
  f.done();
  data->ddRVal = DD_OK;
  return 1;
}

DWORD HalSetOverlayPosition(DDHAL_SETOVERLAYPOSITIONDATA* data) {
  GlobalDeviceRecord& d = dev();
  if (!(data->lpDDSrcSurface->ddsCaps.dwCaps & DDSCAPS_OVERLAY)) {
    data->ddRVal = DDERR_NOTAOVERLAYSURFACE;
    return 1;
  }
  if (data->lXPos < 0 || data->lYPos < 0) {
    data->ddRVal = DDERR_INVALIDPOSITION;
    return 1;
  }
  DrainNotifiers();
  if (d.channel == 0) {
    data->ddRVal = DDERR_SURFACELOST;
    return 1;
  }
  FifoRun f;
  f.room(16);
  // The position is held by both the key and the scaler object, so the same point is stored in
  // both; updating one alone would leave them disagreeing.
  const uint32_t point = uint32_t(data->lYPos) << 16 | (uint32_t(data->lXPos) & 0xFFFF);
  chanBind(7, zeph::HandleOverlayKey);
  chanStore(7, 0x308, point);
  chanBind(7, zeph::HandleOverlayScaler);
  chanStore(7, 0x308, point);
  // The scaler object stays bound after this call, so the record names it instead of being zeroed.
  d.subchannel7Object = zeph::HandleOverlayScaler;
  f.done();
  data->ddRVal = DD_OK;
  return 1;
}
