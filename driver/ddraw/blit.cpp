// The blit engine: DirectDraw's Blt through the chip's 2D objects. One design for the three
// depths (Blt8, Blt16, Blt32 differ only where the depth table says so): a prologue that refuses
// or picks the operation, then one of the paths F (fill), N (constant ROP), P (pattern as fill),
// Z (depth fill), T (processor copy into a texture), B (screen-to-screen), I (pushed image),
// K (pushed stretched image, direct or staged) and S (scaled image from memory, direct or banded).
// Every path leaves the default binding, the full-screen clip and an empty colour key behind.
#include <algorithm>
#include <cstring>

#include "driver/common/chan.h"
#include "driver/common/fourcc.h"
#include "driver/ddraw/ddraw.h"

namespace {

constexpr uint32_t kHandleSrcSurface = 0x80023F10;
constexpr uint32_t kHandleDepthSurface = 0x80023F20;
constexpr uint32_t kHandleSolid = 0x80021A00;
constexpr uint32_t kHandleBlit = 0x80021800;
constexpr uint32_t kHandleImage = 0x80021200;
constexpr uint32_t kHandleToMemory = 0x80021020;
constexpr uint32_t kHandleStretched = 0x80021400;
constexpr uint32_t kHandleScaled = 0x80021500;
constexpr uint32_t kHalfBytes = 0x3F80;  // each staging half
constexpr uint32_t kHalfStride = 0x4000;

enum Sub { kSubRop = 0, kSubSurface = 1, kSubFill = 2, kSubBlit = 3, kSubImage = 4, kSubScaled = 5,
           kSubKey = 6, kSubClip = 7 };

inline uint32_t pt(uint32_t hi, uint32_t lo) { return (hi & 0xFFFF) << 16 | (lo & 0xFFFF); }

struct Request {
  DDHAL_BLTDATA* d;
  GlobalDeviceRecord& g;
  uint32_t depth;  // 8, 16 or 32
  uint32_t bytes;  // per pixel of the mode
  DDRAWI_DDRAWSURFACE_LCL* dst;
  DDRAWI_DDRAWSURFACE_LCL* src = nullptr;
  uint32_t dl, dt, dw, dh;  // destination rectangle
  uint32_t sl = 0, st = 0, sw = 0, sh = 0;
  uint32_t dstOffset, dstPitch;
  DWORD srcCaps = 0;
  int kind = 0;
  bool yv12 = false;
  bool mirror = false;
  bool keyed = false;
  FifoRun f;

  Request(DDHAL_BLTDATA* data, uint32_t bpp)
      : d(data), g(dev()), depth(bpp), bytes(bpp / 8), dst(data->lpDDDestSurface) {
    const RECTL& r = d->rDest;
    dl = uint32_t(r.left), dt = uint32_t(r.top);
    dw = uint32_t(r.right - r.left), dh = uint32_t(r.bottom - r.top);
    dstOffset = uint32_t(dst->lpGbl->fpVidMem) - g.vidMemBase;
    dstPitch = uint32_t(dst->lpGbl->lPitch);
  }
  const DDRAWI_DDRAWSURFACE_GBL& sg() const { return *src->lpGbl; }
  uint32_t srcOffset() const { return uint32_t(sg().fpVidMem) - g.vidMemBase; }
  uint32_t srcPitch() const { return uint32_t(sg().lPitch); }
  bool yuv() const { return kind >= 2; }
  uint32_t srcBytes() const { return yuv() ? 2 : bytes; }

