// Lock, unlock, flip, blit and flip status, vertical blank, scan line and colour keys.
#include "driver/common/chan.h"
#include "driver/common/fourcc.h"
#include "driver/ddraw/ddraw.h"

namespace {

// Gives the CPU access to surfaces and puts finished ones on screen, in step with the chip. Flip
// records each request in primaryFlip or overlayFlip and marks its notifier busy; Lock, later
// flips and the status calls then learn through TestPendingFlip whether it is still outstanding.
// Before their own channel stores, Flip and Unlock poll for free room, and fifoFree keeps what was
// left. Lock raises visibleLocked for a visible surface and Unlock drops it. The blank, scan-line
// and colour-key calls make no channel stores.
constexpr DWORD kCapsOverlay = 0x80;
constexpr DWORD kCapsTexture = 0x1000;
constexpr DWORD kCapsVideo = 0x4000;
constexpr DWORD kCapsVisible = 0x8000;
constexpr DWORD kCapsVideoPort = 0x8000000;
constexpr DWORD kSurfHasPixelFormat = 0x2000;
constexpr DWORD kPfFourCc = 0x4;
constexpr DWORD kLockWait = 1;
constexpr DWORD kFlipWait = 1;
constexpr DWORD kGbsCanBlt = 1;
constexpr DWORD kWaitBlockBegin = 1;
constexpr DWORD kWaitBlockEnd = 4;
constexpr DWORD kWaitTestVb = 0x80000006;
constexpr DWORD kKeyDestOverlay = 4;
constexpr DWORD kKeySrcBlt = 8;
// Bytes of channel room that both a flip and a lock of non-texture video memory insist on before
// going ahead.
constexpr uint32_t kFlipRoom = 124;

// Flip records and notifier surfaces hold 32-bit addresses, so a pointer must be cut the same way
// before it is compared with them.
uint32_t addr32(uintptr_t p) { return static_cast<uint32_t>(p); }

uint32_t primaryFormat(uint32_t bpp) { return bpp == 8 ? 0x1010000 : bpp == 16 ? 0x1000000 : 1; }

}  // namespace

// Returns "not handled" on success, so DirectDraw completes the lock; "handled" is returned only
// with an error in ddRVal.
DWORD HalLock(DDHAL_LOCKDATA* data) {
  GlobalDeviceRecord& d = dev();
  // A mode change is settled before the surface is looked at. This is also where the chip set-up
  // that DriverInit put off takes place, and the flag drops only after the reset has run.
  if (d.modeChanged != 0) {
    DrainNotifiers();
    MeasureRefresh();
    ResetChipState();
    d.modeChanged = 0;
  }
  DDRAWI_DDRAWSURFACE_LCL* lcl = data->lpDDSurface;
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  const DWORD caps = lcl->ddsCaps.dwCaps;
  if (d.channel == 0 && (caps & kCapsVideo)) {
    data->ddRVal = DDERR_SURFACELOST;
    return 1;
  }
  while (TestPendingFlip(addr32(g->fpVidMem), false) == DDERR_WASSTILLDRAWING) {
    if (!(data->dwFlags & kLockWait)) {
      data->ddRVal = DDERR_WASSTILLDRAWING;
      return 1;
    }
  }
  // Unlike the flip loop above, a blit still running on this surface is reported at once, even
  // when the caller asked to wait.
  if (d.channel != 0 && notifierBusy(d.bltNotifier) && d.bltNotifySurface == addr32(g->fpVidMem)) {
    data->ddRVal = DDERR_WASSTILLDRAWING;
    return 1;
  }
  // The CPU must not touch this memory while the engine may still be drawing, hence the
  // SyncEngine. Textures skip it and are only marked in dwReserved1.
  if ((caps & kCapsVideo) && !(caps & kCapsTexture)) {
    DrainNotifiers();
    const uint32_t free = chanFreeBytes(2);
    if (free < kFlipRoom) {
      d.fifoFree = static_cast<uint16_t>(free);
      data->ddRVal = DDERR_WASSTILLDRAWING;
      return 1;
    }
    SyncEngine();
    // Cannot wrap, since free is at least 124 here.
    d.fifoFree = static_cast<uint16_t>(free - 24);
    if (caps & kCapsVisible) d.visibleLocked = 1;
  }
  if (caps & kCapsTexture) lcl->dwReserved1 |= 0x80000000u;
  if (data->bHasRect) {
    // A surface with a format of its own (a YUV rectangle in an RGB mode) steps by its own bits.
    const bool ownFormat = lcl->dwFlags & kSurfHasPixelFormat;
    const uint32_t bits = ownFormat ? g->ddpfSurface.dwRGBBitCount : d.bitsPerPixel;
    // For a 16-bit surface with pitch 2048, left 10 and top 3 give an offset of 3 * 2048 + 2 * 10
    // = 6164. The division drops fractions, so 12 bits a pixel step by one byte.
    data->lpSurfData = reinterpret_cast<void*>(
        g->fpVidMem + static_cast<uintptr_t>(data->rArea.top) * static_cast<uint32_t>(g->lPitch) +
        uintptr_t{bits / 8} * static_cast<uint32_t>(data->rArea.left));
  }
  return 0;
}

