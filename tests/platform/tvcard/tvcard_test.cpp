// The thunk connection, the selectors and tvlink16's TV encoder model.
#include <gtest/gtest.h>

#include <array>

#include "datakit/registry.h"
#include "platform/tvcard/tvcard.h"
#include "platform/win32/registry.h"
#include "tests/support/guards.h"

namespace {

// Builds a record that isn't connected yet: both signatures, the checksum and the two code offsets
// are filled in, and bytes not written here stay zero.
std::array<uint8_t, kThunkDataBytes> freshRecord(uint32_t checksum = kTvlinkThunkChecksum) {
  std::array<uint8_t, kThunkDataBytes> r{};
  std::memcpy(r.data(), "LS01", 4);
  std::memcpy(r.data() + kThunkChecksumOffset, &checksum, 4);
  std::memcpy(r.data() + kThunkSignature2Offset, "LB01", 4);
  uint32_t a = 36, b = 68;
  std::memcpy(r.data() + kThunkCode1PtrOffset, &a, 4);
  std::memcpy(r.data() + kThunkCode2PtrOffset, &b, 4);
  std::memset(r.data() + kThunkCode1Offset, 0xCC, 64);
  return r;
}

class TvCard : public ::testing::Test {
 protected:
  // The registry is emptied before tvcardConfigure, because configuring picks up the centre,
  // switch and filter stored there; in the other order a test could start with its predecessor's
  // values.
  void SetUp() override {
    regReset();
    displayConfigure(DisplayMode{});
    tvcardConfigure(TvCardConfig{});
  }
  // Calls the 16-bit entry directly, with no record or gate, and joins DX:AX into one 32-bit
  // value.
  uint32_t call(uint32_t slot, uint32_t arg = 0) { return thunkJoin(tvlink16Call(slot, arg)); }
};

TEST_F(TvCard, ConnectsOnlyToAPresentMatchingTvlink16) {
  struct Case {
    const char* what;
    bool installed;
    uint32_t checksum16;
    const char* module;
    const char* data;
    BOOL result;
  };
  // Each failing row differs from the good one in a single field, so a wrong result points at the
  // check concerned.
  for (const Case& c : {Case{"good", true, kTvlinkThunkChecksum, "tvlink16.DLL", "thk_ThunkData16", TRUE},
                        Case{"missing", false, kTvlinkThunkChecksum, "tvlink16.DLL", "thk_ThunkData16", FALSE},
                        Case{"mismatched", true, 0x1234, "tvlink16.DLL", "thk_ThunkData16", FALSE},
                        Case{"other module", true, kTvlinkThunkChecksum, "other16.DLL", "thk_ThunkData16", FALSE},
                        Case{"other record", true, kTvlinkThunkChecksum, "tvlink16.DLL", "thk_Data", FALSE}}) {
    TvCardConfig cfg;
    cfg.tvlink16 = c.installed;
    cfg.checksum16 = c.checksum16;
    tvcardConfigure(cfg);
    // A new record for each row keeps the target written by one connection from showing up in the
    // next.
    auto rec = freshRecord();
    EXPECT_EQ(ThunkConnect32(rec.data(), c.data, c.module, "tvlink32.DLL", nullptr, 1), c.result)
        << c.what;
    // Result, target field and gate must agree: a refused connection leaves the target zero and
    // yields no gate.
    uint32_t target = 0;
    std::memcpy(&target, rec.data() + kThunkTargetOffset, 4);
    EXPECT_EQ(target != 0, c.result == TRUE) << c.what;
    EXPECT_EQ(thunkGateOf(rec.data()) != nullptr, c.result == TRUE) << c.what;
  }
}

TEST_F(TvCard, TheGateReachesTheEntriesAndJoinsTheHalvesHighFirst) {
  auto rec = freshRecord();
  ASSERT_TRUE(ThunkConnect32(rec.data(), "thk_ThunkData16", "tvlink16.DLL", "tvlink32.DLL", nullptr, 1));
  ThunkGate gate = thunkGateOf(rec.data());
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(thunkJoin(gate(rec.data(), TV16_EncoderType, 0)), 1u);
  EXPECT_EQ(thunkJoin(gate(rec.data(), TV16_HasTV, 0)), 1u);
  // A centre of x -1 and y +2 is 0x0002FFFF: DX holds y.
  tvlink16Call(TV16_CenterRestore, 0x0002FFFFu);
  Thunk16Result r = gate(rec.data(), TV16_GetCenter, 0);
  EXPECT_EQ(r.dx, 0x0002);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(thunkJoin(r), 0x0002FFFFu);
  // The first member is the low half: 0x5678 in AX and 0x1234 in DX give 0x12345678.
  EXPECT_EQ(thunkJoin(Thunk16Result{0x5678, 0x1234}), 0x12345678u);
  EXPECT_EQ(tvcardCallLog().back(), "GetCenter() -> 0x0002ffff");
  // After the detach the record no longer reaches anything.
  ASSERT_TRUE(ThunkConnect32(rec.data(), "thk_ThunkData16", "tvlink16.DLL", "tvlink32.DLL", nullptr, 0));
  EXPECT_EQ(thunkGateOf(rec.data()), nullptr);
}

TEST_F(TvCard, DisplayInfoThroughASelectorLeavesNoMapping) {
  DISPLAYINFO di{};
  DWORD seg = SMapLS_IP_EBP_8(&di);
  ASSERT_NE(seg, 0u);
  EXPECT_EQ(tvSelectorsLive(), 1);
  EXPECT_EQ(tvSegmentedToFlat(seg), &di);
  // The call has to come while the mapping lives, since the entry fills di through the segmented
  // address.
  EXPECT_EQ(call(TV16_GetDisplayInfo, seg), 1u);
  SUnMapLS_IP_EBP_8(seg);
  EXPECT_EQ(tvSelectorsLive(), 0);
  EXPECT_EQ(di.diXRes, 1024);
  EXPECT_EQ(di.diYRes, 768);
  EXPECT_EQ(di.diDPI, 96);
  EXPECT_EQ(di.diBpp, 16);
  EXPECT_EQ(call(TV16_GetDisplayInfo, seg), 0u) << "an unmapped address is refused";
  EXPECT_EQ(call(TV16_GetDisplayInfo, 0x12340000u), 0u);
}

TEST_F(TvCard, ThePictureGoesWhereTheModeAndSwitchSay) {
  // A failed ASSERT leaves the test before the reset at the loop's end, so the guard puts the
  // start mode back.
  qxtest::OnExit startMode([] { displayConfigure(DisplayMode{}); });
  struct Case { int encoder; bool on; int w, h; bool tv; };
  // Encoder 1 takes 640x480 and 800x600, encoder 0 only 640x480, and encoder 2 not even that. With
  // the switch off the picture stays on the monitor at any size tried here.
  for (const Case& c : {Case{1, true, 640, 480, true}, Case{1, true, 800, 600, true}, Case{0, true, 800, 600, false},
                        Case{0, true, 640, 480, true}, Case{1, false, 640, 480, false}, Case{1, true, 1024, 768, false},
                        Case{2, true, 640, 480, false}}) {
    TvCardConfig cfg;
    cfg.encoder = c.encoder;
    tvcardConfigure(cfg);
    call(TV16_SetLowResIsTVMode, c.on ? 1 : 0);
    EXPECT_EQ(call(TV16_GetTVState), 0u) << "nothing changes before the mode does";
    DEVMODEA dm{};
    dm.dmPelsWidth = static_cast<DWORD>(c.w);
    dm.dmPelsHeight = static_cast<DWORD>(c.h);
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ASSERT_EQ(ChangeDisplaySettingsA(&dm, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(call(TV16_GetTVState), c.tv ? 1u : 0u) << c.encoder << " " << c.w;
    // Back to 1024x768, so that the next row again begins with the picture off the TV.
    displayConfigure(DisplayMode{});
  }
}

TEST_F(TvCard, CentreMovesOneStepWithinItsLimitsAndRestores) {
  datakit::RegistryFile f;
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128", "TVCentering", 0x0003FFFEu);  // x -2, y +3
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128", "LowResIsTVMode", 1);
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128", "FlickerFilter", 2);
  // The text must be loaded before tvcardConfigure, which takes the stored values over.
  regLoadText(datakit::registryText(f), nullptr);
  tvcardConfigure(TvCardConfig{});
  EXPECT_EQ(call(TV16_GetCenter), 0x0003FFFEu);
  EXPECT_EQ(call(TV16_GetLowResIsTVMode), 1u);
  EXPECT_EQ(call(TV16_GetFlickerFilter), 2u);
  // Right adds 1 to x and up takes 1 from y: (-2, 3) becomes (-1, 2), packed as 0x0002FFFF.
  call(TV16_ShiftImageRight);
  call(TV16_ShiftImageUp);
  EXPECT_EQ(call(TV16_GetCenter), 0x0002FFFFu);
  // Forty steps from y 2 would reach 42, but the centre stops at 32; to the left x stops at -32 in
  // the same way.
  for (int i = 0; i < 40; ++i) call(TV16_ShiftImageDown);
  EXPECT_EQ(tvcardState().centreY, 32);
  for (int i = 0; i < 40; ++i) call(TV16_ShiftImageLeft);
  EXPECT_EQ(tvcardState().centreX, -32);
  // An argument of 0 brings back the centre from the registry, while the gate test passes a packed
  // centre that is taken as it is. CenterReset goes to 0, 0 instead.
  call(TV16_CenterRestore, 0);
  EXPECT_EQ(call(TV16_GetCenter), 0x0003FFFEu);
  call(TV16_CenterReset);
  EXPECT_EQ(call(TV16_GetCenter), 0u);
  // A filter of 3 is refused with 0 and the earlier setting of 2 stays.
  EXPECT_EQ(call(TV16_SetFlickerFilter, 3), 0u);
  EXPECT_EQ(call(TV16_GetFlickerFilter), 2u);
}

TEST_F(TvCard, BasicEncoderHasNoScanModeOrPosition) {
  TvCardConfig cfg;
  cfg.encoder = 0;
  tvcardConfigure(cfg);
  // With encoder 0 the mode and shift calls are accepted but change nothing, so both values read
  // back as 0.
  call(TV16_SetMode, 1);
  EXPECT_EQ(call(TV16_GetMode), 0u);
  call(TV16_ShiftImageRight);
  EXPECT_EQ(call(TV16_GetCenter), 0u);
  cfg.hasTv = false;
  tvcardConfigure(cfg);
  EXPECT_EQ(call(TV16_HasTV), 0u);
}

}  // namespace
