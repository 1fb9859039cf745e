// The DirectDraw side: surface records, heaps and the calls around the driver's callbacks.
#include "platform/ddhal/ddraw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// A result that ddhalResultName cannot name is printed as eight hex digits; the cast to uint32_t
// makes a negative HRESULT show as its plain bit pattern.
void trace(DdDevice* dd, const char* call, DWORD handled, HRESULT rv) {
  if (!dd->trace) return;
  char line[160];
  const char* name = ddhalResultName(rv);
  if (name)
    snprintf(line, sizeof line, "%s: %s, %s", call, handled ? "handled" : "not handled", name);
  else
    snprintf(line, sizeof line, "%s: %s, 0x%08X", call, handled ? "handled" : "not handled",
             static_cast<uint32_t>(rv));
  dd->trace(line);
}

// Only these six fields decide: formats that differ in anything else count as the same.
bool samePixelFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  return a.dwFlags == b.dwFlags && a.dwFourCC == b.dwFourCC && a.dwRGBBitCount == b.dwRGBBitCount &&
         a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask;
}

// A zero bit count reads as 8, so the pitch in placeItself and the offset in ddLock work on one
// byte per pixel for such a surface.
DWORD bitsOf(const DdSurface* s) {
  const DDPIXELFORMAT& pf = s->gbl.ddpfSurface;
  return pf.dwRGBBitCount ? pf.dwRGBBitCount : 8;
}

// DirectDraw's own placement of a surface the driver left alone.
bool placeItself(DdDevice* dd, DdSurface* s) {
  DWORD bpp = bitsOf(s);
  // Rows are padded to a multiple of 4 bytes: 101 pixels at 24 bits are 303 bytes, and (303 + 3) &
  // ~3 gives a pitch of 304.
  DWORD pitch = (s->gbl.wWidth * bpp / 8 + 3) & ~3u;
  size_t bytes = size_t(pitch) * s->gbl.wHeight;
  s->gbl.lPitch = static_cast<LONG>(pitch);
  // The mark sends a later destroy to releaseItself and keeps ddLock and ddUnlock from calling the
  // driver for this surface.
  s->placedByDirectDraw = true;
  // A request for video memory is met from heap 0 or not at all: there is no fallback to system
  // memory, and ddCreateSurface turns false into DDERR_OUTOFVIDEOMEMORY.
  if (s->lcl.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) {
    FLATPTR p = DDHAL32_VidMemAlloc(&dd->gbl, 0, static_cast<DWORD>(bytes), 1);
    if (!p) return false;
    s->gbl.fpVidMem = p;
    return true;
  }
  // At least one byte, even for a surface of no size: releaseItself tells own memory from a heap
  // block by the vector not being empty, and fpVidMem must not stay 0.
  s->ownMemory.assign(bytes ? bytes : 1, 0);
  s->gbl.fpVidMem = reinterpret_cast<FLATPTR>(s->ownMemory.data());
  s->lcl.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  return true;
}

// Clearing fpVidMem at the end makes a second call do nothing, and a surface whose heap allocation
// failed has address 0 and frees nothing.
void releaseItself(DdDevice* dd, DdSurface* s) {
  if (!s->ownMemory.empty())
    s->ownMemory.clear();
  else if (s->gbl.fpVidMem)
    DDHAL32_VidMemFree(&dd->gbl, 0, s->gbl.fpVidMem);
  s->gbl.fpVidMem = 0;
}

// Gives the memory back to whoever placed it but leaves the record in dd->surfaces, so the caller
// must still call forget. A destroy the driver did not handle counts as success.
HRESULT destroyOne(DdDevice* dd, DdSurface* s) {
  HRESULT rv = DD_OK;
  if (s->placedByDirectDraw) {
    releaseItself(dd, s);
    return DD_OK;
  }
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (cb && cb->DestroySurface) {
    DDHAL_DESTROYSURFACEDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurface = &s->lcl;
    DWORD r = cb->DestroySurface(&d);
    trace(dd, "DestroySurface", r, d.ddRVal);
    if (r == DDHAL_DRIVER_HANDLED) rv = d.ddRVal;
  }
  return rv;
}

