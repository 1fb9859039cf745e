// The DirectDraw side of a HAL driver, as a library for hosts and tests: it keeps DirectDraw's
// surface records and heaps and calls the driver's callbacks the way DirectDraw does (can-create
// before create, completing locks the driver leaves to it, swapping a chain's memory after a
// flip, flipping back to the surface at the start of video memory before destroying a chain,
// placing AGP memory through the driver's UpdateNonLocalHeap, rebuilding heap 0 after a mode set).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddhal/ddhal.h"

// ---- Heaps (DDHAL32_VidMemAlloc / DDHAL32_VidMemFree in ddhal.h) ----
// Heap 0 = [start, end) of local video memory, heap 1 = AGP memory; both replace what was there.
void ddHeapSet(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, FLATPTR start, FLATPTR end);
void ddHeapRemove(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap);
void ddHeapsRelease(DDRAWI_DIRECTDRAW_GBL* lpDD);  // frees the heap state of lpDD
DWORD ddHeapFreeBytes(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap);
int ddHeapAllocations(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap);  // blocks handed out, not freed
// Exhaustion switch: every allocation fails while set.
void ddHeapExhaust(bool on);
// Faults of the DirectDraw side (an unknown free, ...), as text, since the last clear.
const std::vector<std::string>& ddhalFaults();
void ddhalClearFaults();

// ---- Surfaces and the device ----
struct DdSurface {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  ATTACHLIST attach{};               // lcl.lpAttachList: the next surface of a flip chain
  std::vector<DdSurface*> chain;     // the whole chain, front first (on the front surface only)
  bool placedByDirectDraw = false;   // the driver did not place it: DirectDraw's own memory
  std::vector<unsigned char> ownMemory;
};

struct DdDevice {
  DDHALINFO* hal = nullptr;          // the driver's HAL record (callback tables through it)
  DDRAWI_DIRECTDRAW_GBL gbl{};       // lpDD of every call
  DDHAL_DDMISCELLANEOUSCALLBACKS misc{};
  bool haveMisc = false;
  std::vector<std::unique_ptr<DdSurface>> surfaces;
  std::function<void(const std::string&)> trace;  // one line per driver call and its result
  ~DdDevice();  // releases DirectDraw's heap state (ddClose first for the driver's side)
};

// Takes the driver's HAL record after DriverInit: heap 0 from vmiData (its first heap), the
// miscellaneous callbacks through GetDriverInfo. Null when the record has no callbacks.
std::unique_ptr<DdDevice> ddOpen(DDHALINFO* hal);
// After the display driver set a mode (and filled vmiData): heap 0 rebuilt, every allocation in
// it forgotten; the surfaces DirectDraw still holds are lost.
void ddModeSet(DdDevice* dd);
// Places the AGP heap: heap 1 = [linear, linear + bytes), then the driver's UpdateNonLocalHeap.
HRESULT ddPlaceAgp(DdDevice* dd, FLATPTR linear, FLATPTR device, DWORD bytes);
// Asks the driver for a driver-information record. Returns the callback's ddRVal.
HRESULT ddGetDriverInfo(DdDevice* dd, const GUID& guid, void* data, DWORD expectedSize,
                        DWORD* actualSize);

// Creates the surfaces of a description: 1 + dwBackBufferCount for a flip chain (front first,
// attached in a ring), else one. Can-create first; surfaces the driver leaves to DirectDraw get
// system memory. On failure nothing stays created.
HRESULT ddCreateSurface(DdDevice* dd, const DDSURFACEDESC& desc, std::vector<DdSurface*>* out);
// Destroys a surface, or the whole chain when given its front: a chain whose front is not the
// surface at the start of video memory is flipped back to it first.
HRESULT ddDestroySurface(DdDevice* dd, DdSurface* s);
// Locks: the driver's checks, then DirectDraw completes a not-handled lock itself.
HRESULT ddLock(DdDevice* dd, DdSurface* s, const RECTL* rect, DWORD flags, void** bits);
HRESULT ddUnlock(DdDevice* dd, DdSurface* s);
// Flips front to target (the next surface of the chain when target is null); on success the
// chain's memory rotates so that front names what the display shows.
HRESULT ddFlip(DdDevice* dd, DdSurface* front, DdSurface* target, DWORD flags);
HRESULT ddGetFlipStatus(DdDevice* dd, DdSurface* s, DWORD flags);
HRESULT ddGetBltStatus(DdDevice* dd, DdSurface* s, DWORD flags);
// The driver's Blt, lpDD filled in: one rectangle inside both surfaces (else DDERR_INVALIDRECT),
// DDBLT_KEYSRC turned into the override form with the source's key.
HRESULT ddBlt(DdDevice* dd, DDHAL_BLTDATA* data);
// Shows, moves or hides an overlay over dest; DDOVER_KEYDEST takes dest's overlay key.
HRESULT ddUpdateOverlay(DdDevice* dd, DdSurface* src, const RECTL& srcRect, DdSurface* dest, const RECTL& destRect,
                        DWORD flags, DWORD destKey = 0);
HRESULT ddSetOverlayPosition(DdDevice* dd, DdSurface* src, LONG x, LONG y);
HRESULT ddWaitForVerticalBlank(DdDevice* dd, DWORD flags, DWORD* inBlank);
HRESULT ddGetScanLine(DdDevice* dd, DWORD* line);
HRESULT ddSetColorKey(DdDevice* dd, DdSurface* s, DWORD flags, const DDCOLORKEY& key);
// Destroys every surface still held, then the driver (DestroyDriver).
HRESULT ddClose(DdDevice* dd);
