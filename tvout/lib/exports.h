// tvlink32's exported functions, reached by other modules only through the loader (by their
// decorated names "_KVX_TVOUT_<name>@<argument bytes>" or by ordinal).
#pragma once
#include <cstdint>

uint32_t KVX_TVOUT_CenterReset();
uint32_t KVX_TVOUT_CenterRestore(uint32_t value);
uint32_t KVX_TVOUT_EncoderType();
uint32_t KVX_TVOUT_GetCenter();
uint32_t KVX_TVOUT_GetDisplayInfo(void* info);  // a caller-owned 52-byte record
uint32_t KVX_TVOUT_GetFlickerFilter();
uint32_t KVX_TVOUT_GetLowResIsTVMode();
uint32_t KVX_TVOUT_GetMode();
uint32_t KVX_TVOUT_GetTVModeBootState();
uint32_t KVX_TVOUT_GetTVState();
uint32_t KVX_TVOUT_HasTV();
uint32_t KVX_TVOUT_SetFlickerFilter(uint32_t level);
uint32_t KVX_TVOUT_SetLowResIsTVMode(uint32_t on);
uint32_t KVX_TVOUT_SetMode(uint32_t mode);
uint32_t KVX_TVOUT_ShiftImageDown();
uint32_t KVX_TVOUT_ShiftImageLeft();
uint32_t KVX_TVOUT_ShiftImageRight();
uint32_t KVX_TVOUT_ShiftImageUp();
