// The display driver stand-in: the record's outside fields, modes, vmiData, escape and hooks.
#include <gtest/gtest.h>

#include "platform/chip/chip.h"
#include "platform/chip/numbers.h"
#include "platform/chip/zephapi.h"
#include "platform/display16/display16.h"
#include "platform/win32/system.h"
#include "platform/win32/win32.h"

namespace {

// Each test starts from default win32 and chip settings and ends with the display closed. The
// teardown fails any test that left a chip fault recorded, so the bodies need not check for faults
// themselves.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    chipConfigure(ChipConfig());
  }
  void TearDown() override {
    // Closing comes before the fault check, so a fault raised while closing fails the test too.
    display16Close();
    EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
  }
  // Gives nullptr when the mode is refused, so callers assert on the result before reading the
  // record.
  GlobalDeviceRecord* open(uint32_t w = 640, uint32_t h = 480, uint32_t bpp = 16) {
    Display16Config c;
    c.width = w;
    c.height = h;
    c.bpp = bpp;
    return display16Open(c);
  }
};

TEST_F(Display, RecordAndNotifiersLieInTheDisplayDriversMemory) {
  GlobalDeviceRecord* r = open();
  ASSERT_NE(r, nullptr);
  const ChipArena& a = chipArena();
  EXPECT_EQ(chipAddr(r, sizeof *r), display16RecordAddress());
  EXPECT_GE(display16RecordAddress(), a.driverBase);
  EXPECT_EQ(r->notifierBlock, a.driverBase);
  EXPECT_NE(chipPtr(r->notifierBlock, kNotifierBlockBytes), nullptr);
  EXPECT_NE(chipPtr(r->driverNotifier, 16), nullptr);
  // The block's end is exclusive, so a notifier starting exactly there still lies outside it.
  EXPECT_GE(r->driverNotifier, r->notifierBlock + kNotifierBlockBytes);  // not one of the slots
  EXPECT_EQ(r->vidMemBase, a.vidMemBase);
  EXPECT_EQ(r->vidMemEnd, a.vidMemBase + a.vidMemBytes);
  EXPECT_EQ(r->registerWindow, a.registerBase);
  EXPECT_EQ(r->dmaSelector, kChipDisplaySelector);
  EXPECT_NE(r->pDevice, nullptr);
  const DWORD codes[7] = {FOURCC_IV31, FOURCC_IV32, FOURCC_IF09, FOURCC_YVU9, FOURCC_YV12, FOURCC_YUY2, FOURCC_UYVY};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r->fourCcCodes[i], codes[i]) << i;
  EXPECT_EQ(r->modeChanged, 1u);  // the first mode counts as a change
  EXPECT_EQ(r->channel, 0u);
}

// At 16 bits the colours are 5-5-5: 0x7C00, 0x3E0 and 0x1F together make the mask 0x7FFF. At 8
// bits the pixel is a palette index, so the three channel masks are zero.
TEST_F(Display, ModeFieldsPerDepth) {
  struct Case {
    uint32_t bpp;
    uint32_t mask;
    DWORD r, g, b;
  };
  for (const Case& c : {Case{8, 0xFF, 0, 0, 0}, Case{16, 0x7FFF, 0x7C00, 0x3E0, 0x1F},
                        Case{32, 0xFFFFFF, 0xFF0000, 0xFF00, 0xFF}}) {
    GlobalDeviceRecord* r = open(640, 480, c.bpp);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bitsPerPixel, c.bpp);
    EXPECT_EQ(r->colourMask, c.mask);
    EXPECT_EQ(r->displayWidth, 640u);
    EXPECT_EQ(r->displayHeight, 480u);
    EXPECT_GE(r->clipHeight, 480u);
    // The visible picture takes 307200 bytes at 8 bits, 614400 at 16 and 1228800 at 32. The heap
    // must start at or after its end, or surfaces would overwrite the screen.
    uint32_t primary = 640 * 480 * c.bpp / 8;
    EXPECT_GE(r->heapStart, r->vidMemBase + primary);
    EXPECT_LT(r->heapStart, r->vidMemEnd);
    const VIDMEMINFO& v = r->halInfo.vmiData;
    EXPECT_EQ(v.lDisplayPitch, static_cast<LONG>(640 * c.bpp / 8));
    EXPECT_EQ(v.fpPrimary, r->vidMemBase);
    EXPECT_EQ(v.ddpfDisplay.dwRGBBitCount, c.bpp);
    EXPECT_EQ(v.ddpfDisplay.dwRBitMask, c.r);
    EXPECT_EQ(v.ddpfDisplay.dwGBitMask, c.g);
    EXPECT_EQ(v.ddpfDisplay.dwBBitMask, c.b);
    EXPECT_EQ(v.ddpfDisplay.dwFlags & DDPF_PALETTEINDEXED8, c.bpp == 8 ? DDPF_PALETTEINDEXED8 : 0u);
    ASSERT_EQ(v.dwNumHeaps, 1u);
    EXPECT_EQ(v.pvmList[0].fpStart, r->heapStart);
    // fpEnd names the heap's last byte, while vidMemEnd is one past the end of video memory, hence
    // the 1 taken off.
    EXPECT_EQ(v.pvmList[0].fpEnd, r->vidMemEnd - 1u);
    EXPECT_EQ(chipDisplayMode().bpp, c.bpp);
  }
}