  void rop(uint32_t code) { chanStore(kSubRop, 0x300, code); }
  void dstSurface() {
    chanStore(kSubSurface, 0x30C, dstOffset);
    chanStore(kSubSurface, 0x308, dstPitch);
  }
};

bool emptyRect(const RECTL& r) { return r.right <= r.left || r.bottom <= r.top || r.left < 0 || r.top < 0; }

// Source kind (0-7), YV12 apart; an error for formats the chip cannot read.
HRESULT classify(Request& q) {
  const DDRAWI_DDRAWSURFACE_LCL& s = *q.src;
  const DDPIXELFORMAT& pf = s.lpGbl->ddpfSurface;
  DWORD caps = s.ddsCaps.dwCaps;
  if (caps & DDSCAPS_NONLOCALVIDMEM) caps &= ~(DDSCAPS_NONLOCALVIDMEM | DDSCAPS_VIDEOMEMORY);
  q.srcCaps = caps;
  q.kind = 0;
  if (!(s.dwFlags & DDRAWISURF_HASPIXELFORMAT) || !(pf.dwFlags & DDPF_FOURCC)) return DD_OK;
  const DWORD code = pf.dwFourCC;
  if (code == 0) {
    static const DWORD masks[3][3] = {{0, 0, 0}, {0x7C00, 0x03E0, 0x001F}, {0xFF0000, 0xFF00, 0xFF}};
    const DWORD* m = masks[q.depth == 8 ? 0 : q.depth == 16 ? 1 : 2];
    if (pf.dwRBitMask != m[0] || pf.dwGBitMask != m[1] || pf.dwBBitMask != m[2]) return DDERR_UNSUPPORTEDFORMAT;
    q.kind = (caps & DDSCAPS_VIDEOMEMORY) ? 0 : 1;
    return DD_OK;
  }
  if (q.depth == 8) return DDERR_UNSUPPORTEDFORMAT;
  const uint32_t at = uint32_t(s.lpGbl->fpVidMem);
  const uint16_t slots = q.g.yuvSlotFlags;
  if (code == FOURCC_UYVY) {
    q.kind = (at == q.g.uyvySlotA && (slots & 1)) ? 4 : (at == q.g.uyvySlotB && (slots & 2)) ? 5 : 2;
  } else if (code == FOURCC_YUY2) {
    q.kind = (at == q.g.yuy2SlotA && (slots & 4)) ? 6 : (at == q.g.yuy2SlotB && (slots & 8)) ? 7 : 3;
  } else if (code == FOURCC_YV12) {
    q.yv12 = true;
  } else {
    return DDERR_UNSUPPORTEDFORMAT;
  }
  return DD_OK;
}

// ---- Paths without a source ----

void pathFill(Request& q, uint32_t code, uint32_t colour) {
  q.f.room(24);
  q.rop(code);
  q.dstSurface();
  chanStore(kSubFill, 0x3FC, colour);
  chanStore(kSubFill, 0x400, pt(q.dl, q.dt));
  chanStore(kSubFill, 0x404, pt(q.dw, q.dh));
}

HRESULT pathDepth(Request& q) {
  if (!(q.dst->ddsCaps.dwCaps & DDSCAPS_ZBUFFER)) return DDERR_INVALIDSURFACETYPE;
  q.f.room(36);
  chanBind(kSubSurface, kHandleDepthSurface);
  chanStore(kSubSurface, 0x30C, q.dstOffset);
  chanStore(kSubSurface, 0x308, q.dstPitch);
  chanBind(kSubBlit, kHandleSolid);
  chanStore(kSubBlit, 0x304, q.d->bltFX.dwFillDepth);
  chanStore(kSubBlit, 0x400, pt(q.dt, q.dl));
  chanStore(kSubBlit, 0x404, pt(q.dh, q.dw));
  chanBind(kSubBlit, kHandleBlit);
  chanBind(kSubSurface, zeph::HandleSurfaceDst);
  return DD_OK;
}

// Texture destination at 16 bpp: the processor writes the pixels itself. Returns 0 when not
// handled, else 1 with ddRVal set.
DWORD pathTexture(Request& q) {
  DDHAL_BLTDATA* d = q.d;
  DDRAWI_DDRAWSURFACE_GBL& dg = *q.dst->lpGbl;
  if (emptyRect(d->rDest)) {
    d->ddRVal = DDERR_INVALIDRECT;
    return 1;
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(dg.fpVidMem);
  const int64_t dp = dg.lPitch;
  if (!d->lpDDSrcSurface) {
    // A colour fill is the one source-less request a texture takes.
    if ((d->dwFlags & DDBLT_ROP) || !(d->dwFlags & DDBLT_COLORFILL)) return 0;
    const uint16_t c = uint16_t(d->bltFX.dwFillColor & q.g.colourMask);
    for (uint32_t y = 0; y < q.dh; ++y) {
      uint8_t* row = out + int64_t(q.dt + y) * dp + int64_t(q.dl) * 2;
      for (uint32_t x = 0; x < q.dw; ++x) std::memcpy(row + 2 * x, &c, 2);
    }
  } else {
    q.src = d->lpDDSrcSurface;
    if (emptyRect(d->rSrc)) {
      d->ddRVal = DDERR_INVALIDRECT;
      return 1;
    }
    if (HRESULT r = classify(q); r != DD_OK || q.yv12 || q.kind >= 2) {
      d->ddRVal = DDERR_UNSUPPORTEDFORMAT;
      return 1;
    }
    const DDRAWI_DDRAWSURFACE_GBL& sgl = q.sg();
    const uint32_t w = std::min<uint32_t>(q.dw, uint32_t(d->rSrc.right - d->rSrc.left));
    const uint32_t h = std::min<uint32_t>(q.dh, uint32_t(d->rSrc.bottom - d->rSrc.top));
    const uint8_t* in = reinterpret_cast<const uint8_t*>(sgl.fpVidMem);
    for (uint32_t y = 0; y < h; ++y)
      std::memmove(out + int64_t(q.dt + y) * dp + int64_t(q.dl) * 2,
                   in + int64_t(uint32_t(d->rSrc.top) + y) * sgl.lPitch + int64_t(d->rSrc.left) * 2, size_t(w) * 2);
  }
  q.dst->dwReserved1 |= 0x80000000u;
  d->ddRVal = DD_OK;
  return 1;
}

// ---- Pushing pixels ----

// Words of one source row starting at `from` (a processor address), `count` of them, of which
// the first `valid` bytes are the row's; the rest of the last word is zero.
void pushRow(Request& q, int sub, const uint8_t* from, uint32_t count, uint32_t valid, uint32_t burst) {
  uint32_t i = 0;
  auto word = [&](uint32_t k) {
    uint32_t w = 0;
    const uint32_t at = k * 4;
    if (at + 4 <= valid) std::memcpy(&w, from + at, 4);
    else if (at < valid) std::memcpy(&w, from + at, valid - at);
    return w;
  };
  constexpr uint32_t method = 0x400;  // the data window: words count in store order
  if (burst == 16) {
    while (count - i >= 16) {
      q.f.room(64);
      for (uint32_t k = 0; k < 16; ++k) chanStore(sub, method + 4 * k, word(i + k));
      i += 16;
    }
    if (count - i >= 8 && q.depth != 32) {
      q.f.room(32);
      for (uint32_t k = 0; k < 8; ++k) chanStore(sub, method + 4 * k, word(i + k));
      i += 8;
    }
    if (i < count) {
      q.f.room(q.depth == 32 && count - i >= 8 ? 64 : 32);
      for (uint32_t k = 0; i < count; ++k, ++i) chanStore(sub, method + 4 * k, word(i));
    }
    return;
  }
  while (count - i >= 8) {
    q.f.room(32);
    for (uint32_t k = 0; k < 8; ++k) chanStore(sub, method + 4 * k, word(i + k));
    i += 8;
  }
  while (count - i >= 2) {
    q.f.room(8);
    chanStore(sub, method, word(i));
    chanStore(sub, method + 4, word(i + 1));
    i += 2;
  }
  if (i < count) {
    q.f.room(4);
    chanStore(sub, method, word(i));
  }
}

uint32_t leadOf(const Request& q, uint32_t left) {
  return q.depth == 8 ? left % 4 : q.depth == 16 ? left % 2 : 0;
}

// Bytes of the source readable from `at` to the end of its surface.
uint32_t readableFrom(const Request& q, const uint8_t* at) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(q.sg().fpVidMem);
  const int64_t size = int64_t(q.sg().wHeight) * q.sg().lPitch;
  const int64_t off = at - base;
  return off < 0 || off >= size ? 0 : uint32_t(size - off);
}

void pathImage(Request& q) {
  const uint32_t lead = leadOf(q, q.sl);
  const uint32_t rowBytes = (q.sw + lead) * q.bytes;
  const uint32_t rowWords = (rowBytes + 3) / 4;
  if (q.depth != 32) {
    const bool bindClip = q.g.subchannel7Object != zeph::HandleClip;
    q.f.room(36 + (bindClip ? 4 : 0));
    if (bindClip) {
      chanBind(kSubClip, zeph::HandleClip);
      q.g.subchannel7Object = zeph::HandleClip;
    }
    chanStore(kSubClip, 0x300, pt(q.dt, q.dl));
    chanStore(kSubClip, 0x304, pt(q.dh, q.dw));
  } else {
    q.f.room(24);
  }
  q.rop(q.d->bltFX.dwROP >> 16);
  q.dstSurface();
  chanStore(kSubImage, 0x304, pt(q.dt, q.dl - lead));
  chanStore(kSubImage, 0x308, pt(q.dh, q.dw + lead));
  chanStore(kSubImage, 0x30C, pt(q.sh, rowWords * 4 / q.bytes));
  const uint8_t* base = reinterpret_cast<const uint8_t*>(q.sg().fpVidMem);
  const int64_t pitch = q.sg().lPitch;
  int64_t row = q.mirror ? int64_t(q.st) + q.sh - 1 : q.st;
  for (uint32_t n = 0; n < q.sh; ++n, row += q.mirror ? -1 : 1) {
    const uint8_t* from = base + row * pitch + int64_t(q.sl - lead) * q.bytes;
    pushRow(q, kSubImage, from, rowWords, std::min(rowBytes, readableFrom(q, from)),
            q.depth == 32 ? 16 : 8);
  }
  if (q.depth != 32) {
    q.f.room(8);
    chanStore(kSubClip, 0x300, 0);
    chanStore(kSubClip, 0x304, pt(q.g.clipHeight, q.g.displayWidth));
  }
}

void pathScreen(Request& q) {
  q.f.room(40);
  q.rop(q.d->bltFX.dwROP >> 16);
  q.dstSurface();
  chanBind(kSubSurface, kHandleSrcSurface);
  chanStore(kSubSurface, 0x30C, q.srcOffset());
  chanStore(kSubSurface, 0x308, q.srcPitch());
  chanStore(kSubBlit, 0x300, pt(q.st, q.sl));
  chanStore(kSubBlit, 0x304, pt(q.dt, q.dl));
  chanStore(kSubBlit, 0x308, pt(q.dh, q.dw));
  chanBind(kSubSurface, zeph::HandleSurfaceDst);
}

// ---- Path K: stretched image pushed by the processor ----

uint32_t factorOf(uint32_t d, uint32_t s) {
  const uint32_t q = (d << 20) / s;
  const uint32_t a = (q & 0xFFFFF) ? (q >> 20) + 1 : 0;
  return ((d + a) << 20) / s;
}

void pathStretchedPush(Request& q) {
  const bool at8 = q.depth == 8;
  if (!at8) {
    q.f.room(16);
    q.rop(q.d->bltFX.dwROP >> 16);
    q.dstSurface();
    chanBind(kSubScaled, kHandleStretched);
  } else {
    q.f.room(12);
    q.rop(q.d->bltFX.dwROP >> 16);
    q.dstSurface();
  }
  const uint32_t xf = factorOf(q.dw, q.sw), yf = factorOf(q.dh, q.sh);
  const uint32_t height = q.sg().wHeight;
  const uint32_t lines = q.st + q.sh <= height ? q.sh : (height > q.st ? height - q.st : 0);
  // Rows start at the word below the left edge; the clip cuts the lead pixels away again.
  const uint32_t lead = leadOf(q, q.sl);
  const uint32_t round = at8 ? 4 : q.depth == 16 ? 2 : 1;
  const uint32_t rowLen = (q.sw + lead + round - 1) / round * round;
  const uint32_t rowBytes = rowLen * q.bytes;
  const uint32_t rowWords = rowBytes / 4;
  const uint32_t validBytes = (q.sw + lead) * q.bytes;
  const uint32_t pitch = q.srcPitch();
  const uint32_t leftBytes = (q.sl - lead) * q.bytes;
  const uint32_t shift = uint32_t((uint64_t(lead) * xf) >> 16);
  bool staged = (q.srcCaps & DDSCAPS_VIDEOMEMORY) && !(q.srcCaps & DDSCAPS_TEXTURE) &&
                uint32_t(q.sg().fpVidMem) >= q.g.vidMemBase;
  uint32_t u = at8 ? (pitch <= 800 ? 16 : 8)
                   : q.depth == 16 ? (pitch <= 800 ? 16 : pitch <= 1600 ? 8 : 4)
                                   : (pitch <= 1600 ? 8 : pitch <= 3200 ? 4 : 2);
  // A band must fit its half: wide pitches take fewer lines, or the direct read.
  while (u > 1 && uint64_t(u) * pitch > kHalfBytes) u /= 2;
  if (uint64_t(u) * pitch > kHalfBytes) staged = false;

  auto setup = [&](uint32_t sizeInHeight, uint32_t pointY) {
    q.f.room(24);
    chanStore(kSubScaled, 0x310, pt(q.dt, q.dl));
    chanStore(kSubScaled, 0x314, pt(q.dh, q.dw));
    chanStore(kSubScaled, 0x304, pt(sizeInHeight, rowLen));
    chanStore(kSubScaled, 0x308, xf);
    chanStore(kSubScaled, 0x30C, yf);
    chanStore(kSubScaled, 0x318, pt(pointY, q.dl * 16 - shift));
  };
  const uint8_t* base = reinterpret_cast<const uint8_t*>(q.sg().fpVidMem);
  if (!staged) {
    setup(lines, q.dt * 16);
    int64_t row = q.mirror ? int64_t(q.st) + lines - 1 : q.st;
    for (uint32_t n = 0; n < lines; ++n, row += q.mirror ? -1 : 1) {
      const uint8_t* from = base + row * int64_t(q.sg().lPitch) + leftBytes;
      pushRow(q, kSubScaled, from, rowWords,
              std::min(validBytes, readableFrom(q, from)), 16);
    }
  } else {
    q.f.room(20);
    chanBind(kSubSurface, kHandleSrcSurface);
    chanStore(kSubSurface, 0x30C, q.srcOffset());
    chanStore(kSubSurface, 0x308, pitch);
    chanBind(kSubSurface, zeph::HandleSurfaceDst);
    chanBind(kSubImage, kHandleToMemory);
    // Band b holds source lines [first, first + count): from the top, or from the bottom when
    // mirrored (then each band is pushed last line first).
    auto bandLines = [&](uint32_t b, uint32_t* first) -> uint32_t {
      if (uint64_t(b) * u >= lines) return 0;
      const uint32_t count = std::min(u, lines - b * u);
      *first = q.mirror ? q.st + lines - b * u - count : q.st + b * u;
      return count;
    };
    auto fetch = [&](uint32_t b, uint32_t half) -> uint32_t {
      uint32_t first = 0;
      const uint32_t count = bandLines(b, &first);
      if (!count) return 0;
      notifierSpin(q.g.syncNotifier);
      notifierSetStatus(q.g.syncNotifier, 0xFF);
      q.f.room(20);
      chanStore(kSubImage, 0x308, pt(first, q.sl - lead));
      chanStore(kSubImage, 0x30C, pt(count, rowLen));
      chanStore(kSubImage, 0x310, pitch);
      chanStore(kSubImage, kChipMethodNotify, 0);
      chanStore(kSubImage, 0x314, leftBytes + 0x80 + half * kHalfStride);
      return count;
    };
    uint32_t half = 0;
    uint32_t have = fetch(0, half);
    notifierSpin(q.g.syncNotifier);
    uint32_t pos = q.dt << 16;  // 16.16
    const uint32_t bottom = (q.dt + q.dh) << 16;
    for (uint32_t b = 0; have && pos < bottom; ++b) {
      const uint8_t* lineAt = chipPtrAs<uint8_t>(q.g.nameBuffer + half * kHalfStride) + leftBytes;
      const uint32_t next = fetch(b + 1, half ^ 1);
      setup(have, pos >> 12);
      for (uint32_t n = 0; n < have; ++n) {
        const uint32_t line = q.mirror ? have - 1 - n : n;
        pushRow(q, kSubScaled, lineAt + size_t(line) * pitch, rowWords, validBytes, 16);
      }
      pos += uint32_t(uint64_t(have) * yf / 16);
      notifierSpin(q.g.syncNotifier);
      half ^= 1;
      have = next;
    }
    q.f.room(4);
    chanBind(kSubImage, kHandleImage);
  }
  if (!at8) {
    q.f.room(4);
    chanBind(kSubScaled, kHandleScaled);
  }
}

// ---- Path S: scaled image from memory ----

uint32_t scaledHandle(int kind, bool direct) {
  static const uint32_t directHandles[8] = {0x80021510, 0x80021510, 0x80021530, 0x80021550,
                                            0x80021560, 0x80021570, 0x80021580, 0x80021590};
  if (direct) return directHandles[kind];
  return kind == 2 ? 0x80021520 : kind == 3 ? 0x80021540 : kHandleScaled;
}

// Path S's numbers for one request: the band sizes, the steps, the source lines it reads and the
// aligned start.
struct ScaledPlan {
  uint32_t v;             // source lines per band
  int32_t m;              // destination lines per band
  uint32_t bfrac;         // the fraction of a band's last line (12.20)
  uint32_t xstep, ystep;  // source per destination pixel (12.20), ystep after line skipping
  uint32_t stride;        // source lines per line the chip reads
  uint32_t lines;         // source lines, clamped to the surface
  uint64_t hstart;        // aligned start positions (16.16)
  uint32_t startCol, startRow;
  uint32_t vfrac0;  // the start row's fraction (12.20)
  bool direct;      // the chip reads the source, else the processor stages it band by band
};

// One pass over the source's columns: all of a row, or its first 1024 pixels and then the rest.
struct ScaledPass {
  uint32_t col, srcW, pinX, dstX, dstW;
};

HRESULT planScaled(const Request& q, ScaledPlan* p) {
  // Band sizes follow the first 1024 pixels of a row (a wider source goes in two passes).
  const uint32_t passW = std::min<uint32_t>(q.sw, 1024);
  const uint32_t r = q.yuv() ? 2 * passW : q.depth == 16 ? (2 * passW + 3) & ~3u : 4 * passW;
  const int32_t n = ((8128 - int32_t(r)) * 2) / int32_t(r);
  uint32_t v = n > 32 ? 32 : n > 16 ? 16 : n > 8 ? 8 : n > 4 ? 4 : 2;
  // A band of v + 2 lines must fit its half.
  while (v > 1 && uint64_t(v + 2) * r > kHalfBytes) v /= 2;
  if (q.dw < 2 || q.dh < 2) return DDERR_INVALIDRECT;
  const uint32_t qx = (q.sw << 20) / q.dw;
  const uint32_t ax = qx == 0x100000 ? 0 : (qx >> 20) + 1;
  const uint32_t xstep = (q.sw << 20) / (q.dw + ax);
  const uint32_t qy = (q.dh << 20) / q.sh;
  const uint32_t ay = qy == 0x100000 ? 0 : (qy >> 20) + 1;
  uint32_t ystep = (q.sh << 20) / (q.dh + ay);
  if (int32_t(ystep) > 0x40000000) return DDERR_INVALIDRECT;
  uint32_t stride = 1;
  while (ystep >= (v << 20)) {
    ystep >>= 1;
    stride *= 2;
  }
  if (!(ystep & 0xFFFFFC00u)) return DDERR_INVALIDRECT;
  const int32_t m = int32_t((int64_t(0x40000000 / int32_t((ystep + 0x200) >> 10)) * v) >> 20);
  if (m <= 0) return DDERR_INVALIDRECT;
  const uint32_t height = q.sg().wHeight;
  const uint32_t lines = q.st + q.sh <= height ? q.sh : (height > q.st ? height - q.st : 0);
  if (int32_t(xstep) > 0x40000000 || xstep < 0x400) return DDERR_INVALIDRECT;
  if (!lines) return DDERR_INVALIDRECT;

  // Aligned start positions (16.16): the first multiples of the steps at or above the corner.
  const uint32_t xs16 = xstep >> 4, ys16 = ystep >> 4;
  const uint64_t hstart = (((uint64_t(q.sl) << 16) + xs16 - 1) / xs16) * xs16;
  const uint64_t vstart = (((uint64_t(q.st) << 16) + ys16 - 1) / ys16) * ys16;
  const bool banded = q.kind <= 3 && (!(q.srcCaps & DDSCAPS_VIDEOMEMORY) || (q.srcCaps & DDSCAPS_TEXTURE) ||
                                      uint32_t(q.sg().fpVidMem) < q.g.vidMemBase);
  *p = ScaledPlan{v,
                  m,
                  uint32_t((int64_t(m) << 20) / v) & 0xFFFFF,
                  xstep,
                  ystep,
                  stride,
                  lines,
                  hstart,
                  uint32_t(hstart >> 16),
                  uint32_t(vstart >> 16),
                  uint32_t(vstart & 0xFFFF) << 4,
                  !banded};
  return DD_OK;
}

// The scaled-image object for the source's kind and way of reading, its clip and steps; then the
// wait for the previous scaled blit, which the source's address names.
void setUpScaled(Request& q, const ScaledPlan& p) {
  const uint32_t handle = scaledHandle(q.kind, p.direct);
  q.f.room(20);
  if (handle != kHandleScaled) chanBind(kSubScaled, handle);
  const uint32_t chipStep = q.mirror && p.direct ? uint32_t(-int32_t(p.ystep)) : p.ystep;
  chanStore(kSubScaled, 0x308, pt(q.dt, q.dl));
  chanStore(kSubScaled, 0x30C, pt(q.dh, q.dw));
  chanStore(kSubScaled, 0x318, p.xstep);
  chanStore(kSubScaled, 0x31C, chipStep);
  notifierSpin(q.g.bltNotifier);
  q.g.bltNotifySurface = uint32_t(q.sg().fpVidMem);
}

// The passes over a row: one, or two for a source wider than 1024 pixels.
int scaledPasses(const Request& q, const ScaledPlan& p, ScaledPass (&passes)[2]) {
  passes[0] = {p.startCol, q.sw, uint32_t(p.hstart & 0xFFFF) >> 12, q.dl, q.dw};
  if (q.sw <= 1024) return 1;
  const uint32_t w1 = ((0x40000000u / (p.xstep >> 10)) << 10) >> 20;
  if (w1 == 0 || w1 >= q.dw) return 1;
  const uint64_t pos = (p.hstart << 4) + uint64_t(w1) * p.xstep;  // 12.20
  const uint32_t col = uint32_t(pos >> 20);
  const uint32_t used = col - p.startCol;
  passes[0].srcW = 1024;
  passes[0].dstW = w1;
  if (used >= q.sw) return 1;
  passes[1] = {col, q.sw - used, uint32_t(pos & 0xFFFFF) >> 16, q.dl + w1, q.dw - w1};
  return 2;
}

// Direct: one command reads the whole pass from the source's memory.
void drawScaledDirect(Request& q, const ScaledPlan& p, const ScaledPass& ps) {
  const uint32_t pitch = q.srcPitch();
  const uint32_t base = q.kind >= 4 ? 0 : q.srcOffset();  // a YUV slot's context starts at the slot
  const uint32_t chipLines = (p.lines + p.stride - 1) / p.stride;
  const uint32_t offset = base + p.startRow * pitch + ps.col * q.srcBytes();
  const uint32_t pinY = (p.vfrac0 >> 16) + (q.mirror ? (chipLines - 1) * 16 : 0);
  notifierSpin(q.g.bltNotifier);
  notifierSetStatus(q.g.bltNotifier, 0xFF);
  q.f.room(28);
  chanStore(kSubScaled, 0x310, pt(q.dt, ps.dstX));
  chanStore(kSubScaled, 0x314, pt(q.dh, ps.dstW));
  chanStore(kSubScaled, 0x400, pt(chipLines, ps.srcW < 16 ? pitch : ps.srcW));
  chanStore(kSubScaled, 0x404, pitch * p.stride);
  chanStore(kSubScaled, 0x408, offset);
  chanStore(kSubScaled, kChipMethodNotify, 0);
  chanStore(kSubScaled, 0x40C, pt(pinY, ps.pinX));
}

// Copies a band's `count` chip rows of `rowBytes` into a staging half: chip row k reads source
// line (first + k) * stride from the start row, counted upward from the last line when mirrored.
void stageScaledBand(const Request& q, const ScaledPlan& p, const ScaledPass& ps, uint32_t rowBytes,
                     uint32_t first, uint32_t count, uint8_t* half) {
  const uint8_t* src = reinterpret_cast<const uint8_t*>(q.sg().fpVidMem);
  const int64_t lastLine = int64_t(q.st) + p.lines - 1;
  const uint8_t* last = nullptr;
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t* row = half + size_t(k) * rowBytes;
    const int64_t rel = (int64_t(first) + k) * p.stride + (int64_t(p.startRow) - q.st);
    const int64_t line = q.mirror ? lastLine - rel : int64_t(q.st) + rel;
    if (rel < int64_t(p.lines) && line >= 0) {
      const uint8_t* from = src + line * q.sg().lPitch + int64_t(ps.col) * q.srcBytes();
      const uint32_t n = std::min(rowBytes, readableFrom(q, from));
      std::memcpy(row, from, n);
      if (n < rowBytes) std::memset(row + n, 0, rowBytes - n);
      last = row;
    } else if (last) {
      // A band cut by the end of the source repeats its last line.
      std::memcpy(row, last, rowBytes);
    } else {
      std::memset(row, 0, rowBytes);
    }
  }
}

