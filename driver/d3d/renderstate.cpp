// Render states: stored in the context and marked dirty; turned into the six chip state words,
// the triangle routine and the surface bindings only before something is drawn.
#include <cstring>

#include "driver/d3d/d3d_internal.h"

using namespace zeph;

namespace {
constexpr BlendEntry kDefaultBlend{0x40000C00, 0xFFFFFFFF};
// All ones can never equal a control word masked with kBlendMask, so a pair without a second pass
// counts as a first pass on every call.
constexpr uint32_t kNone = 0xFFFFFFFF;

// The table is built at compile time: every pair starts as the default and the pairs below replace
// it. The second value is the blend word for another pass over the same triangles, or kNone.
struct BlendTableBuilder {
  BlendEntry t[13][13];
  constexpr BlendTableBuilder() : t{} {
    for (auto& row : t)
      for (auto& e : row) e = kDefaultBlend;
    // D3DBLEND: 1 ZERO, 2 ONE, 3 SRCCOLOR, 4 INVSRCCOLOR, 5 SRCALPHA, 6 INVSRCALPHA,
    // 9 DESTCOLOR, 12 BOTHSRCALPHA, 13 BOTHINVSRCALPHA.
    set(1, 1, 0xC0000000, kNone);
    set(1, 3, 0x60000000, kNone);
    set(1, 4, 0x60000400, kNone);
    set(1, 5, 0x80000900, kNone);
    set(1, 6, 0x80000100, kNone);
    set(2, 2, 0x10000000, kNone);
    set(2, 3, 0x60000000, 0x10000000);
    set(2, 4, 0x60000400, 0x10000000);
    set(2, 5, 0x80000900, 0x10000000);
    set(2, 6, 0x80000100, 0x10000000);
    set(5, 1, 0x40000100, kNone);
    set(5, 2, 0x10000000, kNone);
    set(5, 3, 0x60000000, 0x10000000);
    set(5, 4, 0x60000400, 0x10000000);
    set(5, 5, 0x10000000, 0x80000900);
    set(5, 6, 0x00000100, kNone);
    set(6, 1, 0x40000900, kNone);
    set(6, 2, 0x10000000, kNone);
    set(6, 3, 0x60000000, 0x10000000);
    set(6, 4, 0x60000400, 0x10000000);
    set(6, 5, 0x00000900, kNone);
    set(6, 6, 0x10000000, 0x80000100);
    // The remaining destinations keep the default entry.
    for (uint32_t d : {1u, 2u, 3u, 5u, 6u}) set(9, d, 0x60000000, kNone);
    // These two source values fix both factors, so the destination is ignored. Their words match
    // the pairs 5/6 and 6/5 above.
    for (uint32_t d = 1; d <= 13; ++d) {
      set(12, d, 0x00000100, kNone);
      set(13, d, 0x00000900, kNone);
    }
  }
  // Takes the one-based D3DBLEND values; BlendFor makes the same shift by one when it reads.
  constexpr void set(uint32_t s, uint32_t d, uint32_t bits, uint32_t second) {
    t[s - 1][d - 1] = BlendEntry{bits, second};
  }
};
constexpr BlendTableBuilder kBlend{};

// Other values are ignored by the callers, which still report success, so the address fields only
// ever receive 1 to 3 from here.
bool isTextureAddress(uint32_t v) { return v >= 1 && v <= 3; }

// Stores the value and tells whether it differed, so that repeating a state marks nothing dirty
// and costs no rebuild.
template <class T>
bool change(T& field, T value) {
  if (std::memcmp(&field, &value, sizeof(T)) == 0) return false;
  field = value;
  return true;
}
// The state value carries the bits of a float. The compare is by value, so 0.0 and -0.0 count as
// equal, while a NaN always counts as a change.
bool changeFloat(float& field, uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  if (field == v) return false;
  field = v;
  return true;
}

// Bits 20-21 belong to the texture group in ValidateState, but the blend group reads them too, so
// it has to run after that group.
uint32_t texelFormat(uint32_t formatWord) { return (formatWord >> 20) & 3; }
}  // namespace

