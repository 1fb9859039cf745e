// Driver entry and HAL information: how DirectDraw finds the driver and learns what it can do.
#include <cstring>

#include "driver/common/chan.h"
#include "driver/d3d/d3d.h"
#include "driver/ddraw/ddraw.h"

// Brings the driver up and tells DirectDraw what it can do. HalDllMain keeps the module handle at
// load; DriverInit then turns the record's address into gDevice, opens a channel and has
// FillHalInfo write the callback tables and capabilities into that same record. The tables have to
// live there because halInfo only points at them. Later, HalGetDriverInfo hands out further tables
// by GUID and lets the Direct3D side see the request as well. The heap and sync callbacks at the
// end are reached through those tables.
HINSTANCE gInstance = nullptr;

namespace {

// FillHalInfo passes the count 13 as a literal, so adding a code here means raising that number
// too.
constexpr uint8_t kRops[13] = {0xCC, 0x33, 0xEE, 0x88, 0x66, 0x55, 0xBB,
                               0x11, 0x44, 0xF0, 0x5A, 0x00, 0xFF};
constexpr uint32_t kDisplayEscape = 0x6981;

}  // namespace

// Attach sets up the video port before Direct3D, and detach takes them down in reverse. If
// D3dProcessAttach returns 0, LoadLibrary fails and Windows calls in again with reason 0, so both
// detach routines must also cope with a half-finished attach.
extern "C" BOOL HalDllMain(HINSTANCE instance, DWORD reason, void* /*reserved*/) {
  gInstance = instance;
  if (reason == 1) {
    DisableThreadLibraryCalls(instance);
    VpProcessAttach();
    return D3dProcessAttach() != 0 ? 1 : 0;
  }
  if (reason == 0) {
    D3dProcessDetach();
    VpProcessDetach();
  }
  return 1;
}

// Returns 0 when chipPtr yields no record or no channel opens, and 1 otherwise. FillHalInfo clears
// halInfo as a whole, so a value stored there beforehand does not survive it.
extern "C" DWORD DriverInit(DWORD deviceRecord) {
  gDevice = static_cast<GlobalDeviceRecord*>(chipPtr(deviceRecord, sizeof(GlobalDeviceRecord)));
  if (gDevice == nullptr) return 0;
  GlobalDeviceRecord& d = dev();
  d.chipResetBusy = 1;
  d.channel = ZephapiOpenChannel(0);
  d.halInfo.ddCaps.dwCurrVisibleOverlays = 0;
  d.videoPortFree = 1;
  // The display driver's private escape; its answer is not looked at.
  HDC dc = GetDC(nullptr);
  ExtEscape(dc, kDisplayEscape, 0, nullptr, 0, nullptr);
  ReleaseDC(nullptr, dc);
  if (d.channel == 0) return 0;
  FillHalInfo();
  // The flag says whether the chip objects exist, and the reset that builds them sets it: with a
  // mode change pending they come only with the first surface call, and a driver destroyed before
  // then must not delete objects it never made.
  d.chipInitialized = 0;
  if (d.modeChanged == 0) ResetChipState();
  return 1;
}

// Sets one bit per code in a 256-bit map: the word is code / 32 and the bit is code % 32. For 0xCC
// (204) that is word 6, bit 12. Bits are only ORed in, so duplicates do no harm, but the caller
// must pass eight words already zeroed.
void BuildRopMask(const uint8_t* codes, DWORD* mask, int count) {
  for (int i = 0; i < count; ++i) mask[codes[i] / 32] |= DWORD{1} << (codes[i] % 32);
}