// Banded: the processor copies each band's lines into a staging half, the chip scales from there.
void drawScaledBanded(Request& q, const ScaledPlan& p, const ScaledPass& ps) {
  const uint32_t passW = std::min<uint32_t>(ps.srcW, 1024);
  const uint32_t rowBytes = q.yuv() ? 2 * passW : q.depth == 16 ? (2 * passW + 3) & ~3u : 4 * passW;
  uint32_t half = 0;
  uint64_t position = uint64_t(p.vfrac0);  // chip rows in 12.20 from the start row
  uint32_t bandY = q.dt;
  uint32_t left = q.dh;
  while (left > 0) {
    const uint32_t mh = left >= uint32_t(p.m) ? uint32_t(p.m) : left;
    const uint32_t vfrac = uint32_t(position & 0xFFFFF);
    const uint32_t qn = ((vfrac + p.bfrac) >> 20) + p.v + 1;
    stageScaledBand(q, p, ps, rowBytes, uint32_t(position >> 20), qn,
                    chipPtrAs<uint8_t>(q.g.nameBuffer + half * kHalfStride));
    notifierSpin(q.g.bltNotifier);
    notifierSetStatus(q.g.bltNotifier, 0xFF);
    q.f.room(28);
    chanStore(kSubScaled, 0x310, pt(bandY, ps.dstX));
    chanStore(kSubScaled, 0x314, pt(mh, ps.dstW));
    chanStore(kSubScaled, 0x400, pt(qn, ps.srcW));
    chanStore(kSubScaled, 0x404, rowBytes);
    chanStore(kSubScaled, 0x408, 0x80 + half * kHalfStride);
    chanStore(kSubScaled, kChipMethodNotify, 0);
    chanStore(kSubScaled, 0x40C, pt(vfrac >> 16, ps.pinX));
    half ^= 1;
    position += uint64_t(mh) * p.ystep;
    bandY += mh;
    left -= mh;
  }
}

