// Textures: the record, its stored layout (square, power-of-two edges, Morton order, mip chain),
// its placement, the load that converts the surface's texels, the texture window, the releases.
#include <cstring>
#include <vector>

#include "driver/d3d/d3d_internal.h"

using namespace zeph;

namespace {
// When neither kVideo nor kWindow is set, the store is AGP memory or a texture heap block, told
// apart by agpLinearBase. kWide marks a surface narrower than it is tall, whose texels are
// repeated across; kTall marks the opposite case, whose rows are repeated down.
constexpr uint32_t kVideo = 0x1, kPadded = 0x2, kWide = 0x4, kTall = 0x8, kWindow = 0x10,
                   kReduced = 0x20;

// Entry i holds the bits of i moved apart, bit b to bit 2b, so that a second value can be
// interleaved in the gaps. For example 3 (binary 11) gives 5 (101) and 5 (101) gives 17 (10001).
struct SpreadTable {
  uint32_t v[256];
  constexpr SpreadTable() : v{} {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = 0;
      for (uint32_t b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (2 * b);
      v[i] = r;
    }
  }
};
constexpr SpreadTable kSpread{};

// Zero is not a power of two here, so an empty edge is refused by the same test.
bool isPow2(uint32_t v) { return v && !(v & (v - 1)); }
// Rounds down: 5 gives 2, and both 0 and 1 give 0.
uint32_t log2of(uint32_t v) {
  uint32_t l = 0;
  while (v > 1) v >>= 1, ++l;
  return l;
}
// Size of a chain of square levels whose edges run from 1 << top down to 1 << smallest. Level l
// has 4^l texels of two bytes, so top 3 and smallest 2 give 128 + 32 = 160 bytes.
uint64_t levelBytes(uint32_t top, uint32_t smallest) {
  uint64_t b = 0;
  for (uint32_t l = smallest; l <= top; ++l) b += 2ull << (2 * l);
  return b;
}

// Channel layouts of the four texel formats: shift and width of each field.
struct Field {
  uint32_t shift, bits;
};
struct Format {
  Field f[3];
  // Set when the top four bits are alpha to be averaged like a colour channel.
  bool alpha4444;
};
// The index is bits 20 and 21 of chipFormat, so the order of the rows must match the format values
// D3dTextureCreate stores.
const Format kFormats[4] = {
    {{{10, 5}, {5, 5}, {0, 5}}, false},  // ARGB1555 (alpha bit apart)
    {{{10, 5}, {5, 5}, {0, 5}}, false},  // RGB555
    {{{8, 4}, {4, 4}, {0, 4}}, true},    // ARGB4444
    {{{11, 5}, {5, 6}, {0, 5}}, false},  // RGB565
};

// Averages each channel by itself over the texels marked in use, rounding down; k must equal the
// number of marks. Four RGB565 texels with blue 31, 31, 0 and 0 give 62 >> 2 = 15.
uint16_t average(uint32_t format, const uint16_t* in, const bool* use, uint32_t k, bool keyedAlphaRule) {
  const Format& fm = kFormats[format & 3];
  uint32_t out = 0;
  auto divide = [k](uint32_t sum) { return k == 4 ? sum >> 2 : k == 3 ? sum / 3 : k == 2 ? sum >> 1 : sum; };
  for (const Field& f : fm.f) {
    uint32_t mask = (1u << f.bits) - 1, sum = 0;
    for (int i = 0; i < 4; ++i)
      if (use[i]) sum += (in[i] >> f.shift) & mask;
    out |= (divide(sum) & mask) << f.shift;
  }
  if (fm.alpha4444) {
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i)
      if (use[i]) sum += in[i] >> 12;
    out |= (divide(sum) & 0xF) << 12;
  } else if ((format & 3) == 0) {
    // The single alpha bit cannot be averaged, so it is voted: two set bits are enough whatever k
    // is. Under keyedAlphaRule all four texels vote, including those left out of the colour
    // average.
    int n = 0;
    for (int i = 0; i < 4; ++i)
      if ((keyedAlphaRule || use[i]) && (in[i] & 0x8000)) ++n;
    if (n >= 2) out |= 0x8000;
  }
  return static_cast<uint16_t>(out);
}

