// A booted driver on the chip stand-in: chip, display driver, DriverInit, DirectDraw's side, and
// helpers to call the callbacks directly with records built here.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/common/chan.h"
#include "driver/d3d/d3d.h"
#include "driver/ddraw/ddraw.h"
#include "platform/chip/chip.h"
#include "platform/chip/zephapi.h"
#include "platform/ddhal/ddraw.h"
#include "platform/display16/display16.h"
#include "platform/win32/system.h"
#include "platform/win32/win32.h"

namespace drvtest {

struct Surface {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  Surface(DWORD caps, WORD w, WORD h, DWORD fourCc = 0, bool ownFormat = false) {
    lcl.lpGbl = &gbl;
    lcl.ddsCaps.dwCaps = caps;
    gbl.wWidth = w;
    gbl.wHeight = h;
    if (fourCc != 0 || ownFormat) {
      lcl.dwFlags |= DDRAWISURF_HASPIXELFORMAT;
      gbl.ddpfSurface.dwSize = DDPIXELFORMAT_SIZE32;
      gbl.ddpfSurface.dwFlags = DDPF_FOURCC;
      gbl.ddpfSurface.dwFourCC = fourCc;
    }
  }
  uint32_t addr() const { return static_cast<uint32_t>(gbl.fpVidMem); }
};

class DriverTest : public ::testing::Test {
 protected:
  // Boots with the first mode; modeChanged stays as the display driver left it (1) unless
  // `reset` asks for the chip set-up inside DriverInit.
  void boot(uint32_t w = 640, uint32_t h = 480, uint32_t bpp = 16, ChipConfig cc = {},
            bool counter = true) {
    Win32Config wc;
    wc.noPerformanceCounter = !counter;
    win32Configure(wc);
    chipConfigure(cc);
    Display16Config dc;
    dc.width = w, dc.height = h, dc.bpp = bpp;
    rec = display16Open(dc);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(HalDllMain(nullptr, 1, nullptr), 1);
    ASSERT_EQ(DriverInit(display16RecordAddress()), 1u);
    display16FillVmiData();
    dd = ddOpen(&rec->halInfo);
    ASSERT_NE(dd, nullptr);
  }
  // Runs the mode-change recovery through a can-create of an off-screen surface.
  void settle() {
    DDSURFACEDESC desc{};
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    DDHAL_CANCREATESURFACEDATA c{};
    c.lpDD = &dd->gbl;
    c.lpDDSurfaceDesc = &desc;
    HalCanCreateSurface(&c);
    ASSERT_EQ(rec->modeChanged, 0u);
    drain();
  }
  // Lets the chip execute what waits in its FIFOs (stores do not move the clock).
  void drain() {
    win32AdvanceClock(20000);
    chipRun();
  }
  void TearDown() override {
    EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
    for (const auto& f : ddhalFaults()) ADD_FAILURE() << f;
    ddhalClearFaults();
  }

  DWORD create(std::vector<Surface*> list, HRESULT* result) {
    std::vector<DDRAWI_DDRAWSURFACE_LCL*> l;
    for (Surface* s : list) l.push_back(&s->lcl);
    DDSURFACEDESC desc{};
    DDHAL_CREATESURFACEDATA c{};
    c.lpDD = &dd->gbl;
    c.lpDDSurfaceDesc = &desc;
    c.lplpSList = l.data();
    c.dwSCnt = static_cast<DWORD>(l.size());
    c.ddRVal = -1;
    DWORD r = HalCreateSurface(&c);
    *result = c.ddRVal;
    return r;
  }
  HRESULT destroy(Surface& s, DWORD* handled = nullptr) {
    DDHAL_DESTROYSURFACEDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurface = &s.lcl;
    d.ddRVal = -1;
    DWORD r = HalDestroySurface(&d);
    if (handled) *handled = r;
    return d.ddRVal;
  }
  HRESULT lock(Surface& s, DWORD flags, DWORD* handled = nullptr, const RECTL* rect = nullptr,
               void** bits = nullptr) {
    DDHAL_LOCKDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurface = &s.lcl;
    d.dwFlags = flags;
    if (rect) d.bHasRect = 1, d.rArea = *rect;
    d.ddRVal = DD_OK;
    DWORD r = HalLock(&d);
    if (handled) *handled = r;
    if (bits) *bits = d.lpSurfData;
    return d.ddRVal;
  }
  HRESULT unlock(Surface& s) {
    DDHAL_UNLOCKDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDSurface = &s.lcl;
    d.ddRVal = -1;
    HalUnlock(&d);
    return d.ddRVal;
  }
  HRESULT flip(Surface& curr, Surface& targ, DWORD flags) {
    DDHAL_FLIPDATA d{};
    d.lpDD = &dd->gbl;
    d.lpSurfCurr = &curr.lcl;
    d.lpSurfTarg = &targ.lcl;
    d.dwFlags = flags;
    d.ddRVal = -1;
    HalFlip(&d);
    return d.ddRVal;
  }
  uint8_t& status(uint32_t notifier) { return *static_cast<uint8_t*>(chipPtr(notifier + 15, 1)); }
  // Stores made to an object's method since the last chipClearRecords, in order.
  std::vector<uint32_t> storesTo(uint32_t handle, uint32_t method) {
    std::vector<uint32_t> v;
    for (const ChipStoreRecord& s : chipStores())
      if (s.handle == handle && s.method == method) v.push_back(s.value);
    return v;
  }

  GlobalDeviceRecord* rec = nullptr;
  std::unique_ptr<DdDevice> dd;
};

}  // namespace drvtest