HRESULT pathScaled(Request& q) {
  q.f.room(12);
  q.rop(q.d->bltFX.dwROP >> 16);
  q.dstSurface();
  ScaledPlan p;
  if (HRESULT r = planScaled(q, &p); r != DD_OK) return r;
  setUpScaled(q, p);
  ScaledPass passes[2];
  const int passCount = scaledPasses(q, p, passes);
  for (int i = 0; i < passCount; ++i) {
    if (p.direct) drawScaledDirect(q, p, passes[i]);
    else drawScaledBanded(q, p, passes[i]);
  }
  if (p.direct || q.yuv()) {
    q.f.room(4);
    chanBind(kSubScaled, kHandleScaled);
  }
  return DD_OK;
}

// ---- The blitters ----

// What a step of the blitter decided: go on, or return this (ddRVal set when handled).
constexpr int kGoOn = -1;

int handled(DDHAL_BLTDATA* d, HRESULT result) {
  d->ddRVal = result;
  return 1;
}

// 1-5. The requests the blitter refuses or leaves to DirectDraw before it looks at the operation;
// the texture copy at 16 bpp.
int prologue(DDHAL_BLTDATA* d, uint32_t depth) {
  const DDRAWI_DDRAWSURFACE_LCL* dst = d->lpDDDestSurface;
  const DWORD flags = d->dwFlags;
  const DWORD dcaps = dst->ddsCaps.dwCaps;
  if (flags & (DDBLT_KEYDEST | DDBLT_KEYDESTOVERRIDE)) return handled(d, DDERR_NOCOLORKEYHW);
  GlobalDeviceRecord& g = dev();
  if (depth == 16) {
    g.yuvConversionBusy = 1;
    if (dcaps & DDSCAPS_TEXTURE) {
      Request q(d, depth);
      return int(pathTexture(q));
    }
  }
  if ((dcaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_NONLOCALVIDMEM)) || (depth != 16 && (dcaps & DDSCAPS_TEXTURE)))
    return 0;
  // A YV12 surface's fpVidMem is its planar image in the YV12 buffer, outside video memory (only
  // its packed copy is there): the chip would write past its video-memory context.
  const DDRAWI_DDRAWSURFACE_GBL& dg = *dst->lpGbl;
  if ((dst->dwFlags & DDRAWISURF_HASPIXELFORMAT) && (dg.ddpfSurface.dwFlags & DDPF_FOURCC) &&
      dg.ddpfSurface.dwFourCC == FOURCC_YV12)
    return handled(d, DDERR_UNSUPPORTEDFORMAT);
  if (g.channel == 0) return handled(d, DDERR_SURFACELOST);
  if (flags & DDBLT_ASYNC) {
    if (g.fifoFree < 32) g.fifoFree = static_cast<uint16_t>(chanFreeBytes(0));
    if (g.fifoFree < 32) return handled(d, DDERR_WASSTILLDRAWING);
  }
  // DirectDraw trusts its rectangles; the chip's sizes are unsigned 16-bit halves.
  if (emptyRect(d->rDest)) return handled(d, DDERR_INVALIDRECT);
  return kGoOn;
}

