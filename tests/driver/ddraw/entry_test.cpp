// Driver entry and HAL information: DriverInit's paths, the tables and capabilities, the
// driver-information replies and the miscellaneous and kernel callbacks.
#include <cstring>

#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

// Adds nothing to the fixture and does not boot in SetUp(), because some tests need to arrange the
// record or a failure before DriverInit() runs.
class EntryTest : public DriverTest {};

TEST_F(EntryTest, DllEntryAttachesDetachesAndIgnoresOtherReasons) {
  win32Configure({});
  win32ClearSystemCalls();
  int instance = 0;
  // The reasons are the Windows codes: 1 is process attach, 0 process detach, 2 thread attach and
  // 3 thread detach. Attach must store the instance and turn off thread notifications; all four
  // return 1.
  EXPECT_EQ(HalDllMain(&instance, 1, nullptr), 1);
  EXPECT_EQ(gInstance, &instance);
  ASSERT_FALSE(win32SystemCalls().empty());
  EXPECT_EQ(win32SystemCalls()[0].call, Win32Call::DisableThreadLibraryCalls);
  EXPECT_EQ(HalDllMain(&instance, 0, nullptr), 1);
  EXPECT_EQ(HalDllMain(&instance, 2, nullptr), 1);
  EXPECT_EQ(HalDllMain(&instance, 3, nullptr), 1);
}

TEST_F(EntryTest, WithoutAChannelDriverInitFailsAfterTheEscape) {
  // The steps are done by hand instead of through boot(), so that the channel failure can be
  // switched on after the display record is opened and before DriverInit() runs.
  win32Configure({});
  chipConfigure({});
  rec = display16Open({});
  ASSERT_NE(rec, nullptr);
  zephapiFailOpen(true);
  EXPECT_EQ(DriverInit(display16RecordAddress()), 0u);
  zephapiFailOpen(false);
  // One escape shows that DriverInit() got as far as talking to the display driver. The failure
  // after it must still give back the device context.
  EXPECT_EQ(display16EscapeCount(), 1);
  EXPECT_EQ(win32DcsHeld(), 0) << "the escape's device context is released";
  EXPECT_EQ(rec->channel, 0u);
  EXPECT_EQ(rec->videoPortFree, 1u);
  // A successful init sets this size to 460, so 0 shows that the failure came before the HAL
  // tables were written.
  EXPECT_EQ(rec->halInfo.dwSize, 0u) << "the HAL records are not filled";
  EXPECT_EQ(rec->chipResetBusy, 1);
}

TEST_F(EntryTest, AModeChangePendingAtInitDefersTheChipObjects) {
  boot();
  EXPECT_EQ(rec->modeChanged, 1u);
  EXPECT_EQ(rec->chipInitialized, 0u) << "no chip objects exist yet";
  // At this point the channel holds the display driver's own context and nothing else. The HAL's
  // objects wait for settle() because the mode change is still pending.
  EXPECT_EQ(chipObjectHandles(rec->channel), std::vector<uint32_t>{zeph::HandleDriverNotifierDma});
  settle();
  EXPECT_TRUE(chipObjectExists(rec->channel, zeph::HandlePrimaryFlip));
  EXPECT_EQ(rec->chipInitialized, 1u);
  EXPECT_EQ(rec->chipResetBusy, 0);
}

// A client that opens the driver and releases it before any surface call: the teardown deletes
// only what was made.
TEST_F(EntryTest, ADriverDestroyedBeforeAnySurfaceCallDeletesNothingItNeverMade) {
  // There is no settle() here, so the channel is open while the chip objects have not been built.
  // Teardown has to tell these two states apart.
  boot();
  ASSERT_EQ(rec->modeChanged, 1u);
  const uint32_t ch = rec->channel;
  DDHAL_DESTROYDRIVERDATA d{};
  d.lpDD = &dd->gbl;
  EXPECT_EQ(HalDestroyDriver(&d), 1u);
  drain();
  // Deleting a handle that was never created would show up here as a chip fault. The channel must
  // be closed all the same.
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
  EXPECT_FALSE(chipChannelOpen(ch));
  EXPECT_EQ(rec->chipInitialized, 0u);
}

