// fontPrint of a menu line and a rotating, scaled 128 x 128 sprite, into a 640 x 480 8-bit surface.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/raster.h"

namespace {

// Times text printing and a turning, enlarged sprite, both drawn by the 2D engine into a plain
// memory buffer. The constructor starts the engine's parts and then hands it the buffer and a
// colour table. Both benchmarks call scene() first, which builds this once; being static, it keeps
// the vectors' addresses valid for the engine.
struct Scene {
  std::vector<uint8_t> screen = std::vector<uint8_t>(640 * 480);
  std::vector<uint8_t> table = std::vector<uint8_t>(65536);
  Scene() {
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    // Row s, column d: source 0 keeps the destination, other sources replace it. So table[0 * 256
    // + 9] is 9 and table[5 * 256 + 9] is 5.
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) table[s * 256 + d] = s ? s : d;
    gfxSetScreen(screen.data(), 640, 640, 480, 8);
    gfxDirectFrameBuffer = 0;
    gfx2dColourTable = table.data();
  }
};
Scene& scene() {
  static Scene s;
  return s;
}

int loadFont() {
  datakit::QftFont f;
  f.cellWidth = 12;
  f.height = 16;
  for (int c = 32; c < 128; ++c) {
    datakit::QftGlyph g{static_cast<uint8_t>(c), 10, std::vector<uint8_t>(10 * 16)};
    // Every third pixel is 0: for c = 32, i = 0 gives 32 % 3 = 2 and so 40, while i = 1 gives 39 %
    // 3 = 0.
    for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = (i * 7 + c) % 3 ? 40 : 0;
    f.glyphs.push_back(g);
  }
  const std::vector<uint8_t> bytes = datakit::writeQft(f);
  return fontLoadMem(bytes.data(), 0, bytes.size());
}

void BM_FontPrint(benchmark::State& state) {
  scene();
  // Static, so both argument runs share one loaded font.
  static const int slot = loadFont();
  fontSlots[slot].proportional = state.range(0);
  fontSlots[slot].alignment = 1;
  const char* text = "PRESS RETURN TO CONTINUE 0123456789";  // 35 characters
  for (auto _ : state) benchmark::DoNotOptimize(fontPrint(text, slot, 320, 200));
  state.SetItemsProcessed(state.iterations() * 35);
}
BENCHMARK(BM_FontPrint)->Arg(0)->Arg(1);

void BM_TransformedSprite128(benchmark::State& state) {
  Scene& sc = scene();
  std::vector<uint8_t> px(128 * 128);
  // Values run from 16 to 215, never 0.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(16 + i % 200);
  // 64 << 8 is half the side with 8 fraction bits, the same scale as the position below.
  SpriteDesc d{nullptr, 128, 128, 0, px.data(), 128, 64 << 8, 64 << 8};
  SpriteRecord* s = gfxSpriteCreate(&d, nullptr);
  SpritePos pos{320 << 8, 240 << 8};
  float angle = 0.0f;
  for (auto _ : state) {
    SpriteTransform t{1.5f, angle};
    gfxDrawSprite(s, &pos, &t);
    angle += 0.01f;
  }
  benchmark::DoNotOptimize(sc.screen.data());
  // About 1.5^2 x 128^2 pixels per draw.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(1.5 * 1.5 * 128 * 128));
  gfxSpriteCreate(nullptr, s);
}
BENCHMARK(BM_TransformedSprite128);

}  // namespace
