// The Direct3D side's costs against plain loops over the same data: render states, validation,
// execute-buffer triangles (with and without the culling pre-pass), DrawPrimitive strips and a
// texture load. The triangle routine is a counting stand-in, so only the driver's own work is
// timed. The ratios to reach are in the names' comments below.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "driver/ddraw/ddraw.h"
#include "platform/win32/win32.h"
#include "tools/d3dhost/host.h"

namespace {

uint64_t counted = 0;
uint32_t countingRoutine(uint32_t n, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t fifo) {
  counted += n;
  return fifo;
}

// A host with the driver linked in, its context and the counting routine in every table entry.
struct Scene {
  D3dHost host;
  ContextRecord* ctx = nullptr;
  TriangleRoutineFn saved[64];
  bool ok = false;
  std::string error = "no context";
  Scene() {
    win32Configure({});
    D3dDriverEntries e;
    e.dllMain = HalDllMain;
    e.driverInit = DriverInit;
    D3dHostConfig cfg;
    if (!host.open(cfg, e, &error)) return;
    ctx = static_cast<ContextRecord*>(HandleLookup(contextTableId, static_cast<uint32_t>(host.context())));
    std::memcpy(saved, TriangleRoutineTable, sizeof saved);
    for (auto& r : TriangleRoutineTable) r = countingRoutine;
    ok = ctx != nullptr;
    if (!ok) return;
    // Perspective on: the table entry itself is the triangle routine.
    HRESULT r;
    SetRenderState(ctx, 4, 1, &r);
    ValidateState(ctx, nullptr);
  }
  ~Scene() {
    std::memcpy(TriangleRoutineTable, saved, sizeof saved);
    host.close();
  }
};

struct Buffer {
  std::vector<uint8_t> bytes;
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  explicit Buffer(size_t n) : bytes(n) {
    lcl.lpGbl = &gbl;
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(bytes.data());
    gbl.dwLinearSize = static_cast<DWORD>(n);
  }
};

// 1024 records over 16 states; the even ones change value every call, the odd ones never.
const uint32_t kStates[16] = {22, 23, 24, 25, 5, 6, 7, 14, 19, 20, 28, 29, 34, 41, 17, 18};
void fillStates(Buffer& b, uint32_t call) {
  for (uint32_t i = 0; i < 1024; ++i) {
    uint32_t s = kStates[i % 16], k = i / 16;
    uint32_t v = (i % 2 == 0 && ((k + call) & 1)) ? 2 : 1;
    if (s == 22) v += 1;  // cull modes 2 and 3
    D3DSTATE st{s, v};
    std::memcpy(&b.bytes[8 * i], &st, 8);
  }
}

// Goal: within 3x BM_StatesPlainLoop.
void BM_RenderState1024HalfChanging(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  Buffer a(8 * 1024), b(8 * 1024);
  fillStates(a, 0);
  fillStates(b, 1);
  D3DHAL_RENDERSTATEDATA d{};
  d.dwhContext = sc.host.context();
  d.dwCount = 1024;
  uint32_t i = 0;
  for (auto _ : state) {
    d.lpExeBuf = (i++ & 1) ? &b.lcl : &a.lcl;
    D3dRenderState(&d);
    benchmark::DoNotOptimize(sc.ctx->dirtyBits);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_RenderState1024HalfChanging);

void BM_StatesPlainLoop(benchmark::State& state) {
  Buffer a(8 * 1024), b(8 * 1024);
  fillStates(a, 0);
  fillStates(b, 1);
  static uint32_t table[256];
  uint32_t i = 0;
  for (auto _ : state) {
    const uint8_t* p = ((i++ & 1) ? b : a).bytes.data();
    for (uint32_t k = 0; k < 1024; ++k) {
      D3DSTATE st;
      std::memcpy(&st, p + 8 * k, 8);
      table[st.dwState & 255] = st.dwValue;
    }
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_StatesPlainLoop);

// One group dirty (the cull mode) or all; goal within 4x of the plain loop over the records that
// dirtied it, and 1000 draws' validation under 0.5 ms.
void BM_ValidateOneGroup(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  HRESULT r;
  uint32_t i = 0;
  for (auto _ : state) {
    SetRenderState(sc.ctx, 22, 2 + (i++ & 1), &r);
    ValidateState(sc.ctx, nullptr);
    benchmark::DoNotOptimize(sc.ctx->controlWord);
  }
}
BENCHMARK(BM_ValidateOneGroup);

void BM_ValidateAllDirty(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  for (auto _ : state) {
    sc.ctx->dirtyBits = 0xFFFFFEFF;
    ValidateState(sc.ctx, nullptr);
    benchmark::DoNotOptimize(sc.ctx->controlWord);
  }
}
BENCHMARK(BM_ValidateAllDirty);

// The records that dirtied the groups (1: the cull mode; 16: every group), stored into a table.
void BM_ValidatePlainLoop(benchmark::State& state) {
  static uint32_t table[256];
  D3DSTATE st[16];
  const int n = static_cast<int>(state.range(0));
  for (int k = 0; k < 16; ++k) st[k] = {kStates[k], 1u + k};
  for (auto _ : state) {
    for (int k = 0; k < n; ++k) table[st[k].dwState & 255] = st[k].dwValue;
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_ValidatePlainLoop)->Arg(1)->Arg(16);

// A fan of triangles over n + 2 vertices, every other one facing away.
void buildTriangles(Buffer& eb, Buffer& vb, uint32_t n) {
  uint32_t nv = n + 2;
  for (uint32_t i = 0; i < nv; ++i) {
    float a = static_cast<float>(i) * 0.01f;
    D3DTLVERTEX v{320.0f + 200.0f * (i & 1 ? a : -a), 240.0f + 0.5f * static_cast<float>(i), 0.5f, 1.0f,
                  0xFFFFFFFF, 0xFF000000, 0.5f, 0.5f};
    std::memcpy(&vb.bytes[32 * i], &v, 32);
  }
  for (uint32_t i = 0; i < n; ++i) {
    D3DTRIANGLE t{static_cast<WORD>(i), static_cast<WORD>(i + 1), static_cast<WORD>(i + 2), 0};
    std::memcpy(&eb.bytes[8 * i], &t, 8);
  }
}

// Goal: within 1.5x BM_TrianglesPlainLoop of the same count.
void BM_RenderPrimitive(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  uint32_t n = static_cast<uint32_t>(state.range(0));
  Buffer eb(8 * n), vb(32 * (n + 2));
  buildTriangles(eb, vb, n);
  HRESULT r;
  SetRenderState(sc.ctx, 22, 3, &r);
  D3DHAL_RENDERPRIMITIVEDATA d{};
  d.dwhContext = sc.host.context();
  d.lpExeBuf = &eb.lcl;
  d.lpTLBuf = &vb.lcl;
  d.diInstruction = D3DINSTRUCTION{D3DOP_TRIANGLE, 8, static_cast<WORD>(n)};
  for (auto _ : state) {
    D3dRenderPrimitive(&d);
    benchmark::DoNotOptimize(counted);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RenderPrimitive)->Arg(2046)->Arg(4000);

void BM_TrianglesPlainLoop(benchmark::State& state) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  Buffer eb(8 * n), vb(32 * (n + 2));
  buildTriangles(eb, vb, n);
  for (auto _ : state) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
      D3DTRIANGLE t;
      std::memcpy(&t, &eb.bytes[8 * i], 8);
      D3DTLVERTEX a, b, c;
      std::memcpy(&a, &vb.bytes[32 * t.v1], 32);
      std::memcpy(&b, &vb.bytes[32 * t.v2], 32);
      std::memcpy(&c, &vb.bytes[32 * t.v3], 32);
      float area = (c.sx - a.sx) * (a.sy - b.sy) - (c.sy - a.sy) * (a.sx - b.sx);
      kept += area >= 0.0f;
    }
    benchmark::DoNotOptimize(kept);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TrianglesPlainLoop)->Arg(2046)->Arg(4000);

// Strips through ExpandPrimitive (96 triangles in the local array, 1000 in a global block):
// goal within 1.5x BM_StripPlainLoop.
void BM_ExpandStrip(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  uint32_t n = static_cast<uint32_t>(state.range(0));
  Buffer vb(32 * (n + 2));
  Buffer eb(8 * n);
  buildTriangles(eb, vb, n);
  HRESULT r;
  SetRenderState(sc.ctx, 22, 1, &r);
  ValidateState(sc.ctx, nullptr);
  for (auto _ : state) {
    ExpandPrimitive(D3DPT_TRIANGLESTRIP, n + 2, vb.bytes.data(), sc.ctx, 0x1000);
    benchmark::DoNotOptimize(counted);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ExpandStrip)->Arg(96)->Arg(1000);

void BM_StripPlainLoop(benchmark::State& state) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<D3DTRIANGLE> out(n);
  for (auto _ : state) {
    for (uint32_t j = 0, k = 0; k < n; j += 2) {
      out[k++] = D3DTRIANGLE{static_cast<WORD>(j), static_cast<WORD>(j + 1), static_cast<WORD>(j + 2), 0x700};
      if (k < n) out[k++] = D3DTRIANGLE{static_cast<WORD>(j + 1), static_cast<WORD>(j + 3), static_cast<WORD>(j + 2), 0x700};
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StripPlainLoop)->Arg(96)->Arg(1000);

// A 256 x 256 RGB565 texture with its mips: goal under 0.3 ms; the ratio to BM_CopyLevel0.
void BM_LoadTexture256(benchmark::State& state) {
  Scene sc;
  if (!sc.ok) return state.SkipWithError(sc.error.c_str());
  auto* t = static_cast<TextureRecord*>(LookupTexture(sc.host.texture(0)));
  if (!t) return state.SkipWithError("no texture");
  for (auto _ : state) {
    LoadTexture(sc.ctx, t);
    benchmark::DoNotOptimize(t->loadedAddress);
  }
}
BENCHMARK(BM_LoadTexture256)->Unit(benchmark::kMicrosecond);

void BM_CopyLevel0(benchmark::State& state) {
  std::vector<uint8_t> a(256 * 256 * 2, 1), b(256 * 256 * 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_CopyLevel0)->Unit(benchmark::kMicrosecond);

}  // namespace