// Erasing the unique_ptr deletes the surface, so s and every pointer into its lcl, gbl or chain
// are dangling afterwards.
void forget(DdDevice* dd, DdSurface* s) {
  auto& v = dd->surfaces;
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == s; }), v.end());
}

// Only a front has a filled chain, and that chain includes the front itself, so a front or a
// single surface yields itself and a back buffer yields its front. A surface found in no chain is
// returned as it came.
DdSurface* frontOf(DdDevice* dd, DdSurface* s) {
  for (auto& p : dd->surfaces)
    for (DdSurface* c : p->chain)
      if (c == s) return p.get();
  return s;
}

}  // namespace

// After ddClose lpHeaps is already null, so this second release deletes nothing.
DdDevice::~DdDevice() { ddHeapsRelease(&gbl); }

// The device keeps the pointer to the HAL record, so hal must outlive it. dd->hal has to be set
// before ddModeSet and ddGetDriverInfo, which both read the record through it.
std::unique_ptr<DdDevice> ddOpen(DDHALINFO* hal) {
  if (!hal || !hal->lpDDCallbacks || !hal->lpDDSurfaceCallbacks) return nullptr;
  auto dd = std::make_unique<DdDevice>();
  dd->hal = hal;
  dd->gbl.dwRefCnt = 1;
  dd->gbl.ddCaps = hal->ddCaps;
  ddModeSet(dd.get());
  DWORD actual = 0;
  DDHAL_DDMISCELLANEOUSCALLBACKS misc{};
  // The answer goes into a local and is kept only on DD_OK; otherwise haveMisc stays false and
  // ddPlaceAgp refuses. The host cannot have set its trace hook yet, so this query leaves no trace
  // line.
  if (ddGetDriverInfo(dd.get(), GUID_MiscellaneousCallbacks, &misc, DDHAL_DDMISCELLANEOUSCALLBACKS_SIZE32,
                      &actual) == DD_OK) {
    dd->misc = misc;
    dd->haveMisc = true;
  }
  return dd;
}

// Reads everything afresh from the HAL record, for ddOpen as well as after a later mode change.
// Heap 1 is left as it is.
void ddModeSet(DdDevice* dd) {
  dd->gbl.vmiData = dd->hal->vmiData;
  dd->gbl.fpPrimaryOrig = dd->hal->vmiData.fpPrimary;
  dd->gbl.dwMonitorFrequency = dd->hal->dwMonitorFrequency;
  const VIDMEMINFO& v = dd->hal->vmiData;
  // fpEnd is the last byte of the heap while ddHeapSet takes the byte after it, hence the + 1:
  // 0x100000 to 0x3FFFFF becomes [0x100000, 0x400000). An end below the start means there is no
  // local heap.
  if (v.dwNumHeaps && v.pvmList && v.pvmList[0].fpEnd >= v.pvmList[0].fpStart)
    ddHeapSet(&dd->gbl, 0, v.pvmList[0].fpStart, v.pvmList[0].fpEnd + 1);
  else
    ddHeapRemove(&dd->gbl, 0);
  // What DirectDraw held in the old mode is lost with it.
  for (auto& s : dd->surfaces) s->ownMemory.clear();
  // The records go without DestroySurface or VidMemFree: heap 0 has already forgotten its blocks,
  // so freeing one now would be recorded as a fault. DdSurface pointers a caller kept are dangling
  // from here on.
  dd->surfaces.clear();
}

