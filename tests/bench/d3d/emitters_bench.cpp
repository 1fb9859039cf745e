// The triangle emitters' cost: per family (cached, flat, interleaved) and road (FIFO, push),
// 10000 visible one-pixel triangles as a strip and as separate triangles, in triangles per second
// and words per triangle, beside a memcpy of the same bytes in the same run (goal: within 2x);
// and the splitter's cost per triangle at one to four levels against the unsplit triangle.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/d3d/d3d.h"
#include "driver/d3d/emitters.h"
#include "driver/ddraw/ddraw.h"
#include "platform/chip/chip.h"
#include "platform/ddhal/ddraw.h"
#include "platform/display16/display16.h"
#include "platform/win32/registry.h"
#include "platform/win32/system.h"
#include "platform/win32/win32.h"

namespace {

// Times the triangle emitters and the splitter against a real driver start on the simulated chip.
// A Rig brings up registry, chip, display and driver in that order, then creates two surfaces and
// a context on the wanted road, and sets ok once everything has succeeded; both benchmarks must
// check ok before touching the context. batch supplies vertices and indexes, and the benchmarks
// call the emitter routine or SplitTriangle directly with the rig's context. The chip consumes the
// work while timing is paused, so the measured time is the driver's own.
struct Rig {
  GlobalDeviceRecord* rec = nullptr;
  std::unique_ptr<DdDevice> dd;
  DDRAWI_DDRAWSURFACE_LCL lcl[2]{};
  DDRAWI_DDRAWSURFACE_GBL gbl[2]{};
  DDRAWI_DDRAWSURFACE_INT in[2]{};
  ContextRecord* c = nullptr;
  uint32_t handle = 0;
  bool ok = false;

