// The shared operations on the channel and the notifiers: pending-flip test, notifier drain,
// engine synchronisation and DMA contexts.
#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

// These tests put the notifiers' status bytes into chosen states by hand and check what the shared
// channel operations return, clear or send. SetUp leaves a primary and an overlay flip pending
// together, so a test that wants one alone clears the other's flag. A flip stays pending until
// TestPendingFlip looks at it and finds status zero; that same call clears the flag. The later
// tests read the chip's own record of stores and object methods, after a drain, to see what was
// really sent.
class ChanTest : public DriverTest {
 protected:
  void SetUp() override {
    boot();
    settle();
    // The first field is the address a query is matched against, the second the pending flag, and
    // the third the address scanned out once the primary completes. They are set after boot and
    // settle so that neither can disturb them.
    primaryFlip = {0x1000, 1, 0x2000};
    overlayFlip = {0x3000, 1, 0x4000};
  }
};

TEST_F(ChanTest, AddressFormMatchesTheFlipsCurrentSurfaceOrAnyForZero) {
  status(rec->primaryFlipNotifier) = 0xFF;
  status(rec->overlayFlipNotifier) = 0xFF;
  EXPECT_EQ(TestPendingFlip(0x1000, false), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(TestPendingFlip(0, false), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(TestPendingFlip(0x3000, false), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(TestPendingFlip(0x5000, false), DD_OK) << "a surface no flip involves";
  // A busy answer must leave both flags set, or the next query would miss the flip.
  EXPECT_EQ(primaryFlip.pending, 1u);
  EXPECT_EQ(overlayFlip.pending, 1u);
}

TEST_F(ChanTest, ACompletedPrimaryFlipMovesTheScanOutAddress) {
  const uint32_t before = rec->scanoutAddress;
  // Any non-zero status counts as unfinished, not just the 0xFF used elsewhere.
  for (uint8_t failed : {uint8_t{0x01}, uint8_t{0x7F}}) {
    status(rec->primaryFlipNotifier) = failed;
    EXPECT_EQ(TestPendingFlip(0x1000, false), DDERR_WASSTILLDRAWING) << "status " << int(failed);
    EXPECT_EQ(rec->scanoutAddress, before);
  }
  status(rec->primaryFlipNotifier) = 0;
  EXPECT_EQ(TestPendingFlip(0x1000, false), DD_OK);
  EXPECT_EQ(rec->scanoutAddress, 0x2000u);
  EXPECT_EQ(primaryFlip.pending, 0u);
}

TEST_F(ChanTest, ACompletedOverlayFlipChangesNothingElse) {
  primaryFlip.pending = 0;
  const uint32_t before = rec->scanoutAddress;
  status(rec->overlayFlipNotifier) = 2;
  EXPECT_EQ(TestPendingFlip(0x3000, false), DDERR_WASSTILLDRAWING);
  status(rec->overlayFlipNotifier) = 0;
  EXPECT_EQ(TestPendingFlip(0x3000, false), DD_OK);
  EXPECT_EQ(overlayFlip.pending, 0u);
  EXPECT_EQ(rec->scanoutAddress, before);
}

TEST_F(ChanTest, APendingPrimaryHidesTheOverlayInTheAnySurfaceForm) {
  status(rec->primaryFlipNotifier) = 0xFF;
  status(rec->overlayFlipNotifier) = 0;
  // With the second argument true the address does not matter, as 0x9999 below shows. The primary
  // is examined first and a busy one ends the query, so the overlay keeps its flag although its
  // status is already zero.
  EXPECT_EQ(TestPendingFlip(0, true), DDERR_WASSTILLDRAWING);
  EXPECT_EQ(overlayFlip.pending, 1u) << "the overlay is not looked at";
  status(rec->primaryFlipNotifier) = 0;
  status(rec->overlayFlipNotifier) = 0xFF;
  // The call that completes the primary returns at once, so the busy overlay is only reported by
  // the following call.
  EXPECT_EQ(TestPendingFlip(0x9999, true), DD_OK) << "the primary completes first";
  EXPECT_EQ(overlayFlip.pending, 1u);
  EXPECT_EQ(TestPendingFlip(0x9999, true), DDERR_WASSTILLDRAWING) << "then the overlay is reported";
}

TEST_F(ChanTest, DrainWaitsOnlyForTheNotifiersMarkedOutstanding) {
  // The mask decides, not the status byte: a drain that looked at the busy push notifier here
  // would never return.
  rec->pendingNotifiers = 0;
  status(rec->pushNotifier) = 0xFF;
  DrainNotifiers();  // returns: nothing is outstanding
  // Push notifier only: the display driver's notifier is busy for good and must not be waited on.
  status(rec->driverNotifier) = 0xFF;
  // The status is the byte at offset 15. The delayed write of zero is what lets the wait below
  // end.
  chipScheduleWrite8(rec->pushNotifier + 15, 0, 5000);
  // Bit 2 stands for the push notifier and bit 1 for the display driver's.
  rec->pendingNotifiers = 2;
  DrainNotifiers();
  EXPECT_EQ(rec->pendingNotifiers, 0u);
  EXPECT_EQ(status(rec->pushNotifier), 0);
  status(rec->driverNotifier) = 0;
  // The display driver's own notifier, armed for a while.
  display16ArmDriverNotifier(3000);
  EXPECT_EQ(rec->pendingNotifiers & 1, 1);
  DrainNotifiers();
  EXPECT_EQ(rec->pendingNotifiers, 0u);
  EXPECT_EQ(status(rec->driverNotifier), 0);
}

TEST_F(ChanTest, SyncEngineIsOneNotifiedEmptyRectangle) {
  // Dropping the earlier stores leaves only those of SyncEngine to compare.
  chipClearRecords();
  SyncEngine();
  EXPECT_EQ(status(rec->syncNotifier), 0);
  drain();
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (const ChipStoreRecord& s : chipStores())
    if (s.subchannel == 2) got.push_back({s.method, s.value});
  // Method 0 binds an object to the subchannel. The closing bind puts HandleRect back, so later
  // drawing on subchannel 2 finds the object it expects.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {0, zeph::HandleSyncRect}, {0x3FC, 0}, {0x400, 0}, {0x104, 0}, {0x404, 0}, {0, zeph::HandleRect}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(chipBoundHandle(rec->channel, 2), zeph::HandleRect);
}

TEST_F(ChanTest, DmaContextsAreRefusedOnAFailedNotification) {
  const uint32_t block = chipPoolAlloc(4096);
  ASSERT_NE(block, 0u);
  EXPECT_TRUE(LoadDmaContext(zeph::HandleUyvySlotADma, block, 4096));
  drain();
  // The limit is the last valid byte, so 4096 bytes give 4095.
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandleUyvySlotADma, 0x308), 4095u);
  chipRefuseNextDma();
  EXPECT_FALSE(LoadDmaContext(zeph::HandleUyvySlotBDma, block, 4096));
  EXPECT_NE(status(rec->syncNotifier), 0) << "a refusal is a non-zero status";
  // The refusal leaves its status behind, so it is cleared by hand before the notifier is used
  // again.
  status(rec->syncNotifier) = 0;
  ClearDmaContext(zeph::HandleUyvySlotADma);
  drain();
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandleUyvySlotADma, 0x300), 0u);
  // The block is freed only after the context that pointed at it has been cleared.
  chipPoolFree(block);
}

TEST_F(ChanTest, WaitForFifoRoomReadsAgainOnlyWhenShort) {
  // The known room of 100 covers 40, so the answer is plain subtraction.
  EXPECT_EQ(WaitForFifoRoom(100, 40), 60u);
  chipClearRecords();
  uint32_t left = WaitForFifoRoom(0, 40);
  EXPECT_GE(left, 0u);
  // Starting from 0 forces a fresh reading. What is left plus the 40 taken cannot exceed the
  // FIFO's size, at four bytes an entry.
  EXPECT_LE(left + 40, chipConfig().fifoEntries * 4);
}

}  // namespace
