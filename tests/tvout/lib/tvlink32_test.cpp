// tvlink32 loaded as a module: its exports, the forwarding to tvlink16 and the connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel32/kernel32.h"
#include "platform/tvcard/tvcard.h"
#include "platform/win32/display.h"
#include "platform/host/options.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32.h"

namespace {

// The traces are compared whole, so the spelling matters: this one has DLLEntryPoint, the two
// below DllEntryPoint, and each starts with \n\r but ends with \r\n.
const char* const kAttachTrace = "\n\rIn DLLEntryPoint: DllMain\r\n";
const char* const kTrueTrace = "\n\rIn DllEntryPoint: thk_ThunkConnect32 ret TRUE\r\n";
const char* const kFalseTrace = "\n\rIn DllEntryPoint: thk_ThunkConnect32 ret FALSE\r\n";

// Holds at most one loaded module, and each test starts from freshly configured platform state. A
// test that frees the module itself must set the handle to null, or TearDown frees it a second
// time.
class Tvlink32 : public ::testing::Test {
 protected:
  void SetUp() override { configure(TvCardConfig{}); }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  // Can be called again within a test to change the card, so it first lets go of a module loaded
  // under the old one. The log is cleared last because unloading writes traces too, and a test
  // should see only those of its own load.
  void configure(const TvCardConfig& card) {
    if (module) FreeLibrary(module);
    module = nullptr;
    win32Configure(Win32Config{});
    optionsClear();
    regReset();
    displayConfigure(DisplayMode{});
    kernel32Reset();
    // The environment variable takes precedence over the directory set at build time.
    const char* bin = std::getenv("QX_BIN_DIR");
    kernel32AddModuleDir(bin ? bin : QX_BIN_DIR_BUILT);
    tvcardConfigure(card);
    kernel32ClearDebugLog();
  }
  // Keeps the result even when the load fails; the null handle then tells TearDown and configure
  // that there is nothing to free.
  HMODULE load() { return module = LoadLibraryA("tvlink32.DLL"); }
  // The picture on the TV: the switch on and a 640x480 mode.
  void toTv() {
    tvlink16Call(TV16_SetLowResIsTVMode, 1);
    DEVMODEA m{};
    m.dmSize = sizeof m;
    // Only width and height are marked as given, so the other members can stay zero.
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = 640;
    m.dmPelsHeight = 480;
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(tvcardState().onTv);
  }

  HMODULE module = nullptr;
};

// Selects the signature an export is called through. None goes with the names ending in @0, Value
// and Address with those ending in @4, the number of argument bytes.
enum class Kind { None, Value, Address };
struct ExportCase {
  const char* name;
  uint16_t ordinal;
  uint32_t slot;
  Kind kind;
};
// Ordinals run from 1 to 18 in the alphabetical order of the names, while the slots use each of 0
// to 17 once in an unrelated order. A new entry therefore needs its slot looked up, not counted on
// from its neighbour.
const ExportCase kExports[] = {
    {"_KVX_TVOUT_CenterReset@0", 1, 2, Kind::None},
    {"_KVX_TVOUT_CenterRestore@4", 2, 1, Kind::Value},
    {"_KVX_TVOUT_EncoderType@0", 3, 14, Kind::None},
    {"_KVX_TVOUT_GetCenter@0", 4, 3, Kind::None},
    {"_KVX_TVOUT_GetDisplayInfo@4", 5, 17, Kind::Address},
    {"_KVX_TVOUT_GetFlickerFilter@0", 6, 13, Kind::None},
    {"_KVX_TVOUT_GetLowResIsTVMode@0", 7, 10, Kind::None},
    {"_KVX_TVOUT_GetMode@0", 8, 9, Kind::None},
    {"_KVX_TVOUT_GetTVModeBootState@0", 9, 0, Kind::None},
    {"_KVX_TVOUT_GetTVState@0", 10, 15, Kind::None},
    {"_KVX_TVOUT_HasTV@0", 11, 16, Kind::None},
    {"_KVX_TVOUT_SetFlickerFilter@4", 12, 12, Kind::Value},
    {"_KVX_TVOUT_SetLowResIsTVMode@4", 13, 11, Kind::Value},
    {"_KVX_TVOUT_SetMode@4", 14, 8, Kind::Value},
    {"_KVX_TVOUT_ShiftImageDown@0", 15, 6, Kind::None},
    {"_KVX_TVOUT_ShiftImageLeft@0", 16, 5, Kind::None},
    {"_KVX_TVOUT_ShiftImageRight@0", 17, 4, Kind::None},
    {"_KVX_TVOUT_ShiftImageUp@0", 18, 7, Kind::None},
};

TEST_F(Tvlink32, EveryExportReachesItsSlotWithItsArgument) {
  ASSERT_NE(load(), nullptr) << kernel32LastLoadError();
  for (const ExportCase& e : kExports) {
    void* byName = GetProcAddress(module, e.name);
    ASSERT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
    // Cleared for each export, so the size check below proves that one call to the export makes
    // exactly one call to tvlink16.
    tvcardClearCallLog();
    uint8_t info[52] = {};
    switch (e.kind) {
      case Kind::None: reinterpret_cast<uint32_t (*)()>(byName)(); break;
      case Kind::Value: reinterpret_cast<uint32_t (*)(uint32_t)>(byName)(1); break;
      case Kind::Address: reinterpret_cast<uint32_t (*)(void*)>(byName)(info); break;
    }
    ASSERT_EQ(tvcardCallLog().size(), 1u) << e.name;
    const std::string& call = tvcardCallLog()[0];
    // rfind with position 0 is a prefix test: the logged call has to begin with the slot's name.
    EXPECT_EQ(call.rfind(tvlink16SlotName(e.slot), 0), 0u) << e.name << ": " << call;
    if (e.kind == Kind::Value) {
      EXPECT_NE(call.find("(0x00000001)"), std::string::npos) << call;
    }
  }
  // Nothing else is exported by name or ordinal but the connection record.
  EXPECT_EQ(GetProcAddress(module, "KVX_TVOUT_HasTV"), nullptr);
  // Ordinals 1 to 18 are the functions and 19 is the record, so 20 is the first one past the end.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(20)), nullptr);
}

TEST_F(Tvlink32, ConnectionRecordAtOrdinal19) {
  ASSERT_NE(load(), nullptr);
  const auto* record = static_cast<const uint8_t*>(GetProcAddress(module, MAKEINTRESOURCEA(19)));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(GetProcAddress(module, "thk_ThunkData32"), record);
  // Copies the bytes out, so the record needs no particular alignment. The last read, at 32, ends
  // at byte 36.
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
  };
  EXPECT_EQ(std::memcmp(record, "LS01", 4), 0);
  EXPECT_EQ(u32(4), kTvlinkThunkChecksum);
  EXPECT_NE(u32(8), 0u);  // connected: tvlink16's entry table
  EXPECT_EQ(std::memcmp(record + 12, "LB01", 4), 0);
  EXPECT_EQ(u32(16), 0u);
  EXPECT_EQ(u32(20), 0u);
  EXPECT_EQ(u32(24), 0u);
  EXPECT_EQ(u32(28), 36u);
  EXPECT_EQ(u32(32), 68u);
  EXPECT_NE(thunkGateOf(record), nullptr);
}

