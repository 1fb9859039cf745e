// Surface memory: what can be created, where each surface goes (local video memory, AGP memory or
// movable global memory), the YUV layouts, the system-memory YUV slots and the YV12 buffer.
#include <algorithm>

#include "driver/common/chan.h"
#include "driver/common/estimate.h"
#include "driver/common/fourcc.h"
#include "driver/ddraw/ddraw.h"

namespace {

// These carry the same bit values as the DDSCAPS_ constants of ddraw.h, so they can be tested
// directly against dwCaps.
constexpr DWORD kCapsAlpha = 0x2;
constexpr DWORD kCapsBackBuffer = 0x4;
constexpr DWORD kCapsFlip = 0x10;
constexpr DWORD kCapsFrontBuffer = 0x20;
constexpr DWORD kCapsOffscreen = 0x40;
constexpr DWORD kCapsOverlay = 0x80;
constexpr DWORD kCapsPalette = 0x100;
constexpr DWORD kCapsPrimary = 0x200;
constexpr DWORD kCapsSystem = 0x800;
constexpr DWORD kCapsTexture = 0x1000;
constexpr DWORD kCapsVideo = 0x4000;
constexpr DWORD kCapsVisible = 0x8000;
constexpr DWORD kCapsZBuffer = 0x20000;
constexpr DWORD kCapsHwCodec = 0x100000;
constexpr DWORD kCapsModeX = 0x200000;
constexpr DWORD kCapsMipMap = 0x400000;
constexpr DWORD kCapsVideoPort = 0x8000000;
constexpr DWORD kCapsLocal = 0x10000000;
constexpr DWORD kCapsNonLocal = 0x20000000;

constexpr DWORD kPfFourCc = 0x4;
constexpr DWORD kPfPalette8 = 0x20;
constexpr DWORD kPfRgb = 0x40;
constexpr DWORD kPfZBuffer = 0x400;
constexpr DWORD kSurfHasPixelFormat = 0x2000;
constexpr DWORD kSdHeight = 0x2;
constexpr DWORD kSdWidth = 0x4;
constexpr DWORD kSdBackBufferCount = 0x20;
constexpr uint32_t kGlobalFlags = 0x2042;  // movable, zero-initialised, shareable
// Reach of the AGP window above agpLinearBase; takeYv12Slot uses it to tell whether a slot lies in
// AGP memory.
constexpr uint32_t kAgpSpan = 0x1FFFFFF;

// Size of the YV12 buffer's slots and their count; set while the buffer exists.
uint32_t gYv12SlotBytes = 0;
// Includes slot 0, which belongs to the surface that created the buffer.
uint32_t gYv12SlotCount = 0;

// The device record keeps addresses in 32 bits, so a surface's pointer must be narrowed this way
// before it is compared with one of them.
uint32_t addr32(uintptr_t p) { return static_cast<uint32_t>(p); }

// The pixel format is read only when the surface says it has one. A FourCC of 0 with the flag set
// still counts, and takes the mode's own format.
bool isFourCcSurface(const DDRAWI_DDRAWSURFACE_LCL* lcl) {
  return (lcl->dwFlags & kSurfHasPixelFormat) && (lcl->lpGbl->ddpfSurface.dwFlags & kPfFourCc);
}

// A linear block of DirectDraw's heap (0 local video memory, 1 AGP); 0 when it does not fit.
uintptr_t heapAlloc(DDRAWI_DIRECTDRAW_GBL* dd, DWORD heap, uint64_t bytes) {
  // Sizes are computed in 64 bits; one that does not fit a DWORD is refused here instead of being
  // cut short by the cast below.
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return 0;
  return DDHAL32_VidMemAlloc(dd, static_cast<int>(heap), static_cast<DWORD>(bytes), 1);
}

// An address of 0 is ignored, so callers need not test whether the placement succeeded.
void heapFree(DDRAWI_DIRECTDRAW_GBL* dd, DWORD heap, uintptr_t p) {
  if (p != 0) DDHAL32_VidMemFree(dd, static_cast<int>(heap), p);
}

// Movable global memory kept locked for the surface's life; 0 on failure.
uintptr_t globalPlace(uint64_t bytes, uintptr_t* handle) {
  *handle = 0;
  // The handle has already been cleared, so on failure the caller holds 0, which globalRelease
  // ignores.
  if (bytes == 0 || bytes > 0xFFFFFFFFu) return 0;
  HGLOBAL h = GlobalAlloc(kGlobalFlags, static_cast<SIZE_T>(bytes));
  if (!h) return 0;
  void* p = GlobalLock(h);
  if (!p) {
    GlobalFree(h);
    return 0;
  }
  *handle = reinterpret_cast<uintptr_t>(h);
  // The caller must keep both values: the address is for access, while only the handle can unlock
  // and free the block.
  return reinterpret_cast<uintptr_t>(p);
}

// Takes the handle from globalPlace, not the address. Zero is accepted and does nothing, which
// lets surfaces without global memory pass through.
void globalRelease(uintptr_t handle) {
  if (handle == 0) return;
  HGLOBAL h = reinterpret_cast<HGLOBAL>(handle);
  GlobalUnlock(h);
  GlobalFree(h);
}

// Each take needs a give of the same byte count or the estimate drifts. The destroy path
// recomputes that count from the surface's size, pitch and caps, so a change to a size formula
// must reach both sides.
void take(uint64_t bytes) { dev().freeMemoryEstimate = estimateTake(dev().freeMemoryEstimate, bytes); }
void give(uint64_t bytes) { dev().freeMemoryEstimate = estimateGive(dev().freeMemoryEstimate, bytes); }

// Catches up after a mode change before surfaces are judged or placed. The flag is cleared last,
// so the work runs once per change.
void recoverModeChange() {
  GlobalDeviceRecord& d = dev();
  if (d.modeChanged == 0) return;
  MeasureRefresh();
  ResetChipState();
  d.modeChanged = 0;
}

// Room for the planes at 10 bits a pixel plus the packed copy behind them. A 320x240 surface needs
// 96000 bytes for the planes and 240 rows of packedPitch(320).
uint64_t ninePlanarBytes(uint32_t w, uint32_t h) {
  return align16(uint64_t{packedPitch(w)} * h + (uint64_t{w} * h * 10) / 8);
}
// Twelve bits a pixel, with the height rounded up to a multiple of four: 320x238 counts as 240
// rows and takes 115200 bytes.
uint64_t yv12SlotBytes(uint32_t w, uint32_t h) { return align16((uint64_t{w} * ((h + 3) & ~3u) * 12) / 8); }
uint64_t yv12PackedBytes(uint32_t w, uint32_t h) { return uint64_t{packedPitch(w)} * ((h + 3) & ~3u); }

// Turns a bit depth into a shift from pixels to bytes: 8 gives 0, 16 gives 1 and 32 gives 2.
uint32_t textureShift(DWORD bits) { return bits / 16; }

// Budget charge of a texture: its size when square, else twice the square of the longer edge;
// a third more unless the request brings its own mip chain.
uint64_t textureCharge(uint32_t w, uint32_t h, uint64_t size, DWORD caps) {
  // A 256x128 texture of 65536 bytes is charged 2 * 256 * 256 = 131072, and without a mip chain of
  // its own 43690 more, 174762 in all. A square one starts from its real size.
  uint64_t m = std::max(w, h);
  uint64_t a = w == h ? size : 2 * m * m;
  if (!(caps & kCapsMipMap)) a += a / 3;
  return a;
}

// FourCC surfaces. Each step returns 0 when placed, 1 to skip (DirectDraw places it), or an error
// result.
constexpr DWORD kSkip = 1;

// How a FourCC surface is laid out and placed.
enum class FourCcLayout {
  Rgb,         // FourCC 0: the mode's own format, in video or global memory
  NinePlanar,  // the planes, then a packed copy; an overlay must be in video memory
  Yv12,        // a slot of the shared YV12 buffer, and a packed image in video memory
  Packed,      // YUY2 and UYVY: video memory, else global memory with a YUV slot
};

// The pixel format each FourCC gets (FourCC 0 takes the mode's, kRgbFormats) and its layout.
struct FourCcFormat {
  uint32_t fourCc;
  uint32_t bits;
  DWORD red, green, blue;
  FourCcLayout layout;
};
const FourCcFormat kFourCcFormats[] = {
    {FOURCC_IV31, 9, 0, 0, 0, FourCcLayout::NinePlanar},
    {FOURCC_IV32, 9, 0, 0, 0, FourCcLayout::NinePlanar},
    {FOURCC_IF09, 9, 0, 0, 0, FourCcLayout::NinePlanar},
    {FOURCC_YVU9, 9, 0, 0, 0, FourCcLayout::NinePlanar},
    {FOURCC_YV12, 12, 0, 0, 0, FourCcLayout::Yv12},
    {FOURCC_YUY2, 16, 0x00FF00FF, 0x0000FF00, 0xFF000000, FourCcLayout::Packed},
    {FOURCC_UYVY, 16, 0xFF00FF00, 0x000000FF, 0x00FF0000, FourCcLayout::Packed},
};
// FourCC 0 by the mode's depth; any depth but 8 and 16 takes the 32-bit masks.
const FourCcFormat kRgbFormats[] = {
    {0, 8, 0, 0, 0, FourCcLayout::Rgb},
    {0, 16, 0x7C00, 0x3E0, 0x1F, FourCcLayout::Rgb},
    {0, 32, 0xFF0000, 0xFF00, 0xFF, FourCcLayout::Rgb},
};

// The format of `fcc` in a mode of `bpp` bits; null for a FourCC the driver does not lay out.
const FourCcFormat* fourCcFormat(uint32_t fcc, uint32_t bpp) {
  // FourCC 0 does not fail: it picks a row by depth. Null is possible only for a nonzero code that
  // the table lacks, and createFourCc turns that into a skip.
  if (fcc == 0) return &kRgbFormats[bpp == 8 ? 0 : bpp == 16 ? 1 : 2];
  for (const FourCcFormat& f : kFourCcFormats)
    if (f.fourCc == fcc) return &f;
  return nullptr;
}

void setPixelFormat(DDPIXELFORMAT& pf, const FourCcFormat& f, uint32_t bpp) {
  // RGB takes the mode's real depth, not the row's, because the last row also serves depths other
  // than 32.
  pf.dwRGBBitCount = f.layout == FourCcLayout::Rgb ? bpp : f.bits;
  pf.dwRBitMask = f.red, pf.dwGBitMask = f.green, pf.dwBBitMask = f.blue;
  if (f.layout == FourCcLayout::Rgb && bpp == 8) pf.dwFlags |= kPfPalette8;
}

// The surface in movable global memory: caps say system memory.
DWORD placeInGlobal(DDRAWI_DDRAWSURFACE_LCL* lcl, uint64_t size) {
  // A nonzero dwReserved1 later tells HalDestroySurface that the memory is global and how to free
  // it. The surface's fields change only once the block exists, and the free-memory estimate is
  // not charged.
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  uintptr_t handle;
  const uintptr_t p = globalPlace(size, &handle);
  if (!p) return DDERR_OUTOFMEMORY;
  g->fpVidMem = p;
  g->dwReserved1 = handle;
  lcl->ddsCaps.dwCaps |= kCapsSystem;
  return 0;
}

// FourCC 0 and the 9-bit planar group: local video memory when asked for, else global memory.
DWORD placeLinear(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, FourCcLayout layout) {
  // Sets the pitch first, because the size and the later give in HalDestroySurface are derived
  // from it. For the planar group the pitch is the luma width, and the packed copy is counted in
  // the size.
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  DWORD& caps = lcl->ddsCaps.dwCaps;
  const uint32_t w = g->wWidth, h = g->wHeight, bpp = dev().bitsPerPixel;
  uint64_t size;
  if (layout == FourCcLayout::Rgb) {
    g->lPitch = static_cast<LONG>(align16(uint64_t{bpp / 8} * w));
    size = uint64_t{h} * static_cast<uint32_t>(g->lPitch);
  } else {
    g->lPitch = static_cast<LONG>(w);
    size = ninePlanarBytes(w, h);
  }
  if (caps & kCapsVideo) {
    uintptr_t p = heapAlloc(dd, 0, size);
    if (p) {
      g->fpVidMem = p;
      caps = (caps & ~kCapsSystem) | kCapsLocal;
      take(size);
      return 0;
    }
    // A planar overlay must be in video memory, so it fails here. Other surfaces fall through to
    // global memory and may keep kCapsVideo beside kCapsSystem, which is why HalDestroySurface
    // looks at both bits.
    if (layout == FourCcLayout::NinePlanar && (caps & kCapsOverlay)) return DDERR_OUTOFMEMORY;
  }
  return placeInGlobal(lcl, size);
}

// A YV12 surface's packed image in local video memory; none when video memory was not asked for.
struct Yv12Packed {
  // Zero means no packed image was placed, and dropYv12Packed then has no heap block to undo.
  uintptr_t at = 0;
  uint64_t bytes = 0;
};

DWORD placeYv12Packed(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, Yv12Packed* packed) {
  GlobalDeviceRecord& d = dev();
  packed->at = heapAlloc(dd, 0, packed->bytes);
  // Only an overlay depends on the packed image; another surface carries on without one.
  if (!packed->at) return (lcl->ddsCaps.dwCaps & kCapsOverlay) ? DDERR_OUTOFMEMORY : 0;
  lcl->ddsCaps.dwCaps |= kCapsLocal;
  take(packed->bytes);
  // The first YV12 surface arrives before the shared buffer exists and takes target A; later ones
  // take B. This works only while the packed image is placed before the buffer is created.
  if (d.yv12Buffer == 0) d.yv12TargetA = addr32(packed->at);
  else d.yv12TargetB = addr32(packed->at);
  // For YV12 this field holds the packed image's address, not a global memory handle, so it must
  // go back to the heap and not to globalRelease.
  lcl->lpGbl->dwReserved1 = packed->at;
  return 0;
}

// Undoes the packed image when the surface cannot get its planar memory.
DWORD dropYv12Packed(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, const Yv12Packed& packed,
                     DWORD result) {
  GlobalDeviceRecord& d = dev();
  // Reverses placeYv12Packed step by step: block, estimate, targets, caps and field. A target is
  // cleared only if it still names this image, since another surface may have replaced it.
  if (packed.at) {
    heapFree(dd, 0, packed.at);
    give(packed.bytes);
    if (d.yv12TargetA == addr32(packed.at)) d.yv12TargetA = 0;
    if (d.yv12TargetB == addr32(packed.at)) d.yv12TargetB = 0;
    lcl->ddsCaps.dwCaps &= ~kCapsLocal;
    lcl->lpGbl->dwReserved1 = 0;
  }
  lcl->lpGbl->fpVidMem = 0;
  return result;
}

// A slot of the existing buffer: the request's index, the first slot for index 0. A slot past
// the buffer's end, or a surface larger than the slots, has no room.
DWORD takeYv12Slot(DDRAWI_DDRAWSURFACE_LCL* lcl, DWORD index, uint64_t slotBytes) {
  const GlobalDeviceRecord& d = dev();
  // Slot 0 went to the surface that created the buffer. In a buffer of two slots, index 0 or 1
  // gets slot 1, and index 2 is refused.
  const uint32_t slot = std::max<uint32_t>(index, 1);
  if (slot >= gYv12SlotCount || slotBytes > gYv12SlotBytes) return DDERR_OUTOFMEMORY;
  const uint32_t at = d.yv12Buffer + slot * gYv12SlotBytes;
  lcl->lpGbl->fpVidMem = at;
  // A slot in the AGP window marks the surface as non-local, as createYv12Buffer does for the
  // surface that owns the buffer.
  if (d.agpLinearBase != 0 && at >= d.agpLinearBase && at < d.agpLinearBase + kAgpSpan)
    lcl->ddsCaps.dwCaps |= kCapsNonLocal;
  return 0;
}

// The buffer of max(2, count) slots, in AGP memory where there is a heap for it, else in global
// memory, with the chip's DMA context over it; the surface gets its start.
DWORD createYv12Buffer(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, DWORD count, uint64_t slotBytes) {
  GlobalDeviceRecord& d = dev();
  DWORD& caps = lcl->ddsCaps.dwCaps;
  // At least two slots, so a lone surface still leaves one for a later request: at 320x240 a count
  // of 1 gives 2 * 115200 = 230400 bytes.
  const uint32_t slots = std::max<uint32_t>(2, count);
  const uint64_t bufBytes = slotBytes * slots;
  if (bufBytes > 0xFFFFFFFFu) return DDERR_OUTOFMEMORY;
  // The handle stays 0 when AGP memory is used; HalDestroySurface reads that null handle as the
  // sign to free through the AGP heap.
  uintptr_t buf = 0, handle = 0;
  bool agp = false;
  if (d.agpLinearBase != 0) {
    buf = heapAlloc(dd, 1, bufBytes);
    if (buf) {
      agp = true;
      take(bufBytes);
      caps |= kCapsNonLocal;
    }
  }
  if (!buf) buf = globalPlace(bufBytes, &handle);
  if (!buf) return DDERR_OUTOFMEMORY;
  // Gives back whichever memory was taken, along with its charge and cap, and passes the error
  // through so that each failure below can return in one step.
  auto dropBuffer = [&](DWORD result) {
    if (agp) {
      heapFree(dd, 1, buf);
      give(bufBytes);
      caps &= ~kCapsNonLocal;
    } else {
      globalRelease(handle);
    }
    return result;
  };
  if (d.channel == 0) return dropBuffer(DDERR_SURFACELOST);
  lcl->lpGbl->fpVidMem = buf;
  DrainNotifiers();
  const bool accepted = LoadDmaContext(zeph::HandleYv12BufferDma, addr32(buf), static_cast<uint32_t>(bufBytes));
  // Loading the context used subchannel 7, so the record of its bound object is reset before the
  // result is even looked at.
  d.subchannel7Object = 0;
  if (!accepted) return dropBuffer(DDERR_OUTOFMEMORY);
  // The buffer is published only after the chip accepts it. Until then yv12Buffer stays 0, so the
  // next YV12 surface tries to create it afresh.
  d.yv12BufferHandle = reinterpret_cast<void*>(handle);
  d.yv12Buffer = addr32(buf);
  gYv12SlotBytes = static_cast<uint32_t>(slotBytes);
  gYv12SlotCount = slots;
  return 0;
}

// Places the packed image first, then the planar memory, because the choice of target A or B
// depends on whether the buffer exists yet. If the planar step fails, the packed image is undone.
DWORD placeYv12(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, DWORD index, DWORD count) {
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  const uint32_t w = g->wWidth, h = g->wHeight;
  g->lPitch = static_cast<LONG>(w);
  const uint64_t slotBytes = yv12SlotBytes(w, h);
  Yv12Packed packed{0, yv12PackedBytes(w, h)};
  if (lcl->ddsCaps.dwCaps & kCapsVideo) {
    if (DWORD r = placeYv12Packed(dd, lcl, &packed); r != 0) return r;
  }
  const DWORD r = dev().yv12Buffer != 0 ? takeYv12Slot(lcl, index, slotBytes)
                                        : createYv12Buffer(dd, lcl, count, slotBytes);
  return r == 0 ? 0 : dropYv12Packed(dd, lcl, packed, r);
}

// A system-memory YUY2 or UYVY surface takes the first free of its format's two slots: a DMA
// context over its memory, through which the blits read it. None free, or refused: no slot.
void claimYuvSlot(DDRAWI_DDRAWSURFACE_LCL* lcl, uint64_t size) {
  GlobalDeviceRecord& d = dev();
  const uint32_t at = addr32(lcl->lpGbl->fpVidMem);
  const bool uyvy = lcl->lpGbl->ddpfSurface.dwFourCC == FOURCC_UYVY;
  // Bits 1 and 2 are the UYVY slots, 4 and 8 the YUY2 ones. HalDestroySurface uses the same
  // numbering in its own table, so both must agree.
  const uint16_t bitA = uyvy ? 1 : 4, bitB = uyvy ? 2 : 8;
  uint16_t bit = 0;
  uint32_t slotHandle = 0;
  uint32_t* slotField = nullptr;
  if (!(d.yuvSlotFlags & bitA)) {
    bit = bitA;
    slotHandle = uyvy ? zeph::HandleUyvySlotADma : zeph::HandleYuy2SlotADma;
    slotField = uyvy ? &d.uyvySlotA : &d.yuy2SlotA;
  } else if (!(d.yuvSlotFlags & bitB)) {
    bit = bitB;
    slotHandle = uyvy ? zeph::HandleUyvySlotBDma : zeph::HandleYuy2SlotBDma;
    slotField = uyvy ? &d.uyvySlotB : &d.yuy2SlotB;
  }
  // Both slots are taken: the surface stays valid in global memory but has no DMA context.
  if (bit == 0) return;
  const bool accepted = LoadDmaContext(slotHandle, at, static_cast<uint32_t>(size));
  // The handle is bound in subchannel 7 whether or not the chip took the memory.
  d.subchannel7Object = slotHandle;
  if (accepted) {
    // The bit and the address are recorded together, since HalDestroySurface needs both to match
    // before it releases a slot.
    d.yuvSlotFlags |= bit;
    *slotField = at;
  }
}

// YUY2 and UYVY: local video memory whatever was asked, else (not for overlays) global memory
// with a DMA context when a slot is free.
DWORD placePacked(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl) {
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  DWORD& caps = lcl->ddsCaps.dwCaps;
  g->lPitch = static_cast<LONG>(packedPitch(g->wWidth));
  const uint64_t size = uint64_t{g->wHeight} * packedPitch(g->wWidth);
  // Success sets kCapsVideo even if the request did not, so the destroy path recognises the block
  // as heap memory.
  if (uintptr_t p = heapAlloc(dd, 0, size)) {
    g->fpVidMem = p;
    caps = (caps & ~kCapsSystem) | kCapsLocal | kCapsVideo;
    take(size);
    return 0;
  }
  if (caps & kCapsOverlay) return DDERR_OUTOFMEMORY;
  if (DWORD r = placeInGlobal(lcl, size); r != 0) return r;
  // Without a channel no context can be loaded, so the surface is kept as plain global memory and
  // reported as placed.
  if (dev().channel == 0) return 0;
  DrainNotifiers();
  claimYuvSlot(lcl, size);
  return 0;
}

// Picks the layout from the FourCC and hands over to its placement function. index and count are
// the surface's position in the request and the request's length; only YV12 uses them, for its
// slots.
DWORD createFourCc(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl, DWORD index, DWORD count) {
  const GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  DDPIXELFORMAT& pf = g->ddpfSurface;
  const FourCcFormat* format = fourCcFormat(pf.dwFourCC, d.bitsPerPixel);
  if (!format) return kSkip;
  // While an overlay is visible, only its owner may be placed again as a YUV overlay. FourCC 0 is
  // exempt.
  if (pf.dwFourCC != 0 && (lcl->ddsCaps.dwCaps & kCapsOverlay) && d.halInfo.ddCaps.dwCurrVisibleOverlays != 0 &&
      d.overlayOwner != lcl)
    return DDERR_NOOVERLAYHW;
  // Both fields start at zero because the placement functions fill them only as memory is
  // obtained, and the destroy path reads nonzero values as something to free.
  g->fpVidMem = 0;
  g->dwReserved1 = 0;
  lcl->ddsCaps.dwCaps |= kCapsHwCodec;
  pf.dwRGBAlphaBitMask = 0;
  setPixelFormat(pf, *format, d.bitsPerPixel);
  switch (format->layout) {
    case FourCcLayout::Rgb:
    case FourCcLayout::NinePlanar: return placeLinear(dd, lcl, format->layout);
    case FourCcLayout::Yv12: return placeYv12(dd, lcl, index, count);
    case FourCcLayout::Packed: return placePacked(dd, lcl);
  }
  return kSkip;
}

// The order of the tests matters, since caps combine: the first matching kind decides the memory,
// pitch and charge. A texture that is also offscreen is handled as a texture.
DWORD createPlain(DDRAWI_DIRECTDRAW_GBL* dd, DDRAWI_DDRAWSURFACE_LCL* lcl) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  DWORD& caps = lcl->ddsCaps.dwCaps;
  const uint32_t w = g->wWidth, h = g->wHeight, bpp = d.bitsPerPixel;
  const bool hasPf = lcl->dwFlags & kSurfHasPixelFormat;