HRESULT ddPlaceAgp(DdDevice* dd, FLATPTR linear, FLATPTR device, DWORD bytes) {
  if (!dd->haveMisc || !dd->misc.UpdateNonLocalHeap || !bytes) return DDERR_UNSUPPORTED;
  // The heap is in place while the driver's callback runs and is taken away again if the driver
  // refuses. An earlier heap 1 is gone in either case.
  ddHeapSet(&dd->gbl, 1, linear, linear + bytes);
  DDHAL_UPDATENONLOCALHEAPDATA d{};
  d.lpDD = &dd->gbl;
  d.dwHeap = 1;
  d.fpGARTLin = linear;
  d.fpGARTDev = device;
  d.ulPolicyMaxBytes = bytes;
  DWORD r = dd->misc.UpdateNonLocalHeap(&d);
  trace(dd, "UpdateNonLocalHeap", r, d.ddRVal);
  if (r != DDHAL_DRIVER_HANDLED || d.ddRVal != DD_OK) ddHeapRemove(&dd->gbl, 1);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

// *actualSize is written even when the driver fails, but not when the flag or the callback is
// absent, so callers should preset it.
HRESULT ddGetDriverInfo(DdDevice* dd, const GUID& guid, void* data, DWORD expectedSize, DWORD* actualSize) {
  if (!(dd->hal->dwFlags & DDHALINFO_GETDRIVERINFOSET) || !dd->hal->GetDriverInfo) return DDERR_UNSUPPORTED;
  DDHAL_GETDRIVERINFODATA d{};
  // sizeof would not do: the record holds a pointer, so it is larger in a 64-bit build.
  d.dwSize = 44;  // the record's 32-bit size
  d.guidInfo = guid;
  d.dwExpectedSize = expectedSize;
  d.lpvData = data;
  DWORD r = dd->hal->GetDriverInfo(&d);
  trace(dd, "GetDriverInfo", r, d.ddRVal);
  if (actualSize) *actualSize = d.dwActualSize;
  return d.ddRVal;
}

// Builds and links all records first, lets the driver place them, places what is left, and undoes
// the whole request if any step fails. The pointers in out belong to dd->surfaces, and out is
// written only on success.
HRESULT ddCreateSurface(DdDevice* dd, const DDSURFACEDESC& descIn, std::vector<DdSurface*>* out) {
  // The driver gets a writable copy, so its corrections reach the steps below but not the caller's
  // description.
  DDSURFACEDESC desc = descIn;
  const VIDMEMINFO& vmi = dd->hal->vmiData;
  DDHAL_DDCALLBACKS* cb = dd->hal->lpDDCallbacks;
  DWORD caps = desc.ddsCaps.dwCaps;
  bool primary = caps & DDSCAPS_PRIMARYSURFACE;
  // Without DDSD_PIXELFORMAT the surface takes the display's format, so it cannot differ.
  bool differentFormat = (desc.dwFlags & DDSD_PIXELFORMAT) && !samePixelFormat(desc.ddpfPixelFormat, vmi.ddpfDisplay);
  if ((cb->dwFlags & DDHAL_CB32_CANCREATESURFACE) && cb->CanCreateSurface) {
    DDHAL_CANCREATESURFACEDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurfaceDesc = &desc;
    d.bIsDifferentPixelFormat = differentFormat;
    DWORD r = cb->CanCreateSurface(&d);
    trace(dd, "CanCreateSurface", r, d.ddRVal);
    // Only a handled error refuses the request; an answer of not handled lets the creation go on.
    if (r == DDHAL_DRIVER_HANDLED && d.ddRVal != DD_OK) return d.ddRVal;
    caps = desc.ddsCaps.dwCaps;  // the driver may have corrected the description
  }
  // Both flags are needed for a chain: with dwBackBufferCount 2 the count is 3, and without
  // DDSCAPS_FLIP the back buffer count is ignored.
  DWORD count = (caps & DDSCAPS_FLIP) && (desc.dwFlags & DDSD_BACKBUFFERCOUNT) ? 1 + desc.dwBackBufferCount : 1;
  if (count > 16) return DDERR_INVALIDPARAMS;
  std::vector<DdSurface*> made;
  for (DWORD i = 0; i < count; ++i) {
    auto s = std::make_unique<DdSurface>();
    DWORD c = caps;
    // The back buffers lose the primary, front and visible bits they would inherit from the
    // request, so a chain has one primary surface at most.
    if (count > 1) {
      c |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      if (i == 0)
        c |= DDSCAPS_FRONTBUFFER | (primary ? DDSCAPS_VISIBLE : 0);
      else
        c = (c & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_VISIBLE)) | DDSCAPS_BACKBUFFER;
    } else if (primary) {
      c |= DDSCAPS_VISIBLE;
    }
    s->lcl.ddsCaps.dwCaps = c;
    s->lcl.lpGbl = &s->gbl;
    s->lcl.dwBackBufferCount = i == 0 ? count - 1 : 0;
    s->gbl.lpDD = &dd->gbl;
    s->gbl.wWidth = static_cast<WORD>(desc.dwFlags & DDSD_WIDTH ? desc.dwWidth : vmi.dwDisplayWidth);
    s->gbl.wHeight = static_cast<WORD>(desc.dwFlags & DDSD_HEIGHT ? desc.dwHeight : vmi.dwDisplayHeight);
    // Without a format of its own the surface still gets a copy of the display's, so bitsOf can
    // read gbl for either kind.
    if (desc.dwFlags & DDSD_PIXELFORMAT) {
      s->lcl.dwFlags |= DDRAWISURF_HASPIXELFORMAT;
      s->gbl.ddpfSurface = desc.ddpfPixelFormat;
    } else {
      s->gbl.ddpfSurface = vmi.ddpfDisplay;
    }
    // The raw pointer is taken before the move. Growing dd->surfaces moves only the unique_ptrs,
    // so the pointers in made stay valid.
    made.push_back(s.get());
    dd->surfaces.push_back(std::move(s));
  }
  // Each surface points to the next through its own attach record. The last gets no attach list:
  // with three surfaces 0 leads to 1 and 1 to 2, where the walk ends.
  for (DWORD i = 0; i + 1 < count; ++i) {
    made[i]->attach.lpAttached = &made[i + 1]->lcl;
    made[i]->lcl.lpAttachList = &made[i]->attach;
  }
  // A single surface gets a chain too, holding just itself; ddFlip rejects it by its size.
  made[0]->chain = made;

  std::vector<DDRAWI_DDRAWSURFACE_LCL*> list;
  for (DdSurface* s : made) list.push_back(&s->lcl);
  HRESULT rv = DD_OK;
  if ((cb->dwFlags & DDHAL_CB32_CREATESURFACE) && cb->CreateSurface) {
    DDHAL_CREATESURFACEDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurfaceDesc = &desc;
    d.lplpSList = list.data();
    d.dwSCnt = count;
    DWORD r = cb->CreateSurface(&d);
    trace(dd, "CreateSurface", r, d.ddRVal);
    if (r == DDHAL_DRIVER_HANDLED) rv = d.ddRVal;
  }
  bool ok = rv == DD_OK;
  // A zero address after the callback marks a surface the driver left alone. After the first
  // failure ok stops further placements.
  for (DdSurface* s : made)
    if (ok && !s->gbl.fpVidMem && !placeItself(dd, s)) {
      ok = false;
      rv = DDERR_OUTOFVIDEOMEMORY;
    }
  // An address or a nonzero dwReserved1 shows that a surface was placed; the others skip
  // destroyOne. All destroys run before the first forget, so the attach pointers stay valid while
  // the driver is called.
  if (!ok) {
    // Undo what was placed: the driver leaves earlier surfaces of a failed request as they are.
    for (DdSurface* s : made)
      if (s->gbl.fpVidMem || s->gbl.dwReserved1) destroyOne(dd, s);
    for (DdSurface* s : made) forget(dd, s);
    return rv;
  }
  if (out) *out = made;
  return DD_OK;
}