// The levels lie one after another, largest first, and the top one must already be filled. In
// Morton order four consecutive texels form a 2x2 block, so texel i of the next level comes from
// texels 4i to 4i + 3. The buffer must hold levelBytes(top, smallest); nothing is written when top
// equals smallest.
void buildLevels(uint32_t format, uint32_t top, uint32_t smallest, uint16_t* texels, bool keyed, uint16_t key) {
  uint16_t* level = texels;
  for (uint32_t n = top; n > smallest; --n) {
    uint32_t count = 1u << (2 * n);
    uint16_t* next = level + count;
    for (uint32_t i = 0; i < count / 4; ++i) {
      const uint16_t* in = level + 4 * i;
      bool use[4] = {true, true, true, true};
      uint32_t k = 4;
      if (keyed) {
        k = 0;
        for (int j = 0; j < 4; ++j) k += (use[j] = in[j] != key) ? 1 : 0;
        // A block with at most one texel that differs from the key becomes the key itself. With
        // two or more, only those texels are averaged, so the key colour does not bleed into the
        // visible ones.
        if (k <= 1) {
          next[i] = key;
          continue;
        }
      }
      next[i] = average(format, in, use, k, keyed);
    }
    level = next;
  }
}

// Follows the first attachment only; a surface without attachments ends the chain.
DDRAWI_DDRAWSURFACE_LCL* nextInChain(const DDRAWI_DDRAWSURFACE_LCL* l) {
  return l && l->lpAttachList ? l->lpAttachList->lpAttached : nullptr;
}

// Both placement and release get the DirectDraw object through the texture's surface, so
// texSurfaceLcl must still be valid when the store is freed.
DDRAWI_DIRECTDRAW_GBL* ddOf(const TextureRecord* t) {
  const DDRAWI_DDRAWSURFACE_LCL* l = t->texSurfaceLcl;
  return l && l->lpGbl ? l->lpGbl->lpDD : nullptr;
}

// The window's engine sync, as the render-target binding runs it.
void engineSync() {
  GlobalDeviceRecord& d = dev();
  // The 24 bytes cover the two binds and four stores below at four bytes each; the figure has to
  // follow any change in their number.
  uint32_t left = WaitForFifoRoom(d.fifoFree, 24);
  // The status is reset before the notify is queued. Reset afterwards, it could wipe out a
  // completion that had already arrived, and the spin below would miss it.
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanBind(2, HandleSyncRect);
  chanStore(2, 0x3FC, 0);
  chanStore(2, 0x400, 0);
  chanStore(2, kChipMethodNotify, 0);
  chanStore(2, 0x404, 0);
  // Subchannel 2 is only borrowed for the sync and gets its rectangle object back before the wait.
  chanBind(2, HandleRect);
  notifierSpin(d.syncNotifier);
  d.fifoFree = static_cast<uint16_t>(left);
}

// Moves the chip's one texture window to a block whose last byte is at offset limit, and returns
// after the chip has answered. The caller reads the outcome from syncNotifier. Address 0 also
// clears the selector, which is how a release takes the window off a block.
void pointWindow(uint32_t address, uint32_t limit) {
  GlobalDeviceRecord& d = dev();
  uint32_t left = WaitForFifoRoom(d.fifoFree, 28);
  chanBind(7, HandleTextureCacheDma);
  chanStore(7, kChipMethodNotifyContext, HandleNotifierDma);
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanStore(7, kChipMethodDmaBase, address);
  chanStore(7, kChipMethodDmaSelector, address ? ZephapiDmaSelector() : 0);
  chanStore(7, kChipMethodNotify, 0);
  chanStore(7, kChipMethodDmaLimit, limit);
  // Subchannel 7 is shared: the object recorded for it is bound again, because other code, such as
  // the blit engine's clip set-up, skips its own bind when the record says its object is already
  // there.
  if (d.subchannel7Object) chanBind(7, d.subchannel7Object);
  notifierSpin(d.syncNotifier);
  d.fifoFree = static_cast<uint16_t>(left);
}
}  // namespace

// Each S16 expands to sixteen consecutive entries, so the sixteen uses cover indices 0 to 255.
const uint32_t MortonSpread[256] = {
#define S4(i) kSpread.v[i], kSpread.v[i + 1], kSpread.v[i + 2], kSpread.v[i + 3]
#define S16(i) S4(i), S4(i + 4), S4(i + 8), S4(i + 12)
    S16(0), S16(16), S16(32), S16(48), S16(64), S16(80), S16(96), S16(112),
    S16(128), S16(144), S16(160), S16(176), S16(192), S16(208), S16(224), S16(240)
#undef S16
#undef S4
};

