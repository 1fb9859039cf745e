// Surface memory: what can be created, the layouts and placements, the YUV slots, the YV12
// buffer, the texture budget, and destruction.
#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

constexpr DWORD kVidOff = DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;

class SurfaceTest : public DriverTest {
 protected:
  void SetUp() override {
    boot();
    settle();
  }
  // Builds the description in the member desc, so that a test can also look at what the driver
  // changed in it. flags names the fields that count as given, and ddRVal starts at 0x7777, which
  // an unhandled call must leave alone.
  DWORD canCreate(DWORD caps, DWORD* result, bool different = false, DDPIXELFORMAT pf = {},
                  DWORD w = 64, DWORD h = 64, DWORD flags = DDSD_CAPS, DWORD backs = 0) {
    desc = {};
    desc.dwFlags = flags;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.dwBackBufferCount = backs;
    desc.ddsCaps.dwCaps = caps;
    desc.ddpfPixelFormat = pf;
    DDHAL_CANCREATESURFACEDATA c{};
    c.lpDD = &dd->gbl;
    c.lpDDSurfaceDesc = &desc;
    c.bIsDifferentPixelFormat = different;
    c.ddRVal = 0x7777;
    DWORD r = HalCanCreateSurface(&c);
    *result = static_cast<DWORD>(c.ddRVal);
    return r;
  }
  static DDPIXELFORMAT fourCc(DWORD code) {
    DDPIXELFORMAT pf{};
    pf.dwFlags = DDPF_FOURCC;
    pf.dwFourCC = code;
    return pf;
  }
  static DDPIXELFORMAT rgb(DWORD bits) {
    DDPIXELFORMAT pf{};
    pf.dwFlags = DDPF_RGB;
    pf.dwRGBBitCount = bits;
    return pf;
  }
  DDSURFACEDESC desc{};
};

TEST_F(SurfaceTest, CanCreateTable) {
  constexpr DWORD kNot = 0xFFFFFFFF;  // not handled
  struct Case {
    const char* name;
    DWORD caps;
    bool different;
    DDPIXELFORMAT pf;
    DWORD want;
  };
  const Case cases[] = {
      {"modex", DDSCAPS_MODEX, false, {}, kNot},
      {"palette", DDSCAPS_PALETTE, false, {}, kNot},
      {"primary", DDSCAPS_PRIMARYSURFACE, false, {}, DD_OK},
      {"primary overlay", DDSCAPS_PRIMARYSURFACE | DDSCAPS_OVERLAY, false, {}, static_cast<DWORD>(DDERR_INVALIDPIXELFORMAT)},
      {"back buffer", DDSCAPS_BACKBUFFER, false, {}, DD_OK},
      {"texture off-screen", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE, false, {}, DD_OK},
      {"video off-screen", kVidOff, false, {}, DD_OK},
      {"z-buffer", DDSCAPS_ZBUFFER, false, {}, DD_OK},
      {"system", DDSCAPS_SYSTEMMEMORY, false, {}, DD_OK},
      {"nothing", DDSCAPS_3DDEVICE, false, {}, kNot},
      {"UYVY overlay", DDSCAPS_OVERLAY, true, fourCc(FOURCC_UYVY), kNot /* bandwidth seam */},
      {"unknown FourCC", kVidOff, true, fourCc(0x31313131), static_cast<DWORD>(DDERR_INVALIDPIXELFORMAT)},
      {"planar off-screen", kVidOff, true, fourCc(FOURCC_YV12), static_cast<DWORD>(DDERR_UNSUPPORTEDMASK)},
      {"YUY2 off-screen", kVidOff, true, fourCc(FOURCC_YUY2), DD_OK},
      {"FourCC 0 of 16 bits", kVidOff, true, [] { auto p = fourCc(0); p.dwRGBBitCount = 16; return p; }(), DD_OK},
      {"FourCC 0 of 32 bits", kVidOff, true, [] { auto p = fourCc(0); p.dwRGBBitCount = 32; return p; }(),
       static_cast<DWORD>(DDERR_INVALIDPIXELFORMAT)},
      {"RGB texture", DDSCAPS_TEXTURE, true, rgb(16), DD_OK},
      {"RGB plain", kVidOff, true, rgb(16), static_cast<DWORD>(DDERR_INVALIDPIXELFORMAT)},
      {"other format", kVidOff, true, {}, static_cast<DWORD>(DDERR_INVALIDPIXELFORMAT)},
  };
  for (const Case& c : cases) {
    DWORD result = 0;
    DWORD handled = canCreate(c.caps, &result, c.different, c.pf);
    // The UYVY overlay row is called but not judged here, because its answer hangs on the
    // bandwidth check; the steps after the loop fix that check's outcome first.
    if (c.want == kNot && std::string(c.name) != "UYVY overlay") {
      EXPECT_EQ(handled, 0u) << c.name;
      EXPECT_EQ(result, 0x7777u) << c.name;
    } else if (c.want != kNot) {
      EXPECT_EQ(handled, 1u) << c.name;
      EXPECT_EQ(result, c.want) << c.name;
    }
  }
  // An overlay while the bandwidth check says no: refused.
  DWORD result = 0;
  zephapiSetValue(79, 1);
  EXPECT_EQ(canCreate(DDSCAPS_OVERLAY, &result, true, fourCc(FOURCC_UYVY)), 1u);
  EXPECT_EQ(result, static_cast<DWORD>(DDERR_NOOVERLAYHW));
  // Back to 0, so that the next refusal comes from the two back buffers and not from the bandwidth
  // check.
  zephapiSetValue(79, 0);
  EXPECT_EQ(canCreate(DDSCAPS_OVERLAY, &result, true, fourCc(FOURCC_UYVY), 64, 64,
                      DDSD_CAPS | DDSD_BACKBUFFERCOUNT, 2), 1u);
  EXPECT_EQ(result, static_cast<DWORD>(DDERR_INVALIDPARAMS));
  // A texture in an off-screen description moves to system memory.
  canCreate(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, &result);
  EXPECT_EQ(desc.ddsCaps.dwCaps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), DDSCAPS_SYSTEMMEMORY);
}