// An error does not stop the work: every surface in the list is destroyed and forgotten, and the
// last error is returned.
HRESULT ddDestroySurface(DdDevice* dd, DdSurface* s) {
  DdSurface* front = frontOf(dd, s);
  // This must be a copy: forget deletes the front and its chain vector with it while the loop is
  // still running.
  std::vector<DdSurface*> chain = front == s && !s->chain.empty() ? s->chain : std::vector<DdSurface*>{s};
  if (chain.size() > 1) {
    FLATPTR start = dd->hal->vmiData.fpPrimary;
    // A chain that does not own the start of video memory is not flipped. Each flip rotates by
    // one, so chain.size() rounds are enough: with the start held by the second of three surfaces,
    // one flip brings it to the front. A failed flip ends the loop, and the destruction goes on.
    bool holds = false;
    for (DdSurface* c : chain) holds |= c->gbl.fpVidMem == start;
    // The display must show the start of video memory again before the chain goes: the driver
    // frees every surface's memory but that one.
    for (size_t i = 0; holds && i < chain.size() && chain[0]->gbl.fpVidMem != start; ++i)
      if (ddFlip(dd, chain[0], nullptr, DDFLIP_WAIT) != DD_OK) break;
  }
  HRESULT rv = DD_OK;
  for (DdSurface* c : chain) {
    HRESULT r = destroyOne(dd, c);
    if (r != DD_OK) rv = r;
  }
  for (DdSurface* c : chain) forget(dd, c);
  return rv;
}