  if (caps & kCapsTexture) {
    const uint32_t shift = textureShift(hasPf ? g->ddpfSurface.dwRGBBitCount : bpp);
    // Rows are rounded up to four bytes: 101 pixels at 16 bits take 202 bytes and get a pitch of
    // 204.
    const uint64_t pitch = ((uint64_t{w} << shift) + 3) & ~uint64_t{3};
    const uint64_t size = uint64_t{h} * pitch;
    const uint64_t charge = textureCharge(w, h, size, caps);
    // Textures live in global memory but are charged to the estimate. Below 32768 bytes left, even
    // a texture whose charge would fit is refused.
    if (charge > d.freeMemoryEstimate || d.freeMemoryEstimate < 0x8000) return DDERR_OUTOFMEMORY;
    uintptr_t handle;
    uintptr_t p = globalPlace(size, &handle);
    if (!p) return DDERR_OUTOFMEMORY;
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    g->dwReserved1 = handle;
    take(charge);
    lcl->dwReserved1 = 0;
    return 0;
  }
  if (caps & kCapsZBuffer) {
    // The surface's own depth counts only if its format is flagged as a Z format; otherwise the
    // mode's depth is used.
    const bool zpf = hasPf && (g->ddpfSurface.dwFlags & kPfZBuffer);
    const uint32_t shift = textureShift(zpf ? g->ddpfSurface.dwRGBBitCount : bpp);
    const uint64_t pitch = align16(uint64_t{w} << shift);
    const uint64_t size = uint64_t{h} * pitch;
    uintptr_t p = heapAlloc(dd, 0, size);
    if (!p) return DDERR_OUTOFVIDEOMEMORY;
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    caps = (caps & ~kCapsSystem) | kCapsLocal | kCapsVideo;
    take(size);
    return 0;
  }
  if (caps & (kCapsVisible | kCapsPrimary | kCapsFrontBuffer)) {
    g->lPitch = static_cast<LONG>(bpp / 8 * d.displayWidth);
    // Waits until no flip is pending, so the scanout address read next is not one about to change.
    // The primary uses this memory as it stands and takes nothing from the heap or the estimate.
    while (TestPendingFlip(0, true) != 0) {
    }
    g->fpVidMem = d.scanoutAddress;
    caps |= kCapsLocal | kCapsVideo;
    return 0;
  }
  if (caps & (kCapsBackBuffer | kCapsFlip)) {
    // Back buffers take the display's dimensions, not the surface's, so they can be exchanged with
    // the screen. HalDestroySurface therefore gives back displayHeight rows.
    const uint64_t pitch = align16(uint64_t{bpp / 8} * d.displayWidth);
    const uint64_t size = uint64_t{d.displayHeight} * pitch;
    uintptr_t p = heapAlloc(dd, 0, size);
    if (!p) return DDERR_OUTOFVIDEOMEMORY;
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    caps = (caps & ~kCapsSystem) | kCapsLocal | kCapsVideo;
    take(size);
    return 0;
  }
  const uint64_t rowBytes = uint64_t{bpp / 8} * w;
  if (!(caps & kCapsOffscreen) && (caps & kCapsSystem)) {
    const uint64_t pitch = (rowBytes + 3) & ~uint64_t{3};
    uintptr_t handle;
    uintptr_t p = globalPlace(uint64_t{h} * pitch, &handle);
    if (!p) return DDERR_OUTOFMEMORY;
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    g->dwReserved1 = handle;
    return 0;
  }
  // Nothing above matched and neither offscreen nor video memory was asked for, so DirectDraw is
  // left to place the surface.
  if (!(caps & (kCapsOffscreen | kCapsVideo))) return kSkip;

