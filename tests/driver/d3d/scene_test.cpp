// Textured quads through the drawing callbacks onto a display-sized target and z-buffer, with the
// texture in video memory (just behind the z-buffer) or in AGP memory: every pixel is a texel of
// the texture, also after geometry that reaches below the target; minified textures show their
// mip levels.
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "platform/chip/raster3d.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;
using drvtest::Surface;

enum : DWORD {
  kTextureHandle = 1, kPerspective = 4, kZEnable = 7, kShadeMode = 9, kZWrite = 14, kMag = 17, kMin = 18,
  kMapBlend = 21, kCullMode = 22, kZFunc = 23, kAlphaBlend = 27, kFog = 28, kSpecular = 29,
};
constexpr uint32_t kRgb565 = 0x300000;

uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// What the target holds for a texel drawn with a white vertex colour.
uint16_t shown(uint16_t texel) { return chip3d::toRgb555(chip3d::expandTexel(texel, kRgb565)); }

// An RGB565 texture surface in global memory.
struct TexSurface {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  DDRAWI_DDRAWSURFACE_INT in{};
  HGLOBAL block = nullptr;
  uint16_t* texels = nullptr;
  TexSurface(uint32_t edge, uint16_t (*texel)(uint32_t, uint32_t)) {
    lcl.lpGbl = &gbl;
    in.lpLcl = &lcl;
    lcl.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    lcl.dwFlags = DDRAWISURF_HASPIXELFORMAT;
    gbl.wWidth = gbl.wHeight = static_cast<WORD>(edge);
    gbl.lPitch = static_cast<LONG>(2 * edge);
    gbl.ddpfSurface.dwSize = 32;
    gbl.ddpfSurface.dwFlags = DDPF_RGB;
    gbl.ddpfSurface.dwRGBBitCount = 16;
    gbl.ddpfSurface.dwRBitMask = 0xF800;
    gbl.ddpfSurface.dwGBitMask = 0x07E0;
    gbl.ddpfSurface.dwBBitMask = 0x001F;
    block = GlobalAlloc(GMEM_ZEROINIT, size_t{edge} * edge * 2);
    texels = static_cast<uint16_t*>(GlobalLock(block));
    for (uint32_t y = 0; y < edge; ++y)
      for (uint32_t x = 0; x < edge; ++x) texels[y * edge + x] = texel(x, y);
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(texels);
  }
  ~TexSurface() {
    GlobalUnlock(block);
    GlobalFree(block);
  }
};

struct Place {
  const char* name;
  bool agp;
};
void PrintTo(const Place& p, std::ostream* o) { *o << p.name; }

