/*
 * Drives the HAL calls for lock, unlock, flip, status, blank waits, scan line and colour keys, and
 * checks both their answers and the stores that reach the chip. The fixture boots a mode and
 * creates a flip chain of two surfaces. A flip without the wait flag stays pending until the next
 * vertical blank, so a test that needs the memory exchanged calls the rotation helper itself, in
 * DirectDraw's place. Tests that compare stores first clear the record, then act, then read back
 * by object and method.
 */
#include <algorithm>
// Lock, unlock, flip, status, vertical blank, scan line and colour keys.
#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

class FlipTest : public DriverTest {
 protected:
  void SetUp() override { start(16); }
  // Takes the depth so that derived fixtures can rerun the same setup in another mode. Front and
  // back go to the driver in one create call.
  void start(uint32_t bpp) {
    boot(640, 480, bpp);
    settle();
    front = std::make_unique<Surface>(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP, 640, 480);
    back = std::make_unique<Surface>(DDSCAPS_BACKBUFFER | DDSCAPS_FLIP, 640, 480);
    HRESULT r;
    ASSERT_EQ(create({front.get(), back.get()}, &r), 1u);
    ASSERT_EQ(r, DD_OK);
  }
  // What DirectDraw does after a successful flip: the chain's memory rotates.
  void rotate() { std::swap(front->gbl.fpVidMem, back->gbl.fpVidMem); }
  void waitBlankBegin() {
    DDHAL_WAITFORVERTICALBLANKDATA w{};
    w.dwFlags = DDWAITVB_BLOCKBEGIN;
    ASSERT_EQ(HalWaitForVerticalBlank(&w), 1u);
  }
  std::unique_ptr<Surface> front, back;
};

TEST_F(FlipTest, LockAfterFlipIsBusyUntilTheBlank) {
  // Both addresses are read before the rotation, because rotate() swaps them between the surfaces
  // and the checks below need the values from before the flip.
  const uint32_t oldFront = front->addr(), oldBack = back->addr();
  ASSERT_EQ(flip(*front, *back, 0), DD_OK);
  rotate();
  // The back buffer now holds the former front, which the pending flip still shows.
  EXPECT_EQ(lock(*back, 0), DDERR_WASSTILLDRAWING);
  Surface other(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 32, 32);
  HRESULT r;
  ASSERT_EQ(create({&other}, &r), 1u);
  DWORD handled = 1;
  EXPECT_EQ(lock(other, 0, &handled), DD_OK) << "a surface no flip involves";
  EXPECT_EQ(handled, 0u) << "DirectDraw completes the lock";
  EXPECT_EQ(unlock(other), DD_OK);
  waitBlankBegin();
  EXPECT_EQ(lock(*back, 0, &handled), DD_OK);
  EXPECT_EQ(rec->scanoutAddress, oldBack);
  EXPECT_EQ(back->addr(), oldFront);
  EXPECT_EQ(rec->visibleLocked, 0) << "not a visible surface";
  EXPECT_EQ(unlock(*back), DD_OK);
  EXPECT_EQ(destroy(other), DD_OK);
}

