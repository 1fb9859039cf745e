// Textures: layouts, Morton order, mip goldens, keyed averaging, creation refusals, reloads on
// the lock bit and a moved surface, swap and destroy marks, the reduced window-block copy.
#include <cstring>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;

// A texture surface built by hand, with its three DirectDraw structures pointing at one another.
// It has to stay where it was constructed and outlive the driver's use of it, since records keep
// the address of its lcl.
struct TexSurface {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  DDRAWI_DDRAWSURFACE_INT in{};
  // In the chip's arena, as every surface is (addresses are 32-bit words there).
  struct Block {
    // Owns one global memory block: the handle for freeing, the locked pointer for access, and the
    // length in texels, not bytes.
    HGLOBAL h = nullptr;
    uint16_t* p = nullptr;
    size_t n = 0;
    uint16_t& operator[](size_t i) { return p[i]; }
    size_t size() const { return n; }
    uint16_t* data() { return p; }
    // Meant to be called once, from the constructor: it takes a new block without giving back an
    // earlier one. Two bytes per texel, zeroed.
    void resize(size_t count) {
      h = GlobalAlloc(GMEM_ZEROINIT, count * 2);
      p = static_cast<uint16_t*>(GlobalLock(h));
      n = count;
    }
    ~Block() {
      if (h) {
        GlobalUnlock(h);
        GlobalFree(h);
      }
    }
  } texels;
  // The bits argument changes only the described format; the memory is 16 bits per texel whatever
  // it says, which is enough for tests where creation is refused.
  TexSurface(uint32_t w, uint32_t h, uint32_t alphaMask = 0, uint32_t bits = 16, uint32_t red = 0xF800) {
    lcl.lpGbl = &gbl;
    in.lpLcl = &lcl;
    lcl.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    lcl.dwFlags = DDRAWISURF_HASPIXELFORMAT;
    gbl.wWidth = static_cast<WORD>(w);
    gbl.wHeight = static_cast<WORD>(h);
    gbl.lPitch = static_cast<LONG>(2 * w);
    gbl.ddpfSurface.dwSize = 32;
    gbl.ddpfSurface.dwFlags = DDPF_RGB | (alphaMask ? DDPF_ALPHAPIXELS : 0);
    gbl.ddpfSurface.dwRGBBitCount = bits;
    gbl.ddpfSurface.dwRBitMask = red;
    gbl.ddpfSurface.dwRGBAlphaBitMask = alphaMask;
    texels.resize(size_t{w} * h);
    // 37 is odd, so values repeat only after 65536 texels and a misplaced texel shows up. Texel 1
    // holds 42 and texel 32 holds 1189.
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 37 + 5);
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(texels.data());
  }
};

class TextureTest : public DriverTest {
 protected:
  void SetUp() override { regReset(); }
  // Boots without AGP memory, then creates a video memory target and a context on it, because
  // textures are created within a context. Registry text must be loaded before the boot.
  void start(const char* reg = nullptr) {
    if (reg) {
      std::vector<std::string> w;
      ASSERT_TRUE(regLoadText(reg, &w));
    }
    ChipConfig cc;
    cc.agpBytes = 0;
    boot(640, 480, 16, cc);
    settle();
    target = std::make_unique<drvtest::Surface>(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 64, 64);
    HRESULT r = -1;
    create({target.get()}, &r);
    ASSERT_EQ(r, DD_OK);
    target->gbl.lpDD = &dd->gbl;
    tin.lpLcl = &target->lcl;
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = &tin;
    d.dwPID = 3;
    D3dContextCreate(&d);
    ASSERT_EQ(d.ddrval, DD_OK);
    ctxHandle = static_cast<uint32_t>(d.dwhContext);
  }
  // The call itself must answer 1 even when creation is refused; the outcome is in ddrval, preset
  // to -1 so that a result left unwritten does not pass for success.
  HRESULT make(TexSurface& s, uint32_t* h) {
    s.gbl.lpDD = &dd->gbl;
    D3DHAL_TEXTURECREATEDATA d{};
    d.dwhContext = ctxHandle;
    d.lpDDS = &s.in;
    d.ddrval = -1;
    EXPECT_EQ(D3dTextureCreate(&d), 1u);
    *h = d.dwHandle;
    return d.ddrval;
  }
  // Looks the record up anew each time, and gives null once the handle has been destroyed.
  TextureRecord* tex(uint32_t h) { return static_cast<TextureRecord*>(HandleLookup(textureTableId, h)); }
  ContextRecord* ctx() { return static_cast<ContextRecord*>(HandleLookup(contextTableId, ctxHandle)); }
  std::unique_ptr<drvtest::Surface> target;
  DDRAWI_DDRAWSURFACE_INT tin{};
  uint32_t ctxHandle = 0;
};