TEST_F(EntryTest, ResetInsideDriverInitTakesThePitchFromTheMode) {
  win32Configure({});
  chipConfigure({});
  Display16Config dc;
  dc.width = 800, dc.height = 600, dc.bpp = 32;
  rec = display16Open(dc);
  ASSERT_NE(rec, nullptr);
  // Clearing the flag before DriverInit() makes it build the chip objects itself instead of
  // leaving them to a later call.
  rec->modeChanged = 0;
  ASSERT_EQ(DriverInit(display16RecordAddress()), 1u);
  // Time passes and the chip runs before the object methods are read, so that the work queued by
  // the init has taken effect.
  win32AdvanceClock(20000);
  chipRun();
  EXPECT_EQ(rec->chipResetBusy, 0);
  // 800 pixels at 32 bits make 800 * 4 = 3200 bytes. The flip object and the destination surface
  // must agree on it.
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandlePrimaryFlip, 0x314), 3200u);
  EXPECT_EQ(chipObjectMethod(rec->channel, zeph::HandleSurfaceDst, 0x308), 3200u);
}

TEST_F(EntryTest, HalInfoTablesAndCapabilities) {
  boot();
  const DDHALINFO& h = rec->halInfo;
  EXPECT_EQ(h.dwSize, 460u);
  EXPECT_EQ(h.lpDDCallbacks, &rec->ddCallbacks);
  EXPECT_EQ(h.lpDDSurfaceCallbacks, &rec->surfaceCallbacks);
  EXPECT_EQ(h.lpDDPaletteCallbacks, &rec->paletteCallbacks);
  EXPECT_EQ(h.lpPDevice, rec->pDevice);
  EXPECT_EQ(h.dwFlags & DDHALINFO_GETDRIVERINFOSET, DDHALINFO_GETDRIVERINFOSET);
  EXPECT_EQ(h.GetDriverInfo, &HalGetDriverInfo);
  EXPECT_EQ(h.dwModeIndex, 0xFFFFFFFFu);
  EXPECT_EQ(rec->ddCallbacks.dwSize, 0x30u);
  // The flags must match the pointers. In DirectDraw's bits 0xB3 contains 0x2 for CreateSurface
  // but not 0x4 for SetColorKey, which is null below.
  EXPECT_EQ(rec->ddCallbacks.dwFlags, 0xB3u);
  EXPECT_EQ(rec->ddCallbacks.CreateSurface, &HalCreateSurface);
  EXPECT_EQ(rec->ddCallbacks.SetColorKey, nullptr);
  EXPECT_EQ(rec->surfaceCallbacks.dwSize, 0x40u);
  // The same rule holds here: 0xF7B contains 0x8 for Lock and lacks 0x4 for SetClipList, whose
  // pointer is null.
  EXPECT_EQ(rec->surfaceCallbacks.dwFlags, 0xF7Bu);
  EXPECT_EQ(rec->surfaceCallbacks.Lock, &HalLock);
  EXPECT_EQ(rec->surfaceCallbacks.SetClipList, nullptr);
  EXPECT_EQ(rec->paletteCallbacks.dwSize, 0x10u);
  const DDCORECAPS& c = h.ddCaps;
  struct Cap { const char* name; DWORD got, want; };
  // Each row carries its field name so that a failure says which capability differs. The overlay
  // stretch limits are in thousandths, so 1000 is a factor of 1 and 20000 a factor of 20.
  for (const Cap& k : {Cap{"dwCaps", c.dwCaps, 0x94427FE3}, Cap{"dwCaps2", c.dwCaps2, 0x82C},
                       Cap{"dwCKeyCaps", c.dwCKeyCaps, 0x290}, Cap{"dwFXCaps", c.dwFXCaps, 0x128554A0},
                       Cap{"dwFXAlphaCaps", c.dwFXAlphaCaps, 2}, Cap{"dwSVBCaps", c.dwSVBCaps, 0x94427FE3},
                       Cap{"dwSVBCaps2", c.dwSVBCaps2, 0x800}, Cap{"ddsCaps", c.ddsCaps.dwCaps, 0x52FAF4},
                       Cap{"dwAlignStrideAlign", c.dwAlignStrideAlign, 128},
                       Cap{"dwZBufferBitDepths", c.dwZBufferBitDepths, 0x400},
                       Cap{"dwNumFourCCCodes", c.dwNumFourCCCodes, 7},
                       Cap{"dwMinOverlayStretch", c.dwMinOverlayStretch, 1000},  // the stand-in's clocks: any stretch
                       Cap{"dwMaxOverlayStretch", c.dwMaxOverlayStretch, 20000},
                       Cap{"dwMaxHwCodecStretch", c.dwMaxHwCodecStretch, 4095000},
                       Cap{"dwMaxVideoPorts", c.dwMaxVideoPorts, 1}, Cap{"dwVidMemTotal", c.dwVidMemTotal, 0},
                       Cap{"dwCurrVisibleOverlays", c.dwCurrVisibleOverlays, 0}})
    EXPECT_EQ(k.got, k.want) << k.name;
  // The thirteen ROPs, in both masks.
  const uint8_t rops[13] = {0xCC, 0x33, 0xEE, 0x88, 0x66, 0x55, 0xBB, 0x11, 0x44, 0xF0, 0x5A, 0x00, 0xFF};
  DWORD want[8] = {};
  // The mask is 256 bits in eight words: code r is bit r % 32 of word r / 32. For example 0xCC is
  // 204, which lands in word 6 at bit 12.
  for (uint8_t r : rops) want[r / 32] |= 1u << (r % 32);
  EXPECT_EQ(std::memcmp(c.dwRops, want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(c.dwSVBRops, want, sizeof want), 0);
  EXPECT_EQ(want[0], 0x00020001u) << "0x00 and 0x11";
  EXPECT_EQ(h.vmiData.dwOffscreenAlign, 128u);
  EXPECT_NE(h.lpD3DGlobalDriverData, 0u) << "the Direct3D side's tables";
  EXPECT_NE(h.lpD3DHALCallbacks, 0u);
}

TEST(RopMask, SetsOneBitPerCode) {
  // The codes cover both ends and a word boundary: 0x00 is bit 0 of word 0, 0x21 is 33 and so bit
  // 1 of word 1, and 0xFF is bit 31 of word 7. Words that no code falls in must stay 0.
  const uint8_t codes[3] = {0x00, 0x21, 0xFF};
  DWORD mask[8] = {};
  BuildRopMask(codes, mask, 3);
  EXPECT_EQ(mask[0], 1u);
  EXPECT_EQ(mask[1], 2u);
  EXPECT_EQ(mask[7], 0x80000000u);
  EXPECT_EQ(mask[3], 0u);
}

class DriverInfoTest : public DriverTest {
 protected:
  void SetUp() override { boot(); }
  // Sends one information query and returns its ddRVal, with the reported size passed back through
  // actual. It also checks that the handler returns 1, which holds even for queries answered with
  // an error.
  HRESULT ask(const GUID& g, void* out, DWORD expected, DWORD* actual) {
    DDHAL_GETDRIVERINFODATA d{};
    d.guidInfo = g;
    d.dwExpectedSize = expected;
    d.lpvData = out;
    // A planted value: if it comes back, the handler did not write the actual size.
    d.dwActualSize = 0xDEAD;
    EXPECT_EQ(HalGetDriverInfo(&d), 1u);
    *actual = d.dwActualSize;
    return d.ddRVal;
  }
};

TEST_F(DriverInfoTest, MiscellaneousCallbacksClampedToTheExpectedSize) {
  DDHAL_DDMISCELLANEOUSCALLBACKS r{};
  // This fake pointer is a marker at byte 16, just past the 16 bytes asked for. A reply that
  // ignored the expected size would overwrite it.
  r.GetHeapAlignment = reinterpret_cast<DdCallback<DDHAL_GETHEAPALIGNMENTDATA>>(1);
  DWORD actual = 0;
  EXPECT_EQ(ask(GUID_MiscellaneousCallbacks, &r, 16, &actual), DD_OK);
  // The actual size reports the full 24 bytes even though 16 were delivered, while dwSize inside
  // the reply gives the clamped length.
  EXPECT_EQ(actual, 24u);
  EXPECT_EQ(r.dwSize, 16u);
  // 6 is 2 for UpdateNonLocalHeap plus 4 for GetHeapAlignment. The flags are not reduced when the
  // reply is cut short, so they still announce the callback that did not fit.
  EXPECT_EQ(r.dwFlags, 6u);
  EXPECT_EQ(r.UpdateNonLocalHeap, &HalUpdateNonLocalHeap);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.GetHeapAlignment), 1u) << "byte 16 on is not delivered";
  DDHAL_DDMISCELLANEOUSCALLBACKS full{};
  EXPECT_EQ(ask(GUID_MiscellaneousCallbacks, &full, 24, &actual), DD_OK);
  EXPECT_EQ(full.dwSize, 24u);
  EXPECT_EQ(full.GetHeapAlignment, &HalGetHeapAlignment);
  EXPECT_EQ(full.GetAvailDriverMemory, nullptr);
}