// Copies rows of 16-bit texels into Morton order: x supplies the even bits of the index and y the
// odd bits, so x = 3, y = 1 lands at 5 | 2 = 7. srcPitch is in bytes. The result fills dst without
// gaps only for a square with a power-of-two edge.
void SwizzleTexels(uint32_t width, uint32_t height, uint32_t srcPitch, const uint8_t* src, uint16_t* dst) {
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + size_t{y} * srcPitch;
    uint32_t sy = spread(y) << 1;
    for (uint32_t x = 0; x < width; ++x) {
      uint16_t t;
      std::memcpy(&t, row + 2 * x, 2);
      dst[spread(x) | sy] = t;
    }
  }
}

// Expects level top at texels and appends the smaller levels behind it, each averaged from the one
// before.
void BuildMipLevels(uint32_t format, uint32_t top, uint32_t smallest, uint16_t* texels) {
  buildLevels(format, top, smallest, texels, false, 0);
}

void BuildKeyedMipLevels(uint32_t format, uint32_t top, uint32_t smallest, uint16_t key, uint16_t* texels) {
  buildLevels(format, top, smallest, texels, true, key);
}

// Makes a square by repetition, without filtering. Under kWide an 8x32 surface has each texel
// written 32 / 8 = 4 times across; otherwise a 32x8 one has each row written 4 times down. The
// shorter edge must be nonzero and divide the longer, and dst must hold the full square.
void StretchTexels(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcPitch, uint8_t* dst,
                   uint32_t dstPitch, uint32_t texFlags) {
  if (texFlags & kWide) {
    uint32_t times = height / width;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        for (uint32_t k = 0; k < times; ++k)
          std::memcpy(dst + size_t{y} * dstPitch + 2 * (x * times + k), src + size_t{y} * srcPitch + 2 * x, 2);
  } else {
    uint32_t times = width / height;
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t k = 0; k < times; ++k)
        std::memcpy(dst + size_t{y * times + k} * dstPitch, src + size_t{y} * srcPitch, 2 * size_t{width});
  }
}