DWORD FillHalInfo() {
  GlobalDeviceRecord& d = dev();

  d.ddCallbacks = {};
  d.ddCallbacks.dwSize = 0x30;
  d.ddCallbacks.DestroyDriver = HalDestroyDriver;
  d.ddCallbacks.CreateSurface = HalCreateSurface;
  d.ddCallbacks.WaitForVerticalBlank = HalWaitForVerticalBlank;
  d.ddCallbacks.CanCreateSurface = HalCanCreateSurface;
  d.ddCallbacks.GetScanLine = HalGetScanLine;
  // DirectDraw looks at a callback only if its bit is set here. The five bits of 0xB3 match the
  // five entries filled above, so a new entry needs its bit as well.
  d.ddCallbacks.dwFlags = 0xB3;

  d.paletteCallbacks = {};
  d.paletteCallbacks.dwSize = 0x10;

  DDHALINFO& h = d.halInfo;
  // The clearing has to come before the other stores into h, including those D3dHalInit makes
  // through the pointers it is given.
  h = {};
  h.lpDDCallbacks = &d.ddCallbacks;
  h.lpDDSurfaceCallbacks = &d.surfaceCallbacks;
  h.lpDDPaletteCallbacks = &d.paletteCallbacks;
  h.hInstance = gInstance;
  h.lpPDevice = d.pDevice;
  h.dwSize = 460;

  DWORD rops[8] = {};
  BuildRopMask(kRops, rops, 13);
  std::memcpy(h.ddCaps.dwRops, rops, sizeof rops);
  std::memcpy(h.ddCaps.dwSVBRops, rops, sizeof rops);

  d.surfaceCallbacks = {};
  d.surfaceCallbacks.dwSize = 0x40;
  d.surfaceCallbacks.DestroySurface = HalDestroySurface;
  d.surfaceCallbacks.Blt = HalBlt;
  d.surfaceCallbacks.Flip = HalFlip;
  d.surfaceCallbacks.Lock = HalLock;
  d.surfaceCallbacks.Unlock = HalUnlock;
  d.surfaceCallbacks.GetBltStatus = HalGetBltStatus;
  d.surfaceCallbacks.GetFlipStatus = HalGetFlipStatus;
  d.surfaceCallbacks.SetColorKey = HalSetColorKey;
  d.surfaceCallbacks.UpdateOverlay = HalUpdateOverlay;
  d.surfaceCallbacks.SetOverlayPosition = HalSetOverlayPosition;
  // Ten bits for the ten surface callbacks; the table entries without a bit stay null from the
  // clearing above.
  d.surfaceCallbacks.dwFlags = 0xF7B;

  DDCORECAPS& c = h.ddCaps;
  c.dwCaps = 0x94427FE3;
  c.dwCaps2 = 0x800;
  c.dwCKeyCaps = 0x290;
  c.dwFXCaps = 0x128554A0;
  c.dwFXAlphaCaps = 2;
  c.dwSVBCaps = 0x94427FE3;
  c.dwSVBCKeyCaps = 0x290;
  c.dwSVBFXCaps = 0x128554A0;
  c.dwSVBCaps2 = 0x800;
  c.ddsCaps.dwCaps = 0x52FAF4;
  c.dwMaxVisibleOverlays = 1;
  c.dwAlignBoundaryDest = 1;
  c.dwAlignStrideAlign = 128;
  c.dwZBufferBitDepths = 0x400;
  c.dwNumFourCCCodes = 7;
  // DirectDraw counts stretch factors in thousandths, so the maximum of 20000 means twentyfold.
  // The minimum is worked out from the same caps word that ddsCaps reports.
  c.dwMinOverlayStretch = MinOverlayStretch(0x52FAF4);
  c.dwMaxOverlayStretch = 20000;
  c.dwMinLiveVideoStretch = MinOverlayStretch(0x52FAF4);
  c.dwMaxLiveVideoStretch = 20000;
  c.dwMinHwCodecStretch = 1;
  c.dwMaxHwCodecStretch = 4095000;

  VIDMEMINFO& v = h.vmiData;
  v.dwOffscreenAlign = 128;
  v.dwOverlayAlign = 128;
  v.dwTextureAlign = 128;
  v.dwZBufferAlign = 128;
  v.dwAlphaAlign = 128;
  h.dwModeIndex = 0xFFFFFFFF;

  d.renderTarget = 0;
  d.renderTargetDrawn = 0;
  D3dHalInit(&h.lpD3DGlobalDriverData, &h.lpD3DHALCallbacks);

  // Turns dwCaps2 from 0x800 into 0x82C; dwSVBCaps2 keeps 0x800.
  c.dwCaps2 |= 0x2C;
  c.dwMaxVideoPorts = 1;
  c.dwCurrVideoPorts = 0;
  // This flag tells DirectDraw that the GetDriverInfo pointer below is valid.
  h.dwFlags |= 4;
  h.GetDriverInfo = HalGetDriverInfo;
  return 1;
}