// An array cannot be initialised from another array, so the macro spells out every element of the
// built table.
const BlendEntry BlendTable[13][13] = {
#define ROW(i)                                                                                      \
  {kBlend.t[i][0], kBlend.t[i][1], kBlend.t[i][2], kBlend.t[i][3], kBlend.t[i][4], kBlend.t[i][5], \
   kBlend.t[i][6], kBlend.t[i][7], kBlend.t[i][8], kBlend.t[i][9], kBlend.t[i][10], kBlend.t[i][11], \
   kBlend.t[i][12]}
    ROW(0), ROW(1), ROW(2), ROW(3), ROW(4), ROW(5), ROW(6), ROW(7), ROW(8), ROW(9), ROW(10), ROW(11), ROW(12)
#undef ROW
};

// A value outside 1..13 takes the default entry instead of reading past the table.
BlendEntry BlendFor(uint32_t srcBlend, uint32_t destBlend) {
  if (srcBlend < 1 || srcBlend > 13 || destBlend < 1 || destBlend > 13) return kDefaultBlend;
  return BlendTable[srcBlend - 1][destBlend - 1];
}

// The return value is 1 on all paths and errors go through the result. Each dirty bit names a
// group that ValidateState rebuilds: 0x1 texture, 0x2 addressing, 0x4 z, 0x8 filter, 0x10 culling,
// 0x20 blending and colour key, 0x40 alpha test, 0x200 fog table, 0x80000000 variant bits. Unknown
// states are accepted and ignored.
uint32_t SetRenderState(ContextRecord* c, uint32_t state, uint32_t value, HRESULT* result) {
  *result = DD_OK;
  uint32_t& dirty = c->dirtyBits;
  switch (state) {
    case 1: {  // TEXTUREHANDLE
      TextureRecord* t = value ? static_cast<TextureRecord*>(LookupTexture(value)) : nullptr;
      // An unknown handle fails before anything is stored, so the context keeps the texture it
      // had.
      if (value != 0 && !t) {
        *result = E_INVALIDARG;
        return 1;
      }
      // Handle 0 and a texture without a surface both unbind. The one-entry lookup cache is
      // emptied as well, so the next lookup goes to the table.
      if (!t || !t->texSurfaceLcl) {
        GlobalDeviceRecord& d = dev();
        d.cachedTextureId = 0;
        d.cachedTexture = nullptr;
        c->textureHandle = 0;
        dirty |= 0x80000021;
        return 1;
      }
      // A failed relayout keeps the mark (retried at the next bind); the default texture draws
      // meanwhile, since the record has no store.
      bool placed = true;
      if (t->texFlags & 0x40) {
        placed = LayoutTexture(t) != 0;
        if (placed)
          t->texFlags &= ~0x40u;
        else
          t->texFlags |= 0x40u;
      }
      DDRAWI_DDRAWSURFACE_LCL* l = t->texSurfaceLcl;
      // The texels are loaded again when the surface carries the mark in its top reserved bit, or
      // when its memory is no longer at the address that was loaded.
      if (placed &&
          ((l->dwReserved1 & 0x80000000u) || (l->lpGbl && l->lpGbl->fpVidMem != t->loadedAddress)))
        LoadTexture(c, t);
      if (placed && (t->texFlags & 0x10)) BindCachedTexture(c, t, false);
      // A new texture touches three groups: its own words, the blend group because the colour key
      // and the texel format come from the texture, and the variant bits because one of them
      // depends on a texture being bound.
      if (change(c->textureHandle, value)) dirty |= 0x80000021;
      return 1;
    }
    // This state sets both axes at once; 44 and 45 set U and V alone.
    case 3:
      if (isTextureAddress(value) && (c->textureAddressU != value || c->textureAddressV != value)) {
        c->textureAddressU = c->textureAddressV = value;
        dirty |= 0x2;
      }
      return 1;
    case 44:
      if (isTextureAddress(value) && change(c->textureAddressU, value)) dirty |= 0x2;
      return 1;
    case 45:
      if (isTextureAddress(value) && change(c->textureAddressV, value)) dirty |= 0x2;
      return 1;
    case 4: if (change(c->texturePerspective, value)) dirty |= 0x80000000; return 1;
    case 5: if (change(c->wrapU, value)) dirty |= 0x2; return 1;
    case 6: if (change(c->wrapV, value)) dirty |= 0x2; return 1;
    case 7: if (change(c->zEnable, value)) dirty |= 0x4; return 1;
    case 8: if (change(c->fillMode, value)) dirty |= 0x80; return 1;
    case 9: if (change(c->shadeMode, value)) dirty |= 0x80000000; return 1;
    case 14: if (change(c->zWriteEnable, value)) dirty |= 0x4; return 1;
    // The blend group too: with blending off it turns ARGB1555 into RGB555, and only the texture
    // group restores it, so a later alpha test ignored the alpha bit.
    case 15: if (change(c->alphaTestEnable, value)) dirty |= 0x61; return 1;
    case 17: if (change(c->textureMag, value)) dirty |= 0x8; return 1;
    case 18: if (change(c->textureMin, value)) dirty |= 0x8; return 1;
    case 19: if (change(c->srcBlend, value)) dirty |= 0x20; return 1;
    case 20: if (change(c->destBlend, value)) dirty |= 0x20; return 1;
    case 21: if (change(c->textureMapBlend, value)) dirty |= 0x80000000; return 1;
    case 22: if (change(c->cullMode, value)) dirty |= 0x10; return 1;
    case 23: if (change(c->zFunc, value)) dirty |= 0x4; return 1;
    case 24: if (change(c->alphaRef, value)) dirty |= 0x40; return 1;
    case 25: if (change(c->alphaFunc, value)) dirty |= 0x40; return 1;
    // The texture group is marked along with blending because the blend group may have altered the
    // texel format, and only the texture group writes it afresh.
    case 27: if (change(c->alphaBlendEnable, value)) dirty |= 0x80000021; return 1;
    case 28: if (change(c->fogEnable, value)) dirty |= 0x80000000; return 1;
    case 29: if (change(c->specularEnable, value)) dirty |= 0x80000000; return 1;
    case 30: if (change(c->zVisible, value)) dirty |= 0x4; return 1;
    // No dirty bit is needed, as none of the words that ValidateState builds contains the fog
    // colour.
    case 34: c->fogColor = value; return 1;
    case 35: if (change(c->fogTableMode, value)) dirty |= 0x200; return 1;
    case 36: if (changeFloat(c->fogTableStart, value)) dirty |= 0x200; return 1;
    case 37: if (changeFloat(c->fogTableEnd, value)) dirty |= 0x200; return 1;
    case 38: if (changeFloat(c->fogTableDensity, value)) dirty |= 0x200; return 1;
    // The key lies in the low 17 bits of the format word, which the blend group owns, so that
    // group is the one to mark.
    case 41: if (change(c->colorKeyEnable, value)) dirty |= 0x20; return 1;
    default: return 1;
  }
}

