// The connection record of the flat thunk to tvlink16 (100 bytes, patched by the thunk service)
// and the three forwarder kinds every export goes through.
#pragma once
#include <cstdint>

#include "platform/tvcard/tvcard.h"

extern uint8_t thk_ThunkData32[kThunkDataBytes];

BOOL thk_ThunkConnect32(const char* module16, const char* module32, HINSTANCE instance,
                        DWORD reason);

// Forwarders: the slot is the tvlink16 entry; the 16-bit result's halves are joined high first.
uint32_t thunkForwardNone(uint32_t slot);
uint32_t thunkForwardValue(uint32_t slot, uint32_t value);
uint32_t thunkForwardAddress(uint32_t slot, void* address);