// Works out the stored size and level range, then looks for a store, and returns 1 only when it
// has one. No texels are copied here; LoadTexture does that from the fields set below.
uint32_t LayoutTexture(TextureRecord* t) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_LCL* l = t->texSurfaceLcl;
  DDRAWI_DDRAWSURFACE_GBL* g = l ? l->lpGbl : nullptr;
  if (!g || !g->fpVidMem) return 0;
  if (l->dwFlags & DDRAWISURF_HASPIXELFORMAT) {
    const DDPIXELFORMAT& pf = g->ddpfSurface;
    // A FOURCC format with code 0 counts as RGB, so it too must have 16 bits per pixel.
    bool rgbLike = (pf.dwFlags & DDPF_RGB) || ((pf.dwFlags & DDPF_FOURCC) && pf.dwFourCC == 0);
    if (rgbLike && pf.dwRGBBitCount != 16) return 0;
  }
  uint32_t w = g->wWidth, h = g->wHeight;
  // The pitch must hold a row: a shorter one read past the surface.
  if (!isPow2(w) || !isPow2(h) || g->lPitch < 2 || uint64_t(g->lPitch) < 2ull * w) return 0;
  t->texFlags = 0;
  uint32_t edge;
  // Edges below 4 are accepted only for 1x1 and 2x2 surfaces, which LoadTexture enlarges to 4x4.
  if (w < 4 || h < 4) {
    if (w != h) return 0;
    t->texFlags |= kPadded;
    edge = 4;
  } else {
    // The longer edge becomes the square's edge: a 64x16 surface gives 64 with kTall.
    edge = w > h ? w : h;
    if (h < w) t->texFlags |= kTall;
    if (w < h) t->texFlags |= kWide;
  }
  t->width = t->height = edge;
  t->pitch = 2 * edge;
  t->log2Width = log2of(edge);
  // The largest power of two not above the setting, within 4..2048.
  uint32_t cap = d.mipmapSizeMax < 4 ? 4 : d.mipmapSizeMax > 2048 ? 2048 : d.mipmapSizeMax;
  // Rounds the clamped setting down to a power of two, so 1000 becomes 512.
  cap = 1u << log2of(cap);
  if (cap < edge) {
    t->storedWidth = t->storedHeight = cap;
    t->texFlags |= kReduced;
  } else {
    t->storedWidth = t->storedHeight = edge;
  }
  t->storedPitch = 2 * t->storedWidth;
  t->log2Stored = log2of(t->storedWidth);
  uint32_t L = d.mipmapLevels;
  // The surface's own level count can raise the setting but not lower it.
  if (d.userMipmaps && (l->ddsCaps.dwCaps & DDSCAPS_MIPMAP) && l->dwMipMapCount > L) L = l->dwMipMapCount;
  // Stops at 4x4 (log2 of 2) at the latest. The first comparison keeps the unsigned subtraction
  // from wrapping. A stored edge of 256 has log2 8, so L = 3 gives 5, a smallest level of 32x32.
  t->log2Smallest = (L >= t->log2Stored || t->log2Stored - L < 2) ? 2 : t->log2Stored - L;
  // Both chains end at the same smallest level, so the stored chain is exactly the tail of the
  // full one. LoadTexture relies on this when it copies a reduced texture.
  t->fullBytes = static_cast<uint32_t>(levelBytes(t->log2Width, t->log2Smallest));
  t->storedBytes = static_cast<uint32_t>(levelBytes(t->log2Stored, t->log2Smallest));

  // Zero means no store. It stays so when every placement fails, and LoadTexture and
  // ReleaseTextureMemory both test for it.
  t->memory = 0;
  t->cacheHandle = 0;
  DDRAWI_DIRECTDRAW_GBL* dd = ddOf(t);
  // Takes a linear block, one line of storedBytes, from heap 0; the release must name the same
  // heap. kVideo is set only on success, since it later selects the matching free.
  auto inVideo = [&]() {
    FLATPTR p = DDHAL32_VidMemAlloc(dd, 0, t->storedBytes, 1);
    if (!p) return false;
    t->memory = p;
    t->texFlags |= kVideo;
    t->chipOffset = static_cast<uint32_t>(p) - d.vidMemBase;
    return true;
  };
  bool placed = false;
  // Order of preference: video memory for textures of at least the minimum size, then AGP or the
  // texture heap, then video memory whatever the size, and last a block reached through the
  // texture window.
  if (d.videoTexture && t->storedWidth >= d.minVideoTexSize) placed = inVideo();
  if (!placed) {
    // The heap is tried only when there is no AGP base. Load and release repeat this test to tell
    // the two stores apart, so agpLinearBase must not change while such a texture has a store.
    if (d.agpLinearBase) {
      uintptr_t a = AgpAlloc(dd, t->storedBytes);
      if (a) {
        t->memory = a;
        t->chipOffset = chipAddr(reinterpret_cast<void*>(a)) - d.agpLinearBase;
        placed = true;
      }
    } else if (uint32_t hh = TexHeapAlloc(t->storedBytes)) {
      t->memory = t->chipOffset = hh;
      placed = true;
    }
  }
  if (!placed && d.videoTexture) placed = inVideo();
  if (!placed && d.textureCacheEnable) {
    // The spare bytes leave room to align the first texel, which takes at most 127 of them.
    // storedBytes then includes the spare, and LoadTexture subtracts it again.
    uint32_t bytes = t->storedBytes + 512;
    HGLOBAL hg = GlobalAlloc(GMEM_SHARE | GMEM_ZEROINIT | GMEM_MOVEABLE, bytes);
    void* p = hg ? GlobalLock(hg) : nullptr;
    if (p) {
      t->storedBytes = bytes;
      t->memory = reinterpret_cast<uintptr_t>(p);
      t->cacheHandle = reinterpret_cast<uintptr_t>(hg);
      // Distance from the start of the block to the next multiple of 128: an address ending in
      // 0x10 gives 112, an aligned one 0. It is relative to the block because the window starts
      // there.
      t->chipOffset = static_cast<uint32_t>(((t->memory + 127) & ~uintptr_t{127}) - t->memory);
      t->texFlags |= kWindow;
      placed = true;
    } else if (hg) {
      GlobalFree(hg);
    }
  }
  if (!placed) {
    d.freeMemoryEstimate = 0;
    return 0;
  }
  // Both values scale with the stored edge, not the surface's: a stored edge of 256 gives a limit
  // of 8.
  t->coordLimit = 2048.0f / static_cast<float>(t->storedWidth);
  t->texelShift = 0.4375f / static_cast<float>(t->storedWidth);
  return 1;
}