// 6. The operations without a source (paths F, Z, N and P); a source ROP goes on.
int drawWithoutSource(Request& q) {
  DDHAL_BLTDATA* d = q.d;
  if (!(d->dwFlags & DDBLT_ROP)) {
    if (d->dwFlags & DDBLT_COLORFILL) {
      pathFill(q, 0xCC, d->bltFX.dwFillColor & q.g.colourMask);
    } else if (q.depth == 16 && (d->dwFlags & DDBLT_DEPTHFILL)) {
      if (HRESULT r = pathDepth(q); r != DD_OK) return handled(d, r);
    } else {
      return 0;
    }
    q.f.done();
    return handled(d, DD_OK);
  }
  const uint32_t code = d->bltFX.dwROP >> 16;
  switch (code) {
    case 0x00:
    case 0xFF: pathFill(q, code, 0); break;
    case 0xF0:
    case 0x5A: pathFill(q, code == 0xF0 ? 0xCC : 0x66, d->bltFX.dwFillColor & q.g.colourMask); break;
    case 0xCC: case 0xEE: case 0x88: case 0x33: case 0x66: case 0xBB: case 0x44: case 0x11:
      return kGoOn;
    default:
      return 0;
  }
  q.f.done();
  return handled(d, DD_OK);
}

// 7-8. The source: its rectangle and kind, the refusals, mirror and key.
int setUpSource(Request& q) {
  DDHAL_BLTDATA* d = q.d;
  if (!d->lpDDSrcSurface) return 0;
  q.src = d->lpDDSrcSurface;
  if (emptyRect(d->rSrc)) return handled(d, DDERR_INVALIDRECT);
  q.sl = uint32_t(d->rSrc.left), q.st = uint32_t(d->rSrc.top);
  q.sw = uint32_t(d->rSrc.right - d->rSrc.left), q.sh = uint32_t(d->rSrc.bottom - d->rSrc.top);
  if (HRESULT r = classify(q); r != DD_OK) return handled(d, r);
  if (q.yv12) {
    q.f.room(12);
    q.rop(0xCC);
    q.dstSurface();
    q.f.done();
    // Nothing here reads the planar layout: the request is refused, whatever its size.
    return handled(d, (q.sw % 4 == 0 && q.sh % 4 == 0) ? DDERR_UNSUPPORTEDFORMAT : DDERR_INVALIDRECT);
  }
  if (q.yuv() && ((q.sw & 1) || (q.sl & 1))) return handled(d, DDERR_INVALIDRECT);
  q.mirror = (d->dwFlags & DDBLT_DDFX) && (d->bltFX.dwDDFX & DDBLTFX_MIRRORUPDOWN);
  q.keyed = (d->dwFlags & DDBLT_KEYSRCOVERRIDE) != 0;
  // Path K would push YUV words as pixels of the mode.
  if (q.keyed && q.yuv()) return handled(d, DDERR_NOCOLORKEYHW);
  return kGoOn;
}