TEST_F(TextureTest, Layouts) {
  // With VIDEOTEXTURE at 0 the stores stay out of video memory, so flag 0x1 is absent from the
  // expected flags.
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nVIDEOTEXTURE = dword:0\n");
  struct Case {
    uint32_t w, h;
    uint32_t flags, edge, stored, bytes;
  } cases[] = {
      {2, 2, 0x2, 4, 4, 32},
      {256, 64, 0x8, 256, 256, 174752},
      {64, 256, 0x4, 256, 256, 174752},
      {8, 8, 0, 8, 8, 128 + 32},
  };
  // Stored textures are square with at least 4 texels to an edge and carry their mip levels down
  // to 4 x 4. An edge of 256 takes 2 x (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16) = 174752
  // bytes; 2 x 2 is enlarged to 4 x 4, 32 bytes.
  for (const Case& k : cases) {
    TexSurface s(k.w, k.h);
    uint32_t h = 0;
    ASSERT_EQ(make(s, &h), DD_OK) << k.w << "x" << k.h;
    TextureRecord* t = tex(h);
    EXPECT_EQ(t->texFlags, k.flags) << k.w << "x" << k.h;
    EXPECT_EQ(t->width, k.edge);
    EXPECT_EQ(t->storedWidth, k.stored);
    EXPECT_EQ(t->storedBytes, k.bytes);
    EXPECT_EQ(t->coordLimit, 2048.0f / k.stored);
    EXPECT_EQ(t->log2Smallest, 2u);
    EXPECT_NE(s.lcl.dwReserved1 & 0x80000000u, 0u) << "marked for its first load";
  }
  EXPECT_EQ(rec->textureCount, 4u);
  // Shapes and pitches that are refused. A row of 8 texels takes 16 bytes, so pitches of 14 and 1
  // are too short; a third value of 0 keeps the pitch the surface was built with.
  for (auto [w, h, p] : {std::tuple{2u, 4u, 0}, {3u, 3u, 0}, {8u, 8u, 14}, {8u, 8u, 1}}) {
    TexSurface s(w, h);
    if (p) s.gbl.lPitch = p;  // shorter than a row
    uint32_t th = 0;
    EXPECT_EQ(make(s, &th), DDERR_OUTOFMEMORY) << w << "x" << h << " pitch " << p;
  }
  EXPECT_EQ(rec->textureCount, 4u);
}

TEST_F(TextureTest, TheStoredEdgeIsAPowerOfTwoWithinTheLimits) {
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nVIDEOTEXTURE = dword:0\nMIPMAPSIZEMAX = dword:300\n");
  TexSurface s(1024, 1024);
  uint32_t h = 0;
  ASSERT_EQ(make(s, &h), DD_OK);
  // The configured 300 is not a power of two, so the largest one below it, 256, becomes the edge,
  // and flag 0x20 marks the texture as reduced.
  EXPECT_EQ(tex(h)->storedWidth, 256u);
  EXPECT_EQ(tex(h)->texFlags, 0x20u);
  EXPECT_EQ(tex(h)->log2Smallest, 2u) << "8 levels: log2 8 keeps down to 2 (8 - 8 < 2)";
}