TEST_F(SurfaceTest, TheFlipClampFitsOrRefusesTheSize) {
  DWORD result = 0;
  // Without DDSD_WIDTH or DDSD_HEIGHT the size is not the caller's demand, so 2000 x 2000 is cut
  // down to the 640 x 480 mode. With one of the flags that dimension is binding, and too large a
  // value is refused.
  canCreate(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP, &result, false, {}, 2000, 2000);
  EXPECT_EQ(result, DD_OK);
  EXPECT_EQ(desc.dwWidth, 640u);
  EXPECT_EQ(desc.dwHeight, 480u);
  canCreate(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP, &result, false, {}, 2000, 100, DDSD_CAPS | DDSD_WIDTH);
  EXPECT_EQ(result, static_cast<DWORD>(DDERR_TOOBIGWIDTH));
  canCreate(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP, &result, false, {}, 100, 2000, DDSD_CAPS | DDSD_HEIGHT);
  EXPECT_EQ(result, static_cast<DWORD>(DDERR_TOOBIGHEIGHT));
}

TEST_F(SurfaceTest, PackedYuvLayouts) {
  Surface a(DDSCAPS_VIDEOMEMORY, 100, 50, FOURCC_UYVY), b(DDSCAPS_VIDEOMEMORY, 99, 50, FOURCC_YUY2);
  HRESULT r;
  ASSERT_EQ(create({&a, &b}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  // Two bytes per pixel rounded up to a multiple of 16: 100 pixels need 200 bytes and 99 need 198,
  // and both get 208.
  EXPECT_EQ(a.gbl.lPitch, 208);
  EXPECT_EQ(b.gbl.lPitch, 208);
  EXPECT_EQ(a.gbl.ddpfSurface.dwRGBBitCount, 16u);
  // The red mask carries the position of the luma bytes in a little-endian dword, the odd bytes
  // for UYVY and the even ones for YUY2.
  EXPECT_EQ(a.gbl.ddpfSurface.dwRBitMask, 0xFF00FF00u);
  EXPECT_EQ(b.gbl.ddpfSurface.dwRBitMask, 0x00FF00FFu);
  EXPECT_TRUE(chipInVidMem(a.addr(), 10400));
  EXPECT_EQ(a.lcl.ddsCaps.dwCaps & (DDSCAPS_LOCALVIDMEM | DDSCAPS_HWCODEC),
            DDSCAPS_LOCALVIDMEM | DDSCAPS_HWCODEC);
  EXPECT_EQ(destroy(a), DD_OK);
  EXPECT_EQ(destroy(b), DD_OK);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
}

TEST_F(SurfaceTest, NinePlanarLayoutKeepsAPackedCopyAfterThePlanes) {
  Surface s(DDSCAPS_VIDEOMEMORY | DDSCAPS_OVERLAY, 100, 50, FOURCC_IF09);
  const uint32_t before = rec->freeMemoryEstimate;
  HRESULT r;
  ASSERT_EQ(create({&s}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  EXPECT_EQ(s.gbl.lPitch, 100);
  EXPECT_EQ(s.gbl.ddpfSurface.dwRGBBitCount, 9u);
  // 208 * 50 = 10400 and 100 * 50 * 10 / 8 = 6250 add up to 16650, which rounds up to 16656.
  EXPECT_EQ(before - rec->freeMemoryEstimate, 16656u) << "208 x 50 packed plus 6250 planar, to 16";
  // Its overlay flip shows the packed copy.
  Surface curr(DDSCAPS_VIDEOMEMORY | DDSCAPS_OVERLAY, 100, 50, FOURCC_IF09);
  ASSERT_EQ(create({&curr}, &r), 1u);
  chipClearRecords();
  DDHAL_FLIPDATA f{};
  f.lpSurfCurr = &curr.lcl;
  f.lpSurfTarg = &s.lcl;
  f.dwFlags = DDFLIP_WAIT;
  ASSERT_EQ(HalFlip(&f), 1u);
  EXPECT_EQ(f.ddRVal, DD_OK);
  // The address skips the 6250 planar bytes and rounds up to 16; from a start on a multiple of 16
  // that is 6256 further on. The pitch stored is the packed 208, not the planar 100.
  const uint32_t offset = (s.addr() - rec->vidMemBase + 6250 + 15) & ~15u;
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x310), std::vector<uint32_t>{offset});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x314), std::vector<uint32_t>{208});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x31C), std::vector<uint32_t>{0x20000});
  EXPECT_EQ(destroy(s), DD_OK);
  EXPECT_EQ(destroy(curr), DD_OK);
  EXPECT_EQ(rec->freeMemoryEstimate, before);
}

