// zephdd's DirectDraw side: the entry points, the HAL callbacks it installs and the chip set-up
// they share. Every callback takes its driver-interface record, puts its result in ddRVal and
// returns DDHAL_DRIVER_HANDLED (1) or DDHAL_DRIVER_NOTHANDLED (0).
#pragma once
#include <cstdint>

#include "driver/common/device.h"

// The module's two exports.
extern "C" {
BOOL HalDllMain(HINSTANCE instance, DWORD reason, void* reserved);
DWORD DriverInit(DWORD deviceRecord);
}

// Driver entry and HAL information.
DWORD FillHalInfo();
void BuildRopMask(const uint8_t* codes, DWORD* mask, int count);
DWORD HalGetDriverInfo(DDHAL_GETDRIVERINFODATA* d);
DWORD HalGetHeapAlignment(DDHAL_GETHEAPALIGNMENTDATA* d);
DWORD HalUpdateNonLocalHeap(DDHAL_UPDATENONLOCALHEAPDATA* d);
DWORD HalSyncSurfaceData(DDHAL_SYNCSURFACEDATA* d);
DWORD HalSyncVideoPortData(DDHAL_SYNCVIDEOPORTDATA* d);
extern HINSTANCE gInstance;  // received at load

// Chip objects, mode-change reset and refresh measurement.
void ResetChipState();
void MeasureRefresh();
DWORD SetupChipObjects();
DWORD TeardownChipObjects();

// Surface memory.
DWORD HalCanCreateSurface(DDHAL_CANCREATESURFACEDATA* d);
DWORD HalCreateSurface(DDHAL_CREATESURFACEDATA* d);
DWORD HalDestroySurface(DDHAL_DESTROYSURFACEDATA* d);
DWORD HalDestroyDriver(DDHAL_DESTROYDRIVERDATA* d);

// Lock, unlock, flip, status, vertical blank, scan line, colour key.
DWORD HalLock(DDHAL_LOCKDATA* d);
DWORD HalUnlock(DDHAL_UNLOCKDATA* d);
DWORD HalFlip(DDHAL_FLIPDATA* d);
DWORD HalGetBltStatus(DDHAL_GETBLTSTATUSDATA* d);
DWORD HalGetFlipStatus(DDHAL_GETFLIPSTATUSDATA* d);
DWORD HalWaitForVerticalBlank(DDHAL_WAITFORVERTICALBLANKDATA* d);
DWORD HalGetScanLine(DDHAL_GETSCANLINEDATA* d);
DWORD HalSetColorKey(DDHAL_SETCOLORKEYDATA* d);

// Blit engine: HalBlt hands the request to the blitter of the mode's depth.
DWORD HalBlt(DDHAL_BLTDATA* d);
DWORD Blt8(DDHAL_BLTDATA* d);
DWORD Blt16(DDHAL_BLTDATA* d);
DWORD Blt32(DDHAL_BLTDATA* d);

// Planar YUV conversion at unlock. A planar surface the layouts do not cover (sizes, placement)
// is left unconverted, and the overlay refuses it.
DWORD ConvertPlanarYuv(DDHAL_UNLOCKDATA* d);
bool PlanarConvertible(const DDRAWI_DDRAWSURFACE_LCL& s);
uint32_t Yv12PackedImage(const DDRAWI_DDRAWSURFACE_GBL& g);  // the surface's own packed image

// Overlay and video port.
DWORD HalUpdateOverlay(DDHAL_UPDATEOVERLAYDATA* d);
DWORD HalSetOverlayPosition(DDHAL_SETOVERLAYPOSITIONDATA* d);
DWORD OverlayBandwidthOk(DWORD caps);
DWORD MinOverlayStretch(DWORD caps);
bool ArbitrationCalc(uint32_t bpp, uint32_t pixelKhz, uint32_t memoryKhz, uint32_t memoryWidth);
DWORD HalCanCreateVideoPort(DDHAL_CANCREATEVPORTDATA* d);
DWORD HalCreateVideoPort(DDHAL_CREATEVPORTDATA* d);
DWORD HalFlipVideoPort(DDHAL_FLIPVPORTDATA* d);
DWORD HalGetVideoPortBandwidth(DDHAL_GETVPORTBANDWIDTHDATA* d);
DWORD HalGetVideoPortInputFormats(DDHAL_GETVPORTINPUTFORMATDATA* d);
DWORD HalGetVideoPortOutputFormats(DDHAL_GETVPORTOUTPUTFORMATDATA* d);
DWORD HalGetVideoPortField(DDHAL_GETVPORTFIELDDATA* d);
DWORD HalGetVideoPortConnectInfo(DDHAL_GETVPORTCONNECTDATA* d);
DWORD HalDestroyVideoPort(DDHAL_DESTROYVPORTDATA* d);
DWORD HalGetVideoPortFlipStatus(DDHAL_GETVPORTFLIPSTATUSDATA* d);
DWORD HalUpdateVideoPort(DDHAL_UPDATEVPORTDATA* d);
DWORD HalWaitForVideoPortSync(DDHAL_WAITFORVPORTSYNCDATA* d);
// The video port's module state: its chip-visible memory is taken at process attach.
void VpProcessAttach();
void VpProcessDetach();
void VpWaitStart(uint32_t* counter);
bool VpWaitStep(uint32_t* counter);  // false once the wait has polled 0x700001 times
void VpWriteVideoSet(uint32_t channel, uint32_t handle, const DDRAWI_DDRAWSURFACE_LCL* surface, uint32_t set,
                     uint32_t flags, uint32_t offset, uint32_t pitch, uint32_t size);
void VpWriteVbiSet(uint32_t channel, uint32_t handle, const DDRAWI_DDRAWSURFACE_LCL* surface, uint32_t set,
                   uint32_t flags, uint32_t offset, uint32_t pitch, uint32_t size);
uint32_t VpNotifierAddress(int i);  // video 0, video 1, VBI 0, VBI 1
uint32_t VpCaptureActive();