TEST_F(Display, ModesThatDoNotFitAreRefused) {
  GlobalDeviceRecord* r = open();
  ASSERT_NE(r, nullptr);
  // Opening left the flag at 1. Cleared here, it would show a refused mode that still reported a
  // change.
  r->modeChanged = 0;
  uint32_t heap = r->heapStart;
  EXPECT_FALSE(display16SetMode(2048, 2048, 32));  // 16 MB on a 4 MB card
  EXPECT_FALSE(display16SetMode(640, 480, 24));
  EXPECT_FALSE(display16SetMode(0, 480, 16));
  EXPECT_EQ(r->modeChanged, 0u);
  EXPECT_EQ(r->heapStart, heap);
  EXPECT_EQ(r->displayWidth, 640u);
  EXPECT_EQ(open(2048, 2048, 32), nullptr);
}

TEST_F(Display, ModeSetWipesTheDriversObjectsButItsOwn) {
  GlobalDeviceRecord* r = open();
  r->channel = ZephapiOpenChannel(0);
  chipStore32(r->channel, 62);
  chipStore32(r->channel + 0x300, 0x80023F00);
  chipRun();
  // Cleared so that the 1 expected below can come only from the mode set, not from the opening.
  r->modeChanged = 0;
  uint32_t heap = r->heapStart;
  ASSERT_TRUE(display16SetMode(800, 600, 16));
  EXPECT_EQ(chipObjectHandles(r->channel), std::vector<uint32_t>{kChipResourceNotifierDma});
  EXPECT_EQ(r->modeChanged, 1u);
  // The picture grows from 614400 to 960000 bytes (800 * 600 * 2), which pushes the heap's start
  // up.
  EXPECT_GT(r->heapStart, heap);
  EXPECT_EQ(r->halInfo.vmiData.dwDisplayWidth, 800u);
}

TEST_F(Display, EscapeReachesTheDisplayDriver) {
  open();
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ExtEscape(dc, 0x6981, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(ExtEscape(dc, 0x1234, 0, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  // Two escapes were sent, but only the one answered with 1 is counted.
  EXPECT_EQ(display16EscapeCount(), 1);
  EXPECT_EQ(win32DcsHeld(), 0);
}

TEST_F(Display, HooksDisturbTheDriver) {
  GlobalDeviceRecord* r = open();
  // The channel must be open first: the bindings checked below are read through it.
  r->channel = ZephapiOpenChannel(0);
  display16DisturbObjects();
  EXPECT_EQ(r->objectsDisturbed, 1);
  for (uint32_t sub = 1; sub <= 6; ++sub) EXPECT_EQ(chipBoundHandle(r->channel, sub), 0xFFDu) << sub;
  EXPECT_EQ(r->fifoFree, 512);
  display16LoseD3dState();
  EXPECT_EQ(r->d3dStateLost, 1);
  display16ArmDriverNotifier(1000);
  EXPECT_EQ(r->pendingNotifiers & 1, 1);
  // Byte 15 is the last of the notifier's 16. It reads 0xFF while the notifier is pending and 0
  // once the simulated clock has moved on by the 1000 it was armed with.
  EXPECT_EQ(chipLoad8(r->driverNotifier + 15), 0xFF);
  win32AdvanceClock(1000);
  EXPECT_EQ(chipLoad8(r->driverNotifier + 15), 0);
}

TEST_F(Display, PaletteFeedsTheScanOut) {
  GlobalDeviceRecord* r = open(640, 480, 8);
  uint32_t red = 0xFF0000;
  // Sets a single entry, number 7. The pixel written next holds that index, so the scan-out must
  // turn it into red, while its untouched neighbour stays black.
  display16SetPalette(7, 1, &red);
  *static_cast<uint8_t*>(chipPtr(r->vidMemBase, 1)) = 7;
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(chipScanOut(&rgb, &w, &h));
  EXPECT_EQ(rgb[0], 0xFF0000u);
  EXPECT_EQ(rgb[1], 0u);
}

// Needs no fixture: only field sizes are checked, on a record that no driver has filled. Fields
// holding chip addresses must stay 4 bytes even where host pointers take 8.
TEST(DeviceRecordWidths, HostPointersArePointerSizedAddressesAre32Bits) {
  GlobalDeviceRecord r{};
  EXPECT_EQ(sizeof(r.pDevice), sizeof(void*));
  EXPECT_EQ(sizeof(r.overlayOwner), sizeof(void*));
  EXPECT_EQ(sizeof(r.cachedContext), sizeof(void*));
  EXPECT_EQ(sizeof(r.yv12BufferHandle), sizeof(void*));
  EXPECT_EQ(sizeof(r.systemBufferHandle), sizeof(void*));
  EXPECT_EQ(sizeof(r.channel), 4u);
  EXPECT_EQ(sizeof(r.vidMemBase), 4u);
  EXPECT_EQ(sizeof(r.scanoutAddress), 4u);
  EXPECT_EQ(sizeof(r.pendingNotifiers), 2u);
  EXPECT_EQ(sizeof(r.bitsPerPixel), 2u);
  EXPECT_EQ(sizeof(r.dmaSelector), 2u);
  EXPECT_EQ(sizeof(r.chipResetBusy), 1u);
  // Seven codes of 4 bytes each.
  EXPECT_EQ(sizeof(r.fourCcCodes), 28u);
}

}  // namespace
