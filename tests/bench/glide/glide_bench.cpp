// Fill rate of the Glide stand-in's rasterizer and of the overlay copy, one core (the scene of the
// peer benchmark also with more drawing threads).
#include <benchmark/benchmark.h>
#include <vector>
#include "engine/gfx2d/display.h"
#include "platform/glide/glide.h"
#include "platform/win32/win32.h"
#include "tests/support/windows.h"

namespace {

enum Mode { Opaque, Keyed, Translucent, Additive };

void setUp(GrTextureFilterMode_t filter = GR_TEXTUREFILTER_POINT_SAMPLED) {
  GlideConfig cfg;
  cfg.threads = 1;
  glideConfigure(cfg);
  grGlideInit();
  grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0);
  grClipWindow(0, 0, 640, 480);
  uint32_t pal[256];
  for (int i = 0; i < 256; ++i) pal[i] = static_cast<uint32_t>(i * 0x010307) & 0xFFFFFF;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  std::vector<uint8_t> tex(65536);
  uint32_t seed = 7;
  for (uint8_t& t : tex) t = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  GrMipMapId_t id = guTexAllocateMemory(GR_TMU0, GR_MIPMAPLEVELMASK_BOTH, 256, 256, GR_TEXFMT_P_8,
                                        GR_MIPMAP_DISABLE, GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1,
                                        GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP, filter, filter, 0, 0);
  guTexDownloadMipMap(id, tex.data(), nullptr);
  guTexSource(id);
  grTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
  guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
  guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
}

void mode(Mode m) {
  grChromakeyMode(m == Opaque ? GR_CHROMAKEY_DISABLE : GR_CHROMAKEY_ENABLE);
  grChromakeyValue(0);
  switch (m) {
    case Opaque:
    case Keyed:
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
      grConstantColorValue(0xFF000000);
      break;
    case Translucent:
      grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
      grConstantColorValue(0x80000000);
      break;
    case Additive:
      grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
      grConstantColorValue(0x80000000);
      break;
  }
}

GrVertex vtx(float x, float y, float s, float t, float w) {
  GrVertex v{};
  v.x = x;
  v.y = y;
  v.oow = 1.0f / w;
  v.tmuvtx[0].sow = s / w;
  v.tmuvtx[0].tow = t / w;
  v.tmuvtx[0].oow = 1.0f / w;
  return v;
}

// Full screen, s and t over 0..512, w from 1 at the left to wRight at the right.
void layer(float wRight) {
  GrVertex a = vtx(0, 0, 0, 0, 1), b = vtx(640, 0, 512, 0, wRight), c = vtx(640, 480, 512, 512, wRight),
           d = vtx(0, 480, 0, 512, 1);
  guDrawTriangleWithClip(&a, &b, &c);
  guDrawTriangleWithClip(&a, &d, &c);
}

void runLayers(benchmark::State& state, GrTextureFilterMode_t filter) {
  setUp(filter);
  mode(static_cast<Mode>(state.range(0)));
  const float wRight = state.range(1) ? 2.0f : 1.0f;
  for (auto _ : state) {
    layer(wRight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  static const char* names[] = {"opaque", "keyed", "translucent", "additive"};
  state.SetLabel(std::string(names[state.range(0)]) + (state.range(1) ? " perspective" : " affine"));
}

void BM_Layer(benchmark::State& state) { runLayers(state, GR_TEXTUREFILTER_POINT_SAMPLED); }
BENCHMARK(BM_Layer)->ArgsProduct({{Opaque, Keyed, Translucent, Additive}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The same layers with both filters bilinear.
void BM_LayerBilinear(benchmark::State& state) { runLayers(state, GR_TEXTUREFILTER_BILINEAR); }
BENCHMARK(BM_LayerBilinear)->ArgsProduct({{Opaque, Keyed, Translucent, Additive}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The peer's scene: clear, then opaque, translucent (alpha 0.5) and additive full-screen layers,
// perspective with w 1 at the left and 2 at the right. Items are the three layers' pixels. The
// arguments are the number of drawing threads and the filter (0 nearest, 1 bilinear, as the
// peer's fourth argument); the time is real time, the CPU time the process's.
void BM_ThreeLayerScene(benchmark::State& state) {
  setUp(state.range(1) ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED);
  glideSetThreads(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    grBufferClear(0, 255, 0xFFFF);
    mode(Opaque);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    layer(2.0f);
    mode(Translucent);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    layer(2.0f);
    mode(Additive);
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    layer(2.0f);
    grSstIdle();  // every pixel drawn
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 3 * 640 * 480);
  glideSetThreads(0);
}
BENCHMARK(BM_ThreeLayerScene)->ArgsProduct({{1, 2, 4, 8}, {0, 1}})->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

void BM_Blit8(benchmark::State& state) {
  qxtest::freshWindowSystem();
  glideConfigure(GlideConfig());
  gfxInit(0);
  gfxOpen();
  uint8_t pal[768];
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i);
  gfxSetPalette(pal);
  // Range 0: a heads-up display (transparent but for panels and text in a few bands);
  // range 1: a full-screen page where a quarter of the pixels at random are transparent.
  std::vector<uint8_t> overlay(640 * 480);
  uint32_t seed = 3;
  for (size_t i = 0; i < overlay.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>(i / 640);
    const bool band = y < 40 || (y > 400 && y < 460);
    if (state.range(0) == 1) overlay[i] = (seed >> 16) % 4 ? static_cast<uint8_t>(seed >> 24) | 1 : 0;
    else overlay[i] = band && (seed >> 16) % 3 ? static_cast<uint8_t>(seed >> 24) | 1 : 0;
  }
  state.SetLabel(state.range(0) ? "full page" : "heads-up display");
  for (auto _ : state) {
    gfxBlit8(overlay.data(), 640, 0, 0, 640, 480, &gfxScreenRecords[0], 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_Blit8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