// 9-10. The source key around the path that draws: K, S, B or I.
DWORD drawFromSource(Request& q) {
  static const uint32_t marker[3] = {0xFF00, 0x8000, 0xFF000000};
  DDHAL_BLTDATA* d = q.d;
  const bool stretch = q.sw != q.dw || q.sh != q.dh || q.kind >= 2;
  if (q.keyed) {
    q.f.room(4);
    chanStore(kSubKey, 0x304, (d->bltFX.ddckSrcColorkey.dwColorSpaceLowValue & q.g.colourMask) |
                                  marker[q.depth == 8 ? 0 : q.depth == 16 ? 1 : 2]);
  }
  HRESULT result = DD_OK;
  if (stretch && (q.keyed || q.depth == 8)) {
    pathStretchedPush(q);
  } else if (stretch) {
    result = pathScaled(q);
  } else if ((q.dst->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) && (q.srcCaps & DDSCAPS_VIDEOMEMORY) &&
             !(q.srcCaps & DDSCAPS_TEXTURE) && !q.mirror && q.kind == 0) {
    pathScreen(q);
  } else {
    pathImage(q);
  }
  if (q.keyed) {
    q.f.room(4);
    chanStore(kSubKey, 0x304, 0);
  }
  q.f.done();
  d->ddRVal = result;
  return 1;
}