TEST_F(SurfaceTest, SystemMemoryYuvGetsTwoSlotsOfEachKind) {
  // With the heaps exhausted, the driver has to take global memory for these surfaces.
  ddHeapExhaust(true);
  Surface u1(DDSCAPS_SYSTEMMEMORY, 64, 16, FOURCC_UYVY), u2(DDSCAPS_SYSTEMMEMORY, 64, 16, FOURCC_UYVY),
      u3(DDSCAPS_SYSTEMMEMORY, 64, 16, FOURCC_UYVY), y1(DDSCAPS_SYSTEMMEMORY, 64, 16, FOURCC_YUY2);
  HRESULT r;
  ASSERT_EQ(create({&u1, &u2, &u3, &y1}, &r), 1u);
  ddHeapExhaust(false);
  EXPECT_EQ(r, DD_OK);
  // Each slot has its own bit: 1 and 2 for the two UYVY slots, 4 for the first YUY2 slot. The
  // third UYVY surface finds both taken and sets none.
  EXPECT_EQ(rec->yuvSlotFlags, 1 | 2 | 4);
  EXPECT_EQ(rec->uyvySlotA, u1.addr());
  EXPECT_EQ(rec->uyvySlotB, u2.addr());
  EXPECT_EQ(rec->yuy2SlotA, y1.addr());
  // Drained first, because the slot's address reaches the chip's object through the FIFO.
  drain();
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandleUyvySlotBDma, 0x300), u2.addr());
  EXPECT_NE(u3.gbl.dwReserved1, 0u) << "the third lives in global memory without a slot";
  EXPECT_EQ(destroy(u1), DD_OK);
  // Destroying u1 clears bit 1 alone, so 7 becomes 6.
  EXPECT_EQ(rec->yuvSlotFlags, 2 | 4);
  EXPECT_EQ(destroy(u3), DD_OK);
  EXPECT_EQ(destroy(u2), DD_OK);
  EXPECT_EQ(destroy(y1), DD_OK);
  EXPECT_EQ(rec->yuvSlotFlags, 0);
  EXPECT_EQ(win32GlobalBlocks(), 0);
}

