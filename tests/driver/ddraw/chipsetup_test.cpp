// The chip set-up per depth, its teardown, the rebuild after a mode change and the refresh
// measurement.
#include <algorithm>

#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

// The parameter is the colour depth in bits per pixel, which the test passes to boot() as the
// depth of a 640 by 480 mode.
class SetupTest : public DriverTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(SetupTest, ObjectsAndFormatWordsFollowTheDepth) {
  const uint32_t bpp = GetParam();
  boot(640, 480, bpp);
  // boot() leaves a mode change pending and the chip objects unbuilt. settle() gets them built, so
  // the object checks below would find nothing to read without it.
  settle();
  const uint32_t ch = rec->channel;
  const bool at8 = bpp == 8, at16 = bpp == 16;
  struct Presence { uint32_t handle; bool present; };
  // The table holds three groups: objects expected above 8 bits, objects expected at 8 bits alone,
  // and objects expected at every depth. Checking absence as well as presence catches a set-up
  // that creates both variants.
  for (const Presence& p : {Presence{0x80021500, !at8}, Presence{0x80021590, !at8},
                            Presence{0x800215A0, !at8}, Presence{zeph::HandleColourMap, at8},
                            Presence{0x80023FC1, at8}, Presence{0x80021501, true},
                            Presence{0x800215B1, true}, Presence{zeph::HandleDisplay, true},
                            Presence{zeph::HandleVidMemWriteDma, true}, Presence{0x80023FE3, true}})
    EXPECT_EQ(chipObjectExists(ch, p.handle), p.present) << std::hex << p.handle;
  EXPECT_EQ(chipObjectClass(ch, zeph::HandleDisplay), uint32_t{kChipClassDisplay});
  EXPECT_EQ(chipObjectClass(ch, zeph::HandleTextureDma), uint32_t{kChipClassDmaRead});
  EXPECT_EQ(chipObjectClass(ch, zeph::HandleVidMemWriteDma), uint32_t{kChipClassDmaWrite});
  // At 8 bits the key must name 0x80023FC1, which the table above expects at that depth alone. A
  // link to the other handle would mean the depth branch was missed here.
  EXPECT_EQ(chipObjectMethod(ch, zeph::HandleOverlayKey, 0x208), at8 ? 0x80023FC1u : 0x80023F81u);
  // The two format words are equal at 8 bits and trade places between the other depths: F is
  // 0x1000000 and Fprime is 1 at 16 bits, and the reverse at 32.
  const uint32_t F = at8 ? 0x1010000 : at16 ? 0x1000000 : 1;
  const uint32_t Fprime = at8 ? 0x1010000 : at16 ? 1 : 0x1000000;
  EXPECT_EQ(chipObjectMethod(ch, 0x80021200, 0x300), F);
  EXPECT_EQ(chipObjectMethod(ch, 0x80021900, 0x300), Fprime);
  EXPECT_EQ(chipObjectMethod(ch, zeph::HandlePrimaryFlip, 0x31C), F);
  // Width sits in the low half and height in the high half. The shift binds tighter than the or,
  // so the value is 0x01E00280.
  EXPECT_EQ(chipObjectMethod(ch, zeph::HandlePrimaryFlip, 0x318), 640u | 480u << 16);
  // The pitch is in bytes: 640 at 8 bits, 1280 at 16 and 2560 at 32.
  EXPECT_EQ(chipObjectMethod(ch, zeph::HandlePrimaryFlip, 0x314), 640u * bpp / 8);
  // The 3D pipeline exists in 16-bit modes only.
  EXPECT_EQ(chipObjectMethod(ch, 0x80023F20, 0x300), at16 ? 0x1010001u : 0u);
  EXPECT_EQ(chipObjectMethod(ch, 0x80021B00, 0x300), at16 ? zeph::HandleTextureDma : 0u);
  // The chains of the class-55 objects are there above 8 bits only.
  EXPECT_EQ(chipObjectMethod(ch, 0x80022410, 0x20C), at8 ? 0u : 0x80021511u);
  EXPECT_EQ(chipObjectMethod(ch, 0x80022510, 0x20C), at8 ? 0x80021401u : 0x80021501u);
  // Defaults bound.
  const uint32_t defaults[7] = {zeph::HandleDefaultSub0, zeph::HandleSurfaceDst, zeph::HandleRect,
                                0x80021800, 0x80021200, at8 ? 0x80021400u : 0x80021500u,
                                zeph::HandleDefaultSub6};
  // Only the object on subchannel 5 varies with the depth; the other six bindings are the same in
  // each run.
  for (uint32_t s = 0; s < 7; ++s) EXPECT_EQ(chipBoundHandle(ch, s), defaults[s]) << "subchannel " << s;
  // The clip height comes from the record, not from the 480 lines of the mode, so the two may
  // differ without failing the test.
  EXPECT_EQ(chipObjectMethod(ch, zeph::HandleClip, 0x304), 640u | rec->clipHeight << 16);
  // The sync notifier, push notifier and name buffer share one block, at offsets 0, 0x50 and 0x80.
  // Moving one means checking that it still clears its neighbours.
  EXPECT_EQ(rec->syncNotifier, rec->notifierBlock);
  EXPECT_EQ(rec->pushNotifier, rec->notifierBlock + 0x50);
  EXPECT_EQ(rec->nameBuffer, rec->notifierBlock + 0x80);
  EXPECT_EQ(rec->resetBitsPerPixel, bpp);
  EXPECT_EQ(rec->scanoutAddress, rec->vidMemBase);
  EXPECT_EQ(rec->overlayBufferIndex, 1);
  EXPECT_EQ(rec->textureBudget, rec->freeMemoryEstimate);
  // The video-memory contexts name the end of video memory as their limit.
  for (uint32_t h : {zeph::HandleVidMemDma, zeph::HandleVidMemReadDma, zeph::HandleVidMemWriteDma})
    EXPECT_EQ(chipObjectMethod(ch, h, 0x308), rec->vidMemEnd - rec->vidMemBase) << std::hex << h;