// Brings level 0 to a square, writes it in Morton order, adds the smaller levels and leaves the
// result in the store. It can be repeated on the same record whenever the surface's texels change.
// The context is not used.
uint32_t LoadTexture(ContextRecord*, TextureRecord* t) {
  // A record without a store has nothing to load into.
  if (!t || !t->memory) return 0;
  DDRAWI_DDRAWSURFACE_LCL* l = t->texSurfaceLcl;
  DDRAWI_DDRAWSURFACE_GBL* g = l ? l->lpGbl : nullptr;
  if (!g || !g->fpVidMem) return 0;
  GlobalDeviceRecord& d = dev();
  bool stretched = (t->texFlags & (kWide | kTall)) != 0;
  bool reduced = (t->texFlags & kReduced) != 0;
  bool video = (t->texFlags & kVideo) != 0;
  bool window = (t->texFlags & kWindow) != 0;
  // Both temporary buffers go on every exit.
  std::vector<uint8_t> stretch, staging;
  // Sized for level 0 and reused for each smaller level of a chain with the same pitch.
  if (stretched) stretch.assign(size_t{t->height} * t->pitch, 0);
  // A reduced texture needs its full-size levels to average from, and the store has no room for
  // them. For a video store, staging keeps the read-back of each level during averaging in
  // ordinary memory.
  if (reduced || video) staging.assign(t->fullBytes, 0);

  const uint8_t* src = reinterpret_cast<const uint8_t*>(g->fpVidMem);
  uint32_t srcPitch = static_cast<uint32_t>(g->lPitch);
  uint16_t block[16];
  // Serves any surface of the chain, not just the first. A stretched result sits in the shared
  // buffer and is overwritten by the next call, so it must be swizzled before then.
  auto level0 = [&](DDRAWI_DDRAWSURFACE_LCL* s, const uint8_t** out, uint32_t* pitch) {
    DDRAWI_DDRAWSURFACE_GBL* sg = s->lpGbl;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(sg->fpVidMem);
    *pitch = static_cast<uint32_t>(sg->lPitch);
    if (stretched) {
      StretchTexels(p, sg->wWidth, sg->wHeight, *pitch, stretch.data(), t->pitch, t->texFlags);
      *out = stretch.data();
      *pitch = t->pitch;
    } else {
      *out = p;
    }
  };
  if (t->texFlags & kPadded) {
    // Each texel is repeated r times both ways: r is 4 for a 1x1 surface and 2 for a 2x2 one,
    // whose first row a b becomes a a b b.
    uint32_t e = g->wWidth ? g->wWidth : 1, r = 4 / e;
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) std::memcpy(&block[y * 4 + x], src + (y / r) * srcPitch + 2 * (x / r), 2);
    src = reinterpret_cast<const uint8_t*>(block);
    // Four texels of two bytes.
    srcPitch = 8;
  } else {
    level0(l, &src, &srcPitch);
  }

  uint8_t* store = nullptr;
  if (window)
    store = reinterpret_cast<uint8_t*>(t->memory) + t->chipOffset;
  else if (video || d.agpLinearBase)
    store = reinterpret_cast<uint8_t*>(t->memory);
  else
    store = TexHeapAddress(static_cast<uint32_t>(t->memory));
  // Leaving here keeps the surface's 0x80000000 mark, as no texels have reached the store.
  if (!store) return 0;
  uint16_t* dst = staging.empty() ? reinterpret_cast<uint16_t*>(store) : reinterpret_cast<uint16_t*>(staging.data());
  uint32_t format = (t->chipFormat >> 20) & 3;

  if (d.userMipmaps && (l->ddsCaps.dwCaps & DDSCAPS_MIPMAP) && !(t->texFlags & kPadded)) {
    // The chain is followed while the next surface exists at its level's size, at most
    // dwMipMapCount levels and at least one; the rest is built from the last written.
    uint32_t maxLevels = l->dwMipMapCount ? l->dwMipMapCount : 1;
    DDRAWI_DDRAWSURFACE_LCL* s = l;
    uint16_t* at = dst;
    uint32_t i = t->log2Width, written = 0;
    const uint8_t* p = src;
    uint32_t pitch = srcPitch;
    for (;;) {
      SwizzleTexels(1u << i, 1u << i, pitch, p, at);
      ++written;
      if (i == t->log2Smallest || written >= maxLevels) break;
      DDRAWI_DDRAWSURFACE_LCL* n = nextInChain(s);
      uint32_t want = 1u << (i - 1);
      if (!n || !n->lpGbl || !n->lpGbl->fpVidMem || n->lpGbl->wWidth * (stretched ? 1 : 1) == 0) break;
      uint32_t nw = n->lpGbl->wWidth, nh = n->lpGbl->wHeight;
      uint32_t edge = nw > nh ? nw : nh;
      if (edge != want || uint64_t(n->lpGbl->lPitch) < 2ull * nw) break;
      // The step over level i must come before i is lowered. Both change only after the next
      // surface has passed its checks, so when the loop ends they still name the last level
      // written, from which the rest is built.
      at += size_t{1} << (2 * i);
      --i;
      s = n;
      level0(s, &p, &pitch);
    }
    if (i > t->log2Smallest) BuildMipLevels(format, i, t->log2Smallest, at);
  } else {
    SwizzleTexels(t->width, t->height, srcPitch, src, dst);
    // The key is read at load time and worked into the smaller levels, so a key changed later
    // affects them only after another load.
    if (l->dwFlags & DDRAWISURF_HASCKEYSRCBLT)
      BuildKeyedMipLevels(format, t->log2Width, t->log2Smallest,
                          static_cast<uint16_t>(l->ddckCKSrcBlt.dwColorSpaceLowValue), dst);
    else
      BuildMipLevels(format, t->log2Width, t->log2Smallest, dst);
  }
  if (!staging.empty()) {
    // The stored levels are the tail; a window block's 512 extra bytes are not texels.
    uint32_t bytes = window ? t->storedBytes - 512 : t->storedBytes;
    // Skips the levels too large to store. A 16x16 chain down to 4x4 takes 512 + 128 + 32 = 672
    // bytes; stored from 8x8 it takes 160, so the copy starts at byte 512.
    std::memcpy(store, staging.data() + (t->fullBytes - bytes), bytes);
  }
  // D3dTextureCreate and the blit engine's processor copy into a texture set this bit; a completed
  // load clears it.
  l->dwReserved1 &= ~ULONG_PTR{0x80000000u};
  // The old level numbers are masked off first, so that a reload does not mix them with the new
  // ones. A stored edge of 256 down to 4x4 puts 0x82 in the top byte, and the format bits below
  // are kept.
  t->chipFormat = (t->chipFormat & 0x00FFFFFFu) | t->log2Stored << 28 | t->log2Smallest << 24;
  t->loadedAddress = static_cast<uint32_t>(g->fpVidMem);
  return 1;
}

