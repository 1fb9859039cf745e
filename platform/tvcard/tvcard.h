// The display card's TV side as the 32-bit TV library meets it: the flat-thunk service
// (ThunkConnect32 and the selector functions), and tvlink16, the card's 16-bit library with its
// 18 entries and our model of the card's TV encoder.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"

// ---- The thunk connection record (100 bytes, offsets fixed) ----
constexpr size_t kThunkDataBytes = 100;
constexpr size_t kThunkSignatureOffset = 0;   // "LS01"
constexpr size_t kThunkChecksumOffset = 4;
constexpr size_t kThunkTargetOffset = 8;      // 16:16 address of the 16-bit entry table
constexpr size_t kThunkSignature2Offset = 12; // "LB01"
constexpr size_t kThunkFlagsOffset = 16;
constexpr size_t kThunkCode1PtrOffset = 28;   // holds 36
constexpr size_t kThunkCode2PtrOffset = 32;   // holds 68
constexpr size_t kThunkCode1Offset = 36;
constexpr size_t kThunkCode2Offset = 68;
constexpr size_t kThunkCodeBytes = 32;
// The checksum of the tvlink thunk script (tvlink16's record carries the same value).
constexpr uint32_t kTvlinkThunkChecksum = 0x5A17C0DEu;

// What a 16-bit entry returns: DX:AX.
struct Thunk16Result {
  uint16_t ax;
  uint16_t dx;
};
// The gate the thunk service writes into the first code area at connection: the forwarder calls it
// with the record, the slot and the argument (a value, a 16:16 address, or 0).
using ThunkGate = Thunk16Result (*)(const uint8_t* thunkData32, uint32_t slot, uint32_t arg);
// Reads the gate from a connected record (null before the connection).
inline ThunkGate thunkGateOf(const uint8_t* thunkData32) {
  ThunkGate gate = nullptr;
  uint32_t magic = 0;
  std::memcpy(&magic, thunkData32 + kThunkCode1Offset, 4);
  if (magic != 0x45544147u) return nullptr;  // "GATE"
  std::memcpy(&gate, thunkData32 + kThunkCode1Offset + 8, sizeof gate);
  return gate;
}
inline uint32_t thunkJoin(Thunk16Result r) {
  return (static_cast<uint32_t>(r.dx) << 16) | r.ax;
}

// Connects the 32-bit record to the named 16-bit module's record: the module must be present and
// export dataName16 with the same checksum. Then the target and the gate are written. FALSE when
// missing or mismatched. For the detach reason it disconnects (the record's target back to 0).
BOOL ThunkConnect32(uint8_t* thunkData32, const char* dataName16, const char* module16,
                    const char* module32, HINSTANCE instance, DWORD reason);
// A 16:16 address (selector in the high half, offset 0) for a flat address; 0 when the selector
// table is full. SUnMapLS releases it.
DWORD SMapLS_IP_EBP_8(void* flat);
void SUnMapLS_IP_EBP_8(DWORD segmented);
// The flat address of a mapped 16:16 address (tvlink16's side), null when not mapped.
void* tvSegmentedToFlat(DWORD segmented);
int tvSelectorsLive();

// The display-information record the 16-bit library fills (52 bytes, the caller's).
struct DISPLAYINFO {
  uint16_t diHdrSize;
  uint16_t diInfoFlags;
  uint32_t diDevNodeHandle;
  char diDriverName[16];
  uint16_t diXRes;
  uint16_t diYRes;
  uint16_t diDPI;
  uint8_t diPlanes;
  uint8_t diBpp;
  uint16_t diRefreshRateMax;
  uint16_t diRefreshRateMin;
  uint16_t diLowHorz;
  uint16_t diHighHorz;
  uint16_t diLowVert;
  uint16_t diHighVert;
  uint32_t diMonitorDevNodeHandle;
  uint8_t diHorzSyncPolarity;
  uint8_t diVertSyncPolarity;
  uint8_t diReserved[2];
};
static_assert(sizeof(DISPLAYINFO) == 52);

// ---- tvlink16 and the TV encoder model ----
// Entries by slot (argument kind in brackets).
enum Tvlink16Slot : uint32_t {
  TV16_GetTVModeBootState = 0,
  TV16_CenterRestore = 1,      // [value]
  TV16_CenterReset = 2,
  TV16_GetCenter = 3,
  TV16_ShiftImageRight = 4,
  TV16_ShiftImageLeft = 5,
  TV16_ShiftImageDown = 6,
  TV16_ShiftImageUp = 7,
  TV16_SetMode = 8,            // [value]
  TV16_GetMode = 9,
  TV16_GetLowResIsTVMode = 10,
  TV16_SetLowResIsTVMode = 11, // [value]
  TV16_SetFlickerFilter = 12,  // [value]
  TV16_GetFlickerFilter = 13,
  TV16_EncoderType = 14,
  TV16_GetTVState = 15,
  TV16_HasTV = 16,
  TV16_GetDisplayInfo = 17,    // [16:16 address of a DISPLAYINFO]
  TV16_SlotCount = 18
};
const char* tvlink16SlotName(uint32_t slot);

struct TvCardConfig {
  int encoder = 1;         // 0 basic, 1 full, 2 none (the page then offers no TV controls)
  bool hasTv = true;       // --no-tv: the card has no TV output
  bool tvlink16 = true;    // --no-tvlink16: the 16-bit library is not installed
  uint32_t checksum16 = kTvlinkThunkChecksum;  // tvlink16's record (tests mismatch it)
};
// Resets the card: the state at start comes from the values the TV page saved in the registry
// (HKEY_LOCAL_MACHINE\SOFTWARE\KVXSystems\VURI128), read now. Also listens to display changes.
void tvcardConfigure(const TvCardConfig& cfg);
// Reads --tv-encoder 0|1|2, --no-tv, --no-tvlink16; false with *error for a bad value.
bool tvcardConfigureFromOptions(std::string* error);
const TvCardConfig& tvcardConfig();

// The model's state. The picture goes to the TV after a mode change when the switch is on and
// the mode is 640x480 (or 800x600 with the full encoder); else to the monitor. The centre is x in
// the low half, y in the high half (signed 16-bit each), one step per shift, within +-32.
struct TvCardState {
  bool switchOn = false;   // LowResIsTVMode
  bool onTv = false;       // where the picture goes
  int scanMode = 0;        // 0 underscan, 1 overscan
  int flicker = 0;         // 0 off, 1 low, 2 high
  int16_t centreX = 0, centreY = 0;
  int16_t startX = 0, startY = 0;  // CenterRestore goes back here
};
const TvCardState& tvcardState();
uint32_t tvcardCentre();
// Calls an entry as the gate does (tests; also how tvlink32's gate reaches the model).
Thunk16Result tvlink16Call(uint32_t slot, uint32_t arg);
// Every entry call: "GetTVState() -> 0x00000001".
const std::vector<std::string>& tvcardCallLog();
void tvcardClearCallLog();
// "TV 640x480 centre +1,-2" or "monitor 1024x768x16": where the picture goes now.
std::string tvcardDescribe();
