// The Direct3D side's entries, not built yet: real functions with neutral results.
#include "driver/common/chan.h"
#include "driver/common/estimate.h"
#include "driver/d3d/d3d.h"

DWORD D3dProcessAttach() { return 1; }

void D3dProcessDetach() {}

DWORD D3dHalInit(uintptr_t* globalDriverData, uintptr_t* callbacks) {
  *globalDriverData = 0;
  *callbacks = 0;
  return 1;
}

DWORD D3dGetDriverInfo(DDHAL_GETDRIVERINFODATA* /*d*/) { return 1; }

// Only the budget and the state words; the texture and context walks come with their records.
void D3dReinitEngine() {
  GlobalDeviceRecord& d = dev();
  d.textureBudget = d.freeMemoryEstimate =
      estimateBudget(d.vidMemEnd, d.heapStart, d.agpLinearBase != 0, d.texHeap);
  d.d3dStateLost = 0;
  d.renderTarget = 0;
  d.boundZBuffer = 0;
}