TEST_F(SurfaceTest, AYv12ChainSharesOneBufferOfSlots) {
  Surface s0(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 320, 240, FOURCC_YV12),
      s1(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 320, 240, FOURCC_YV12),
      s2(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 320, 240, FOURCC_YV12);
  const uint32_t before = rec->freeMemoryEstimate;
  HRESULT r;
  ASSERT_EQ(create({&s0, &s1, &s2}, &r), 1u);
  ASSERT_EQ(r, DD_OK);
  EXPECT_EQ(rec->yv12Buffer, s0.addr());
  // A slot holds 320 * 240 * 12 / 8 = 115200 bytes, and each surface of the list starts one slot
  // after the one before it.
  EXPECT_EQ(s1.addr(), s0.addr() + 115200);
  EXPECT_EQ(s2.addr(), s0.addr() + 230400);
  drain();
  // The context's limit is its last valid byte, hence the size of three slots less one, 345599.
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandleYv12BufferDma, 0x308), 3u * 115200 - 1);
  EXPECT_EQ(rec->yv12TargetA, s0.gbl.dwReserved1);
  EXPECT_EQ(rec->yv12TargetB, s2.gbl.dwReserved1) << "the record keeps the last one";
  // A fourth surface would lie past the buffer: refused, and its packed image given back.
  Surface s3(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 320, 240, FOURCC_YV12);
  // The pads put s3 at index 3 of the list, and so its slot at 3 * 115200 = 345600, one byte past
  // the limit.
  Surface pad(DDSCAPS_SYSTEMMEMORY, 8, 8), pad2(DDSCAPS_SYSTEMMEMORY, 8, 8), pad3(DDSCAPS_SYSTEMMEMORY, 8, 8);
  // Taken before the refused call: block count and estimate must come out the same, whatever the
  // driver allocated on the way.
  const int blocks = ddHeapAllocations(&dd->gbl, 0);
  const uint32_t est = rec->freeMemoryEstimate;
  ASSERT_EQ(create({&pad, &pad2, &pad3, &s3}, &r), 1u);
  EXPECT_EQ(r, DDERR_OUTOFMEMORY);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), blocks);
  EXPECT_EQ(rec->freeMemoryEstimate, est);
  EXPECT_EQ(s3.gbl.fpVidMem, 0u);
  for (Surface* p : {&pad, &pad2, &pad3}) destroy(*p);
  // A later surface larger than the slots has no room either.
  Surface big(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 640, 480, FOURCC_YV12), pad4(DDSCAPS_SYSTEMMEMORY, 8, 8);
  ASSERT_EQ(create({&pad4, &big}, &r), 1u);
  EXPECT_EQ(r, DDERR_OUTOFMEMORY);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), blocks);
  destroy(pad4);
  // Each surface frees its own packed image; the buffer goes with the surface at its start.
  EXPECT_EQ(destroy(s1), DD_OK);
  EXPECT_EQ(destroy(s2), DD_OK);
  EXPECT_EQ(rec->yv12TargetB, 0u);
  // s0 goes last because the buffer starts at its address; destroyed earlier, it would take the
  // memory of s1 and s2 with it.
  EXPECT_EQ(destroy(s0), DD_OK);
  EXPECT_EQ(rec->yv12Buffer, 0u);
  EXPECT_EQ(rec->yv12TargetA, 0u);
  EXPECT_EQ(rec->freeMemoryEstimate, before);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), 0);
}