// Starts from "not available", so a GUID nobody recognises is refused without further code. The
// branches do not return after answering: control falls through to D3dGetDriverInfo, and only a
// caps request of the wrong size leaves early.
DWORD HalGetDriverInfo(DDHAL_GETDRIVERINFODATA* d) {
  d->ddRVal = DDERR_CURRENTLYNOTAVAIL;
  const GUID& g = d->guidInfo;
  const DWORD expected = d->dwExpectedSize;

  if (g == GUID_MiscellaneousCallbacks) {
    DDHAL_DDMISCELLANEOUSCALLBACKS r{};
    // Never delivers more than the caller has room for, while dwActualSize still reports the full
    // size. With 20 expected, 20 bytes are copied and 24 reported; with a null lpvData only the
    // size is reported.
    DWORD n = expected < 24 ? expected : 24;
    r.dwSize = n;
    r.dwFlags = 6;
    r.UpdateNonLocalHeap = HalUpdateNonLocalHeap;
    r.GetHeapAlignment = HalGetHeapAlignment;
    d->dwActualSize = 24;
    if (d->lpvData) ddhalDeliver(r, d->lpvData, n);
    d->ddRVal = 0;
  }
  if (g == GUID_VideoPortCallbacks) {
    DDHAL_DDVIDEOPORTCALLBACKS r{};
    DWORD n = expected < 72 ? expected : 72;
    r.dwSize = n;
    r.dwFlags = 0x3EBF;
    r.CanCreateVideoPort = HalCanCreateVideoPort;
    r.CreateVideoPort = HalCreateVideoPort;
    r.FlipVideoPort = HalFlipVideoPort;
    r.GetVideoPortBandwidth = HalGetVideoPortBandwidth;
    r.GetVideoPortInputFormats = HalGetVideoPortInputFormats;
    r.GetVideoPortOutputFormats = HalGetVideoPortOutputFormats;
    r.GetVideoPortField = HalGetVideoPortField;
    r.GetVideoPortConnectInfo = HalGetVideoPortConnectInfo;
    r.DestroyVideoPort = HalDestroyVideoPort;
    r.GetVideoPortFlipStatus = HalGetVideoPortFlipStatus;
    r.UpdateVideoPort = HalUpdateVideoPort;
    r.WaitForVideoPortSync = HalWaitForVideoPortSync;
    d->dwActualSize = 72;
    if (d->lpvData) ddhalDeliver(r, d->lpvData, n);
    d->ddRVal = 0;
  }
  if (g == GUID_VideoPortCaps) {
    // The caps structures are delivered whole or not at all: another size leaves the "not
    // available" result standing.
    if (expected != 72) return 1;
    DDVIDEOPORTCAPS r{};
    r.dwSize = 72;
    r.dwFlags = 0x7F;
    r.dwMaxWidth = 720;
    r.dwMaxVBIWidth = 720;
    r.dwMaxHeight = 240;
    r.dwVideoPortID = 0;
    r.dwCaps = 0x2C3;
    r.dwFX = 0x30189;
    r.dwNumAutoFlipSurfaces = 2;
    r.dwAlignVideoPortBoundary = 16;
    r.dwAlignVideoPortPrescaleWidth = 1;
    r.dwAlignVideoPortCropBoundary = 1;
    r.dwAlignVideoPortCropWidth = 1;
    r.dwPreshrinkXStep = 24;
    r.dwPreshrinkYStep = 1024;
    r.dwNumVBIAutoFlipSurfaces = 2;
    if (d->lpvData) ddhalDeliver(r, d->lpvData, 72);
    d->dwActualSize = 72;
    d->ddRVal = 0;
  }
  if (g == GUID_KernelCallbacks) {
    // All four words are set, so nothing is zeroed first; dwSize stays the own size.
    DDHAL_DDKERNELCALLBACKS r;
    DWORD n = expected < 16 ? expected : 16;
    r.dwSize = 16;
    r.dwFlags = 0;
    r.SyncSurfaceData = HalSyncSurfaceData;
    r.SyncVideoPortData = HalSyncVideoPortData;
    d->dwActualSize = 16;
    if (d->lpvData) ddhalDeliver(r, d->lpvData, n);
  }
  if (g == GUID_KernelCaps) {
    if (expected != 12) return 1;
    DDKERNELCAPS r{};
    r.dwSize = 12;
    if (d->lpvData) ddhalDeliver(r, d->lpvData, 12);
    d->dwActualSize = 12;
  }
  D3dGetDriverInfo(d);
  return 1;
}