TEST_F(TextureTest, CreationRefusals) {
  start();
  TexSurface s32(8, 8, 0, 32), odd(8, 8, 0x0F00);
  uint32_t h = 0;
  EXPECT_EQ(make(s32, &h), D3DERR_TEXTURE_CREATE_FAILED);
  EXPECT_EQ(make(odd, &h), D3DERR_TEXTURE_CREATE_FAILED) << "no texel format for that alpha mask";
  // The refused creations must not leave an entry in the table; handle 1 would have been the
  // first.
  EXPECT_EQ(HandleLookup(textureTableId, 1), nullptr) << "no record left";
  EXPECT_EQ(rec->textureCount, 0u);
  struct {
    uint32_t alpha, red, format;
  } formats[] = {{0, 0x7C00, 0x100000}, {0, 0xF800, 0x300000}, {0x8000, 0x7C00, 0}, {0xF000, 0x0F00, 0x200000}};
  // The format number sits in bits 20 and 21 and is the same one the mip builders take: 0 for 1555
  // with alpha, 1 for 555, 2 for 4444, 3 for 565. The size bits are added only by a load.
  for (auto f : formats) {
    TexSurface s(8, 8, f.alpha, 16, f.red);
    ASSERT_EQ(make(s, &h), DD_OK);
    EXPECT_EQ(tex(h)->chipFormat, f.format);
  }
}

TEST_F(TextureTest, MortonOrderAndMipGoldens) {
  std::vector<uint16_t> src(16);
  for (int i = 0; i < 16; ++i) src[i] = static_cast<uint16_t>(i);
  uint16_t dst[16] = {};
  SwizzleTexels(4, 4, 8, reinterpret_cast<const uint8_t*>(src.data()), dst);
  // Column bits go to the even places of the index and row bits to the odd ones. Source texel 4 is
  // column 0, row 1, so it lands at index 2; source texel 2 is column 2, row 0, and lands at index
  // 4.
  const uint16_t want[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  // Nine set bits spread to the even places 0 to 16, which is the index width an edge of 512
  // needs.
  EXPECT_EQ(spread(0x1FF), 0x15555u | 1u << 16);

  // One 4 x 4 level (level 2) reduced to its parent? Smallest is 2: use top 3 to 2 on 64 + 16.
  std::vector<uint16_t> lv(64 + 16, 0);
  // RGB565: four texels (31,0,0) (0,63,0) (0,0,31) (31,63,31) -> (15, 31, 15)
  lv[0] = 0xF800, lv[1] = 0x07E0, lv[2] = 0x001F, lv[3] = 0xFFFF;
  // In Morton order four texels in a row form one 2 x 2 square, so texels 0 to 3 of the 8 x 8
  // level reduce to texel 0 of the 4 x 4 level at index 64. Each field is averaged and cut off:
  // green (63 + 63) / 4 gives 31.
  BuildMipLevels(3, 3, 2, lv.data());
  EXPECT_EQ(lv[64], (15 << 11) | (31 << 5) | 15);
  // ARGB1555: two of four opaque -> opaque.
  lv[0] = 0x8000, lv[1] = 0x8000, lv[2] = 0, lv[3] = 0;
  BuildMipLevels(0, 3, 2, lv.data());
  EXPECT_EQ(lv[64], 0x8000);
  // With one opaque texel out of four the result turns transparent, so two is the threshold.
  lv[1] = 0;
  BuildMipLevels(0, 3, 2, lv.data());
  EXPECT_EQ(lv[64], 0);
  // ARGB4444: the four fields.
  lv[0] = 0xF000, lv[1] = 0x0F00, lv[2] = 0x00F0, lv[3] = 0x000F;
  BuildMipLevels(2, 3, 2, lv.data());
  // Each field has a single 15 among its four texels, and 15 / 4 is cut off to 3.
  EXPECT_EQ(lv[64], 0x3333);
}

TEST_F(TextureTest, KeyedAveraging) {
  const uint16_t key = 0x001F;
  std::vector<uint16_t> lv(64 + 16, key);
  lv[0] = 0x7C00;  // one non-key texel
  lv[4] = 0x7C00, lv[5] = 0x0400;  // two: their average
  lv[8] = 0x0C00, lv[9] = 0x0C00, lv[10] = 0x1800;  // three: sum / 3 of red 3,3,6 -> 4
  // Texels equal to the key stay out of the average, and at least two others are needed or the
  // result is the key itself. Red 31 and 1 average to 16, which is 0x4000; a plain average over
  // four would mix the key's colour into the edges.
  BuildKeyedMipLevels(1, 3, 2, key, lv.data());
  EXPECT_EQ(lv[64], key);
  EXPECT_EQ(lv[65], 0x4000);
  EXPECT_EQ(lv[66], 0x1000);
  EXPECT_EQ(lv[67], key);
}

TEST_F(TextureTest, ReloadOnTheLockBitAndAMovedSurfaceAndNotWithoutAStore) {
  start();
  TexSurface s(32, 32);
  uint32_t h = 0;
  ASSERT_EQ(make(s, &h), DD_OK);
  TextureRecord* t = tex(h);
  ASSERT_NE(t->texFlags & 0x1, 0u) << "32 goes to video memory";
  HRESULT r = -1;
  SetRenderState(ctx(), 1, h, &r);
  ASSERT_EQ(r, DD_OK);
  EXPECT_EQ(s.lcl.dwReserved1 & 0x80000000u, 0u) << "loaded";
  EXPECT_EQ(t->loadedAddress, static_cast<uint32_t>(s.gbl.fpVidMem));
  // The load adds the sizes to the 565 format: log2 of the edge 32 in the top four bits and log2
  // of the smallest level below it.
  EXPECT_EQ(t->chipFormat, 0x300000u | 5u << 28 | 2u << 24);
  auto* store = static_cast<uint16_t*>(chipPtr(static_cast<uint32_t>(t->memory), t->storedBytes));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store[1], s.texels[1]);
  // Texel 32 is the start of the second row, and Morton order puts it at index 2.
  EXPECT_EQ(store[2], s.texels[32]);

  // The texel is changed behind the driver's back, with neither the mark set nor the address
  // moved, so binding again must keep the stored copy.
  s.texels[1] = 0xBEEF;
  SetRenderState(ctx(), 1, h, &r);
  EXPECT_NE(store[1], 0xBEEF) << "no mark, same place: not loaded again";
  s.lcl.dwReserved1 |= 0x80000000u;
  SetRenderState(ctx(), 1, h, &r);
  EXPECT_EQ(store[1], 0xBEEF) << "the lock bit reloads";
  TexSurface moved(32, 32);
  moved.texels[1] = 0x1234;
  // The mark is clear at this point, so only the difference from loadedAddress can cause the
  // reload.
  s.gbl.fpVidMem = moved.gbl.fpVidMem;
  SetRenderState(ctx(), 1, h, &r);
  EXPECT_EQ(store[1], 0x1234) << "a moved surface reloads";
  EXPECT_EQ(t->chipFormat >> 24, (5u << 4) | 2u) << "set, not ORed, at every load";

  uintptr_t mem = t->memory;
  t->memory = 0;
  EXPECT_EQ(LoadTexture(ctx(), t), 0u) << "no store: refused";
  // The record gets its store back, so it can still be released in the normal way.
  t->memory = mem;
}

