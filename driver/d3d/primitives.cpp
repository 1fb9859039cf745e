// The drawing callbacks' frame: render target changes, the end of a batch, scene capture and
// the state query. The primitive paths themselves build on these.
#include "driver/d3d/d3d_internal.h"

using namespace zeph;

namespace {
bool inSystemMemory(const DDRAWI_DDRAWSURFACE_LCL* l) { return (l->ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) != 0; }
}  // namespace

DWORD D3dSetRenderTarget(D3DHAL_SETRENDERTARGETDATA* d) {
  ContextRecord* c = ContextOf(d->dwhContext);
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  DDRAWI_DDRAWSURFACE_LCL* t = d->lpDDS ? d->lpDDS->lpLcl : nullptr;
  DDRAWI_DDRAWSURFACE_LCL* z = d->lpDDSZ ? d->lpDDSZ->lpLcl : nullptr;
  // The target is required and the z-buffer is optional. The test comes before any store, so a
  // refused call leaves the context's old surfaces in place.
  if (!t || inSystemMemory(t) || (z && inSystemMemory(z))) {
    d->ddrval = DDERR_CURRENTLYNOTAVAIL;
    return DDHAL_DRIVER_HANDLED;
  }
  c->targetSurface = t;
  c->zSurface = z;
  // A z-buffer switches both testing and writing on, whatever the render states said before; dirty
  // bit 0x4 makes ValidateState rebuild the z bits.
  c->zEnable = c->zWriteEnable = z ? 1 : 0;
  c->dirtyBits |= 0x4;
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

void FlushPrimitives(ContextRecord* c, uint32_t f) {
  GlobalDeviceRecord& d = dev();
  // Flag 0x2 is the one with which BindSurfaces narrows the clip to the target; here the display's
  // clip returns. A width of 1024 and a height of 768 pack to 0x03000400.
  uint32_t clip = d.clipHeight << 16 | (d.displayWidth & 0xFFFF);
  if (!c->usesPushBuffer) {
    DrainNotifiers();
    if (f & 0x2) {
      uint32_t left = WaitForFifoRoom(d.fifoFree, 16);
      chanBind(1, HandleClip);
      chanStore(1, 0x300, 0);
      chanStore(1, 0x304, clip);
      chanBind(1, HandleSurfaceDst);
      d.fifoFree = static_cast<uint16_t>(left);
    }
    return;
  }
  LoadPushCursor(c);
  if (f & 0x2) {
    for (uint32_t w : {0x0004E000u, HandleClip, 0x0008E300u, 0u, clip}) PushWord(w);
    d.subchannel7Object = HandleClip;
  }
  // Below the mark the words stay in the buffer and only the position is saved, so that later
  // batches can join them.
  if (PushCursor.writeIndex >= kPushFullMark)
    KickPushBuffer(c);
  else
    StorePushCursor(c);
}

DWORD D3dSceneCapture(D3DHAL_SCENECAPTUREDATA* d) {
  GlobalDeviceRecord& dv = dev();
  if (dv.d3dStateLost) D3dReinitEngine();
  if (d->dwFlag == 0 || d->dwFlag == 1) {
    ContextRecord* c = ContextOf(d->dwhContext);
    if (!c) {
      d->ddrval = D3DHAL_CONTEXT_BAD;
      return DDHAL_DRIVER_HANDLED;
    }
    // Flag 1 sends waiting words at once; flag 0 sends them only if the push notifier is not busy.
    if (c->usesPushBuffer && c->pushWriteIndex != 0 && dv.channel &&
        (d->dwFlag == 1 || !notifierBusy(dv.pushNotifier))) {
      LoadPushCursor(c);
      KickPushBuffer(c);
    }
  }
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dGetState(D3DHAL_GETSTATEDATA* d) {
  // Handles wider than 32 bits are refused, not cut down to one that might exist.
  void* c = d->dwhContext <= 0xFFFFFFFFu ? HandleLookup(contextTableId, static_cast<uint32_t>(d->dwhContext)) : nullptr;
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  if (d->dwWhich == 4) d->ddState.dwArg[0] = 1;
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}