class SceneTest : public DriverTest, public ::testing::WithParamInterface<Place> {
 protected:
  void SetUp() override {
    regReset();
    if (GetParam().agp) {
      std::vector<std::string> warn;
      ASSERT_TRUE(regLoadText("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nVIDEOTEXTURE = dword:0\n", &warn));
    }
    ChipConfig cc;
    cc.vidMemBytes = 8u << 20;
    boot(640, 480, 16, cc);
    settle();
    if (GetParam().agp) {
      ASSERT_EQ(ddPlaceAgp(dd.get(), chipArena().agpBase, chipArena().agpBase, chipArena().agpBytes), DD_OK);
    }
    HRESULT r = -1;
    create({&target}, &r);
    ASSERT_EQ(r, DD_OK);
    create({&zbuf}, &r);
    ASSERT_EQ(r, DD_OK);
    target.gbl.lpDD = zbuf.gbl.lpDD = &dd->gbl;
    targetIn.lpLcl = &target.lcl;
    zIn.lpLcl = &zbuf.lcl;
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = &targetIn;
    d.lpDDSZ = &zIn;
    d.dwPID = 5;
    ASSERT_EQ(D3dContextCreate(&d), 1u);
    ASSERT_EQ(d.ddrval, DD_OK);
    h = d.dwhContext;
    D3DRECT all{0, 0, 640, 480};
    D3DHAL_CLEARDATA cl{};
    cl.dwhContext = h;
    cl.dwFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    cl.dwFillDepth = 0xFFFF;
    cl.lpRects = &all;
    cl.dwNumRects = 1;
    ASSERT_EQ(D3dClear(&cl), 1u);
    ASSERT_EQ(cl.ddrval, DD_OK);
  }
  void TearDown() override {
    if (rec) {
      drain();
      for (DWORD t : textures) {
        D3DHAL_TEXTUREDESTROYDATA d{};
        d.dwhContext = h;
        d.dwHandle = t;
        D3dTextureDestroy(&d);
      }
      D3DHAL_CONTEXTDESTROYDATA d{};
      d.dwhContext = h;
      D3dContextDestroy(&d);
    }
    DriverTest::TearDown();
  }
  // A texture of the given texels (kept until the tear-down destroys its handle).
  TexSurface& texture(uint32_t edge, uint16_t (*texel)(uint32_t, uint32_t), DWORD* handle) {
    surfaces.push_back(std::make_unique<TexSurface>(edge, texel));
    TexSurface& s = *surfaces.back();
    s.gbl.lpDD = &dd->gbl;
    D3DHAL_TEXTURECREATEDATA d{};
    d.dwhContext = h;
    d.lpDDS = &s.in;
    EXPECT_EQ(D3dTextureCreate(&d), 1u);
    EXPECT_EQ(d.ddrval, DD_OK);
    textures.push_back(d.dwHandle);
    const TextureRecord* t = record(d.dwHandle);
    // Where the texture is meant to be.
    if (GetParam().agp) {
      EXPECT_EQ(t->texFlags & 0x1, 0u);
      EXPECT_GE(t->memory, chipArena().agpBase);
      EXPECT_LT(t->memory, chipArena().agpBase + chipArena().agpBytes);
    } else {
      EXPECT_EQ(t->texFlags & 0x1, 0x1u);
    }
    *handle = d.dwHandle;
    return s;
  }
  const TextureRecord* record(DWORD handle) {
    return static_cast<const TextureRecord*>(HandleLookup(textureTableId, static_cast<uint32_t>(handle)));
  }
  void states(std::vector<std::pair<DWORD, DWORD>> list) {
    auto* c = static_cast<ContextRecord*>(HandleLookup(contextTableId, static_cast<uint32_t>(h)));
    for (const auto& [s, v] : list) {
      HRESULT r = -1;
      SetRenderState(c, s, v, &r);
      ASSERT_EQ(r, DD_OK);
    }
  }
  // Unfogged, unlit, nearest, z-buffered: what is drawn is the texel itself.
  void plainTexturing(DWORD tex, DWORD filter) {
    states({{kTextureHandle, tex}, {kPerspective, 1}, {kMapBlend, 2}, {kMag, filter}, {kMin, filter},
            {kShadeMode, 2}, {kFog, 0}, {kSpecular, 0}, {kCullMode, 1}, {kZEnable, 1}, {kZWrite, 1},
            {kZFunc, 4}, {kAlphaBlend, 0}});
  }
  // A quad from (x0, y0) to (x1, y1) with the texture's 0..1 across it.
  void quad(float x0, float y0, float x1, float y1, float z = 0.5f) {
    auto v = [&](float x, float y, float u, float t) { return D3DTLVERTEX{x, y, z, 1.0f, 0xFFFFFFFF, 0xFF000000, u, t}; };
    std::vector<D3DTLVERTEX> list = {v(x0, y0, 0, 0), v(x1, y0, 1, 0), v(x0, y1, 0, 1),
                                     v(x1, y0, 1, 0), v(x1, y1, 1, 1), v(x0, y1, 0, 1)};
    D3DHAL_DRAWONEPRIMITIVEDATA d{};
    d.dwhContext = h;
    d.PrimitiveType = D3DPT_TRIANGLELIST;
    d.VertexType = D3DVT_TLVERTEX;
    d.lpvVertices = list.data();
    d.dwNumVertices = static_cast<DWORD>(list.size());
    d.ddrval = -1;
    EXPECT_EQ(D3dDrawOnePrimitive(&d), 1u);
    EXPECT_EQ(d.ddrval, DD_OK);
    D3DHAL_SCENECAPTUREDATA sc{};
    sc.dwhContext = h;
    sc.dwFlag = D3DHAL_SCENE_CAPTURE_END;
    D3dSceneCapture(&sc);
    drain();
  }
  uint16_t pixel(uint32_t x, uint32_t y) {
    uint16_t p;
    std::memcpy(&p, reinterpret_cast<uint8_t*>(target.gbl.fpVidMem) + y * target.gbl.lPitch + 2 * x, 2);
    return p;
  }