TEST_F(TextureTest, AFailedRelayoutKeepsTheMark) {
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nVIDEOTEXTURE = dword:0\nTEXHEAP = dword:0x1000\n");
  TexSurface s(16, 16);
  uint32_t h = 0;
  ASSERT_EQ(make(s, &h), DD_OK);
  TextureRecord* t = tex(h);
  // Gives up the store and sets flag 0x40, so the next bind has to lay the texture out again. A 64
  // x 64 texture with its levels needs 10912 bytes and the heap has 4096, so that must fail.
  ReleaseTextureMemory(ctx(), t);
  t->texFlags |= 0x40;
  TexSurface big(64, 64);  // no room in the heap any more
  t->texSurfaceLcl = &big.lcl;
  HRESULT r = -1;
  SetRenderState(ctx(), 1, h, &r);
  EXPECT_EQ(t->texFlags & 0x40, 0x40u) << "retried at the next bind";
  ValidateState(ctx(), t);
  EXPECT_EQ(ctx()->textureDma, ctx()->defaultTextureDma) << "the default texture draws meanwhile";
}

TEST_F(TextureTest, SwapMarksAndDestroyOfTheBoundTexture) {
  start();
  TexSurface a(8, 8), b(8, 8);
  uint32_t ha = 0, hb = 0;
  ASSERT_EQ(make(a, &ha), DD_OK);
  ASSERT_EQ(make(b, &hb), DD_OK);
  HRESULT r = -1;
  SetRenderState(ctx(), 1, ha, &r);
  ctx()->dirtyBits = 0;
  D3DHAL_TEXTURESWAPDATA sw{};
  // The bound texture is named second, so the test also shows that the swap marks the context
  // dirty when either place holds the bound handle.
  sw.dwhContext = ctxHandle, sw.dwHandle1 = hb, sw.dwHandle2 = ha;
  EXPECT_EQ(D3dTextureSwap(&sw), 1u);
  EXPECT_EQ(sw.ddrval, DD_OK);
  EXPECT_EQ(tex(ha)->texSurfaceLcl, &b.lcl);
  EXPECT_EQ(ctx()->dirtyBits, 0x1u);
  // No texture has handle 99; the call reports it in ddrval.
  sw.dwHandle2 = 99;
  D3dTextureSwap(&sw);
  EXPECT_EQ(sw.ddrval, E_INVALIDARG);

  D3DHAL_TEXTUREGETSURFDATA gs{};
  gs.dwhContext = ctxHandle, gs.dwHandle = ha;
  D3dTextureGetSurf(&gs);
  EXPECT_EQ(gs.lpDDS, reinterpret_cast<ULONG_PTR>(&b.in));

  ctx()->dirtyBits = 0;
  D3DHAL_TEXTUREDESTROYDATA d{};
  d.dwhContext = ctxHandle, d.dwHandle = ha;
  EXPECT_EQ(D3dTextureDestroy(&d), 1u);
  EXPECT_EQ(d.ddrval, DD_OK);
  // Destroying the bound texture unbinds it, and the dirty bits make the next validation replace
  // the chip state that still refers to its store.
  EXPECT_EQ(ctx()->textureHandle, 0u);
  EXPECT_EQ(ctx()->dirtyBits, 0x80000021u) << "the chip words named the freed store";
  EXPECT_EQ(rec->textureCount, 1u);
  D3dTextureDestroy(&d);
  EXPECT_EQ(d.ddrval, E_INVALIDARG);

  // The slot is reused, zeroed first.
  TexSurface c(8, 8);
  uint32_t hc = 0;
  tex(hb);  // still there
  ASSERT_EQ(make(c, &hc), DD_OK);
  EXPECT_EQ(hc, ha);
  // The old record had been loaded, so a zero here shows that the slot was cleared and the new
  // texture will not be taken for one already loaded.
  EXPECT_EQ(tex(hc)->loadedAddress, 0u);
}