  const uint64_t pitch = align16(rowBytes);
  const uint64_t size = uint64_t{h} * pitch;
  // An AGP request does not fall back to local memory. kCapsNonLocal stays set on success, and
  // with it HalDestroySurface picks heap 1 again.
  if ((caps & kCapsNonLocal) && d.agpLinearBase != 0) {
    uintptr_t p = heapAlloc(dd, 1, size);
    if (!p) return DDERR_OUTOFVIDEOMEMORY;
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    caps = (caps & ~kCapsSystem) | kCapsVideo;
    take(size);
    return 0;
  }
  uintptr_t p = heapAlloc(dd, 0, size);
  if (p) {
    g->lPitch = static_cast<LONG>(pitch);
    g->fpVidMem = p;
    caps = (caps & ~kCapsSystem) | kCapsLocal | kCapsVideo;
    take(size);
    return 0;
  }
  // A request that named video memory fails outright; only one that left the choice open goes on
  // to global memory.
  if (caps & kCapsVideo) return DDERR_OUTOFVIDEOMEMORY;
  // Global memory keeps the three-row pitch the chip's readers expect, but never less than the
  // row itself, and the block covers every row at that pitch.
  const uint64_t fallback = std::max((rowBytes + 3) & ~uint64_t{3}, (3 * rowBytes) & ~uint64_t{3});
  uintptr_t handle;
  // At 101 pixels of 16 bits the pitch is the larger of 204 and 606 rounded down to 604, so 604.
  // At one pixel of 8 bits the second term rounds to 0 and the first gives 4.
  p = globalPlace(uint64_t{h} * fallback, &handle);
  if (!p) return DDERR_OUTOFMEMORY;
  g->lPitch = static_cast<LONG>(fallback);
  g->fpVidMem = p;
  g->dwReserved1 = handle;
  caps = (caps & ~kCapsVideo) | kCapsSystem;
  return 0;
}