  Surface target{DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 640, 480};
  Surface zbuf{DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER, 640, 480};
  DDRAWI_DDRAWSURFACE_INT targetIn{}, zIn{};
  ULONG_PTR h = 0;
  std::vector<DWORD> textures;
  std::vector<std::unique_ptr<TexSurface>> surfaces;
};

// Bright texels, all with blue: a depth value written over one (0x8000 for z = 0.5) is none of them.
uint16_t bright(uint32_t x, uint32_t y) { return rgb565(130 + 2 * x, 4 * y, 200); }

TEST_P(SceneTest, EveryPixelOfANearestQuadIsATexel) {
  DWORD tex = 0;
  const TexSurface& s = texture(64, bright, &tex);
  plainTexturing(tex, 1);
  std::set<uint16_t> texels;
  for (uint32_t i = 0; i < 64 * 64; ++i) texels.insert(shown(s.texels[i]));
  // Twice, reaching 80 rows below the target (as a ground seen from close by does).
  for (int frame = 0; frame < 2; ++frame) quad(100, 240, 356, 560);
  size_t drawn = 0, wrong = 0;
  for (uint32_t y = 240; y < 480; ++y)
    for (uint32_t x = 100; x < 356; ++x) {
      ++drawn;
      if (!texels.count(pixel(x, y))) ++wrong;
    }
  EXPECT_EQ(wrong, 0u) << "of " << drawn << " pixels";
  EXPECT_EQ(pixel(100, 240), shown(s.texels[0]));
  EXPECT_EQ(pixel(355, 240), shown(s.texels[63]));
}

// Squares of 2 x 2 texels: level 1 is a checkerboard of single texels, level 2 and below grey.
uint16_t checkers(uint32_t x, uint32_t y) { return ((x / 2) ^ (y / 2)) & 1 ? 0xFFFF : 0x0000; }

TEST_P(SceneTest, AMinifiedCheckerboardShowsItsMipLevel) {
  DWORD tex = 0;
  texture(64, checkers, &tex);
  plainTexturing(tex, 1);
  const TextureRecord* t = record(tex);
  ASSERT_EQ(t->log2Stored, 6u);
  ASSERT_LE(t->log2Smallest, 3u);
  // Texel (x, y) of a stored level, read where the chip reads it.
  auto stored = [&](uint32_t level, uint32_t x, uint32_t y) {
    uint64_t at = 0;
    for (uint32_t k = 0; k < level; ++k) at += 2ull << (2 * (6 - k));
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(t->memory) + at + 2 * (spread(x) | spread(y) << 1), 2);
    return v;
  };
  EXPECT_EQ(stored(2, 0, 0), rgb565(123, 125, 123)) << "half of each channel (sums truncated)";
  // The 64 texels over 32, 16 and 8 pixels: two, four and eight texels to a pixel.
  for (uint32_t level = 1; level <= 3; ++level) {
    const uint32_t edge = 64 >> level, x0 = 20 + 80 * level, y0 = 100;
    quad(float(x0), float(y0), float(x0 + edge), float(y0 + edge));
    for (uint32_t y = 0; y < edge; ++y)
      for (uint32_t x = 0; x < edge; ++x)
        ASSERT_EQ(pixel(x0 + x, y0 + y), shown(stored(level, x, y))) << "level " << level << " at " << x << ", " << y;
  }
  EXPECT_EQ(pixel(180, 100), shown(rgb565(123, 125, 123))) << "four texels to a pixel: grey";
  EXPECT_NE(pixel(100, 100), pixel(101, 100)) << "two to a pixel: still a checkerboard";
}

INSTANTIATE_TEST_SUITE_P(Memories, SceneTest, ::testing::Values(Place{"video", false}, Place{"agp", true}),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