// Answers for heap 0 only; another heap gets an error and "not handled".
DWORD HalGetHeapAlignment(DDHAL_GETHEAPALIGNMENTDATA* d) {
  d->ddRVal = 0;
  if (d->dwHeap != 0) {
    d->ddRVal = DDERR_INVALIDPARAMS;
    return 0;
  }
  HEAPALIGNMENT& a = d->Alignment;
  // The seven surface kinds named by these bits are the seven whose alignments are filled in
  // below, so the two must change together.
  a.ddsCaps.dwCaps = 0x8210D2;
  a.ExecuteBuffer.Linear.dwStartAlignment = 0;
  a.ExecuteBuffer.Linear.dwPitchAlignment = 0;
  for (SURFACEALIGNMENT* s : {&a.Overlay, &a.Texture, &a.ZBuffer, &a.AlphaBuffer, &a.Offscreen}) {
    s->Linear.dwStartAlignment = 128;
    s->Linear.dwPitchAlignment = 128;
  }
  // Flip targets need a stricter start than the 128 bytes used elsewhere, though their pitch rule
  // is the same.
  a.FlipTarget.Linear.dwStartAlignment = 1024;
  a.FlipTarget.Linear.dwPitchAlignment = 128;
  return 1;
}

// Only heap 1 is recorded and passed on to the chip side; other heaps are acknowledged without
// effect. Both addresses are cut to 32 bits.
DWORD HalUpdateNonLocalHeap(DDHAL_UPDATENONLOCALHEAPDATA* d) {
  if (d->dwHeap == 1) {
    GlobalDeviceRecord& r = dev();
    r.agpLinearBase = static_cast<uint32_t>(d->fpGARTLin);
    r.agpDeviceBase = static_cast<uint32_t>(d->fpGARTDev);
    ZephapiWriteValue(44, r.agpDeviceBase);
    ZephapiWriteValue(45, r.agpLinearBase);
    ZephapiWriteValue(46, 0x1FFFFFF);
  }
  d->ddRVal = 0;
  return 1;
}

// Reports no error but "not handled", which leaves the work to DirectDraw.
DWORD HalSyncSurfaceData(DDHAL_SYNCSURFACEDATA* d) {
  d->ddRVal = 0;
  return 0;
}

DWORD HalSyncVideoPortData(DDHAL_SYNCVIDEOPORTDATA* d) {
  d->ddRVal = 0;
  return 0;
}