DWORD D3dRenderState(D3DHAL_RENDERSTATEDATA* d) {
  auto* c = d->dwhContext <= 0xFFFFFFFFu
                ? static_cast<ContextRecord*>(LookupContext(static_cast<uint32_t>(d->dwhContext)))
                : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  // The records must lie inside the execute buffer.
  const DDRAWI_DDRAWSURFACE_LCL* eb = d->lpExeBuf;
  const DDRAWI_DDRAWSURFACE_GBL* g = eb ? eb->lpGbl : nullptr;
  // The sum is made in 64 bits, so a large offset or count cannot wrap past the test. Offset 16
  // with 4 records needs 48 bytes. A count of 0 skips the test and succeeds without touching the
  // buffer.
  if (d->dwCount && (!g || !g->fpVidMem ||
                     uint64_t{d->dwOffset} + uint64_t{d->dwCount} * sizeof(D3DSTATE) > g->dwLinearSize)) {
    d->ddrval = E_INVALIDARG;
    return DDHAL_DRIVER_HANDLED;
  }
  const uint8_t* p = d->dwCount ? reinterpret_cast<const uint8_t*>(g->fpVidMem) + d->dwOffset : nullptr;
  for (uint32_t i = 0; i < d->dwCount; ++i) {
    D3DSTATE st;
    std::memcpy(&st, p + 8 * i, sizeof st);
    uint32_t s = st.dwState;
    if (s >= 1 && s <= 256) {
      // State s has bit s - 1: state 27 is bit 26 of word 0, and state 256 is bit 31 of word 7.
      // While its bit is set, a state in the buffer is skipped without an error.
      if (c->overrideBits[(s - 1) >> 5] & (1u << ((s - 1) & 31))) continue;
      HRESULT r = DD_OK;
      SetRenderState(c, s, st.dwValue, &r);
      // The first failing state ends the call; the states before it stay applied.
      if (r != DD_OK) {
        d->ddrval = r;
        return DDHAL_DRIVER_HANDLED;
      }
    } else if (s > 256 && s - 256 <= 256) {
      // Numbers 257 to 512 lock or unlock state s - 256. 283 with a non-zero value sets bit 26,
      // which blocks state 27 until 283 comes with 0.
      uint32_t o = s - 256 - 1;
      if (st.dwValue)
        c->overrideBits[o >> 5] |= 1u << (o & 31);
      else
        c->overrideBits[o >> 5] &= ~(1u << (o & 31));
    }
    // Other override requests would name a bit past the eight words: ignored.
  }
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

// Works on local copies of the chip words: each dirty group clears its own bits and sets them
// again, and the copies are stored at the end. The order matters: texture comes before blending,
// which reads the texel format, and the z and variant groups come before the triangle routine is
// chosen.
uint32_t ValidateState(ContextRecord* c, TextureRecord* tex) {
  GlobalDeviceRecord& d = dev();
  if (d.d3dStateLost) D3dReinitEngine();
  if (c->dirtyBits & 0x100) RebindContext(c, tex);
  // Read only after RebindContext, which clears bit 0x100 in the field.
  uint32_t dirty = c->dirtyBits;
  uint32_t offsetW = c->textureOffsetWord, formatW = c->textureFormatWord, filterW = c->filterWord;
  uint32_t control = c->controlWord, alphaW = c->alphaTestWord;
  float candidate = c->texelOffset;
  bool texStep = false;

  if (dirty & 0x1) {
    texStep = true;
    formatW &= ~0xFFF00000u | 0x00C00000u;  // bits 20-21 and 24-31; 22-23 kept
    uint32_t obj = 0;
    bool useDefault = true;
    // A texture without memory is replaced by the default texture, as is a cached one that cannot
    // be bound. The flags choose the DMA object: 0x1 video memory, 0x10 the cache, otherwise
    // system memory.
    if (tex && tex->memory) {
      useDefault = false;
      offsetW = tex->chipOffset;
      c->textureCoordLimit = tex->coordLimit;
      candidate = tex->texelShift;
      if (tex->texFlags & 0x1) {
        obj = HandleTriangleVid;
      } else if (tex->texFlags & 0x10) {
        if (BindCachedTexture(c, tex, true))
          obj = HandleTriangleCache;
        else
          useDefault = true;
      } else {
        obj = HandleTriangleSys;
      }
      if (!useDefault) formatW |= tex->chipFormat;
    }
    if (useDefault) {
      if (c->defaultTextureDma) {
        offsetW = c->defaultTextureOffset;
        formatW |= c->defaultTextureFormat;
        c->textureCoordLimit = 512.0f;
        candidate = 0.0f;
        obj = c->defaultTextureDma;
      } else {
        // Without even a default texture the object is 0, for which BindSurfaces puts in the video
        // memory object.
        obj = 0;
      }
    }
    c->textureDma = obj;
  }
  if (dirty & 0x2) {
    control &= ~0xF0u;
    // U uses bits 4-5 and V bits 6-7. An axis with its wrap state on keeps 0 there, whatever its
    // address mode.
    if (!c->wrapU) control |= (c->textureAddressU & 3) << 4;
    if (!c->wrapV) control |= (c->textureAddressV & 3) << 6;
  }
  if (dirty & 0x4) {
    control &= ~(0x007F8000u | 0x07000000u);
    // This variant bit belongs to the z group alone; the variant group further down keeps it when
    // it clears the rest.
    c->variantBits &= ~0x4u;
    if (c->zSurface && c->zEnable) {
      // zFunc 4 with writing on gives 0x02240000 in these bits.
      control |= (c->zFunc & 0xF) << 16 | 0x02000000u;
      c->variantBits |= 0x4;
    } else {
      // Compare function 8 always passes, so nothing is rejected when there is no z-buffer or the
      // test is off.
      control |= 8u << 16 | 0x01000000u;
    }
    if (c->zSurface && c->zWriteEnable) control |= 0x00200000u;
  }
  if (dirty & 0x8) {
    control &= ~3u;
    // One setting serves both directions, and the larger value wins: linear magnification (2) with
    // nearest minification (1) filters linearly.
    uint32_t m = c->textureMag > c->textureMin ? c->textureMag : c->textureMin;
    if (m == 1 || m == 3) {
      control |= d.zohMode & 3;
      filterW = d.sizeAdj | d.spreadY | d.spreadX | 0x80000000u;
    } else if (m == 2 || m == 4) {
      control |= 2;
      filterW = d.turboAdj | d.sizeAdj | d.spreadY | d.spreadX;
    }
  }
  if (dirty & 0x10) {
    control &= ~0x3000u;
    // The chip's values for modes 2 and 3 are swapped against Direct3D's: mode 2 writes 3 and mode
    // 3 writes 2. Modes outside 1 to 3 leave the field at 0.
    static const uint32_t kCull[4] = {0, 1, 3, 2};
    if (c->cullMode >= 1 && c->cullMode <= 3) control |= kCull[c->cullMode] << 12;
  }
  if (dirty & 0x20) {
    formatW &= ~0x1FFFFu;
    bool keyed = false;
    // The key is used only if the bound surface really has a source colour key. Bit 16 switches it
    // on and the low 16 bits hold the colour.
    if (c->colorKeyEnable && tex && tex->texSurfaceLcl &&
        (tex->texSurfaceLcl->dwFlags & DDRAWISURF_HASCKEYSRCBLT)) {
      keyed = true;
      formatW |= 0x10000u | (tex->texSurfaceLcl->ddckCKSrcBlt.dwColorSpaceLowValue & 0xFFFF);
    }
    control &= ~(0x100u | 0x400u | 0x800u | 0xF0000000u);
    if (c->alphaBlendEnable) {
      BlendEntry e = BlendFor(c->srcBlend, c->destBlend);
      // ONE/ZERO would take the default entry. With a colour key it gets the word of SRCALPHA/ZERO
      // instead.
      if (keyed && c->srcBlend == 2 && c->destBlend == 1) e.bits = 0x40000100;
      control |= e.bits;
      c->blendPassWord = e.secondPass;
      uint32_t f = texelFormat(formatW);
      // For texel formats 1 and 3 bit 0x100 is taken out again, so SRCALPHA/INVSRCALPHA, whose
      // word is 0x100 alone, ends up as 0.
      if (f == 1 || f == 3) control &= ~0x100u;
    } else {
      c->blendPassWord = kNone;
      control |= 0x40000000u;
      if (texelFormat(formatW) == 0 && !c->alphaTestEnable) formatW |= 0x100000u;
    }
  }
  if (dirty & 0x40) {
    alphaW &= 0xFFFFF000u;
    // Function 5 with reference 0x80 gives 0x580. With the test off the function is 8, always
    // pass, with reference 0.
    alphaW |= c->alphaTestEnable ? ((c->alphaFunc & 0xF) << 8 | (c->alphaRef & 0xFF)) : 0x800u;
  }
  if (dirty & 0x80000000u) {
    // Everything but the z group's bit is rebuilt from the current states.
    c->variantBits &= 0x4;
    if (c->fogEnable) c->variantBits |= 0x1;
    if (c->specularEnable) c->variantBits |= 0x2;
    if (c->shadeMode == 1) c->variantBits |= 0x8;
    if (c->textureHandle && (c->textureMapBlend == 1 || c->textureMapBlend == 3)) c->variantBits |= 0x10;
  }
  // Only linear fog needs the scale. Start 2 and end 10 give 0.125; equal ends give 0 and avoid a
  // division by zero. A change of mode sets the same dirty bit, so a switch to mode 3 gets here.
  if ((dirty & 0x200) && c->fogTableMode == 3) {
    float span = c->fogTableEnd - c->fogTableStart;
    c->fogTableScale = span == 0.0f ? 0.0f : 1.0f / span;
  }
  // The routine is chosen on every call, whatever the dirty bits say. Table fog is tested before
  // perspective, so it wins in both cases. An unknown fill mode keeps the previous routine.
  switch (c->fillMode) {
    case 3:
      if (c->fogTableMode && c->fogEnable)
        c->triangleRoutine = FogTableTriangles;
      else if (c->texturePerspective)
        c->triangleRoutine = TriangleRoutineTable[(c->variantBits * 2 + (c->usesPushBuffer ? 1 : 0)) & 63];
      else
        c->triangleRoutine = PlainTriangles;
      break;
    case 2: c->triangleRoutine = WireframeTriangles; break;
    case 1: c->triangleRoutine = PointFillTriangles; break;
    default: break;
  }
  c->textureOffsetWord = offsetW;
  c->textureFormatWord = formatW;
  c->filterWord = filterW;
  c->controlWord = control;
  c->alphaTestWord = alphaW;
  float chosen = texStep ? candidate : c->texelOffset;
  c->texelOffset = (control & 3) == 2 ? chosen : 0.0f;
  c->dirtyBits = 0;
  return 1;
}

// Answers what BindSurfaces has to do: 0x1 target, 0x2 clip, 0x4 z-buffer. Without a target the
// answer is 0.
uint32_t SurfaceBindFlags(ContextRecord* c) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_LCL* t = c->targetSurface;
  if (!t || !t->lpGbl) return 0;
  bool hasZ = c->zEnable && c->zSurface && c->zSurface->lpGbl;
  uint32_t flags = 0;
  if (t->lpGbl->wWidth == d.displayWidth && t->lpGbl->wHeight == d.displayHeight) {
    if (d.yuvConversionBusy || d.renderTarget != t->lpGbl->fpVidMem) flags |= 0x1;
    // Both compares are needed: the first notices that another z-buffer was bound since this
    // context's own, the second that this context's surface has changed or moved.
    if (hasZ && (c->boundZAddress != d.boundZBuffer || c->boundZAddress != c->zSurface->lpGbl->fpVidMem))
      flags |= 0x4;
    // The display's clip may reach below the screen (over all of video memory, for the blits):
    // a triangle past the target's bottom would write into what follows the target and its
    // z-buffer (textures among it). Such a batch is clipped to the target too.
    if (d.clipHeight > t->lpGbl->wHeight) flags |= 0x2;
  } else {
    // A target of another size than the display needs its own clip for each batch, because
    // FlushPrimitives puts the display's clip back.
    flags = 0x3;
    if (hasZ) flags |= 0x4;
  }
  return flags;
}