TEST_F(FlipTest, LockWithWaitWaitsOutTheFlip) {
  ASSERT_EQ(flip(*front, *back, 0), DD_OK);
  rotate();
  EXPECT_EQ(lock(*back, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(primaryFlip.pending, 0u);
}

TEST_F(FlipTest, PrimaryFlipWritesTheFlipObjectsSet) {
  chipClearRecords();
  ASSERT_EQ(flip(*front, *back, DDFLIP_WAIT), DD_OK);
  // storesTo lists the values written to one method of one object, so a one-element vector means
  // exactly one store. The value is an offset into video memory.
  EXPECT_EQ(storesTo(zeph::HandlePrimaryFlip, 0x310), std::vector<uint32_t>{back->addr() - rec->vidMemBase});
  EXPECT_EQ(storesTo(zeph::HandlePrimaryFlip, 0x31C), std::vector<uint32_t>{0x1000000});
  EXPECT_EQ(storesTo(zeph::HandlePrimaryFlip, 0x318), std::vector<uint32_t>{640u | 480u << 16});
  EXPECT_EQ(chipBoundHandle(rec->channel, 1), zeph::HandleSurfaceDst);
  EXPECT_EQ(rec->scanoutAddress, back->addr()) << "with the wait flag the flip has completed";
}

TEST_F(FlipTest, FlipStatusReportsAnyPendingFlip) {
  ASSERT_EQ(flip(*front, *back, 0), DD_OK);
  DDHAL_GETFLIPSTATUSDATA s{};
  Surface unrelated(DDSCAPS_SYSTEMMEMORY, 8, 8);
  unrelated.gbl.fpVidMem = 0x12340000;  // a surface of its own (address 0 would match any flip)
  s.lpDDSurface = &unrelated.lcl;
  EXPECT_EQ(HalGetFlipStatus(&s), 1u);
  EXPECT_EQ(s.ddRVal, DDERR_WASSTILLDRAWING);
  DDHAL_GETBLTSTATUSDATA b{};
  b.lpDDSurface = &unrelated.lcl;
  // Blit status with DDGBS_CANBLT depends on the surface, unlike flip status. The unrelated one is
  // free, while the front surface of the pending flip is busy.
  b.dwFlags = DDGBS_CANBLT;
  HalGetBltStatus(&b);
  EXPECT_EQ(b.ddRVal, DD_OK);
  b.lpDDSurface = &front->lcl;
  HalGetBltStatus(&b);
  EXPECT_EQ(b.ddRVal, DDERR_WASSTILLDRAWING);
  b.dwFlags = DDGBS_ISBLTDONE;
  HalGetBltStatus(&b);
  EXPECT_EQ(b.ddRVal, DD_OK) << "a blit is always reported done";
  waitBlankBegin();
  HalGetFlipStatus(&s);
  EXPECT_EQ(s.ddRVal, DD_OK);
}

TEST_F(FlipTest, AFifoShortOfRoomRefusesTheLock) {
  // With the chip stalled nothing leaves the FIFO, so the free space only shrinks and the fill
  // loop comes to an end.
  chipSetStall(true);
  // Fill the FIFO down to under 124 free bytes with harmless re-binds.
  while (chanFreeBytes(2) >= 124) chanBind(2, zeph::HandleRect);
  Surface vid(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 32, 32);
  HRESULT r;
  ASSERT_EQ(create({&vid}, &r), 1u);
  const uint32_t free = chanFreeBytes(2);
  EXPECT_EQ(lock(vid, DDLOCK_WAIT), DDERR_WASSTILLDRAWING) << "also with the wait flag";
  EXPECT_EQ(rec->fifoFree, free);
  EXPECT_EQ(flip(*front, *back, 0), DDERR_WASSTILLDRAWING);
  chipSetStall(false);
  EXPECT_EQ(lock(vid, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(unlock(vid), DD_OK);
  EXPECT_EQ(destroy(vid), DD_OK);
}

TEST_F(FlipTest, ANotifiedBlitStillUsingTheSurfaceRefusesTheLock) {
  Surface vid(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 32, 32);
  HRESULT r;
  ASSERT_EQ(create({&vid}, &r), 1u);
  // Sets up by hand the state of a blit that reports its end through a notifier: its surface
  // address and a non-zero status. Even with the wait flag the lock is refused.
  rec->bltNotifySurface = vid.addr();
  status(rec->bltNotifier) = 0xFF;
  EXPECT_EQ(lock(vid, DDLOCK_WAIT), DDERR_WASSTILLDRAWING);
  status(rec->bltNotifier) = 0;
  EXPECT_EQ(lock(vid, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(unlock(vid), DD_OK);
  EXPECT_EQ(destroy(vid), DD_OK);
}

TEST_F(FlipTest, OverlayFlipsAlternateTheRegisterSets) {
  Surface o1(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_FLIP, 64, 32, FOURCC_UYVY),
      o2(DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY | DDSCAPS_FLIP, 64, 32, FOURCC_UYVY);
  HRESULT r;
  ASSERT_EQ(create({&o1, &o2}, &r), 1u);
  ASSERT_EQ(r, DD_OK);
  chipClearRecords();
  // The first flip goes to the methods from 0x310 up, the second to the same layout 0x14 higher,
  // so 0x310 pairs with 0x324. One value in each list shows that neither flip touched the other's
  // address.
  ASSERT_EQ(flip(o1, o2, DDFLIP_WAIT), DD_OK);
  ASSERT_EQ(flip(o2, o1, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x310), std::vector<uint32_t>{o2.addr() - rec->vidMemBase});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x324), std::vector<uint32_t>{o1.addr() - rec->vidMemBase});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x31C), std::vector<uint32_t>{0x20001});
  EXPECT_EQ(storesTo(zeph::HandleOverlayBuffer, 0x314), std::vector<uint32_t>{128});
  // A video-port surface that is no overlay cannot be flipped to.
  Surface vp(DDSCAPS_VIDEOPORT | DDSCAPS_VIDEOMEMORY, 8, 8);
  EXPECT_EQ(flip(o1, vp, 0), DDERR_INVALIDSURFACETYPE);
  destroy(o1);
  destroy(o2);
}

// Two successive queries give different answers, exactly one of them the blank, but which comes
// first is left open. If the first was the blank, an undisturbed third call would say blank again;
// the flip in between uses up one turn, so it must not.
TEST_F(FlipTest, ScanLineQueriesAlternateAndAPrimaryFlipShiftsThem) {
  DDHAL_GETSCANLINEDATA d{};
  std::vector<HRESULT> got;
  for (int i = 0; i < 2; ++i) {
    HalGetScanLine(&d);
    got.push_back(d.ddRVal);
  }
  EXPECT_EQ(std::count(got.begin(), got.end(), DDERR_VERTICALBLANKINPROGRESS), 1);
  const HRESULT next = got[0];  // the third call repeats the first
  ASSERT_EQ(flip(*front, *back, DDFLIP_WAIT), DD_OK);
  HalGetScanLine(&d);
  EXPECT_NE(d.ddRVal, next) << "the flip toggled the alternation";
}

// Each step starts from where the previous wait left the chip, so the order matters: into a blank,
// out of it, then across a whole further blank.
TEST_F(FlipTest, BlankWaits) {
  DDHAL_WAITFORVERTICALBLANKDATA w{};
  w.dwFlags = DDWAITVB_BLOCKBEGIN;
  EXPECT_EQ(HalWaitForVerticalBlank(&w), 1u);
  EXPECT_TRUE(chipInBlank());
  w.dwFlags = DDWAITVB_I_TESTVB;
  HalWaitForVerticalBlank(&w);
  EXPECT_EQ(w.bIsInVB, 1u);
  w.dwFlags = DDWAITVB_BLOCKEND;
  EXPECT_EQ(HalWaitForVerticalBlank(&w), 1u);
  EXPECT_FALSE(chipInBlank());
  w.dwFlags = DDWAITVB_I_TESTVB;
  HalWaitForVerticalBlank(&w);
  EXPECT_EQ(w.bIsInVB, 0u);
  w.dwFlags = DDWAITVB_BLOCKEND;  // outside a blank: to the end of the next one
  const uint64_t blanks = chipBlankCount();
  EXPECT_EQ(HalWaitForVerticalBlank(&w), 1u);
  EXPECT_EQ(chipBlankCount(), blanks + 1);
  EXPECT_FALSE(chipInBlank());
  // The event form is not handled: the call returns 0 and leaves ddRVal at the 0x55 put there
  // beforehand.
  w.dwFlags = DDWAITVB_BLOCKBEGINEVENT;
  w.ddRVal = 0x55;
  EXPECT_EQ(HalWaitForVerticalBlank(&w), 0u);
  EXPECT_EQ(w.ddRVal, 0x55);
}

// The 16-bit mode keeps 15 bits of a key: 0xFFFFFF becomes 0x7FFF and 0x123456 becomes 0x3456. The
// surface is never created, since the call only needs its local structure.
TEST_F(FlipTest, ColourKeysAreMaskedToTheMode) {
  Surface s(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 8, 8);
  DDHAL_SETCOLORKEYDATA k{};
  k.lpDDSurface = &s.lcl;
  k.ckNew = {0xFFFFFF, 0x123456};
  k.dwFlags = DDCKEY_SRCBLT;
  EXPECT_EQ(HalSetColorKey(&k), 1u);
  EXPECT_EQ(k.ddRVal, DD_OK);
  EXPECT_EQ(s.lcl.ddckCKSrcBlt.dwColorSpaceLowValue, 0x7FFFu);
  EXPECT_EQ(s.lcl.ddckCKSrcBlt.dwColorSpaceHighValue, 0x123456u & 0x7FFF);
  k.dwFlags = DDCKEY_DESTOVERLAY;
  HalSetColorKey(&k);
  EXPECT_EQ(s.lcl.ddckCKDestOverlay.dwColorSpaceLowValue, 0x7FFFu);
  for (DWORD f : {DDCKEY_DESTBLT, DDCKEY_SRCOVERLAY, DDCKEY_SRCBLT | DDCKEY_COLORSPACE}) {
    k.dwFlags = f;
    HalSetColorKey(&k);
    EXPECT_EQ(k.ddRVal, DDERR_UNSUPPORTED) << f;
  }
}

class Flip32Test : public FlipTest {
 protected:
  void SetUp() override { start(32); }
};

// A locked rectangle's pointer uses the surface's pitch and pixel size, not the mode's. At left 4,
// top 2 the UYVY surface gives 2 * 128 + 4 * 2 = 264 bytes, the 32-bit back buffer 2 * 2560 + 4 *
// 4 = 5136.
TEST_F(Flip32Test, LockedRectanglesStepByTheSurfacesOwnBits) {
  Surface yuv(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 64, 16, FOURCC_UYVY);
  HRESULT r;
  ASSERT_EQ(create({&yuv}, &r), 1u);
  RECTL rect{4, 2, 8, 6};
  void* bits = nullptr;
  EXPECT_EQ(lock(yuv, 0, nullptr, &rect, &bits), DD_OK);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bits), yuv.gbl.fpVidMem + 2 * 128 + 4 * 2);
  unlock(yuv);
  EXPECT_EQ(lock(*back, DDLOCK_WAIT, nullptr, &rect, &bits), DD_OK);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bits), back->gbl.fpVidMem + 2 * 2560 + 4 * 4);
  unlock(*back);
  destroy(yuv);
}

