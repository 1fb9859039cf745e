// The 18 exported functions: each forwards one call to its tvlink16 entry.
#include "tvout/lib/exports.h"

#include "tvout/lib/thunk.h"

// The number is the tvlink16 slot, which is unrelated to the export ordinal: this function has
// ordinal 1 but slot 2.
uint32_t KVX_TVOUT_CenterReset() { return thunkForwardNone(2); }
uint32_t KVX_TVOUT_CenterRestore(uint32_t value) { return thunkForwardValue(1, value); }
uint32_t KVX_TVOUT_EncoderType() { return thunkForwardNone(14); }
uint32_t KVX_TVOUT_GetCenter() { return thunkForwardNone(3); }
// A flat pointer means nothing to 16-bit code, so this one export uses the forwarder that maps the
// address for the length of the call.
uint32_t KVX_TVOUT_GetDisplayInfo(void* info) { return thunkForwardAddress(17, info); }
uint32_t KVX_TVOUT_GetFlickerFilter() { return thunkForwardNone(13); }
uint32_t KVX_TVOUT_GetLowResIsTVMode() { return thunkForwardNone(10); }
uint32_t KVX_TVOUT_GetMode() { return thunkForwardNone(9); }
uint32_t KVX_TVOUT_GetTVModeBootState() { return thunkForwardNone(0); }
uint32_t KVX_TVOUT_GetTVState() { return thunkForwardNone(15); }
uint32_t KVX_TVOUT_HasTV() { return thunkForwardNone(16); }
// The level is passed on unchecked; the panel limits it to 0 to 2 before calling.
uint32_t KVX_TVOUT_SetFlickerFilter(uint32_t level) { return thunkForwardValue(12, level); }
uint32_t KVX_TVOUT_SetLowResIsTVMode(uint32_t on) { return thunkForwardValue(11, on); }
uint32_t KVX_TVOUT_SetMode(uint32_t mode) { return thunkForwardValue(8, mode); }
// The shift slots run right, left, down, up from 4 to 7, not in name order.
uint32_t KVX_TVOUT_ShiftImageDown() { return thunkForwardNone(6); }
uint32_t KVX_TVOUT_ShiftImageLeft() { return thunkForwardNone(5); }
uint32_t KVX_TVOUT_ShiftImageRight() { return thunkForwardNone(4); }
uint32_t KVX_TVOUT_ShiftImageUp() { return thunkForwardNone(7); }
