// Placeholder bodies: the DirectDraw side follows.
#include "platform/ddhal/ddraw.h"

std::unique_ptr<DdDevice> ddOpen(DDHALINFO*) { return nullptr; }
void ddModeSet(DdDevice*) {}
HRESULT ddPlaceAgp(DdDevice*, FLATPTR, FLATPTR, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT ddGetDriverInfo(DdDevice*, const GUID&, void*, DWORD, DWORD*) { return DDERR_UNSUPPORTED; }
HRESULT ddCreateSurface(DdDevice*, const DDSURFACEDESC&, std::vector<DdSurface*>*) { return DDERR_UNSUPPORTED; }
HRESULT ddDestroySurface(DdDevice*, DdSurface*) { return DDERR_UNSUPPORTED; }
HRESULT ddLock(DdDevice*, DdSurface*, const RECTL*, DWORD, void**) { return DDERR_UNSUPPORTED; }
HRESULT ddUnlock(DdDevice*, DdSurface*) { return DDERR_UNSUPPORTED; }
HRESULT ddFlip(DdDevice*, DdSurface*, DdSurface*, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT ddGetFlipStatus(DdDevice*, DdSurface*, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT ddGetBltStatus(DdDevice*, DdSurface*, DWORD) { return DDERR_UNSUPPORTED; }
HRESULT ddBlt(DdDevice*, DDHAL_BLTDATA*) { return DDERR_UNSUPPORTED; }
HRESULT ddWaitForVerticalBlank(DdDevice*, DWORD, DWORD*) { return DDERR_UNSUPPORTED; }
HRESULT ddGetScanLine(DdDevice*, DWORD*) { return DDERR_UNSUPPORTED; }
HRESULT ddSetColorKey(DdDevice*, DdSurface*, DWORD, const DDCOLORKEY&) { return DDERR_UNSUPPORTED; }
HRESULT ddClose(DdDevice*) { return DDERR_UNSUPPORTED; }
