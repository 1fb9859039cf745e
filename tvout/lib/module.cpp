// tvlink32's entry and its descriptor: the 18 functions under their decorated names, ordinals in
// the names' alphabetical order, and the connection record at ordinal 19.
#include "platform/kernel32/kernel32.h"
#include "tvout/lib/exports.h"
#include "tvout/lib/thunk.h"

namespace {
// Connects the thunk before any export can be used, since each export jumps through a gate found
// in the connection record.
BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  OutputDebugStringA("\n\rIn DLLEntryPoint: DllMain\r\n");
  // The call is made for every reason, not just process attach, so the thunk service also hears of
  // detaches. By the DllMain convention, FALSE during process attach makes the load fail.
  if (!thk_ThunkConnect32("tvlink16.DLL", "tvlink32.DLL", instance, reason)) {
    OutputDebugStringA("\n\rIn DllEntryPoint: thk_ThunkConnect32 ret FALSE\r\n");
    return FALSE;
  }
  OutputDebugStringA("\n\rIn DllEntryPoint: thk_ThunkConnect32 ret TRUE\r\n");
  return TRUE;
}

// One overload for each export signature lets the table name functions without casts; an export
// with a new signature needs its own overload here.
void* fn(uint32_t (*f)()) { return reinterpret_cast<void*>(f); }
void* fn(uint32_t (*f)(uint32_t)) { return reinterpret_cast<void*>(f); }
void* fn(uint32_t (*f)(void*)) { return reinterpret_cast<void*>(f); }

// The number after @ is the size of the arguments in bytes, so it has to follow the signature: 0
// for none, 4 for one value or pointer. Importers look these strings up exactly. The last entry
// exports data: the array itself gives the record's address.
const K32Export exportTable[] = {
    {"_KVX_TVOUT_CenterReset@0", 1, fn(KVX_TVOUT_CenterReset)},
    {"_KVX_TVOUT_CenterRestore@4", 2, fn(KVX_TVOUT_CenterRestore)},
    {"_KVX_TVOUT_EncoderType@0", 3, fn(KVX_TVOUT_EncoderType)},
    {"_KVX_TVOUT_GetCenter@0", 4, fn(KVX_TVOUT_GetCenter)},
    {"_KVX_TVOUT_GetDisplayInfo@4", 5, fn(KVX_TVOUT_GetDisplayInfo)},
    {"_KVX_TVOUT_GetFlickerFilter@0", 6, fn(KVX_TVOUT_GetFlickerFilter)},
    {"_KVX_TVOUT_GetLowResIsTVMode@0", 7, fn(KVX_TVOUT_GetLowResIsTVMode)},
    {"_KVX_TVOUT_GetMode@0", 8, fn(KVX_TVOUT_GetMode)},
    {"_KVX_TVOUT_GetTVModeBootState@0", 9, fn(KVX_TVOUT_GetTVModeBootState)},
    {"_KVX_TVOUT_GetTVState@0", 10, fn(KVX_TVOUT_GetTVState)},
    {"_KVX_TVOUT_HasTV@0", 11, fn(KVX_TVOUT_HasTV)},
    {"_KVX_TVOUT_SetFlickerFilter@4", 12, fn(KVX_TVOUT_SetFlickerFilter)},
    {"_KVX_TVOUT_SetLowResIsTVMode@4", 13, fn(KVX_TVOUT_SetLowResIsTVMode)},
    {"_KVX_TVOUT_SetMode@4", 14, fn(KVX_TVOUT_SetMode)},
    {"_KVX_TVOUT_ShiftImageDown@0", 15, fn(KVX_TVOUT_ShiftImageDown)},
    {"_KVX_TVOUT_ShiftImageLeft@0", 16, fn(KVX_TVOUT_ShiftImageLeft)},
    {"_KVX_TVOUT_ShiftImageRight@0", 17, fn(KVX_TVOUT_ShiftImageRight)},
    {"_KVX_TVOUT_ShiftImageUp@0", 18, fn(KVX_TVOUT_ShiftImageUp)},
    {"thk_ThunkData32", 19, thk_ThunkData32},
};
}  // namespace

// The export count is derived from the table, so adding a row is enough. The null and zero pairs
// stand for no imports and no resources.
K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor K32_MODULE_DESCRIPTOR_SYMBOL = {
    K32_MODULE_DESCRIPTOR_VERSION,
    "tvlink32.DLL",
    exportTable,
    static_cast<uint32_t>(sizeof exportTable / sizeof exportTable[0]),
    nullptr,
    0,
    DllMain,
    nullptr,
    0,
};