TEST_F(TextureTest, AReducedWindowBlockCopiesOnlyItsTexels) {
  // With video textures off and no texture heap the store falls back to a window memory block, and
  // the limit of 4 forces the 8 x 8 texture down to its 4 x 4 level.
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nVIDEOTEXTURE = dword:0\nTEXHEAP = dword:0\n"
        "TEXTURECACHEENABLE = dword:1\nMIPMAPSIZEMAX = dword:4\n");
  TexSurface s(8, 8);
  uint32_t h = 0;
  ASSERT_EQ(make(s, &h), DD_OK);
  TextureRecord* t = tex(h);
  ASSERT_EQ(t->texFlags, 0x30u) << "window block, reduced";
  // 16 texels take 32 bytes; the 512 more leave room for the texels to start at chipOffset inside
  // the block.
  EXPECT_EQ(t->storedBytes, 32u + 512u);
  ASSERT_EQ(LoadTexture(ctx(), t), 1u);
  // For a window block the record's memory field is an ordinary pointer, whereas a video memory
  // store has to go through chipPtr.
  auto* block = reinterpret_cast<uint8_t*>(t->memory);
  // The 4 x 4 level of the 8 x 8 texture, built in the staging buffer, then the tail copied.
  std::vector<uint16_t> full(64 + 16);
  SwizzleTexels(8, 8, 16, reinterpret_cast<const uint8_t*>(s.texels.data()), full.data());
  BuildMipLevels(3, 3, 2, full.data());
  EXPECT_EQ(std::memcmp(block + t->chipOffset, full.data() + 64, 32), 0);
  // The bytes after the texels must still be zero, which shows that the copy stopped at 32 bytes
  // and did not carry over more of the staging buffer.
  for (uint32_t i = t->chipOffset + 32; i < t->storedBytes; ++i) ASSERT_EQ(block[i], 0) << i;
  int blocks = win32GlobalBlocks();
  D3DHAL_TEXTUREDESTROYDATA d{};
  d.dwhContext = ctxHandle, d.dwHandle = h;
  D3dTextureDestroy(&d);
  EXPECT_EQ(win32GlobalBlocks(), blocks - 1) << "the window block went with the texture";
}

}  // namespace
