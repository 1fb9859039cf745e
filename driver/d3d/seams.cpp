// Direct3D entries whose pieces are not built yet: real functions with neutral results.
#include "driver/common/estimate.h"
#include "driver/d3d/d3d_internal.h"
#include "driver/d3d/emitters.h"

using namespace zeph;

// The execute-buffer path's staged lists (its pre-pass fills them; until then they stay empty).
__attribute__((weak)) uint32_t cullListActive = 0;
__attribute__((weak)) const D3DTRIANGLE* VisibleTriangleList[65537] = {};
__attribute__((weak)) uint32_t SplitFlags[65537] = {};

DWORD D3dRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dClear(D3DHAL_CLEARDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawOnePrimitive(D3DHAL_DRAWONEPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawOneIndexedPrimitive(D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawPrimitives(D3DHAL_DRAWPRIMITIVESDATA*) { return DDHAL_DRIVER_HANDLED; }