TEST_F(DriverInfoTest, VideoPortCallbacksAndCaps) {
  DDHAL_DDVIDEOPORTCALLBACKS cb{};
  DWORD actual = 0;
  EXPECT_EQ(ask(GUID_VideoPortCallbacks, &cb, 72, &actual), DD_OK);
  EXPECT_EQ(actual, 72u);
  // 0x3EBF lacks 0x100, the bit for GetVideoPortLine, in step with its null pointer.
  EXPECT_EQ(cb.dwFlags, 0x3EBFu);
  EXPECT_EQ(cb.CanCreateVideoPort, &HalCanCreateVideoPort);
  EXPECT_EQ(cb.WaitForVideoPortSync, &HalWaitForVideoPortSync);
  EXPECT_EQ(cb.GetVideoPortLine, nullptr);

  DDVIDEOPORTCAPS caps{};
  caps.dwSize = 0x1234;
  // Unlike the miscellaneous callbacks, which are clamped, the port capabilities need the exact
  // size. 64 instead of 72 writes neither data nor actual size.
  EXPECT_EQ(ask(GUID_VideoPortCaps, &caps, 64, &actual), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(caps.dwSize, 0x1234u) << "no data for a wrong size";
  EXPECT_EQ(actual, 0xDEADu);
  EXPECT_EQ(ask(GUID_VideoPortCaps, &caps, 72, &actual), DD_OK);
  EXPECT_EQ(actual, 72u);
  EXPECT_EQ(caps.dwSize, 72u);
  EXPECT_EQ(caps.dwFlags, 0x7Fu);
  EXPECT_EQ(caps.dwMaxWidth, 720u);
  EXPECT_EQ(caps.dwMaxHeight, 240u);
  EXPECT_EQ(caps.dwFX, 0x30189u);
  EXPECT_EQ(caps.dwPreshrinkYStep, 1024u);
  EXPECT_EQ(caps.dwReserved2, 0u);
}

TEST_F(DriverInfoTest, KernelCallbacksAndCaps) {
  DDHAL_DDKERNELCALLBACKS k{};
  DWORD actual = 0;
  // The structure and the actual size are filled in although the result is
  // DDERR_CURRENTLYNOTAVAIL. Code that reads this reply cannot treat the error as meaning
  // untouched memory.
  EXPECT_EQ(ask(GUID_KernelCallbacks, &k, 16, &actual), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(actual, 16u);
  EXPECT_EQ(k.dwSize, 16u);
  EXPECT_EQ(k.dwFlags, 0u);
  // This has to be an ASSERT, since the pointer is called a few lines below.
  ASSERT_EQ(k.SyncSurfaceData, &HalSyncSurfaceData);
  DDHAL_SYNCSURFACEDATA s{};
  // The -1 proves that the callback itself stores DD_OK. The return value 0 is DirectDraw's code
  // for a call the driver did not handle.
  s.ddRVal = -1;
  EXPECT_EQ(k.SyncSurfaceData(&s), 0u);
  EXPECT_EQ(s.ddRVal, DD_OK);
  DDHAL_SYNCVIDEOPORTDATA v{};
  v.ddRVal = -1;
  EXPECT_EQ(k.SyncVideoPortData(&v), 0u);
  EXPECT_EQ(v.ddRVal, DD_OK);

  // The 99s show whether the reply was written. Size 16 leaves them alone, and the exact size of
  // 12 replaces them with the size and two zero masks, though both calls return the same error.
  DDKERNELCAPS caps{99, 99, 99};
  EXPECT_EQ(ask(GUID_KernelCaps, &caps, 16, &actual), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(caps.dwSize, 99u);
  EXPECT_EQ(ask(GUID_KernelCaps, &caps, 12, &actual), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(actual, 12u);
  EXPECT_EQ(caps.dwSize, 12u);
  EXPECT_EQ(caps.dwCaps, 0u);
  EXPECT_EQ(caps.dwIRQCaps, 0u);
}

TEST_F(DriverInfoTest, AnUnknownIdentifierIsNotAvailable) {
  // Only Data1 is altered, so the identifier still matches a known one in its other fields. A
  // comparison that skipped Data1 would wrongly accept it.
  GUID other = GUID_MiscellaneousCallbacks;
  other.Data1 ^= 0xFFFF;
  char buf[64] = {};
  DWORD actual = 0;
  EXPECT_EQ(ask(other, buf, 64, &actual), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(ask(GUID_D3DCallbacks2, buf, 28, &actual), DD_OK) << "answered by the Direct3D side";
}

TEST_F(EntryTest, HeapAlignmentOnlyForHeapZero) {
  boot();
  DDHAL_GETHEAPALIGNMENTDATA d{};
  d.dwHeap = 1;
  // The planted 77 must survive both calls: the handler fills in the alignments but leaves the
  // caller's dwSize as it is.
  d.Alignment.dwSize = 77;
  // A refused heap gives return value 0 together with an error in ddRVal, while the accepted heap
  // gives 1 and DD_OK.
  EXPECT_EQ(HalGetHeapAlignment(&d), 0u);
  EXPECT_EQ(d.ddRVal, DDERR_INVALIDPARAMS);
  d.dwHeap = 0;
  EXPECT_EQ(HalGetHeapAlignment(&d), 1u);
  EXPECT_EQ(d.ddRVal, DD_OK);
  EXPECT_EQ(d.Alignment.dwSize, 77u);
  // The mask names the surface kinds the reply covers. It includes the execute buffer bit
  // 0x800000, although that entry's start alignment is 0.
  EXPECT_EQ(d.Alignment.ddsCaps.dwCaps, 0x8210D2u);
  EXPECT_EQ(d.Alignment.ExecuteBuffer.Linear.dwStartAlignment, 0u);
  EXPECT_EQ(d.Alignment.Texture.Linear.dwPitchAlignment, 128u);
  EXPECT_EQ(d.Alignment.Offscreen.Linear.dwStartAlignment, 128u);
  // Flip targets need a stricter start than offscreen surfaces, 1024 against 128 bytes, but share
  // the same pitch alignment.
  EXPECT_EQ(d.Alignment.FlipTarget.Linear.dwStartAlignment, 1024u);
  EXPECT_EQ(d.Alignment.FlipTarget.Linear.dwPitchAlignment, 128u);
}

TEST_F(EntryTest, NonLocalHeapPlacesTheAgpAperture) {
  boot();
  DDHAL_UPDATENONLOCALHEAPDATA d{};
  // Heap 0 is answered with success but must have no effect: both the record and the AGP value
  // stay 0. Only heap 1 below moves the aperture.
  d.dwHeap = 0;
  d.fpGARTLin = 0x1234000;
  d.fpGARTDev = 0x5678000;
  d.ddRVal = -1;
  EXPECT_EQ(HalUpdateNonLocalHeap(&d), 1u);
  EXPECT_EQ(d.ddRVal, DD_OK);
  EXPECT_EQ(rec->agpLinearBase, 0u);
  EXPECT_EQ(zephapiAgpValue(44), 0u);
  d.dwHeap = 1;
  EXPECT_EQ(HalUpdateNonLocalHeap(&d), 1u);
  EXPECT_EQ(rec->agpLinearBase, 0x1234000u);
  EXPECT_EQ(rec->agpDeviceBase, 0x5678000u);
  // The device address goes to value 44 and the linear address to 45. The two inputs differ so
  // that a swap would be caught.
  EXPECT_EQ(zephapiAgpValue(44), 0x5678000u);
  EXPECT_EQ(zephapiAgpValue(45), 0x1234000u);
  // 0x1FFFFFF is 32 MB less one, an inclusive limit that does not come from any field set in this
  // request.
  EXPECT_EQ(zephapiAgpValue(46), 0x1FFFFFFu);
}

}  // namespace