// Moves the window to this texture's block. It returns 1 when the window is there, and 0 when
// there is no channel, when the chip reports an error, or when it would have to wait and wait is
// false.
uint32_t BindCachedTexture(ContextRecord* c, TextureRecord* t, bool wait) {
  GlobalDeviceRecord& d = dev();
  if (!d.channel || !t) return 0;
  // The test for nonzero memory keeps a texture without a store from matching a cleared
  // cachedTextureMemory.
  if (d.cachedTextureMemory == static_cast<uint32_t>(t->memory) && t->memory) return 1;
  // Queued work may still read through the window, so it has to finish before the window moves.
  if (d.pendingNotifiers) {
    if (!wait) return 0;
    DrainNotifiers();
  }
  if (c && c->textureDma == HandleTriangleCache) {
    if (!wait) return 0;
    engineSync();
  }
  uint32_t addr = chipAddr(reinterpret_cast<void*>(t->memory), t->storedBytes);
  // The limit is the offset of the last byte. It includes the spare bytes, so texels shifted by
  // the alignment still lie inside the window.
  pointWindow(addr, t->storedBytes - 1);
  // After an error the position of the window is not known, so the record of it is dropped and the
  // next call programs it again.
  if (notifierStatus(d.syncNotifier) == 1) {
    d.cachedTextureMemory = 0;
    return 0;
  }
  d.cachedTextureMemory = static_cast<uint32_t>(t->memory);
  return 1;
}

// Returns the store to the allocator it came from, chosen by texFlags, and keeps the record and
// its handle. A second call finds no memory and returns 1 without freeing anything.
uint32_t ReleaseTextureMemory(ContextRecord* c, TextureRecord* t) {
  if (!t) return 0;
  if (!t->memory) return 1;
  GlobalDeviceRecord& d = dev();
  if (t->texFlags & kWindow) {
    // If the window is on this block it is taken off before the block is freed; otherwise the chip
    // would keep the address of memory that is no longer the driver's.
    if (d.cachedTextureMemory == static_cast<uint32_t>(t->memory) && d.channel) {
      DrainNotifiers();
      if (c && c->textureDma == HandleTriangleCache) engineSync();
      pointWindow(0, 0);
      d.cachedTextureMemory = 0;
    }
    // The block is freed by its handle, because memory holds only the locked pointer.
    HGLOBAL h = reinterpret_cast<HGLOBAL>(t->cacheHandle);
    if (h) {
      GlobalUnlock(h);
      GlobalFree(h);
    }
    t->cacheHandle = 0;
  } else if (t->texFlags & kVideo) {
    DDHAL32_VidMemFree(ddOf(t), 0, t->memory);
  } else if (d.agpLinearBase) {
    AgpFree(ddOf(t), t->memory);
  } else {
    TexHeapFree(static_cast<uint32_t>(t->memory));
  }
  t->texFlags = 0;
  t->memory = 0;
  t->chipOffset = 0;
  return 1;
}