  explicit Rig(bool push) {
    regReset();
    // The setting has to be in the registry before the driver starts below. The reset above
    // matters because rigs follow one another in one process, and a FIFO rig's value would
    // otherwise carry over into a push rig.
    if (!push) {
      std::vector<std::string> warn;
      regLoadText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nDMAPUSHENABLE = dword:0\n", &warn);
    }
    win32Configure({});
    ChipConfig cc;
    cc.recordStores = false;
    cc.entryCostNs = 0;  // the chip keeps up: what is measured is the driver's side
    chipConfigure(cc);
    Display16Config dc;
    rec = display16Open(dc);
    if (!rec || HalDllMain(nullptr, 1, nullptr) != 1 || DriverInit(display16RecordAddress()) != 1) return;
    display16FillVmiData();
    dd = ddOpen(&rec->halInfo);
    if (!dd) return;
    DDSURFACEDESC desc{};
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_SYSTEMMEMORY;
    DDHAL_CANCREATESURFACEDATA can{};
    can.lpDD = &dd->gbl;
    can.lpDDSurfaceDesc = &desc;
    HalCanCreateSurface(&can);
    DWORD caps[2] = {DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER};
    for (int i = 0; i < 2; ++i) {
      lcl[i].lpGbl = &gbl[i];
      lcl[i].ddsCaps.dwCaps = caps[i];
      // Both surfaces are large enough for the batches, whose coordinates reach 60 at most.
      gbl[i].wWidth = gbl[i].wHeight = 64;
      DDRAWI_DDRAWSURFACE_LCL* list[1] = {&lcl[i]};
      DDHAL_CREATESURFACEDATA cs{};
      cs.lpDD = &dd->gbl;
      cs.lpDDSurfaceDesc = &desc;
      cs.lplpSList = list;
      cs.dwSCnt = 1;
      HalCreateSurface(&cs);
      if (cs.ddRVal != DD_OK) return;
      gbl[i].lpDD = &dd->gbl;
      in[i].lpLcl = &lcl[i];
    }
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = &in[0];
    d.lpDDSZ = &in[1];
    d.dwPID = 1;
    D3dContextCreate(&d);
    if (d.ddrval != DD_OK) return;
    handle = static_cast<uint32_t>(d.dwhContext);
    c = static_cast<ContextRecord*>(HandleLookup(contextTableId, handle));
    // A context on the other road would put its figures under the wrong label, so the rig stays
    // not ok. c is already set here, and the destructor still destroys the context.
    if (!c || c->usesPushBuffer != (push ? 1u : 0u)) return;
    // Mode 1 is Direct3D's D3DCULL_NONE. It is needed because batch winds its strip and its
    // separate triangles in opposite directions.
    c->cullMode = 1;
    c->dirtyBits = 0xFFFFFEFF;
    ValidateState(c, nullptr);
    // Binding spends FIFO space, so the count it returns is stored for the first emitter call to
    // start from.
    rec->fifoFree = static_cast<uint16_t>(BindSurfaces(c, SurfaceBindFlags(c), rec->fifoFree));
    ok = true;
  }
  ~Rig() {
    // The constructor can return early at several points, hence the two null tests. The context
    // goes first, while the driver is still attached.
    if (c) {
      D3DHAL_CONTEXTDESTROYDATA d{};
      d.dwhContext = handle;
      D3dContextDestroy(&d);
    }
    if (rec) HalDllMain(nullptr, 0, nullptr);
  }
};

D3DTLVERTEX vertex(float x, float y, float tu = 0.25f) {
  D3DTLVERTEX v{};
  v.sx = x, v.sy = y, v.sz = 0.5f, v.rhw = 1.0f;
  v.color = 0xFF808080, v.specular = 0xFF404040;
  v.tu = tu, v.tv = 0.25f;
  return v;
}

// 10000 one-pixel triangles: a strip over 10002 vertices, or separate triangles of their own.
void batch(bool strip, std::vector<D3DTLVERTEX>* v, std::vector<D3DTRIANGLE>* t) {
  constexpr int kTriangles = 10000;
  v->clear();
  t->clear();
  if (strip) {
    // Vertices alternate between two rows and step right every second one: 0 to 3 land on (0,0),
    // (0,1), (1,0), (1,1). Vertex 120 starts again at x 0, one row down.
    for (int i = 0; i < kTriangles + 2; ++i)
      v->push_back(vertex(float((i / 2) % 60), float(i % 2 + (i / 120) % 60)));
    // Odd triangles swap their first two indexes to keep the winding of the even ones: triangle 0
    // is 0, 1, 2 and triangle 1 is 2, 1, 3.
    for (int i = 0; i < kTriangles; ++i)
      t->push_back(i % 2 ? D3DTRIANGLE{WORD((i + 1) % 65536), WORD(i % 65536), WORD((i + 2) % 65536), 0}
                         : D3DTRIANGLE{WORD(i), WORD(i + 1), WORD(i + 2), 0});
  } else {
    for (int i = 0; i < kTriangles; ++i) {
      float x = float(i % 60), y = float((i / 60) % 60);
      v->push_back(vertex(x, y));
      v->push_back(vertex(x + 1, y));
      v->push_back(vertex(x, y + 1));
    }
    for (int i = 0; i < kTriangles; ++i) {
      // The last triangle starts at 29997 and ends at 29999, so the indexes fit a WORD and the
      // masks change nothing at this count.
      uint32_t b = 3 * i;
      t->push_back(D3DTRIANGLE{WORD(b & 0xFFFF), WORD((b + 1) & 0xFFFF), WORD((b + 2) & 0xFFFF), 0});
    }
  }
}

// Returns a reference into the table itself, not a copy, because emitterArgs subtracts the table's
// start from its address. An unknown name yields entry 0.
const EmitterInfo& find(const char* name) {
  for (const EmitterInfo& e : EmitterTable)
    if (std::strcmp(e.name, name) == 0) return e;
  return EmitterTable[0];
}

// Args: member index into the table, strip (1) or separate (0).
void BM_Emitter(benchmark::State& state) {
  const EmitterInfo& m = EmitterTable[state.range(0)];
  bool strip = state.range(1) != 0;
  Rig rig(m.push);
  if (!rig.ok) {
    state.SkipWithError("driver did not start");
    return;
  }
  std::vector<D3DTLVERTEX> v;
  std::vector<D3DTRIANGLE> t;
  batch(strip, &v, &t);
  if (!strip && v.size() > 65536) v.resize(65536);  // indexes wrap at 16 bits
  // Words per triangle from a short call that stays in one half.
  double pushWords = 0;
  if (m.push) {
    uint32_t before = rig.c->pushWriteIndex;
    m.routine(500, reinterpret_cast<const uint8_t*>(t.data()), reinterpret_cast<const uint8_t*>(v.data()), rig.c, 0, 0);
    // A fixed 9 words are taken off before dividing, so an advance of 6009 words gives 12 words
    // per triangle. The subtraction holds only while the write index has not wrapped.
    pushWords = double(rig.c->pushWriteIndex - before - 9) / 500.0;
    LoadPushCursor(rig.c);
    PushCloseHalf(rig.c);
    StorePushCursor(rig.c);
  }
  // Read after the rig's setup and the trial call, so that the difference covers the loop alone.
  uint64_t stores0 = chipStoreCount();
  // 96 bytes per triangle is room for 24 words; the copy below must not need more than that.
  std::vector<uint8_t> copyDst(t.size() * 96), copySrc(t.size() * 96, 1);
  double copyNs = 0;
  for (auto _ : state) {
    rig.rec->fifoFree = static_cast<uint16_t>(
        m.routine(uint32_t(t.size()), reinterpret_cast<const uint8_t*>(t.data()),
                  reinterpret_cast<const uint8_t*>(v.data()), rig.c, 0, rig.rec->fifoFree));
    // Closing the push half and running the chip happen off the clock, so the next call does not
    // start behind this one's backlog.
    state.PauseTiming();
    if (m.push && rig.c->pushWriteIndex) {
      LoadPushCursor(rig.c);
      PushCloseHalf(rig.c);
      StorePushCursor(rig.c);
    }
    win32AdvanceClock(1000);
    chipRun();
    state.ResumeTiming();
  }
  uint64_t stores = chipStoreCount() - stores0;
  // The same bytes copied in the same run: 32 per chip vertex written.
  uint64_t perTriangleBytes = 0;
  {
    double iters = double(state.iterations());
    double wordsPerTriangle = m.push ? pushWords : double(stores) / (iters * t.size());
    // Truncated to whole bytes: 8.3 words per triangle become 33 bytes.
    perTriangleBytes = uint64_t(wordsPerTriangle * 4);
    state.counters["words/tri"] = wordsPerTriangle;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < 20; ++r) {
      std::memcpy(copyDst.data(), copySrc.data(), perTriangleBytes * t.size());
      benchmark::DoNotOptimize(copyDst.data());
    }
    copyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 20;
  }
  state.counters["tri/s"] = benchmark::Counter(double(t.size()), benchmark::Counter::kIsIterationInvariantRate);
  // Already a rate, so it is stored as a plain value: 10000 triangles copied in 40000 ns give
  // 2.5e8 per second. The counter above is instead scaled by the iterations and divided by time by
  // the library.
  state.counters["memcpy_tri/s"] = double(t.size()) / (copyNs * 1e-9);
  state.SetLabel(std::string(m.name) + (strip ? " strip" : " separate"));
}