// Fits a flip surface to the display. A dimension the caller flagged as given is an error when too
// large, while one not flagged is cut down in the descriptor itself.
DWORD flipClamp(DDSURFACEDESC* s) {
  const GlobalDeviceRecord& d = dev();
  if (!(s->ddsCaps.dwCaps & kCapsFlip)) return 0;
  if (s->dwHeight > d.displayHeight) {
    if (s->dwFlags & kSdHeight) return DDERR_TOOBIGHEIGHT;
    s->dwHeight = d.displayHeight;
  }
  if (s->dwWidth > d.displayWidth) {
    if (s->dwFlags & kSdWidth) return DDERR_TOOBIGWIDTH;
    s->dwWidth = d.displayWidth;
  }
  return 0;
}

// Returning 1 tells DirectDraw that the driver handled the call and that ddRVal holds the answer;
// a plain 0 elsewhere leaves the decision to DirectDraw.
DWORD answer(DDHAL_CANCREATESURFACEDATA* d, DWORD result) {
  d->ddRVal = result;
  return 1;
}

// Checks the codes in the device record, not the layout table; a code listed in only one of the
// two would pass this test and then be skipped at creation, or be refused here.
bool amongCodes(uint32_t fcc) {
  const GlobalDeviceRecord& d = dev();
  for (int i = 0; i < 7; ++i)
    if (d.fourCcCodes[i] == fcc) return true;
  return false;
}