// Gives up the slot only: the store must be released first, and textureCount is the caller's
// business. Clearing the owner and context keeps the freed slot from matching a later release by
// process or context.
uint32_t ReleaseTextureRecord(void* record, uint32_t handle, uintptr_t) {
  auto* t = static_cast<TextureRecord*>(record);
  t->texOwnerPid = 0;
  t->texContext = 0;
  return HandleFree(textureTableId, handle);
}

namespace {
uint32_t releaseCounted(TextureRecord* t, uint32_t handle) {
  // The count drops only when the handle was really freed, and the zero test keeps it from
  // wrapping.
  if (ReleaseTextureRecord(t, handle, 0) && dev().textureCount) dev().textureCount -= 1;
  return 1;
}
}  // namespace

// A destroyed context's textures go with their stores (kept, nothing would ever free them).
uint32_t ReleaseTextureOfContext(void* record, uint32_t handle, uintptr_t contextHandle) {
  auto* t = static_cast<TextureRecord*>(record);
  // A texture of another context is left untouched and answered with 2; a released one gives 1.
  if (t->texContext != contextHandle) return 2;
  // The store goes first, since its address is known only from the record.
  ReleaseTextureMemory(nullptr, t);
  return releaseCounted(t, handle);
}

// Destroy-all releases a texture's store with its record.
uint32_t ReleaseTextureOfProcess(void* record, uint32_t handle, uintptr_t pid) {
  auto* t = static_cast<TextureRecord*>(record);
  // The owner was copied from the context when the texture was created.
  if (t->texOwnerPid != pid) return 2;
  ReleaseTextureMemory(nullptr, t);
  return releaseCounted(t, handle);
}

// Detach: window blocks are freed; stores in DirectDraw memory stay.
uint32_t ReleaseTextureAtDetach(void* record, uint32_t handle, uintptr_t) {
  auto* t = static_cast<TextureRecord*>(record);
  if (t->texFlags & kWindow) ReleaseTextureMemory(nullptr, t);
  // Unlike the two releases above, this leaves textureCount alone and gives 2 when the handle
  // could not be freed.
  return ReleaseTextureRecord(t, handle, 0) ? 1 : 2;
}

