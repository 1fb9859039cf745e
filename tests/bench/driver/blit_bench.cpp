// The blit engine's speed: the simulator's image classes against a memcpy of the same bytes, and
// the driver's own cost per call (stores, and time with handlers that do nothing).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver/common/chan.h"
#include "driver/ddraw/ddraw.h"
#include "platform/chip/chip.h"
#include "platform/chip/chip_classes.h"
#include "platform/ddhal/ddraw.h"
#include "platform/display16/display16.h"
#include "platform/win32/win32.h"

namespace {

struct Rig {
  GlobalDeviceRecord* rec = nullptr;
  std::unique_ptr<DdDevice> dd;
  std::vector<std::unique_ptr<DdSurface>> owned;

  explicit Rig(uint32_t bpp) {
    win32Configure(Win32Config());
    ChipConfig cc;
    cc.recordStores = false;
    cc.vidMemBytes = 16u << 20;
    chipConfigure(cc);
    Display16Config dc;
    dc.width = 640, dc.height = 480, dc.bpp = bpp;
    rec = display16Open(dc);
    HalDllMain(nullptr, 1, nullptr);
    DriverInit(display16RecordAddress());
    display16FillVmiData();
    dd = ddOpen(&rec->halInfo);
    DDSURFACEDESC desc{};
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    DDHAL_CANCREATESURFACEDATA c{};
    c.lpDD = &dd->gbl;
    c.lpDDSurfaceDesc = &desc;
    HalCanCreateSurface(&c);
    drain();
  }
  ~Rig() { HalDllMain(nullptr, 0, nullptr); }
  void drain() {
    win32AdvanceClock(200000);
    chipRun();
  }
  DdSurface* make(DWORD caps, DWORD w, DWORD h, DWORD fourCc = 0) {
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE32;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = w, desc.dwHeight = h;
    desc.ddsCaps.dwCaps = caps;
    if (fourCc) {
      desc.dwFlags |= DDSD_PIXELFORMAT;
      desc.ddpfPixelFormat.dwSize = DDPIXELFORMAT_SIZE32;
      desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
      desc.ddpfPixelFormat.dwFourCC = fourCc;
    }
    std::vector<DdSurface*> out;
    ddCreateSurface(dd.get(), desc, &out);
    return out.empty() ? nullptr : out[0];
  }
  void blt(DdSurface* dst, RECTL dr, DdSurface* src, RECTL sr, DWORD flags, DWORD rop = 0xCC, DWORD key = 0) {
    DDHAL_BLTDATA d{};
    d.lpDD = &dd->gbl;
    d.lpDDDestSurface = &dst->lcl;
    d.rDest = dr;
    d.lpDDSrcSurface = src ? &src->lcl : nullptr;
    d.rSrc = sr;
    d.dwFlags = flags | DDBLT_WAIT;
    d.bltFX.dwROP = rop << 16;
    d.bltFX.ddckSrcColorkey.dwColorSpaceLowValue = key;
    HalBlt(&d);
  }
};

constexpr DWORD kVid = DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  std::vector<uint8_t> a(bytes, 1), b(bytes);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), bytes);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy)->Arg(640 * 480 * 2)->Arg(640 * 480 * 4);

// A chip-side blit of 640 x 480 at 16 bpp, by kind: 0 copy (path B), 1 keyed copy, 2 XOR,
// 3 2x stretch (path S), 4 YUY2 to RGB scale.
void BM_Simulator(benchmark::State& state) {
  Rig rig(16);
  DdSurface* dst = rig.make(kVid, 640, 480);
  const int kind = int(state.range(0));
  DdSurface* src = kind == 3 ? rig.make(kVid, 320, 240) : kind == 4 ? rig.make(kVid, 640, 480, FOURCC_YUY2) : rig.make(kVid, 640, 480);
  const RECTL full{0, 0, 640, 480}, half{0, 0, 320, 240};
  for (auto _ : state) {
    switch (kind) {
      case 0: rig.blt(dst, full, src, full, DDBLT_ROP); break;
      case 1: rig.blt(dst, full, src, full, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, 0xCC, 0x1234); break;
      case 2: rig.blt(dst, full, src, full, DDBLT_ROP, 0x66); break;
      case 3: rig.blt(dst, full, src, half, DDBLT_ROP); break;
      default: rig.blt(dst, full, src, full, DDBLT_ROP); break;
    }
    rig.drain();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_Simulator)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The overlay composed into a 640 x 480 scan-out.
void BM_OverlayComposition(benchmark::State& state) {
  Rig rig(16);
  DdSurface* ov = rig.make(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 320, 240, FOURCC_YUY2);
  DDHAL_UPDATEOVERLAYDATA u{};
  u.lpDD = &rig.dd->gbl;
  u.lpDDSrcSurface = &ov->lcl;
  u.rSrc = {0, 0, 320, 240};
  u.rDest = {0, 0, 638, 478};
  u.dwFlags = DDOVER_SHOW;
  HalUpdateOverlay(&u);
  rig.drain();
  std::vector<uint32_t> rgb;
  uint32_t w, h;
  for (auto _ : state) {
    chipScanOut(&rgb, &w, &h);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_OverlayComposition)->Unit(benchmark::kMillisecond);

void noop(chipsim::ChipExec&, chipsim::ChipObject&, uint32_t, uint32_t) {}

// The driver alone: a pushed 640 x 480 image from system memory (path I) and a staged keyed 2x
// stretch (path K) with handlers that draw nothing; stores per call as a counter.
void BM_DriverPush(benchmark::State& state) {
  Rig rig(16);
  DdSurface* dst = rig.make(kVid, 640, 480);
  const bool stretch = state.range(0) != 0;
  DdSurface* src = stretch ? rig.make(kVid, 320, 240) : rig.make(DDSCAPS_SYSTEMMEMORY, 640, 480);
  for (uint32_t cls : {33u, 54u}) chipsim::setClassHandler(cls, noop);
  const RECTL full{0, 0, 640, 480}, half{0, 0, 320, 240};
  uint64_t stores = 0;
  for (auto _ : state) {
    const uint64_t before = chipStoreCount();
    if (stretch) rig.blt(dst, full, src, half, DDBLT_ROP | DDBLT_KEYSRCOVERRIDE, 0xCC, 1);
    else rig.blt(dst, full, src, full, DDBLT_ROP);
    stores = chipStoreCount() - before;
  }
  state.counters["stores"] = double(stores);
  state.SetBytesProcessed(int64_t(state.iterations()) * (stretch ? 320 * 240 * 2 : 640 * 480 * 2));
}
// Registered last: the handlers it silences stay silent for the rest of the process.
BENCHMARK(BM_DriverPush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