// Switches the visible overlay off (window size 0, buffer set sizes 0); 20 bytes of room.
void overlayOff() {
  // Needs an open channel, and its callers drain the notifiers first. The room covers two binds
  // and three stores of four bytes each.
  GlobalDeviceRecord& d = dev();
  FifoRun f;
  f.room(20);
  d.subchannel7Object = 0;
  chanBind(7, zeph::HandleOverlayKey);
  chanStore(7, 0x30C, 0);
  chanBind(7, zeph::HandleOverlayBuffer);
  chanStore(7, 0x318, 0);
  chanStore(7, 0x320, 0);
  f.done();
}

}  // namespace

// Judges a request without allocating, though it may adjust the descriptor's size or caps. The
// first half handles a pixel format other than the mode's, the second half goes by caps alone,
// again in an order where the first match decides.
DWORD HalCanCreateSurface(DDHAL_CANCREATESURFACEDATA* data) {
  recoverModeChange();
  GlobalDeviceRecord& d = dev();
  DDSURFACEDESC* s = data->lpDDSurfaceDesc;
  const DWORD caps = s->ddsCaps.dwCaps;
  const uint32_t bpp = d.bitsPerPixel;
  const bool at8 = bpp == 8, at16 = bpp == 16;
  if (caps & (kCapsModeX | kCapsPalette)) return 0;
  if (at8 && (caps & kCapsAlpha)) return 0;

  if (data->bIsDifferentPixelFormat) {
    const DDPIXELFORMAT& pf = s->ddpfPixelFormat;
    if (pf.dwFlags & kPfFourCc) {
      const uint32_t fcc = pf.dwFourCC;
      // FourCC 0 means the mode's own RGB format; it is refused at 8 bits here and must match the
      // mode's depth further down.
      if (fcc == 0 && at8) return answer(data, DDERR_INVALIDPIXELFORMAT);
      if (fcc != 0 && !amongCodes(fcc)) return answer(data, DDERR_INVALIDPIXELFORMAT);
      if (caps & kCapsOverlay) {
        if (!isKnownYuv(fcc)) return answer(data, DDERR_UNSUPPORTEDMASK);
        if (fcc == FOURCC_IF09 && bpp == 32) return answer(data, DDERR_UNSUPPORTEDMASK);
        const bool vpFlip = (caps & (kCapsVideoPort | kCapsFlip)) == (kCapsVideoPort | kCapsFlip);
        if (vpFlip && (s->dwFlags & kSdBackBufferCount) && s->dwBackBufferCount > 1)
          return answer(data, DDERR_INVALIDPARAMS);
        if ((fcc == FOURCC_UYVY || fcc == FOURCC_YUY2) && s->dwBackBufferCount > 1)
          return answer(data, DDERR_INVALIDPARAMS);
        // Only one overlay can be visible, so a second is refused before the clocks are read for
        // the bandwidth test.
        if (d.halInfo.ddCaps.dwCurrVisibleOverlays != 0) return answer(data, DDERR_NOOVERLAYHW);
        if (!OverlayBandwidthOk(caps)) return answer(data, DDERR_NOOVERLAYHW);
      } else if (caps & (kCapsVideo | kCapsOffscreen)) {
        // Planar formats cannot be plain video or offscreen surfaces, and in an 8-bit mode no
        // FourCC can.
        if (isNinePlanar(fcc) || fcc == FOURCC_YV12 || at8) return answer(data, DDERR_UNSUPPORTEDMASK);
      }
      if (fcc == 0 && !((at16 && pf.dwRGBBitCount == 16) || (bpp == 32 && pf.dwRGBBitCount == 32)))
        return answer(data, DDERR_INVALIDPIXELFORMAT);
      return answer(data, 0);
    }
    if (pf.dwFlags & kPfRgb) {
      if (caps & kCapsTexture) return at16 ? answer(data, 0) : 0;
      if (caps & kCapsZBuffer) return at16 ? answer(data, 0) : 0;
      return answer(data, DDERR_INVALIDPIXELFORMAT);
    }
    if (pf.dwFlags & kPfZBuffer) {
      if ((caps & kCapsZBuffer) && !at16) return 0;
      return answer(data, 0);
    }
    return answer(data, DDERR_INVALIDPIXELFORMAT);
  }

  const bool noHeap = d.halInfo.vmiData.dwNumHeaps == 0;
  if (caps & (kCapsVisible | kCapsPrimary | kCapsFrontBuffer)) {
    if (caps & kCapsOverlay) return answer(data, DDERR_INVALIDPIXELFORMAT);
    return answer(data, flipClamp(s));
  }
  if (caps & kCapsBackBuffer) {
    if (noHeap) return answer(data, DDERR_OUTOFVIDEOMEMORY);
    if (caps & kCapsOverlay) return answer(data, DDERR_INVALIDPIXELFORMAT);
    return answer(data, flipClamp(s));
  }
  if (caps & kCapsOffscreen) {
    if (caps & kCapsTexture) {
      if (!at16) return 0;
      // Textures are placed in global memory by createPlain, so the descriptor is changed to say
      // system memory before DirectDraw goes on with it.
      s->ddsCaps.dwCaps = (caps & ~kCapsVideo) | kCapsSystem;
      return answer(data, 0);
    }
    if (caps & kCapsVideo) {
      if (noHeap) return answer(data, DDERR_OUTOFVIDEOMEMORY);
      if (caps & kCapsOverlay) return answer(data, DDERR_INVALIDPIXELFORMAT);
      return answer(data, flipClamp(s));
    }
    return answer(data, 0);
  }
  if (caps & (kCapsZBuffer | kCapsVideo | kCapsFlip)) {
    if (caps & kCapsOverlay) return answer(data, DDERR_INVALIDPIXELFORMAT);
    if (noHeap) return answer(data, DDERR_OUTOFVIDEOMEMORY);
    return answer(data, 0);
  }
  if (caps & (kCapsSystem | kCapsTexture)) return answer(data, 0);
  return 0;
}

