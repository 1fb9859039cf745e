// The entries of zephdd's Direct3D side that the DirectDraw side calls.
#pragma once
#include <cstdint>

#include "driver/common/device.h"

DWORD D3dProcessAttach();
void D3dProcessDetach();
// Fills the two out pointers (global driver data, callback table); returns 1.
DWORD D3dHalInit(uintptr_t* globalDriverData, uintptr_t* callbacks);
DWORD D3dGetDriverInfo(DDHAL_GETDRIVERINFODATA* d);
void D3dReinitEngine();