// Creates the record and its store but loads no texels. Errors are reported in ddrval, while the
// return value is DDHAL_DRIVER_HANDLED in each case.
DWORD D3dTextureCreate(D3DHAL_TEXTURECREATEDATA* d) {
  GlobalDeviceRecord& dv = dev();
  // A handle wider than 32 bits is refused before the cast, because its low half could name a
  // different context.
  auto* c = d->dwhContext <= 0xFFFFFFFFu ? static_cast<ContextRecord*>(LookupContext(static_cast<uint32_t>(d->dwhContext))) : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  DDRAWI_DDRAWSURFACE_LCL* l = d->lpDDS ? d->lpDDS->lpLcl : nullptr;
  if (!l) {
    d->ddrval = D3DERR_TEXTURE_CREATE_FAILED;
    return DDHAL_DRIVER_HANDLED;
  }
  uint32_t h = 0;
  if (!HandleAlloc(textureTableId, &h)) {
    d->ddrval = DDERR_OUTOFMEMORY;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* t = static_cast<TextureRecord*>(HandleLookup(textureTableId, h));
  dv.cachedTextureId = h;
  dv.cachedTexture = t;
  if (!t) {
    HandleFree(textureTableId, h);
    d->ddrval = D3DERR_TEXTURE_CREATE_FAILED;
    return DDHAL_DRIVER_HANDLED;
  }
  // A reused slot kept the old store, load address and format.
  std::memset(t, 0, sizeof *t);
  d->dwHandle = h;
  t->texOwnerPid = c->ownerPid;
  t->texContext = static_cast<uint32_t>(d->dwhContext);
  t->texSurface = d->lpDDS;
  t->texSurfaceLcl = l;
  // Failures after the record is set up leave through here, which frees the handle and clears the
  // lookup cache that was just pointed at it. There is no store to free, as a failed LayoutTexture
  // leaves none.
  auto fail = [&](HRESULT r) {
    ReleaseTextureRecord(t, h, 0);
    ClearLookupCache();
    d->ddrval = r;
    return DDHAL_DRIVER_HANDLED;
  };
  uint32_t format = 0x100000;  // the primary's format: RGB555
  if ((l->dwFlags & DDRAWISURF_HASPIXELFORMAT) && l->lpGbl) {
    const DDPIXELFORMAT& pf = l->lpGbl->ddpfSurface;
    if (pf.dwRGBBitCount != 16) return fail(D3DERR_TEXTURE_CREATE_FAILED);
    // Bits 20 and 21 of the result index kFormats: alpha mask 0xF000 gives 0x200000, entry 2,
    // which is ARGB4444. Without alpha, the red mask separates RGB555 from RGB565.
    switch (pf.dwRGBAlphaBitMask) {
      case 0: format = pf.dwRBitMask == 0x7C00 ? 0x100000 : 0x300000; break;
      case 0x8000: format = 0; break;
      case 0xF000: format = 0x200000; break;
      default: return fail(D3DERR_TEXTURE_CREATE_FAILED);  // no texel format for it
    }
  }
  t->chipFormat = format;
  // Layout returns the same zero for an unsupported size and for lack of memory, so both are
  // reported as out of memory.
  if (!LayoutTexture(t)) return fail(DDERR_OUTOFMEMORY);
  l->dwReserved1 |= 0x80000000u;
  // Counted only once nothing can fail any more, so the failure path has no count to undo.
  dv.textureCount += 1;
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dTextureDestroy(D3DHAL_TEXTUREDESTROYDATA* d) {
  GlobalDeviceRecord& dv = dev();
  auto* c = d->dwhContext <= 0xFFFFFFFFu ? static_cast<ContextRecord*>(LookupContext(static_cast<uint32_t>(d->dwhContext))) : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* t = static_cast<TextureRecord*>(LookupTexture(d->dwHandle));
  if (!t) {
    d->ddrval = E_INVALIDARG;
    return DDHAL_DRIVER_HANDLED;
  }
  if (c->textureHandle == d->dwHandle) {
    // The chip words named the freed store: rebuild them before the next draw.
    c->textureHandle = 0;
    c->dirtyBits |= 0x80000021;
  }
  ReleaseTextureMemory(c, t);
  if (ReleaseTextureRecord(t, d->dwHandle, 0) && dv.textureCount) dv.textureCount -= 1;
  // Otherwise a lookup by this handle could still find the freed record.
  if (dv.cachedTextureId == d->dwHandle) {
    dv.cachedTextureId = 0;
    dv.cachedTexture = nullptr;
  }
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dTextureSwap(D3DHAL_TEXTURESWAPDATA* d) {
  auto* c = d->dwhContext <= 0xFFFFFFFFu ? static_cast<ContextRecord*>(LookupContext(static_cast<uint32_t>(d->dwhContext))) : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* a = static_cast<TextureRecord*>(HandleLookup(textureTableId, d->dwHandle1));
  auto* b = static_cast<TextureRecord*>(HandleLookup(textureTableId, d->dwHandle2));
  if (!a || !b) {
    d->ddrval = E_INVALIDARG;
    return DDHAL_DRIVER_HANDLED;
  }
  // The contents trade places while the slots stay put, so each handle now names the other's
  // store, surface and owner, and pointers to the slots remain valid.
  TextureRecord tmp = *a;
  *a = *b;
  *b = tmp;
  // The context's chip state was built from the old contents of the handle it uses, so it is
  // marked for rebuilding.
  if (c->textureHandle == d->dwHandle1 || c->textureHandle == d->dwHandle2) c->dirtyBits |= 0x1;
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dTextureGetSurf(D3DHAL_TEXTUREGETSURFDATA* d) {
  auto* c = d->dwhContext <= 0xFFFFFFFFu ? LookupContext(static_cast<uint32_t>(d->dwhContext)) : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* t = static_cast<TextureRecord*>(LookupTexture(d->dwHandle));
  if (!t) {
    d->ddrval = E_INVALIDARG;
    return DDHAL_DRIVER_HANDLED;
  }
  // Hands back the surface pointer given at creation.
  d->lpDDS = reinterpret_cast<ULONG_PTR>(t->texSurface);
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}