  // Teardown leaves only the display driver's context.
  EXPECT_EQ(TeardownChipObjects(), 1u);
  // The handle list is read after drain(), so that deletions still queued for the chip have been
  // carried out.
  drain();
  EXPECT_EQ(chipObjectHandles(ch), std::vector<uint32_t>{zeph::HandleDriverNotifierDma});
}

// One value for each branch of the at8 and at16 choices; 32 takes the final else.
INSTANTIATE_TEST_SUITE_P(Depths, SetupTest, ::testing::Values(8u, 16u, 32u));

// Counts the recorded create stores for a handle that were made with the DMA write class. The log
// runs from the last chipClearRecords(), so callers clear it first to count a single step.
int creations(uint32_t handle) {
  int n = 0;
  for (const ChipStoreRecord& s : chipStores())
    if (s.method == kChipMethodCreate && s.value == handle && s.handle == kChipClassDmaWrite) ++n;
  return n;
}

TEST_F(DriverTest, OneRebuildPerModeChange) {
  boot();
  // A system-memory surface shows that the pending rebuild runs on any lock, not just on one that
  // needs video memory.
  Surface sys(DDSCAPS_SYSTEMMEMORY, 16, 16);
  chipClearRecords();
  EXPECT_EQ(lock(sys, 0), DD_OK);
  // The notifier context stands for the whole object set: one creation of it is taken as one
  // rebuild.
  EXPECT_EQ(creations(zeph::HandleNotifierDma), 1);
  EXPECT_EQ(lock(sys, 0), DD_OK);
  EXPECT_EQ(creations(zeph::HandleNotifierDma), 1) << "a second lock does not rebuild";
  ASSERT_TRUE(display16SetMode(800, 600, 32));
  EXPECT_EQ(rec->modeChanged, 1u);
  chipClearRecords();
  EXPECT_EQ(lock(sys, 0), DD_OK);
  EXPECT_EQ(creations(zeph::HandleNotifierDma), 1);
  EXPECT_EQ(rec->modeChanged, 0u);
  drain();
  // 1 is the 32-bit value of F in SetupTest, so the rebuild used the depth of the new mode.
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandlePrimaryFlip, 0x31C), 1u);
}

TEST_F(DriverTest, DestroyDriverDeletesEverythingAndClosesTheChannel) {
  boot();
  settle();
  // HalDestroyDriver() zeroes rec->channel, so the number is kept here to ask afterwards whether
  // that channel is closed.
  const uint32_t ch = rec->channel;
  DDHAL_DESTROYDRIVERDATA d{};
  d.lpDD = &dd->gbl;
  EXPECT_EQ(HalDestroyDriver(&d), 1u);
  EXPECT_EQ(d.ddRVal, DD_OK);
  drain();
  EXPECT_EQ(rec->channel, 0u);
  EXPECT_EQ(rec->chipInitialized, 0u);
  EXPECT_EQ(rec->halActive, 0u);
  EXPECT_FALSE(chipChannelOpen(ch));
  // Paths that need the engine answer SURFACELOST from now on.
  Surface vid(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 16, 16);
  EXPECT_EQ(lock(vid, 0), DDERR_SURFACELOST);
}

TEST_F(DriverTest, AResetWithoutAChannelBuildsNothing) {
  boot();
  // The channel is closed and its number cleared, and opening is made to fail, so ResetChipState()
  // can neither use the old channel nor get a new one.
  ZephapiCloseChannel(rec->channel);
  rec->channel = 0;
  zephapiFailOpen(true);
  chipClearRecords();
  ResetChipState();
  zephapiFailOpen(false);
  EXPECT_EQ(rec->channel, 0u);
  EXPECT_TRUE(chipStores().empty());
  // A completed build leaves chipResetBusy at 0, so 1 shows that the reset stopped before
  // finishing.
  EXPECT_EQ(rec->chipResetBusy, 1) << "nothing changed";
}

struct RefreshCase { uint32_t hz; };
// The parameter is the refresh rate in Hz. The measured result must equal it exactly, so the
// measurement has to round to the whole rate.
class RefreshTest : public DriverTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RefreshTest, MeasuredOnTheFirstModeSetWhateverTheStart) {
  boot();
  display16SetRefresh(GetParam());
  EXPECT_EQ(rec->halInfo.dwMonitorFrequency, 0u) << "not measured before a mode change";
  // The offset changes with the rate: 2220, 2775 and 3145 clock units for 60, 75 and 85 Hz.
  win32AdvanceClock(GetParam() * 37);  // start anywhere in a frame
  settle();
  EXPECT_EQ(rec->halInfo.dwMonitorFrequency, GetParam());
  EXPECT_EQ(win32CurrentPriorityClass(), NORMAL_PRIORITY_CLASS) << "the old class is restored";
}

INSTANTIATE_TEST_SUITE_P(Rates, RefreshTest, ::testing::Values(60u, 75u, 85u));

TEST_F(DriverTest, WithoutACounterTheRefreshStaysAsItWas) {
  boot(640, 480, 16, {}, false);
  // The planted 72 tells a skipped measurement apart from a field that was cleared or overwritten.
  rec->halInfo.dwMonitorFrequency = 72;
  settle();
  EXPECT_EQ(rec->halInfo.dwMonitorFrequency, 72u);
}

}  // namespace
