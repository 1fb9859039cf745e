// The import slots, empty until the module loader fills them from tvpanel's import table.
#include "tvout/panel/tvlink.h"

// Nothing may call through these slots before they are filled. The CTVOutSettings constructor does
// so through Load, so no such object can be built during static initialization.
tvlink::FnValue KVX_TVOUT_CenterRestore = nullptr;
tvlink::Fn0 KVX_TVOUT_EncoderType = nullptr;
tvlink::Fn0 KVX_TVOUT_GetCenter = nullptr;
tvlink::FnAddress KVX_TVOUT_GetDisplayInfo = nullptr;
tvlink::Fn0 KVX_TVOUT_GetFlickerFilter = nullptr;
tvlink::Fn0 KVX_TVOUT_GetLowResIsTVMode = nullptr;
tvlink::Fn0 KVX_TVOUT_GetMode = nullptr;
tvlink::Fn0 KVX_TVOUT_GetTVState = nullptr;
tvlink::Fn0 KVX_TVOUT_HasTV = nullptr;
tvlink::FnValue KVX_TVOUT_SetFlickerFilter = nullptr;
tvlink::FnValue KVX_TVOUT_SetLowResIsTVMode = nullptr;
tvlink::FnValue KVX_TVOUT_SetMode = nullptr;
tvlink::Fn0 KVX_TVOUT_ShiftImageDown = nullptr;
tvlink::Fn0 KVX_TVOUT_ShiftImageLeft = nullptr;
tvlink::Fn0 KVX_TVOUT_ShiftImageRight = nullptr;
tvlink::Fn0 KVX_TVOUT_ShiftImageUp = nullptr;

// The reference parameter makes a buffer of another size a compile error. Two-byte values are low
// byte first: 20 03 at offset 24 gives 0x320, or 800.
DisplayInfoFields readDisplayInfo(const uint8_t (&r)[DISPLAYINFO_BYTES]) {
  auto u16 = [&](int at) { return static_cast<uint16_t>(r[at] | (r[at + 1] << 8)); };
  return DisplayInfoFields{u16(24), u16(26), u16(28), r[31]};
}