// With the channel gone, a plain system memory surface can still be unlocked, but an overlay is
// reported lost even when it lies in system memory, and so are the back buffer and a flip.
TEST_F(FlipTest, UnlockWithoutAChannel) {
  ZephapiCloseChannel(rec->channel);
  rec->channel = 0;
  Surface sys(DDSCAPS_SYSTEMMEMORY, 8, 8), ov(DDSCAPS_OVERLAY | DDSCAPS_SYSTEMMEMORY, 8, 8, FOURCC_YV12);
  EXPECT_EQ(unlock(sys), DD_OK);
  EXPECT_EQ(unlock(ov), DDERR_SURFACELOST);
  EXPECT_EQ(unlock(*back), DDERR_SURFACELOST);
  EXPECT_EQ(flip(*front, *back, 0), DDERR_SURFACELOST);
}

TEST_F(FlipTest, ADisturbedDriverGetsItsDefaultsBackAtUnlock) {
  display16DisturbObjects();
  ASSERT_NE(rec->objectsDisturbed, 0);
  ASSERT_EQ(lock(*back, DDLOCK_WAIT), DD_OK);
  EXPECT_EQ(unlock(*back), DD_OK);
  drain();
  EXPECT_EQ(chipBoundHandle(rec->channel, 2), zeph::HandleRect);
  EXPECT_EQ(chipBoundHandle(rec->channel, 5), zeph::HandleDefaultSub5);
  EXPECT_EQ(rec->subchannel7Object, 0u);
}

// The parameter pairs a colour depth with the format word that a flip must store for it; only the
// depth is used for setup.
class FlipDepthTest : public FlipTest, public ::testing::WithParamInterface<std::pair<uint32_t, uint32_t>> {
 protected:
  void SetUp() override { start(GetParam().first); }
};

TEST_P(FlipDepthTest, PrimaryFormatWordFollowsTheDepth) {
  chipClearRecords();
  ASSERT_EQ(flip(*front, *back, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(storesTo(zeph::HandlePrimaryFlip, 0x31C), std::vector<uint32_t>{GetParam().second});
}

INSTANTIATE_TEST_SUITE_P(Depths, FlipDepthTest,
                         ::testing::Values(std::pair<uint32_t, uint32_t>{8, 0x1010000},
                                           std::pair<uint32_t, uint32_t>{16, 0x1000000},
                                           std::pair<uint32_t, uint32_t>{32, 1}));

}  // namespace
