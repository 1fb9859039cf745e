// DirectDraw's heaps: first fit, 1024-aligned, unknown frees, exhaustion; clamped replies.
#include <gtest/gtest.h>

#include "platform/ddhal/ddraw.h"

namespace {

// Gives each test a zeroed driver record with only heap 0 set. Faults and the exhaustion switch
// live outside that record, so SetUp has to reset them too.
class Heaps : public ::testing::Test {
 protected:
  void SetUp() override {
    ddhalClearFaults();
    ddHeapExhaust(false);
    ddHeapSet(&dd, 0, 0x100000, 0x110000);  // 64 KB
  }
  void TearDown() override { ddHeapsRelease(&dd); }
  DDRAWI_DIRECTDRAW_GBL dd{};
};

// Blocks start on multiples of 1024. 3000 bytes from 0x100400 end at 0x100FB8, so c goes to
// 0x101000. Freeing b opens a hole of 3072 bytes, which 2048 and then 64 * 16 = 1024 fill exactly.
TEST_F(Heaps, FirstFitOnAlignedStarts) {
  FLATPTR a = DDHAL32_VidMemAlloc(&dd, 0, 100, 1);
  FLATPTR b = DDHAL32_VidMemAlloc(&dd, 0, 3000, 1);
  FLATPTR c = DDHAL32_VidMemAlloc(&dd, 0, 10, 1);
  EXPECT_EQ(a, 0x100000u);
  EXPECT_EQ(b, 0x100400u);
  EXPECT_EQ(c, 0x101000u);
  DDHAL32_VidMemFree(&dd, 0, b);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 2048, 1), 0x100400u);  // the hole is reused
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 64, 16), 0x100C00u);  // width x height bytes
  EXPECT_EQ(ddHeapAllocations(&dd, 0), 4);
  EXPECT_TRUE(ddhalFaults().empty());
}

// Failure is address 0, whether the block is too big, the heap is full or absent, or the switch is
// on. One byte over 64 KB fails where exactly 64 KB fits.
TEST_F(Heaps, FullHeapAbsentHeapAndTheSwitch) {
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 0x10001, 1), 0u);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 0x10000, 1), 0x100000u);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 1, 1), 0u);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 1, 1, 1), 0u);  // no AGP heap placed
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 2, 1, 1), 0u);
  ddHeapSet(&dd, 1, 0x200000, 0x300000);
  ddHeapExhaust(true);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 1, 1, 1), 0u);
  ddHeapExhaust(false);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 1, 1, 1), 0x200000u);
  // Free space counts the bytes asked for, not the 1024 step: one byte taken leaves 0xFFFFF.
  EXPECT_EQ(ddHeapFreeBytes(&dd, 1), 0x100000u - 1);
}

// Three kinds of bad free each record one fault: an address inside a block, the right address in
// the wrong heap, and a second free. The good free between them records none.
TEST_F(Heaps, UnknownFreeIsAFaultAndChangesNothing) {
  FLATPTR a = DDHAL32_VidMemAlloc(&dd, 0, 100, 1);
  DDHAL32_VidMemFree(&dd, 0, a + 4);
  DDHAL32_VidMemFree(&dd, 1, a);
  ASSERT_EQ(ddhalFaults().size(), 2u);
  EXPECT_EQ(ddHeapAllocations(&dd, 0), 1);
  DDHAL32_VidMemFree(&dd, 0, a);
  DDHAL32_VidMemFree(&dd, 0, a);  // twice
  EXPECT_EQ(ddhalFaults().size(), 3u);
}

TEST_F(Heaps, ResettingAHeapForgetsItsBlocks) {
  DDHAL32_VidMemAlloc(&dd, 0, 100, 1);
  ddHeapSet(&dd, 0, 0x100000, 0x120000);
  // The old block is not carried into the new range, so its address can be handed out again at
  // once.
  EXPECT_EQ(ddHeapAllocations(&dd, 0), 0);
  EXPECT_EQ(DDHAL32_VidMemAlloc(&dd, 0, 100, 1), 0x100000u);
}