// The flags matter only to the driver; a surface DirectDraw placed is locked without asking it. A
// handled lock returns the driver's pointer or its error as it is.
HRESULT ddLock(DdDevice* dd, DdSurface* s, const RECTL* rect, DWORD flags, void** bits) {
  DDHAL_LOCKDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSurface = &s->lcl;
  d.bHasRect = rect != nullptr;
  if (rect) d.rArea = *rect;
  d.dwFlags = flags;
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!s->placedByDirectDraw && cb->Lock) {
    DWORD r = cb->Lock(&d);
    trace(dd, "Lock", r, d.ddRVal);
    if (r == DDHAL_DRIVER_HANDLED) {
      if (d.ddRVal != DD_OK) return d.ddRVal;
      if (bits) *bits = d.lpSurfData;
      return DD_OK;
    }
  }
  // DirectDraw completes the lock: the driver's pointer when it gave one.
  void* p = d.lpSurfData;
  // Rows count by pitch, columns by whole bytes per pixel: with a pitch of 1280 at 16 bits, top 10
  // and left 4 give 10 * 1280 + 4 * 2 = 12808 bytes past fpVidMem. The caller must keep rect
  // inside the surface.
  if (!p) {
    FLATPTR a = s->gbl.fpVidMem;
    if (rect) a += FLATPTR(rect->top) * s->gbl.lPitch + FLATPTR(rect->left) * (bitsOf(s) / 8);
    p = reinterpret_cast<void*>(a);
  }
  if (bits) *bits = p;
  return DD_OK;
}

// An unlock the driver did not handle succeeds, to match the locks that ddLock completes itself.
HRESULT ddUnlock(DdDevice* dd, DdSurface* s) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (s->placedByDirectDraw || !cb->Unlock) return DD_OK;
  DDHAL_UNLOCKDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSurface = &s->lcl;
  DWORD r = cb->Unlock(&d);
  trace(dd, "Unlock", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DD_OK;
}

// front must be the first surface of its chain: a back buffer has an empty chain and is refused by
// the size test.
HRESULT ddFlip(DdDevice* dd, DdSurface* front, DdSurface* target, DWORD flags) {
  std::vector<DdSurface*>& chain = front->chain;
  if (chain.size() < 2) return DDERR_INVALIDPARAMS;
  if (!target) target = chain[1];
  // A target outside the chain gives k equal to the size and the front itself gives 0; both are
  // refused.
  size_t k = std::find(chain.begin(), chain.end(), target) - chain.begin();
  if (k == 0 || k >= chain.size()) return DDERR_INVALIDPARAMS;
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->Flip) return DDERR_UNSUPPORTED;
  DDHAL_FLIPDATA d{};
  d.lpDD = &dd->gbl;
  d.lpSurfCurr = &front->lcl;
  d.lpSurfTarg = &target->lcl;
  d.dwFlags = flags;
  DWORD r = cb->Flip(&d);
  trace(dd, "Flip", r, d.ddRVal);
  // There is no fallback for a flip. The records may change only after the driver has reported
  // success, or they would no longer match the display.
  if (r != DDHAL_DRIVER_HANDLED) return DDERR_UNSUPPORTED;
  if (d.ddRVal != DD_OK) return d.ddRVal;
  // The chain's memory rotates: the front names what the display shows now, and the surface
  // that was the front holds the memory after the last back buffer.
  struct Mem {
    FLATPTR fp;
    // dwReserved1 travels with the address, so the driver finds its own value beside the memory it
    // belongs to.
    ULONG_PTR reserved;
  };
  std::vector<Mem> mem;
  // All old values are copied first, because the loop below overwrites records it would otherwise
  // still have to read.
  for (DdSurface* c : chain) mem.push_back({c->gbl.fpVidMem, c->gbl.dwReserved1});
  for (size_t i = 0; i < chain.size(); ++i) {
    // With memory A, B, C and k = 1 the surfaces end up with B, C, A; a flip straight to the third
    // surface, k = 2, gives C, A, B.
    const Mem& m = mem[(i + k) % chain.size()];
    chain[i]->gbl.fpVidMem = m.fp;
    chain[i]->gbl.dwReserved1 = m.reserved;
  }
  return DD_OK;
}

