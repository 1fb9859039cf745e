// The DirectDraw side around a small scripted driver: call order, placement, lock completion,
// flips, destruction of a chain, AGP placement and the heap after a mode set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ddhal/ddraw.h"

namespace {

// Lies below the heap, which starts at 0x600000 or above, so the fake callbacks can tell the
// primary's memory from a heap block by address alone.
constexpr FLATPTR kPrimary = 0x500000;

// Script and record shared by all the fake callbacks: a test sets the replies before a call and
// reads the log after it. SetUp replaces the whole object, so nothing carries over between tests.
struct Fake {
  std::vector<std::string> log;
  HRESULT canCreate = DD_OK;
  bool skipOffscreen = false;
  HRESULT flipResult = DD_OK;
  FLATPTR gartLin = 0;
  FLATPTR destroyedWhileFront = 0;
} f;

DWORD fakeCanCreate(DDHAL_CANCREATESURFACEDATA* d) {
  f.log.push_back("can");
  d->ddRVal = f.canCreate;
  return DDHAL_DRIVER_HANDLED;
}
// Places a whole chain in one call. The front buffer gets the fixed address and the rest take
// blocks from heap 0, at 2 bytes a pixel to match the 16-bit mode.
DWORD fakeCreate(DDHAL_CREATESURFACEDATA* d) {
  f.log.push_back("create " + std::to_string(d->dwSCnt));
  for (DWORD i = 0; i < d->dwSCnt; ++i) {
    DDRAWI_DDRAWSURFACE_LCL* l = d->lplpSList[i];
    DWORD caps = l->ddsCaps.dwCaps;
    if (caps & DDSCAPS_FRONTBUFFER || (caps & DDSCAPS_PRIMARYSURFACE)) {
      l->lpGbl->fpVidMem = kPrimary;
    } else if ((caps & DDSCAPS_OFFSCREENPLAIN) && f.skipOffscreen) {
      // Leaves address and pitch unset while the call still reports success, which is how a driver
      // hands placement back to DirectDraw.
      continue;
    } else {
      // A 640x480 buffer asks for 1280 * 480 = 614400 (0x96000) bytes.
      l->lpGbl->fpVidMem = DDHAL32_VidMemAlloc(d->lpDD, 0, l->lpGbl->wWidth * 2u * l->lpGbl->wHeight, 1);
      if (!l->lpGbl->fpVidMem) {
        d->ddRVal = DDERR_OUTOFVIDEOMEMORY;
        return DDHAL_DRIVER_HANDLED;
      }
    }
    l->lpGbl->lPitch = l->lpGbl->wWidth * 2;
  }
  d->ddRVal = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}
// Goes by the address a surface holds now, not by its role, because flips move addresses between
// surfaces. The primary's address never came from the heap, so freeing it there would count as a
// fault.
DWORD fakeDestroy(DDHAL_DESTROYSURFACEDATA* d) {
  FLATPTR fp = d->lpDDSurface->lpGbl->fpVidMem;
  f.log.push_back(fp == kPrimary ? "destroy primary" : "destroy");
  if (fp != kPrimary) DDHAL32_VidMemFree(d->lpDD, 0, fp);
  d->ddRVal = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}
DWORD fakeLock(DDHAL_LOCKDATA* d) {
  f.log.push_back("lock");
  (void)d;
  // Not handled makes ddLock work out the address itself from the surface's start, its pitch and
  // the rectangle.
  return DDHAL_DRIVER_NOTHANDLED;
}
DWORD fakeFlip(DDHAL_FLIPDATA* d) {
  f.log.push_back("flip");
  d->ddRVal = f.flipResult;
  return DDHAL_DRIVER_HANDLED;
}
DWORD fakeUpdateNonLocal(DDHAL_UPDATENONLOCALHEAPDATA* d) {
  f.gartLin = d->fpGARTLin;
  d->ddRVal = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}
DWORD fakeDriverInfo(DDHAL_GETDRIVERINFODATA* d) {
  // The answer for every GUID but the one matched below.
  d->ddRVal = DDERR_CURRENTLYNOTAVAIL;
  if (d->guidInfo == GUID_MiscellaneousCallbacks) {
    DDHAL_DDMISCELLANEOUSCALLBACKS m{};
    // 24 bytes is the narrow layout, six 32-bit words, whatever the pointer size of this build.
    // ddhalDeliver cuts the copy to the size the caller expects.
    m.dwSize = 24;
    m.dwFlags = DDHAL_MISCCB32_UPDATENONLOCALHEAP;
    m.UpdateNonLocalHeap = fakeUpdateNonLocal;
    ddhalDeliver(m, d->lpvData, d->dwExpectedSize);
    d->dwActualSize = 24;
    d->ddRVal = DD_OK;
  }
  return DDHAL_DRIVER_HANDLED;
}
DWORD fakeDestroyDriver(DDHAL_DESTROYDRIVERDATA* d) {
  f.log.push_back("destroy driver");
  d->ddRVal = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

// Opens a device over the fake driver for each test. The device works from hal and the tables it
// points to, so dd is declared last: members are destroyed in reverse order and the device goes
// first.
class DirectDrawSide : public ::testing::Test {
 protected:
  void SetUp() override {
    f = Fake{};
    ddhalClearFaults();
    cb.dwSize = DDHAL_DDCALLBACKS_SIZE32;
    cb.dwFlags = DDHAL_CB32_CANCREATESURFACE | DDHAL_CB32_CREATESURFACE | DDHAL_CB32_DESTROYDRIVER;
    cb.CanCreateSurface = fakeCanCreate;
    cb.CreateSurface = fakeCreate;
    cb.DestroyDriver = fakeDestroyDriver;
    scb.DestroySurface = fakeDestroy;
    scb.Lock = fakeLock;
    scb.Flip = fakeFlip;
    hal.lpDDCallbacks = &cb;
    hal.lpDDSurfaceCallbacks = &scb;
    hal.lpDDPaletteCallbacks = &pcb;
    hal.dwFlags = DDHALINFO_GETDRIVERINFOSET;
    hal.GetDriverInfo = fakeDriverInfo;
    // The mode and heap must be filled in before ddOpen, which builds the device from them.
    setMode(640, 480, 0x600000);
    dd = ddOpen(&hal);
    ASSERT_TRUE(dd);
  }
  // Only rewrites the driver's description. A device that is already open takes up the new values
  // when ddModeSet is called.
  void setMode(DWORD w, DWORD h, FLATPTR heapStart) {
    hal.vmiData.fpPrimary = kPrimary;
    hal.vmiData.dwDisplayWidth = w;
    hal.vmiData.dwDisplayHeight = h;
    // Two bytes a pixel: 640 pixels give a pitch of 1280.
    hal.vmiData.lDisplayPitch = static_cast<LONG>(w * 2);
    hal.vmiData.ddpfDisplay.dwSize = 32;
    hal.vmiData.ddpfDisplay.dwFlags = DDPF_RGB;
    hal.vmiData.ddpfDisplay.dwRGBBitCount = 16;
    heap.dwFlags = VIDMEM_ISLINEAR;
    heap.fpStart = heapStart;
    heap.fpEnd = 0x8FFFFF;
    hal.vmiData.dwNumHeaps = 1;
    hal.vmiData.pvmList = &heap;
  }
  // Returns backBuffers + 1 surfaces, front first. No width or height is passed, so the buffers
  // take the display's size. The check is an EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  std::vector<DdSurface*> chain(DWORD backBuffers) {
    DDSURFACEDESC d{};
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = backBuffers;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
    std::vector<DdSurface*> out;
    EXPECT_EQ(ddCreateSurface(dd.get(), d, &out), DD_OK);
    return out;
  }
  DDHAL_DDCALLBACKS cb{};
  DDHAL_DDSURFACECALLBACKS scb{};
  DDHAL_DDPALETTECALLBACKS pcb{};
  DDHALINFO hal{};
  VIDMEM heap{};
  std::unique_ptr<DdDevice> dd;
};

TEST_F(DirectDrawSide, CanCreateComesBeforeCreate) {
  auto c = chain(1);
  ASSERT_EQ(c.size(), 2u);
  // One create call covers both surfaces of the chain.
  EXPECT_EQ(f.log, (std::vector<std::string>{"can", "create 2"}));
  EXPECT_EQ(c[0]->gbl.fpVidMem, kPrimary);
  // The back buffer is the first block taken from heap 0, so it sits at the heap's start.
  EXPECT_EQ(c[1]->gbl.fpVidMem, 0x600000u);
  EXPECT_TRUE(c[0]->lcl.ddsCaps.dwCaps & DDSCAPS_FRONTBUFFER);
  EXPECT_TRUE(c[1]->lcl.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
  EXPECT_FALSE(c[1]->lcl.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE);
  EXPECT_EQ(c[0]->lcl.lpAttachList->lpAttached, &c[1]->lcl);
}

// The refusal travels in ddRVal of a handled call. It must stop the work before the driver's
// create callback runs and reach the caller unchanged.
TEST_F(DirectDrawSide, RefusedDescriptionCreatesNothing) {
  f.canCreate = DDERR_INVALIDPIXELFORMAT;
  DDSURFACEDESC d{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = d.dwHeight = 8;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  std::vector<DdSurface*> out;
  EXPECT_EQ(ddCreateSurface(dd.get(), d, &out), DDERR_INVALIDPIXELFORMAT);
  EXPECT_EQ(f.log, std::vector<std::string>{"can"});
  EXPECT_TRUE(dd->surfaces.empty());
}

TEST_F(DirectDrawSide, SurfacesTheDriverLeavesGetSystemMemory) {
  f.skipOffscreen = true;
  DDSURFACEDESC d{};
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 3;
  d.dwHeight = 2;
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  std::vector<DdSurface*> out;
  ASSERT_EQ(ddCreateSurface(dd.get(), d, &out), DD_OK);
  EXPECT_TRUE(out[0]->placedByDirectDraw);
  // 3 pixels * 2 bytes = 6, rounded up to 8.
  EXPECT_EQ(out[0]->gbl.lPitch, 8);
  EXPECT_NE(out[0]->gbl.fpVidMem, 0u);
  void* bits = nullptr;
  EXPECT_EQ(ddLock(dd.get(), out[0], nullptr, 0, &bits), DD_OK);
  // With no rectangle the lock gives the start of the surface.
  EXPECT_EQ(reinterpret_cast<FLATPTR>(bits), out[0]->gbl.fpVidMem);
  EXPECT_EQ(ddDestroySurface(dd.get(), out[0]), DD_OK);
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "destroy"), 0);  // DirectDraw's own memory
}

TEST_F(DirectDrawSide, NotHandledLockIsCompleted) {
  auto c = chain(1);
  RECTL r{4, 3, 10, 10};
  void* bits = nullptr;
  EXPECT_EQ(ddLock(dd.get(), c[1], &r, DDLOCK_WAIT, &bits), DD_OK);
  // Top 3 and left 4 give 3 * 1280 + 4 * 2 = 3848 bytes, so the address is 0x600F08.
  EXPECT_EQ(reinterpret_cast<FLATPTR>(bits), 0x600000u + 3 * 1280 + 4 * 2);
}

// Surface objects stay where they are in the chain and only their addresses move: each takes the
// next one's and the last takes the front's. The caller's pointers therefore remain valid, and
// c[0] is still the front.
TEST_F(DirectDrawSide, FlipRotatesTheChainsMemory) {
  auto c = chain(2);
  FLATPTR m0 = c[0]->gbl.fpVidMem, m1 = c[1]->gbl.fpVidMem, m2 = c[2]->gbl.fpVidMem;
  ASSERT_EQ(ddFlip(dd.get(), c[0], nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(c[0]->gbl.fpVidMem, m1);
  EXPECT_EQ(c[1]->gbl.fpVidMem, m2);
  EXPECT_EQ(c[2]->gbl.fpVidMem, m0);
  f.flipResult = DDERR_WASSTILLDRAWING;
  EXPECT_EQ(ddFlip(dd.get(), c[0], nullptr, 0), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(c[0]->gbl.fpVidMem, m1);  // a refused flip moves nothing
}

// After one flip the front surface holds the back buffer's heap block. ddDestroySurface flips once
// more so that the primary address is back on the front, then destroys front and back in that
// order. Without that flip the log would show "destroy" before "destroy primary".
TEST_F(DirectDrawSide, DestroyingAChainFlipsBackToTheStartOfVideoMemory) {
  auto c = chain(1);
  ASSERT_EQ(ddFlip(dd.get(), c[0], nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_NE(c[0]->gbl.fpVidMem, kPrimary);
  f.log.clear();
  EXPECT_EQ(ddDestroySurface(dd.get(), c[0]), DD_OK);
  EXPECT_EQ(f.log, (std::vector<std::string>{"flip", "destroy primary", "destroy"}));
  EXPECT_TRUE(dd->surfaces.empty());
  // The back buffer's block was freed exactly once: none is left, and no unknown free was
  // recorded.
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  EXPECT_TRUE(ddhalFaults().empty());
}

TEST_F(DirectDrawSide, AgpIsPlacedThroughTheDriver) {
  EXPECT_TRUE(dd->haveMisc);
  EXPECT_EQ(ddPlaceAgp(dd.get(), 0x10000000, 0xE0000000, 0x2000000), DD_OK);
  // The linear address reaches the driver through the callback it delivered in fakeDriverInfo, and
  // heap 1 then starts at that same address.
  EXPECT_EQ(f.gartLin, 0x10000000u);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd->gbl, 1, 4096, 1), 0x10000000u);
}

// A mode set drops the surfaces and forgets their blocks, then builds heap 0 again from the new
// range, so the next block comes from 0x700000.
TEST_F(DirectDrawSide, ModeSetRebuildsHeapZero) {
  auto c = chain(1);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 1);
  setMode(800, 600, 0x700000);
  ddModeSet(dd.get());
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  EXPECT_TRUE(dd->surfaces.empty());
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd->gbl, 0, 16, 1), 0x700000u);
}

TEST_F(DirectDrawSide, CloseDestroysSurfacesThenTheDriver) {
  chain(1);
  f.log.clear();
  EXPECT_EQ(ddClose(dd.get()), DD_OK);
  ASSERT_FALSE(f.log.empty());
  EXPECT_EQ(f.log.back(), "destroy driver");
  // Two surfaces and the driver. No flip is logged, as the chain never flipped and the front still
  // holds the primary address.
  EXPECT_EQ(f.log.size(), 3u);
}

TEST_F(DirectDrawSide, TraceNamesEachCallAndResult) {
  std::vector<std::string> lines;
  // Set after ddOpen, so the calls made while opening are not among the lines.
  dd->trace = [&](const std::string& l) { lines.push_back(l); };
  chain(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "CanCreateSurface: handled, DD_OK");
  EXPECT_EQ(lines[1], "CreateSurface: handled, DD_OK");
}

}  // namespace
