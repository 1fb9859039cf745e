// The intro-clip decoder on a demo frame and an all-literal 320 x 200 frame, against a plain copy
// of 64000 bytes; the overlay copy into the back buffer against glideBlit8 of the same rectangle.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "datakit/cdp.h"
#include "datakit/col.h"
#include "engine/gfx2d/display.h"
#include "game/frontend/cdp.h"
#include "game/state/utils.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/display.h"

namespace {

constexpr size_t kPicture = 320 * 200;

// A clip of one frame, decoded again and again (one frame, looping).
struct OneFrameClip {
  std::vector<uint8_t> file;
  std::vector<uint8_t> picture = std::vector<uint8_t>(kPicture, 0);
  CdpPlayer player{};
  explicit OneFrameClip(const std::vector<uint8_t>& next, const std::vector<uint8_t>& previous) {
    file = datakit::writeCdp({100, 1, 1, 0, 0}, datakit::demoPalette(), {datakit::codeCdpFrame(previous, next)});
    player.clip = file.data();
    player.clipBytes = file.size();
    player.picture = picture.data();
    player.pictureBytes = picture.size();
    CdpOpen(&player);
  }
};

// A demo frame: a moving square and a growing bar over a still backdrop.
void BM_CDP256_run_depack_demo(benchmark::State& state) {
  std::vector<uint8_t> a(kPicture), b(kPicture);
  for (size_t i = 0; i < kPicture; ++i) a[i] = b[i] = uint8_t(16 + (i / 320) * 20 / 200 + ((i % 320) / 40 % 2) * 4);
  for (int y = 60; y < 100; ++y)
    for (int x = 100; x < 140; ++x) b[y * 320 + x] = uint8_t(240 + (x + y) % 6);
  for (int x = 0; x < 200; ++x)
    for (int y = 180; y < 190; ++y) b[y * 320 + x] = 255;
  OneFrameClip clip(b, a);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CDP256_run_depack(&clip.player));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CDP256_run_depack_demo);

// The worst a frame can be: every pixel a literal.
void BM_CDP256_run_depack_all_literal(benchmark::State& state) {
  std::vector<uint8_t> a(kPicture, 0xF0), b(kPicture);
  for (size_t i = 0; i < kPicture; ++i) b[i] = uint8_t((i * 7 + i / 320) % 0xF5);
  for (size_t i = 0; i + 1 < kPicture; i += 3) b[i + 1] = uint8_t(b[i] + 1 < 0xF6 ? b[i] + 1 : 0);
  OneFrameClip clip(b, a);
  for (auto _ : state) {
    benchmark::DoNotOptimize(CDP256_run_depack(&clip.player));
    benchmark::ClobberMemory();
  }
  state.counters["code_bytes"] = double(clip.file.size() - datakit::kCdpFramesAt);
}
BENCHMARK(BM_CDP256_run_depack_all_literal);

void BM_Copy64000(benchmark::State& state) {
  std::vector<uint8_t> a(kPicture, 3), b(kPicture);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), kPicture);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Copy64000);

struct Display {
  std::vector<uint8_t> overlay = std::vector<uint8_t>(640 * 480);
  Display() {
    qxtest::openDisplay();
    gfxSetMode();
    const std::vector<uint8_t> pal = datakit::paletteBytes(datakit::demoPalette());
    gfxSetPalette(pal.data());
    // A menu-like overlay: mostly opaque text panels, transparent margins, greys.
    for (size_t i = 0; i < overlay.size(); ++i) overlay[i] = uint8_t((i % 640) < 40 ? 0 : 6 + (i * 13) % 250);
  }
};
Display& display() {
  static Display d;
  return d;
}

void BM_BlitOverlayToLfb(benchmark::State& state) {
  Display& d = display();
  const int w = int(state.range(0)), h = int(state.range(1));
  for (auto _ : state) {
    BlitOverlayToLfb(d.overlay.data(), 0, 0, w, h, 0, 0, 0, 0, 640);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlitOverlayToLfb)->Args({640, 480})->Args({320, 331});

void BM_glideBlit8(benchmark::State& state) {
  Display& d = display();
  const int w = int(state.range(0)), h = int(state.range(1));
  for (auto _ : state) {
    glideBlit8(d.overlay.data(), 640, 0, 0, w, h, &gfxScreenRecords[0], 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_glideBlit8)->Args({640, 480})->Args({320, 331});

}  // namespace