// The number of words is the smaller of n and 24, divided by 4 and rounded down: 19 bytes give 4
// and 100 give 6. It follows n and not dwSize, which stays 16 in every case.
TEST(Replies, ClampedCopyDeliversWholeWordsOfTheNarrowLayout) {
  DDHAL_DDMISCELLANEOUSCALLBACKS misc{};
  misc.dwSize = 16;
  misc.dwFlags = 6;
  // These addresses are only compared, never called.
  misc.UpdateNonLocalHeap = reinterpret_cast<DdCallback<DDHAL_UPDATENONLOCALHEAPDATA>>(0x1234);
  misc.GetHeapAlignment = reinterpret_cast<DdCallback<DDHAL_GETHEAPALIGNMENTDATA>>(0x5678);
  struct Case {
    DWORD n;
    int fields;
    // GetHeapAlignment lies past the fourth word, so a 16-byte copy must leave it null.
    bool heapAlignment;
  };
  for (const Case& c : {Case{16, 4, false}, Case{24, 6, true}, Case{19, 4, false}, Case{100, 6, true}, Case{0, 0, false}}) {
    DDHAL_DDMISCELLANEOUSCALLBACKS out{};
    EXPECT_EQ(ddhalDeliver(misc, &out, c.n), c.fields) << c.n;
    EXPECT_EQ(out.GetHeapAlignment != nullptr, c.heapAlignment) << c.n;
    if (c.fields >= 4) {
      EXPECT_EQ(out.UpdateNonLocalHeap, misc.UpdateNonLocalHeap);
    }
  }
  DDKERNELCAPS caps{12, 0, 0}, got{};
  EXPECT_EQ(ddhalDeliver(caps, &got, 12), 3);
  EXPECT_EQ(got.dwSize, 12u);
}

TEST(Results, ValuesAreDistinctAndNamed) {
  const HRESULT all[] = {DDERR_CURRENTLYNOTAVAIL, DDERR_INVALIDPARAMS, DDERR_OUTOFMEMORY, DDERR_UNSUPPORTED,
                         DDERR_INVALIDPIXELFORMAT, DDERR_INVALIDRECT, DDERR_NOOVERLAYHW, DDERR_OUTOFVIDEOMEMORY,
                         DDERR_SURFACELOST, DDERR_TOOBIGHEIGHT, DDERR_TOOBIGWIDTH, DDERR_UNSUPPORTEDMASK,
                         DDERR_VERTICALBLANKINPROGRESS, DDERR_WASSTILLDRAWING, DDERR_INVALIDSURFACETYPE,
                         DDERR_NOCOLORKEYHW, DDERR_UNSUPPORTEDFORMAT, DDERR_OUTOFCAPS, DDERR_NOTAOVERLAYSURFACE,
                         DDERR_INVALIDPOSITION, DDERR_VIDEONOTACTIVE, DDERR_GENERIC};
  for (size_t i = 0; i < std::size(all); ++i) {
    EXPECT_NE(ddhalResultName(all[i]), nullptr) << i;
    // A failed HRESULT has its top bit set, so as a signed number it is negative.
    EXPECT_LT(all[i], 0) << i;
    // Compares each value with those before it, so every pair is tested once. Two equal codes
    // would be one result to a caller.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]) << i << " " << j;
  }
  EXPECT_STREQ(ddhalResultName(DD_OK), "DD_OK");
  const GUID* guids[] = {&GUID_MiscellaneousCallbacks, &GUID_VideoPortCallbacks, &GUID_VideoPortCaps,
                         &GUID_KernelCallbacks,        &GUID_KernelCaps,         &GUID_D3DCallbacks2,
                         &GUID_D3DExtendedCaps,        &GUID_ColorControlCallbacks};
  for (size_t i = 0; i < std::size(guids); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(*guids[i] == *guids[j]) << i << " " << j;
  EXPECT_EQ(GUID_D3DCallbacks2.Data1, 0x0BA584E1u);
  EXPECT_EQ(GUID_D3DExtendedCaps.Data4[7], 0x29);
}

// Drivers and DirectDraw share these records byte for byte, so a field added or resized here would
// shift everything after it.
TEST(Records, PublishedSizes) {
  EXPECT_EQ(sizeof(DDCORECAPS), DDCORECAPS_SIZE32);
  EXPECT_EQ(sizeof(DDPIXELFORMAT), DDPIXELFORMAT_SIZE32);
  EXPECT_EQ(sizeof(DDVIDEOPORTCAPS), 72u);
  EXPECT_EQ(sizeof(DDKERNELCAPS), 12u);
  // Pointer-free parts keep the narrow layout's offsets.
  EXPECT_EQ(offsetof(DDCORECAPS, dwRops), 25u * 4);
  // Word 78 is byte 312. Checking a late field catches a size change in any field before it.
  EXPECT_EQ(offsetof(DDCORECAPS, dwSVBCaps2), 78u * 4);
}

}  // namespace