// Returns the free FIFO count. The push buffer path hands it back unchanged, since its words go to
// memory and not to the FIFO.
uint32_t BindSurfaces(ContextRecord* c, uint32_t flags, uint32_t fifoFree) {
  GlobalDeviceRecord& d = dev();
  DDRAWI_DDRAWSURFACE_GBL* t = c->targetSurface ? c->targetSurface->lpGbl : nullptr;
  DDRAWI_DDRAWSURFACE_GBL* z = c->zSurface ? c->zSurface->lpGbl : nullptr;
  if (!t) return fifoFree;
  uint32_t tOffset = static_cast<uint32_t>(t->fpVidMem) - d.vidMemBase;
  // The height goes in the upper half: 640 by 480 gives 0x01E00280.
  uint32_t clipSize = uint32_t{t->wHeight} << 16 | t->wWidth;
  if (c->usesPushBuffer) {
    LoadPushCursor(c);
    if (flags & 0x1) {
      d.renderTarget = static_cast<uint32_t>(t->fpVidMem);
      d.yuvConversionBusy = 0;
      for (uint32_t w : {0x00082308u, static_cast<uint32_t>(t->lPitch), tOffset}) PushWord(w);
    }
    if (flags & 0x2)
      for (uint32_t w : {0x00042000u, HandleClip, 0x00082300u, 0u, clipSize, 0x00042000u, HandleSurfaceDst})
        PushWord(w);
    if ((flags & 0x4) && z) {
      // Both records get the same address, so SurfaceBindFlags finds them equal until another
      // z-buffer is bound.
      d.boundZBuffer = c->boundZAddress = static_cast<uint32_t>(z->fpVidMem);
      uint32_t zOffset = static_cast<uint32_t>(z->fpVidMem) - d.vidMemBase;
      for (uint32_t w : {0x0004E000u, HandleZBuffer, 0x0008E308u, static_cast<uint32_t>(z->lPitch), zOffset})
        PushWord(w);
      d.subchannel7Object = HandleZBuffer;
    }
    // The module's cursor is only a working copy; without this store the context would lose the
    // words just written.
    StorePushCursor(c);
    return fifoFree;
  }
  uint32_t left = fifoFree;
  if (flags & 0x1) {
    DrainNotifiers();
    d.renderTarget = static_cast<uint32_t>(t->fpVidMem);
    d.yuvConversionBusy = 0;
    left = WaitForFifoRoom(left, 24);
    // The status is set before the notify is requested, so the spin below waits for this request
    // and cannot end on an older result. The target changes only after that.
    notifierSetStatus(d.syncNotifier, 0xFF);
    chanBind(2, HandleSyncRect);
    chanStore(2, 0x3FC, 0);
    chanStore(2, 0x400, 0);
    chanStore(2, kChipMethodNotify, 0);
    chanStore(2, 0x404, 0);
    chanBind(2, HandleRect);
    notifierSpin(d.syncNotifier);
    left = WaitForFifoRoom(left, 16);
    // The triangle object that is not wanted is bound first and the wanted one second, each with
    // the control word: a texture in video memory binds the system object first, one in system
    // memory or the cache the video object.
    chanBind(7, c->textureDma == HandleTriangleVid ? HandleTriangleSys : HandleTriangleVid);
    chanStore(7, 0x314, c->controlWord);
    uint32_t obj = c->textureDma ? c->textureDma : HandleTriangleVid;
    chanBind(7, obj);
    chanStore(7, 0x314, c->controlWord);
    d.subchannel7Object = obj;
    left = WaitForFifoRoom(left, 8);
    // These stores reach the destination surface object, which has to be bound on subchannel 1 at
    // this point.
    chanStore(1, 0x308, static_cast<uint32_t>(t->lPitch));
    chanStore(1, 0x30C, tOffset);
  }
  if (flags & 0x2) {
    left = WaitForFifoRoom(left, 16);
    chanBind(1, HandleClip);
    chanStore(1, 0x300, 0);
    chanStore(1, 0x304, clipSize);
    // The surface object goes back on subchannel 1, where the pitch and offset stores of a later
    // call expect it.
    chanBind(1, HandleSurfaceDst);
  }
  if ((flags & 0x4) && z) {
    d.boundZBuffer = c->boundZAddress = static_cast<uint32_t>(z->fpVidMem);
    left = WaitForFifoRoom(left, 12);
    chanBind(7, HandleZBuffer);
    chanStore(7, 0x308, static_cast<uint32_t>(z->lPitch));
    chanStore(7, 0x30C, static_cast<uint32_t>(z->fpVidMem) - d.vidMemBase);
    // Subchannel 7 now holds the z-buffer object in place of a triangle object, and the record has
    // to say so.
    d.subchannel7Object = HandleZBuffer;
  }
  return left;
}