void emitterArgs(benchmark::internal::Benchmark* b) {
  // Apply runs this during static initialisation, so EmitterTable and its names must be usable by
  // then.
  for (const char* name : {"GouraudTriangles", "FlatTriangles", "GouraudSpecularTriangles", "GouraudTrianglesPush",
                           "FlatTrianglesPush", "GouraudSpecularTrianglesPush"})
    for (int strip : {1, 0}) b->Args({&find(name) - EmitterTable, strip});
}
BENCHMARK(BM_Emitter)->Apply(emitterArgs)->Unit(benchmark::kMillisecond);

// Arg: levels of cuts (0 = unsplit); FIFO member.
void BM_Splitter(benchmark::State& state) {
  Rig rig(false);
  if (!rig.ok) {
    state.SkipWithError("driver did not start");
    return;
  }
  int levels = int(state.range(0));
  // A span of 2^levels repetitions below the limit each cut halves: exactly `levels` cuts.
  rig.c->textureCoordLimit = 1.0f;
  // With 3 levels the span is 7.92, which halves to 3.96, 1.98 and 0.99, just under the limit of
  // 1. Level 0 uses 0.5, which needs no cut.
  float span = levels ? float(1 << levels) * 0.99f : 0.5f;
  D3DTLVERTEX a = vertex(0, 0, 0), b = vertex(16, 0, span), e = vertex(0, 16, 0);
  uint64_t pieces0 = emitterCounters().triangles;
  for (auto _ : state) {
    SplitTriangle(1.0f, a, b, e, rig.c, 0);
    state.PauseTiming();
    win32AdvanceClock(100);
    chipRun();
    state.ResumeTiming();
  }
  // The triangle counter keeps running across benchmarks, hence the difference from pieces0.
  state.counters["pieces"] = double(emitterCounters().triangles - pieces0) / double(state.iterations());
}
BENCHMARK(BM_Splitter)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
