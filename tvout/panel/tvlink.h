// The tvlink32 functions tvpanel imports (16 of the 18): slots the module loader fills when
// tvpanel loads, so a call looks like a direct one.
#pragma once
#include <cstdint>

namespace tvlink {
using Fn0 = uint32_t (*)();
using FnValue = uint32_t (*)(uint32_t);
using FnAddress = uint32_t (*)(void*);
}  // namespace tvlink

extern tvlink::FnValue KVX_TVOUT_CenterRestore;
extern tvlink::Fn0 KVX_TVOUT_EncoderType;
extern tvlink::Fn0 KVX_TVOUT_GetCenter;
extern tvlink::FnAddress KVX_TVOUT_GetDisplayInfo;
extern tvlink::Fn0 KVX_TVOUT_GetFlickerFilter;
extern tvlink::Fn0 KVX_TVOUT_GetLowResIsTVMode;
extern tvlink::Fn0 KVX_TVOUT_GetMode;
extern tvlink::Fn0 KVX_TVOUT_GetTVState;
extern tvlink::Fn0 KVX_TVOUT_HasTV;
extern tvlink::FnValue KVX_TVOUT_SetFlickerFilter;
extern tvlink::FnValue KVX_TVOUT_SetLowResIsTVMode;
extern tvlink::FnValue KVX_TVOUT_SetMode;
extern tvlink::Fn0 KVX_TVOUT_ShiftImageDown;
extern tvlink::Fn0 KVX_TVOUT_ShiftImageLeft;
extern tvlink::Fn0 KVX_TVOUT_ShiftImageRight;
extern tvlink::Fn0 KVX_TVOUT_ShiftImageUp;

// The display-information record the library fills: the caller reserves 52 bytes.
constexpr int DISPLAYINFO_BYTES = 52;
struct DisplayInfoFields {
  uint16_t diXRes, diYRes, diDPI;
  uint8_t diBpp;
};
DisplayInfoFields readDisplayInfo(const uint8_t (&record)[DISPLAYINFO_BYTES]);