TEST_F(Tvlink32, TracesAtAttachAndDetach) {
  ASSERT_NE(load(), nullptr);
  EXPECT_EQ(kernel32DebugLog(), (std::vector<std::string>{kAttachTrace, kTrueTrace}));
  // Without this the lines from attaching would still be in the log and the comparison after
  // FreeLibrary would fail: detaching writes the same two lines, TRUE included.
  kernel32ClearDebugLog();
  FreeLibrary(module);
  module = nullptr;
  EXPECT_EQ(kernel32DebugLog(), (std::vector<std::string>{kAttachTrace, kTrueTrace}));
}

TEST_F(Tvlink32, MissingOrMismatchedTvlink16FailsTheLoad) {
  TvCardConfig missing;
  missing.tvlink16 = false;
  TvCardConfig mismatched;
  // Flipping the lowest bit gives a checksum that differs from the expected one whatever its
  // value.
  mismatched.checksum16 = kTvlinkThunkChecksum ^ 1;
  for (const TvCardConfig& card : {missing, mismatched}) {
    configure(card);
    EXPECT_EQ(load(), nullptr);
    // The attach trace comes first even when the connection fails, and the load count of 0 shows
    // that the refused module is not kept.
    EXPECT_EQ(kernel32DebugLog(), (std::vector<std::string>{kAttachTrace, kFalseTrace}));
    EXPECT_EQ(kernel32LoadCount("tvlink32.DLL"), 0);
  }
}

TEST_F(Tvlink32, HalvesAreJoinedHighFirst) {
  ASSERT_NE(load(), nullptr);
  toTv();
  auto call = [&](const char* name) {
    return reinterpret_cast<uint32_t (*)()>(GetProcAddress(module, name))();
  };
  // One step right and two up make the halves differ, so swapped halves would show. X is the low
  // half and Y the high one: a centre of +1,-2 is 0xFFFE0001, and the int16_t casts bring back 1
  // and -2.
  call("_KVX_TVOUT_ShiftImageRight@0");
  call("_KVX_TVOUT_ShiftImageUp@0");
  call("_KVX_TVOUT_ShiftImageUp@0");
  const uint32_t centre = call("_KVX_TVOUT_GetCenter@0");
  EXPECT_EQ(centre, tvcardCentre());
  EXPECT_EQ(static_cast<int16_t>(centre & 0xFFFF), tvcardState().centreX);
  EXPECT_EQ(static_cast<int16_t>(centre >> 16), tvcardState().centreY);
  // Rules out a pass in which neither shift had an effect and both sides were simply zero.
  EXPECT_NE(centre >> 16, 0u);
  EXPECT_NE(centre & 0xFFFF, 0u);
}

TEST_F(Tvlink32, DisplayInfoFilledAndNoMappingLeft) {
  ASSERT_NE(load(), nullptr);
  auto getInfo = reinterpret_cast<uint32_t (*)(void*)>(GetProcAddress(module, "_KVX_TVOUT_GetDisplayInfo@4"));
  uint8_t info[52];
  // With this filling, a field the call leaves alone reads 0xEEEE, or 0xEE for a single byte, and
  // cannot pass for an expected value.
  std::memset(info, 0xEE, sizeof info);
  getInfo(info);
  // Low byte first: 1024 is 0x0400, so byte 24 is 0x00 and byte 25 is 0x04. toTv is not called
  // here, so the size is that of the mode set in configure.
  auto u16 = [&](int at) { return static_cast<uint16_t>(info[at] | info[at + 1] << 8); };
  EXPECT_EQ(u16(24), 1024);
  EXPECT_EQ(u16(26), 768);
  EXPECT_EQ(u16(28), 96);
  EXPECT_EQ(info[31], 16);
  EXPECT_EQ(tvSelectorsLive(), 0);
}

}  // namespace