// A driver without the callback, or one that does not handle it, counts as having no flip pending,
// so a polling caller does not wait forever.
HRESULT ddGetFlipStatus(DdDevice* dd, DdSurface* s, DWORD flags) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->GetFlipStatus) return DD_OK;
  DDHAL_GETFLIPSTATUSDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSurface = &s->lcl;
  d.dwFlags = flags;
  DWORD r = cb->GetFlipStatus(&d);
  trace(dd, "GetFlipStatus", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DD_OK;
}

// Takes the same default as ddGetFlipStatus: no answer from the driver means DD_OK.
HRESULT ddGetBltStatus(DdDevice* dd, DdSurface* s, DWORD flags) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->GetBltStatus) return DD_OK;
  DDHAL_GETBLTSTATUSDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSurface = &s->lcl;
  d.dwFlags = flags;
  DWORD r = cb->GetBltStatus(&d);
  trace(dd, "GetBltStatus", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DD_OK;
}

namespace {
// right and bottom are exclusive, so 640 is allowed on a surface 640 wide. Empty and reversed
// rectangles fail.
bool rectInside(const RECTL& r, const DDRAWI_DDRAWSURFACE_LCL* s) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= s->lpGbl->wWidth &&
         r.bottom <= s->lpGbl->wHeight;
}
}  // namespace

// Works on the caller's record in place. lpDDDestSurface must be set because its size is read
// here; the source may be null, and rSrc is then not checked.
HRESULT ddBlt(DdDevice* dd, DDHAL_BLTDATA* data) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->Blt) return DDERR_UNSUPPORTED;
  data->lpDD = &dd->gbl;
  // One rectangle, inside both surfaces; the surfaces' own keys become override keys.
  if (!rectInside(data->rDest, data->lpDDDestSurface) ||
      (data->lpDDSrcSurface && !rectInside(data->rSrc, data->lpDDSrcSurface)))
    return DDERR_INVALIDRECT;
  // The record keeps the override flag and the copied key after the call, so a caller that reuses
  // it must set DDBLT_KEYSRC again to pick up a changed key.
  if ((data->dwFlags & DDBLT_KEYSRC) && data->lpDDSrcSurface) {
    data->dwFlags = (data->dwFlags & ~DDBLT_KEYSRC) | DDBLT_KEYSRCOVERRIDE;
    data->bltFX.ddckSrcColorkey = data->lpDDSrcSurface->ddckCKSrcBlt;
  }
  DWORD r = cb->Blt(data);
  trace(dd, "Blt", r, data->ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? data->ddRVal : DDERR_UNSUPPORTED;
}