DWORD HalCreateSurface(DDHAL_CREATESURFACEDATA* data) {
  recoverModeChange();
  bool placedAny = false;
  for (DWORD i = 0; i < data->dwSCnt; ++i) {
    DDRAWI_DDRAWSURFACE_LCL* lcl = data->lplpSList[i];
    // The list position becomes the YV12 slot index. For three YV12 surfaces with no buffer yet,
    // the first creates three slots and keeps slot 0, and the others take 1 and 2.
    DWORD r = isFourCcSurface(lcl) ? createFourCc(data->lpDD, lcl, i, data->dwSCnt)
                                   : createPlain(data->lpDD, lcl);
    if (r == kSkip) continue;
    if (r != 0) {
      data->ddRVal = r;
      return 1;
    }
    placedAny = true;
  }
  // If every surface was skipped, 0 hands the whole request back to DirectDraw.
  if (!placedAny) return 0;
  data->ddRVal = 0;
  return 1;
}

// Follows the same distinctions as creation to find which allocator owns the memory. Chip contexts
// are cleared before their memory is released, and the estimate gets back what was charged.
DWORD HalDestroySurface(DDHAL_DESTROYSURFACEDATA* data) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_LCL* lcl = data->lpDDSurface;
  DDRAWI_DDRAWSURFACE_GBL* g = lcl->lpGbl;
  DDRAWI_DIRECTDRAW_GBL* dd = data->lpDD;
  const DWORD caps = lcl->ddsCaps.dwCaps;
  const uint32_t w = g->wWidth, h = g->wHeight;
  // A surface at the very start of video memory is reported as destroyed and its memory left in
  // place.
  if (addr32(g->fpVidMem) == d.vidMemBase && g->fpVidMem != 0) {
    data->ddRVal = 0;
    return 1;
  }
  if ((caps & kCapsOverlay) && (caps & (kCapsVisible | kCapsFrontBuffer))) {
    d.halInfo.ddCaps.dwCurrVisibleOverlays = 0;
    DrainNotifiers();
    if (d.channel == 0) {
      data->ddRVal = DDERR_SURFACELOST;
      return 1;
    }
    overlayOff();
  }
  // Both bits are needed: a surface that fell back to global memory can still carry kCapsVideo,
  // but then has kCapsSystem too.
  const bool inVideo = (caps & kCapsVideo) && !(caps & kCapsSystem);

  if (isFourCcSurface(lcl)) {
    const uint32_t fcc = g->ddpfSurface.dwFourCC;
    if (fcc != 0 && !isKnownYuv(fcc)) return 0;
    if (fcc == FOURCC_YV12) {
      // Each YV12 surface frees exactly its own packed image.
      const uintptr_t packed = g->dwReserved1;
      if (packed) {
        heapFree(dd, 0, packed);
        give(yv12PackedBytes(w, h));
        if (d.yv12TargetA == addr32(packed)) d.yv12TargetA = 0;
        if (d.yv12TargetB == addr32(packed)) d.yv12TargetB = 0;
      }
      // Only the surface at the buffer's start, slot 0, takes the shared buffer down. Destroying a
      // surface in a later slot leaves the buffer in place.
      if ((caps & kCapsOverlay) && (caps & kCapsVideo) && d.yv12Buffer != 0 &&
          addr32(g->fpVidMem) == d.yv12Buffer) {
        DrainNotifiers();
        if (d.channel == 0) {
          g->dwReserved1 = 0;
          data->ddRVal = DDERR_SURFACELOST;
          return 1;
        }
        // createYv12Buffer stores a handle only for global memory, so null here means the AGP
        // heap.
        const bool agp = d.yv12BufferHandle == nullptr;
        if (agp) {
          FifoRun f;
          f.room(24);
          SyncEngine();
          f.done();
        }
        ClearDmaContext(zeph::HandleYv12BufferDma);
        d.subchannel7Object = 0;
        if (agp) {
          heapFree(dd, 1, d.yv12Buffer);
          // Uses the slot size and count from creation, so it must run before both are zeroed
          // below.
          give(uint64_t{gYv12SlotBytes} * gYv12SlotCount);
        } else {
          globalRelease(reinterpret_cast<uintptr_t>(d.yv12BufferHandle));
        }
        d.yv12BufferHandle = nullptr;
        d.yv12Buffer = 0;
        gYv12SlotBytes = gYv12SlotCount = 0;
      }
      g->fpVidMem = 0;
    } else if (fcc == 0) {
      // A nonzero field is a global memory handle from placeInGlobal; zero means the block came
      // from the local heap and was charged.
      if (g->dwReserved1) {
        globalRelease(g->dwReserved1);
      } else {
        heapFree(dd, 0, g->fpVidMem);
        give(uint64_t{h} * static_cast<uint32_t>(g->lPitch));
        g->fpVidMem = 0;
      }
    } else if (inVideo && g->dwReserved1 == 0) {
      heapFree(dd, 0, g->fpVidMem);
      // The planar pitch covers luma only, so height times pitch would give back too little; the
      // size with the packed copy is computed anew.
      give(isNinePlanar(fcc) ? ninePlanarBytes(w, h) : uint64_t{h} * static_cast<uint32_t>(g->lPitch));
    } else {
      const bool uyvy = fcc == FOURCC_UYVY, yuy2 = fcc == FOURCC_YUY2;
      struct Slot { uint16_t bit; uint32_t handle; uint32_t* field; };
      const Slot slots[4] = {{1, zeph::HandleUyvySlotADma, &d.uyvySlotA},
                             {2, zeph::HandleUyvySlotBDma, &d.uyvySlotB},
                             {4, zeph::HandleYuy2SlotADma, &d.yuy2SlotA},
                             {8, zeph::HandleYuy2SlotBDma, &d.yuy2SlotB}};
      for (const Slot& s : slots) {
        if (!((uyvy && s.bit <= 2) || (yuy2 && s.bit >= 4))) continue;
        // The slot is found by address, so a surface that got none when both were taken matches
        // nothing and goes straight to the release of its global memory.
        if (!(d.yuvSlotFlags & s.bit) || *s.field != addr32(g->fpVidMem)) continue;
        DrainNotifiers();
        if (d.channel == 0) {
          data->ddRVal = DDERR_SURFACELOST;
          return 1;
        }
        // The context goes before the memory, so the chip no longer has a window onto a block that
        // Windows may reuse.
        ClearDmaContext(s.handle);
        d.subchannel7Object = s.handle;
        d.yuvSlotFlags &= ~s.bit;
        *s.field = 0;
        break;
      }
      globalRelease(g->dwReserved1);
    }
  } else if ((caps & kCapsOffscreen) && (caps & kCapsVideo)) {
    // The same test as in createPlain picks the heap, since a block must return to the one it came
    // from.
    const DWORD heap = (caps & kCapsNonLocal) && d.agpLinearBase != 0 ? 1 : 0;
    heapFree(dd, heap, g->fpVidMem);
    give(uint64_t{h} * static_cast<uint32_t>(g->lPitch));
  } else if (caps & kCapsTexture) {
    globalRelease(g->dwReserved1);
    const uint64_t size = uint64_t{h} * static_cast<uint32_t>(g->lPitch);
    // Returns the charge, not the real size: the 256x128 texture above gives back 174762 bytes.
    // The mip-map bit must be the same as at creation for the sums to agree.
    give(textureCharge(w, h, size, caps));
    g->fpVidMem = 0;
  } else if (caps & kCapsVideo) {
    if (g->fpVidMem == 0) return 0;
    const DWORD heap = (caps & kCapsNonLocal) && d.agpLinearBase != 0 ? 1 : 0;
    heapFree(dd, heap, g->fpVidMem);
    // A back buffer took the display's height, whatever the surface said.
    const bool back = !(caps & kCapsZBuffer) && (caps & (kCapsBackBuffer | kCapsFlip));
    give(uint64_t{back ? d.displayHeight : h} * static_cast<uint32_t>(g->lPitch));
  } else if (caps & kCapsSystem) {
    globalRelease(g->dwReserved1);
  } else {
    return 0;
  }
  // Clearing the field keeps a stale handle or packed address from being read as memory still
  // owned.
  g->dwReserved1 = 0;
  data->ddRVal = 0;
  return 1;
}