TEST_F(SurfaceTest, ARefusedYv12ContextRollsBack) {
  Surface s(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY, 64, 64, FOURCC_YV12);
  const uint32_t before = rec->freeMemoryEstimate;
  // Armed right before the create call, so that the refusal hits the context of the new YV12
  // buffer. Whatever was taken by then must be given back, as the checks below show for the
  // buffer, the packed image, both heaps, global memory and the estimate.
  chipRefuseNextDma();
  HRESULT r;
  ASSERT_EQ(create({&s}, &r), 1u);
  EXPECT_EQ(r, DDERR_OUTOFMEMORY);
  EXPECT_EQ(rec->yv12Buffer, 0u);
  EXPECT_EQ(rec->yv12TargetA, 0u);
  EXPECT_EQ(s.gbl.fpVidMem, 0u);
  EXPECT_EQ(rec->freeMemoryEstimate, before);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), 0);
  EXPECT_EQ(win32GlobalBlocks(), 0);
}

TEST_F(SurfaceTest, TexturesAreChargedToTheBudgetAndGiveItBack) {
  Surface t(DDSCAPS_TEXTURE, 64, 32);
  const uint32_t before = rec->freeMemoryEstimate;
  HRESULT r;
  ASSERT_EQ(create({&t}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  EXPECT_EQ(t.gbl.lPitch, 128);
  // The texture holds 128 * 32 = 4096 bytes. It is charged twice that, 8192, plus a third of the
  // 8192, 2730.
  EXPECT_EQ(before - rec->freeMemoryEstimate, 8192u + 2730u);
  EXPECT_EQ(destroy(t), DD_OK);
  EXPECT_EQ(rec->freeMemoryEstimate, before);
  // A budget below 32 KB refuses every texture.
  rec->freeMemoryEstimate = 0x7FFF;
  Surface small(DDSCAPS_TEXTURE, 4, 4);
  ASSERT_EQ(create({&small}, &r), 1u);
  EXPECT_EQ(r, DDERR_OUTOFMEMORY);
}

TEST_F(SurfaceTest, TheEstimateSaturatesInsteadOfWrapping) {
  // A 64 x 64 z-buffer needs far more than the 100 bytes left. It is created all the same, and the
  // estimate stops at 0.
  rec->freeMemoryEstimate = 100;
  Surface z(DDSCAPS_ZBUFFER, 64, 64);
  HRESULT r;
  ASSERT_EQ(create({&z}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  EXPECT_EQ(rec->freeMemoryEstimate, 0u);
  Surface t(DDSCAPS_TEXTURE, 16, 16);
  ASSERT_EQ(create({&t}, &r), 1u);
  EXPECT_EQ(r, DDERR_OUTOFMEMORY) << "a wrapped estimate would let it pass";
  // Only 255 below the top, so adding the z-buffer's size back would wrap to a small number.
  rec->freeMemoryEstimate = 0xFFFFFF00u;
  EXPECT_EQ(destroy(z), DD_OK);
  EXPECT_EQ(rec->freeMemoryEstimate, 0xFFFFFFFFu);
}

TEST_F(SurfaceTest, OffScreenFallbackToGlobalMemory) {
  struct Case { WORD w; LONG pitch; };
  for (const Case& c : {Case{100, 600}, Case{1, 4}}) {
    ddHeapExhaust(true);
    Surface s(DDSCAPS_OFFSCREENPLAIN, c.w, 10);
    HRESULT r;
    ASSERT_EQ(create({&s}, &r), 1u);
    ddHeapExhaust(false);
    EXPECT_EQ(r, DD_OK);
    EXPECT_EQ(s.gbl.lPitch, c.pitch) << c.w;
    EXPECT_EQ(s.lcl.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY), DDSCAPS_SYSTEMMEMORY);
    // The block covers every row at that pitch.
    uint8_t* p = reinterpret_cast<uint8_t*>(s.gbl.fpVidMem);
    // Touches the last byte of the last row, offset 5999 for a pitch of 600 and 39 for a pitch of
    // 4, so a block that is too small is overrun here.
    p[10 * c.pitch - 1] = 1;
    EXPECT_EQ(destroy(s), DD_OK);
  }
  ddHeapExhaust(true);
  Surface v(kVidOff, 100, 10);
  HRESULT r;
  ASSERT_EQ(create({&v}, &r), 1u);
  ddHeapExhaust(false);
  EXPECT_EQ(r, DDERR_OUTOFVIDEOMEMORY) << "video memory asked for: no fallback";
}

TEST_F(SurfaceTest, BothHeaps) {
  // Gives DirectDraw a second heap, which the allocation counts below call heap 1.
  // DDSCAPS_NONLOCALVIDMEM steers a surface there; without it the surface goes to local video
  // memory.
  ASSERT_EQ(ddPlaceAgp(dd.get(), chipArena().agpBase, chipArena().agpBase, chipArena().agpBytes), DD_OK);
  Surface local(kVidOff, 64, 64), agp(kVidOff | DDSCAPS_NONLOCALVIDMEM, 64, 64);
  HRESULT r;
  ASSERT_EQ(create({&local, &agp}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  EXPECT_TRUE(chipInVidMem(local.addr(), 64 * 128));
  EXPECT_GE(agp.addr(), chipArena().agpBase);
  EXPECT_LT(agp.addr(), chipArena().agpBase + chipArena().agpBytes);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), 1);
  EXPECT_EQ(destroy(agp), DD_OK);
  EXPECT_EQ(destroy(local), DD_OK);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), 0);
}

TEST_F(SurfaceTest, DestroyingTheVisibleOverlaySwitchesItOff) {
  Surface o(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE, 64, 32, FOURCC_YUY2);
  HRESULT r;
  ASSERT_EQ(create({&o}, &r), 1u);
  // No show call has been made, so the visible count and the owner are set by hand for the destroy
  // to find.
  rec->halInfo.ddCaps.dwCurrVisibleOverlays = 1;
  rec->overlayOwner = &o.lcl;
  chipClearRecords();
  EXPECT_EQ(destroy(o), DD_OK);
  EXPECT_EQ(rec->halInfo.ddCaps.dwCurrVisibleOverlays, 0u);
  EXPECT_EQ(storesTo(zeph::HandleOverlayKey, 0x30C), std::vector<uint32_t>{0});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x318), std::vector<uint32_t>{0});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x320), std::vector<uint32_t>{0});
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
}