DWORD Blit(DDHAL_BLTDATA* d, uint32_t depth) {
  if (int r = prologue(d, depth); r != kGoOn) return DWORD(r);
  Request q(d, depth);
  if (int r = drawWithoutSource(q); r != kGoOn) return DWORD(r);
  if (int r = setUpSource(q); r != kGoOn) return DWORD(r);
  return drawFromSource(q);
}

}  // namespace

DWORD Blt8(DDHAL_BLTDATA* d) { return Blit(d, 8); }
DWORD Blt16(DDHAL_BLTDATA* d) { return Blit(d, 16); }
DWORD Blt32(DDHAL_BLTDATA* d) { return Blit(d, 32); }

DWORD HalBlt(DDHAL_BLTDATA* d) {
  const uint32_t address = uint32_t(d->lpDDDestSurface->lpGbl->fpVidMem);
  while (TestPendingFlip(address, false) == DDERR_WASSTILLDRAWING) {
    if (!(d->dwFlags & DDBLT_WAIT)) {
      d->ddRVal = DDERR_WASSTILLDRAWING;
      return 1;
    }
  }
  DrainNotifiers();
  switch (dev().bitsPerPixel) {
    case 8: return Blt8(d);
    case 16: return Blt16(d);
    default: return Blt32(d);
  }
}