// Takes things down in dependency order: the visible overlay, then the contexts and memory of the
// shared buffers, then the chip objects, and the channel last because the steps before it send
// their commands through it.
DWORD HalDestroyDriver(DDHAL_DESTROYDRIVERDATA* data) {
  GlobalDeviceRecord& d = dev();
  if (d.channel != 0 && d.halInfo.ddCaps.dwCurrVisibleOverlays != 0) {
    DrainNotifiers();
    d.halInfo.ddCaps.dwCurrVisibleOverlays = 0;
    overlayOff();
  }
  if (d.yv12Buffer != 0) {
    // Without a channel there is no context to clear, but the host memory and the record are still
    // cleaned up.
    if (d.channel != 0) {
      DrainNotifiers();
      ClearDmaContext(zeph::HandleYv12BufferDma);
    }
    d.yv12Buffer = 0;
    globalRelease(reinterpret_cast<uintptr_t>(d.yv12BufferHandle));
    d.yv12BufferHandle = nullptr;
    gYv12SlotBytes = gYv12SlotCount = 0;
  }
  if (d.systemBuffer != 0) {
    if (d.channel != 0) {
      DrainNotifiers();
      ClearDmaContext(zeph::HandleSystemBufferDma);
    }
    globalRelease(reinterpret_cast<uintptr_t>(d.systemBufferHandle));
    d.systemBuffer = 0;
    d.systemBufferHandle = nullptr;
  }
  d.halActive = 0;
  if (d.channel != 0) {
    // The objects are torn down while the channel is still open, and only if the chip was fully
    // set up.
    if (d.chipInitialized == 1) TeardownChipObjects();
    ZephapiCloseChannel(d.channel);
    d.channel = 0;
  }
  d.yuvSlotFlags = 0;
  d.chipInitialized = 0;
  // With the base at zero, later placements see no AGP heap and use local or global memory
  // instead.
  d.agpLinearBase = 0;
  d.agpDeviceBase = 0;
  data->ddRVal = 0;
  return 1;
}