HRESULT ddUpdateOverlay(DdDevice* dd, DdSurface* src, const RECTL& srcRect, DdSurface* dest, const RECTL& destRect,
                        DWORD flags, DWORD destKey) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->UpdateOverlay) return DDERR_UNSUPPORTED;
  DDHAL_UPDATEOVERLAYDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSrcSurface = &src->lcl;
  d.lpDDDestSurface = dest ? &dest->lcl : nullptr;
  d.rSrc = srcRect;
  d.rDest = destRect;
  d.dwFlags = flags;
  // destKey counts when the caller passes the override flag itself; DDOVER_KEYDEST with a dest
  // replaces it below.
  d.overlayFX.dckDestColorkey.dwColorSpaceLowValue = destKey;
  if ((flags & DDOVER_KEYDEST) && dest) {
    d.dwFlags = (flags & ~DDOVER_KEYDEST) | DDOVER_KEYDESTOVERRIDE;
    d.overlayFX.dckDestColorkey = dest->lcl.ddckCKDestOverlay;
  }
  DWORD r = cb->UpdateOverlay(&d);
  trace(dd, "UpdateOverlay", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

HRESULT ddSetOverlayPosition(DdDevice* dd, DdSurface* src, LONG x, LONG y) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->SetOverlayPosition) return DDERR_UNSUPPORTED;
  DDHAL_SETOVERLAYPOSITIONDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSrcSurface = &src->lcl;
  d.lXPos = x;
  d.lYPos = y;
  DWORD r = cb->SetOverlayPosition(&d);
  trace(dd, "SetOverlayPosition", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

// *inBlank is written whenever the callback ran, even if it failed or was not handled; the zeroed
// record then gives 0 unless the driver set it. Without a callback it stays untouched.
HRESULT ddWaitForVerticalBlank(DdDevice* dd, DWORD flags, DWORD* inBlank) {
  DDHAL_DDCALLBACKS* cb = dd->hal->lpDDCallbacks;
  if (!cb->WaitForVerticalBlank) return DDERR_UNSUPPORTED;
  DDHAL_WAITFORVERTICALBLANKDATA d{};
  d.lpDD = &dd->gbl;
  d.dwFlags = flags;
  DWORD r = cb->WaitForVerticalBlank(&d);
  trace(dd, "WaitForVerticalBlank", r, d.ddRVal);
  if (inBlank) *inBlank = d.bIsInVB;
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

// As with the vertical blank, *line means something only when the result is DD_OK.
HRESULT ddGetScanLine(DdDevice* dd, DWORD* line) {
  DDHAL_DDCALLBACKS* cb = dd->hal->lpDDCallbacks;
  if (!cb->GetScanLine) return DDERR_UNSUPPORTED;
  DDHAL_GETSCANLINEDATA d{};
  d.lpDD = &dd->gbl;
  DWORD r = cb->GetScanLine(&d);
  trace(dd, "GetScanLine", r, d.ddRVal);
  if (line) *line = d.dwScanLine;
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

HRESULT ddSetColorKey(DdDevice* dd, DdSurface* s, DWORD flags, const DDCOLORKEY& key) {
  DDHAL_DDSURFACECALLBACKS* cb = dd->hal->lpDDSurfaceCallbacks;
  if (!cb->SetColorKey) return DDERR_UNSUPPORTED;
  DDHAL_SETCOLORKEYDATA d{};
  d.lpDD = &dd->gbl;
  d.lpDDSurface = &s->lcl;
  d.dwFlags = flags;
  d.ckNew = key;
  DWORD r = cb->SetColorKey(&d);
  trace(dd, "SetColorKey", r, d.ddRVal);
  return r == DDHAL_DRIVER_HANDLED ? d.ddRVal : DDERR_UNSUPPORTED;
}

// Errors do not stop the closing; the last one is returned. The DdDevice itself stays allocated
// and belongs to the caller.
HRESULT ddClose(DdDevice* dd) {
  if (!dd) return DD_OK;
  HRESULT rv = DD_OK;
  while (!dd->surfaces.empty()) {
    // Starting from the front takes the whole chain at once. ddDestroySurface forgets its surfaces
    // even when the driver fails, so the loop ends.
    DdSurface* s = frontOf(dd, dd->surfaces.front().get());
    HRESULT r = ddDestroySurface(dd, s);
    if (r != DD_OK) rv = r;
  }
  DDHAL_DDCALLBACKS* cb = dd->hal->lpDDCallbacks;
  if ((cb->dwFlags & DDHAL_CB32_DESTROYDRIVER) && cb->DestroyDriver) {
    DDHAL_DESTROYDRIVERDATA d{};
    d.lpDD = &dd->gbl;
    DWORD r = cb->DestroyDriver(&d);
    trace(dd, "DestroyDriver", r, d.ddRVal);
    if (r == DDHAL_DRIVER_HANDLED && d.ddRVal != DD_OK) rv = d.ddRVal;
  }
  // The heaps go last because blocks may be freed during the calls above. A free after this point
  // would make heapOf create a new, empty set and be recorded as a fault.
  ddHeapsRelease(&dd->gbl);
  return rv;
}
