// Class-75 method streams through the bus accessors, executed by the simulator, against a plain
// store loop; a full 640 x 480 x 16 fill against memset; the 3D engine's textured pixels with one
// level and with the level chosen per pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/chip/chip.h"
#include "platform/chip/raster3d.h"
#include "platform/chip/zephapi.h"
#include "platform/win32/win32.h"

namespace {

uint32_t g_ch = 0;
uint32_t g_free = 0;

void st(uint32_t sub, uint32_t method, uint32_t value) {
  chipStore32(g_ch + sub * kChipSubchannelBytes + method, value);
}

// The driver's protocol: count room for a group before storing it.
void room(uint32_t bytes) {
  while (g_free < bytes) g_free = chipLoad16(g_ch + 2 * kChipSubchannelBytes + 0x10);
  g_free -= bytes;
}

// The driver's rectangle chain: rect -> head (ROP) -> tail (key) -> surface over video memory.
void setUp() {
  win32Configure(Win32Config());
  ChipConfig cfg;
  cfg.recordStores = false;
  chipConfigure(cfg);
  g_ch = ZephapiOpenChannel(0);
  g_free = 0;
  auto create = [](uint32_t cls, uint32_t h) {
    room(8);
    st(0, 0, cls);
    st(0, 0x300, h);
  };
  auto write = [](uint32_t sub, uint32_t h, std::initializer_list<std::pair<uint32_t, uint32_t>> m) {
    room(4 + 4 * static_cast<uint32_t>(m.size()));
    st(sub, 0, h);
    for (auto& [k, v] : m) st(sub, k, v);
  };
  create(61, 0x80021010);
  write(7, 0x80021010, {{0x300, chipArena().vidMemBase}, {0x304, kChipDisplaySelector},
                        {0x308, chipArena().vidMemBytes - 1}});
  for (uint32_t h : {0x80023F01u, 0x80021101u, 0x80022111u, 0x80022131u, 0x80021031u, 0x80021071u}) create(14, h);
  create(62, 0x80023F00);
  create(75, 0x80021100);
  create(67, 0x80021030);
  create(23, 0x80021070);
  create(19, 0x80022110);
  create(21, 0x80022130);
  write(1, 0x80023F00, {{0x200, 0x80023F01}, {0x204, 0x80022131}, {0x300, 0x1000000}, {0x304, 0x80021010},
                        {0x308, 1280}, {0x30C, 0}});
  write(0, 0x80021030, {{0x200, 0x80021031}, {0x300, 0xCC}});
  write(6, 0x80021070, {{0x200, 0x80021071}, {0x304, 0}});
  write(5, 0x80022110, {{0x200, 0x80022111}, {0x204, 0x80021031}, {0x208, 0x80023F01}, {0x20C, 0x80021101}});
  write(5, 0x80022130, {{0x200, 0x80022131}, {0x204, 0x80022111}, {0x208, 0x80021071}});
  write(2, 0x80021100, {{0x200, 0x80021101}});
}

void BM_Class75Stores(benchmark::State& state) {
  setUp();
  const int rects = 33334;  // 100 002 stores: one third of a 60 Hz frame's budget at 20 M/s
  uint32_t x = 0;
  for (auto _ : state) {
    for (int i = 0; i < rects; ++i) {
      room(12);
      st(2, 0x3FC, 0x1234);
      st(2, 0x400, (x & 511) << 16 | (x >> 9 & 255));
      st(2, 0x404, 1u << 16 | 1);
      ++x;
    }
  }
  chipRun();
  state.SetItemsProcessed(state.iterations() * rects * 3);
  // The same number of stores into plain memory, for the ratio.
  std::vector<uint32_t> plain(1024);
  volatile uint32_t* p = plain.data();
  auto t0 = std::chrono::steady_clock::now();
  for (int64_t k = 0; k < state.iterations(); ++k)
    for (int i = 0; i < rects; ++i) {
      p[(3 * i) & 1023] = 0x1234;
      p[(3 * i + 1) & 1023] = static_cast<uint32_t>(i);
      p[(3 * i + 2) & 1023] = 0x10001;
    }
  double plainNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  state.counters["plain_ns_per_store"] = plainNs / (double(state.iterations()) * rects * 3);
  state.counters["faults"] = static_cast<double>(chipFaults().size());
  state.counters["pixels"] = static_cast<double>(chipPixelsWritten());
}
BENCHMARK(BM_Class75Stores)->Unit(benchmark::kMillisecond);

void BM_Fill640x480x16(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    room(12);
    st(2, 0x3FC, 0x7FFF);
    st(2, 0x400, 0);
    st(2, 0x404, 640u << 16 | 480);
    chipRun();
    while (chipFifoCount(g_ch)) chipLoad16(g_ch + 0x10);
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
  state.counters["faults"] = static_cast<double>(chipFaults().size());
}
BENCHMARK(BM_Fill640x480x16)->Unit(benchmark::kMicrosecond);

void BM_Memset640x480x16(benchmark::State& state) {
  std::vector<uint16_t> buf(640 * 480);
  for (auto _ : state) {
    std::memset(buf.data(), 0x7F, buf.size() * 2);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 2);
}
BENCHMARK(BM_Memset640x480x16)->Unit(benchmark::kMicrosecond);

// A 256 x 256 square of two triangles, a 256-texel RGB565 texture four times across it (four texels
// to a pixel), bilinear. Arg 0: level 0 alone; arg 1: its chain down to 4 x 4 with the level of
// each pixel from its footprint (the cost of the footprint and the second level's taps).
void BM_TexturedSquare256(benchmark::State& state) {
  const bool mipped = state.range(0) != 0;
  std::vector<uint8_t> texels(2 * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16));
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint16_t> colour(256 * 256);
  chip3d::State s{0, 0x300000u | 8u << 28 | (mipped ? 2u : 8u) << 24, 0x80E80000u, 0, 0x40000002u, 0x800,
                  texels.data(), texels.size()};
  chip3d::Target t{reinterpret_cast<uint8_t*>(colour.data()), 512, nullptr, 0, 0, 0, 256, 256, 0};
  auto v = [](float x, float y, float u, float w) { return chip3d::Vertex{0, 0xFFFFFFFF, x, y, 0.5f, 1.0f, u, w}; };
  const chip3d::Vertex a = v(0, 0, 0, 0), b = v(256, 0, 4, 0), c = v(0, 256, 0, 4), d = v(256, 256, 4, 4);
  uint64_t pixels = 0;
  for (auto _ : state) {
    pixels += chip3d::drawTriangle(s, a, b, c, t);
    pixels += chip3d::drawTriangle(s, b, d, c, t);
    benchmark::DoNotOptimize(colour.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(pixels));
}
BENCHMARK(BM_TexturedSquare256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