DWORD HalUnlock(DDHAL_UNLOCKDATA* data) {
  GlobalDeviceRecord& d = dev();
  const DWORD caps = data->lpDDSurface->ddsCaps.dwCaps;
  if (d.channel == 0) {
    // Conversion and re-binding both store into the channel: without one an overlay is lost,
    // anything else is simply unlocked.
    if (caps & (kCapsVideo | kCapsOverlay)) {
      data->ddRVal = DDERR_SURFACELOST;
      return 1;
    }
    d.visibleLocked = 0;
    data->ddRVal = 0;
    return 1;
  }
  // Runs before the test below, so that objects disturbed by then are bound again within this same
  // unlock.
  if (caps & kCapsOverlay) ConvertPlanarYuv(data);
  if (d.objectsDisturbed != 0) {
    uint32_t free = chanFreeBytes(1);
    while (free < 24) free = chanFreeBytes(1);
    chanBind(1, zeph::HandleDefaultSub1);
    chanBind(2, zeph::HandleDefaultSub2);
    chanBind(3, zeph::HandleDefaultSub3);
    chanBind(4, zeph::HandleDefaultSub4);
    chanBind(5, d.bitsPerPixel == 8 ? zeph::HandleDefaultSub5At8 : zeph::HandleDefaultSub5);
    chanBind(6, zeph::HandleDefaultSub6);
    // Subchannel 7 gets no default object; clearing the record shows that none is known to be
    // bound there.
    d.subchannel7Object = 0;
    d.fifoFree = static_cast<uint16_t>(free - 24);
  }
  d.visibleLocked = 0;
  data->ddRVal = 0;
  return 1;
}

// Without the wait flag, an outstanding flip or a lack of room returns "still drawing" before
// anything has been changed, so the caller can simply try again. With it, the call spins through
// both and also stays until its own flip is done.
DWORD HalFlip(DDHAL_FLIPDATA* data) {
  GlobalDeviceRecord& d = dev();
  const bool wait = data->dwFlags & kFlipWait;
  while (TestPendingFlip(0, true) == DDERR_WASSTILLDRAWING) {
    if (!wait) {
      data->ddRVal = DDERR_WASSTILLDRAWING;
      return 1;
    }
  }
  DrainNotifiers();
  if (d.channel == 0) {
    data->ddRVal = DDERR_SURFACELOST;
    return 1;
  }
  uint32_t free = chanFreeBytes(1);
  while (free < kFlipRoom) {
    if (!wait) {
      d.fifoFree = static_cast<uint16_t>(free);
      data->ddRVal = DDERR_WASSTILLDRAWING;
      return 1;
    }
    free = chanFreeBytes(1);
  }
  DDRAWI_DDRAWSURFACE_LCL* targ = data->lpSurfTarg;
  DDRAWI_DDRAWSURFACE_LCL* curr = data->lpSurfCurr;
  DDRAWI_DDRAWSURFACE_GBL* tg = targ->lpGbl;
  const DWORD tcaps = targ->ddsCaps.dwCaps;
  // Height in the upper half, width in the lower: 640 by 480 becomes 0x01E00280.
  const uint32_t size = (uint32_t{tg->wHeight} << 16) | tg->wWidth;

  if (tcaps & (kCapsOverlay | kCapsVideoPort)) {
    if (!(tcaps & kCapsOverlay)) {
      data->ddRVal = DDERR_INVALIDSURFACETYPE;
      return 1;
    }
    overlayFlip.surfaceAddress = addr32(curr->lpGbl->fpVidMem);
    overlayFlip.pending = 1;
    overlayFlip.targetAddress = addr32(tg->fpVidMem);
    // Marked busy before the chip gets the new buffer; done afterwards, this could overwrite a
    // completion that had already arrived.
    notifierSetStatus(d.overlayFlipNotifier, 0xFF);
    const bool fourCc = (targ->dwFlags & kSurfHasPixelFormat) && (tg->ddpfSurface.dwFlags & kPfFourCc);
    const uint32_t fcc = fourCc ? tg->ddpfSurface.dwFourCC : 0;
    const uint32_t w = tg->wWidth, h = tg->wHeight;
    uint32_t offset, pitch;
    if (isNinePlanar(fcc)) {
      // The overlay shows the packed image, not the planes, and here it lies w * h * 10 / 8 bytes
      // past the surface start, rounded by align16. For 320 by 240 that is 96000 bytes. The 64-bit
      // product keeps large sizes from overflowing.
      offset = align16(uint64_t{addr32(tg->fpVidMem) - d.vidMemBase} + (uint64_t{w} * h * 10) / 8);
      pitch = packedPitch(w);
    } else if (fcc == FOURCC_YV12) {
      const uint32_t image = Yv12PackedImage(*tg);
      offset = image - d.vidMemBase;
      pitch = packedPitch(w);
    } else {
      offset = addr32(tg->fpVidMem) - d.vidMemBase;
      pitch = static_cast<uint32_t>(tg->lPitch);
    }
    // Moves to the first visible source pixel, at two bytes a pixel. With a pitch of 1280, source
    // position (16, 8) adds 8 * 1280 + 32 = 10272.
    offset += uint32_t{d.overlaySrcY} * pitch + uint32_t{d.overlaySrcX} * 2;
    // Flips alternate between two register sets of five words each, at 0x310 and 0x324.
    d.overlayBufferIndex ^= 1;
    const uint32_t base = 0x310 + 20 * d.overlayBufferIndex;
    chanBind(1, zeph::HandleOverlayBuffer);
    chanStore(1, base + 0, offset);
    chanStore(1, base + 4, pitch);
    chanStore(1, base + 8, size);
    chanStore(1, base + 12, fcc == FOURCC_UYVY ? 0x20001 : 0x20000);
    chanStore(1, base + 16, 0);
    chanBind(1, zeph::HandleSurfaceDst);
  } else {
    if (d.renderTargetDrawn) {
      // Drawing into the surface about to be shown has to finish first, or an incomplete frame
      // would appear.
      if (d.renderTarget == addr32(tg->fpVidMem)) SyncEngine();
      d.renderTargetDrawn = 0;
    }
    primaryFlip.surfaceAddress = addr32(curr->lpGbl->fpVidMem);
    primaryFlip.pending = 1;
    primaryFlip.targetAddress = addr32(tg->fpVidMem);
    notifierSetStatus(d.primaryFlipNotifier, 0xFF);
    chanBind(1, zeph::HandlePrimaryFlip);
    chanStore(1, 0x310, addr32(tg->fpVidMem) - d.vidMemBase);
    chanStore(1, 0x314, static_cast<uint32_t>(tg->lPitch));
    chanStore(1, 0x318, size);
    chanStore(1, 0x31C, primaryFormat(d.bitsPerPixel));
    chanStore(1, 0x320, 0);
    // Subchannel 1 was only borrowed for the flip, and goes to the destination surface object
    // again.
    chanBind(1, zeph::HandleSurfaceDst);
    scanLineToggle = scanLineToggle == 0 ? 1 : 0;
  }
  if (wait)
    while (TestPendingFlip(0, true) != 0) {
    }
  d.fifoFree = static_cast<uint16_t>(chanFreeBytes(7));
  data->ddRVal = 0;
  return 1;
}