TEST_F(SurfaceTest, DestroyDriverReleasesTheYv12Buffer) {
  // A system memory surface still needs the shared YV12 buffer. The test does not destroy it, so
  // that destroying the driver has to release the buffer itself.
  Surface s(DDSCAPS_SYSTEMMEMORY, 64, 64, FOURCC_YV12);
  HRESULT r;
  ASSERT_EQ(create({&s}, &r), 1u);
  ASSERT_EQ(r, DD_OK);
  EXPECT_NE(rec->yv12BufferHandle, nullptr) << "no AGP heap: global memory";
  EXPECT_EQ(win32GlobalBlocks(), 1);
  DDHAL_DESTROYDRIVERDATA d{};
  d.lpDD = &dd->gbl;
  EXPECT_EQ(HalDestroyDriver(&d), 1u);
  EXPECT_EQ(rec->yv12Buffer, 0u);
  EXPECT_EQ(rec->yv12BufferHandle, nullptr);
  EXPECT_EQ(win32GlobalBlocks(), 0);
}

TEST_F(SurfaceTest, PrimaryAndBackBuffer) {
  Surface front(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP, 640, 480), back(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP, 640, 480);
  HRESULT r;
  ASSERT_EQ(create({&front, &back}, &r), 1u);
  EXPECT_EQ(r, DD_OK);
  // The primary surface is the very start of video memory; its 640 pixels of two bytes give the
  // pitch of 1280.
  EXPECT_EQ(front.addr(), rec->vidMemBase);
  EXPECT_EQ(front.gbl.lPitch, 1280);
  EXPECT_TRUE(chipInVidMem(back.addr(), 1280 * 480));
  DWORD handled = 0;
  EXPECT_EQ(destroy(front, &handled), DD_OK);
  EXPECT_EQ(handled, 1u) << "the display's own memory: nothing to free";
  EXPECT_EQ(destroy(back), DD_OK);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 0), 0);
  // Nothing the driver places: not handled.
  Surface other(DDSCAPS_3DDEVICE, 8, 8), unknown(DDSCAPS_VIDEOMEMORY, 8, 8, 0x39393939);
  // Neither the capability bits of the one nor the FourCC of the other match something the driver
  // places, so the call returns 0.
  EXPECT_EQ(create({&other, &unknown}, &r), 0u);
}

}  // namespace