// Only the "can blit" query looks at pending flips; any other is answered as done.
DWORD HalGetBltStatus(DDHAL_GETBLTSTATUSDATA* data) {
  if (data->dwFlags == kGbsCanBlt)
    data->ddRVal = TestPendingFlip(addr32(data->lpDDSurface->lpGbl->fpVidMem), false);
  else
    data->ddRVal = 0;
  return 1;
}

DWORD HalGetFlipStatus(DDHAL_GETFLIPSTATUSDATA* data) {
  data->ddRVal = TestPendingFlip(0, true);
  return 1;
}

DWORD HalWaitForVerticalBlank(DDHAL_WAITFORVERTICALBLANKDATA* data) {
  auto inBlank = [] { return ZephapiReadValue(500) != 0; };
  switch (data->dwFlags) {
    case kWaitBlockBegin:
      // Waits out a blank already in progress, so the call returns at the start of a fresh one and
      // not somewhere in the middle.
      while (inBlank()) {
      }
      while (!inBlank()) {
      }
      break;
    case kWaitBlockEnd:
      if (inBlank()) {
        while (inBlank()) {
        }
      } else {
        // Outside the blank, its end can only be seen after its beginning, so both edges are
        // waited for.
        while (!inBlank()) {
        }
        while (inBlank()) {
        }
      }
      break;
    case kWaitTestVb:
      data->bIsInVB = inBlank() ? 1 : 0;
      break;
    default:
      return 0;
  }
  data->ddRVal = 0;
  return 1;
}

// Calls alternate between two answers: from 0, the first reports a vertical blank and the second
// reads the line. A primary flip also turns the toggle, which swaps the answer that comes next.
DWORD HalGetScanLine(DDHAL_GETSCANLINEDATA* data) {
  scanLineToggle = scanLineToggle == 0 ? 1 : 0;
  if (scanLineToggle == 1) {
    data->ddRVal = DDERR_VERTICALBLANKINPROGRESS;
  } else {
    data->dwScanLine = ZephapiReadValue(502);
    data->ddRVal = 0;
  }
  return 1;
}

DWORD HalSetColorKey(DDHAL_SETCOLORKEYDATA* data) {
  // Drops key bits outside the mode's colour mask: with a mask of 0xFFFF, 0x1234F81F is stored as
  // 0xF81F. The key is only kept in the surface record here.
  const uint32_t mask = dev().colourMask;
  DDCOLORKEY key{data->ckNew.dwColorSpaceLowValue & mask, data->ckNew.dwColorSpaceHighValue & mask};
  switch (data->dwFlags) {
    case kKeySrcBlt: data->lpDDSurface->ddckCKSrcBlt = key; break;
    case kKeyDestOverlay: data->lpDDSurface->ddckCKDestOverlay = key; break;
    default: data->ddRVal = DDERR_UNSUPPORTED; return 1;
  }
  data->ddRVal = 0;
  return 1;
}
