// tvpanel's entry and descriptor: four COM exports, the 16 tvlink32 imports and the resources
// (dialogs, pictures, icons) the page finds here.
#include "tvout/panel/module.h"

#include "platform/kernel32/kernel32.h"
#include "platform/mfc/afx.h"
#include "tvout/panel/resources.h"
#include "tvout/panel/server.h"
#include "tvout/panel/settings.h"
#include "tvout/panel/tvlink.h"

namespace {
// Must live as long as the module, since MFC keeps its state for this extension DLL here.
AFX_EXTENSION_MODULE extensionModule;

BOOL DllMain(HINSTANCE instance, DWORD reason, void*) {
  // Only process attach has work to do; the other reasons just succeed.
  if (reason == DLL_PROCESS_ATTACH) {
    if (!AfxInitExtensionModule(extensionModule, instance)) return FALSE;
    // The page's dialogs, bitmaps and icons are found in this module.
    AfxGetModuleState()->m_hCurrentInstanceHandle = instance;
    // The page's later lookups through AfxGetResourceHandle() depend on this: without it they
    // would search whichever module was current before.
    AfxSetResourceHandle(instance);
    tvResourceInstance = instance;
  }
  return TRUE;
}

// Gives the loader the address of an import variable as an untyped slot, into which it writes the
// function it found. The variable keeps its typed signature for callers.
template <typename F>
void** slot(F* variable) {
  return reinterpret_cast<void**>(variable);
}

constexpr const char* kTvlink = "tvlink32.DLL";
// Imports are matched by decorated name, with the ordinal field left 0, so each string must equal
// the one tvlink32 exports, including the byte count after @. CenterReset and GetTVModeBootState
// are exported there but not used here.
const K32Import importTable[] = {
    {kTvlink, "_KVX_TVOUT_CenterRestore@4", 0, slot(&KVX_TVOUT_CenterRestore)},
    {kTvlink, "_KVX_TVOUT_EncoderType@0", 0, slot(&KVX_TVOUT_EncoderType)},
    {kTvlink, "_KVX_TVOUT_GetCenter@0", 0, slot(&KVX_TVOUT_GetCenter)},
    {kTvlink, "_KVX_TVOUT_GetDisplayInfo@4", 0, slot(&KVX_TVOUT_GetDisplayInfo)},
    {kTvlink, "_KVX_TVOUT_GetFlickerFilter@0", 0, slot(&KVX_TVOUT_GetFlickerFilter)},
    {kTvlink, "_KVX_TVOUT_GetLowResIsTVMode@0", 0, slot(&KVX_TVOUT_GetLowResIsTVMode)},
    {kTvlink, "_KVX_TVOUT_GetMode@0", 0, slot(&KVX_TVOUT_GetMode)},
    {kTvlink, "_KVX_TVOUT_GetTVState@0", 0, slot(&KVX_TVOUT_GetTVState)},
    {kTvlink, "_KVX_TVOUT_HasTV@0", 0, slot(&KVX_TVOUT_HasTV)},
    {kTvlink, "_KVX_TVOUT_SetFlickerFilter@4", 0, slot(&KVX_TVOUT_SetFlickerFilter)},
    {kTvlink, "_KVX_TVOUT_SetLowResIsTVMode@4", 0, slot(&KVX_TVOUT_SetLowResIsTVMode)},
    {kTvlink, "_KVX_TVOUT_SetMode@4", 0, slot(&KVX_TVOUT_SetMode)},
    {kTvlink, "_KVX_TVOUT_ShiftImageDown@0", 0, slot(&KVX_TVOUT_ShiftImageDown)},
    {kTvlink, "_KVX_TVOUT_ShiftImageLeft@0", 0, slot(&KVX_TVOUT_ShiftImageLeft)},
    {kTvlink, "_KVX_TVOUT_ShiftImageRight@0", 0, slot(&KVX_TVOUT_ShiftImageRight)},
    {kTvlink, "_KVX_TVOUT_ShiftImageUp@0", 0, slot(&KVX_TVOUT_ShiftImageUp)},
};

// DllGetClassObject takes three arguments and the other exports none, hence two overloads.
void* fn(HRESULT (*f)()) { return reinterpret_cast<void*>(f); }
void* fn(HRESULT (*f)(REFCLSID, REFIID, void**)) { return reinterpret_cast<void*>(f); }

// The ordinals start at 2. They are part of what outside callers can bind to, so renumbering would
// break anyone importing by ordinal.
const K32Export exportTable[] = {
    {"DllCanUnloadNow", 2, fn(DllCanUnloadNow)},
    {"DllGetClassObject", 3, fn(DllGetClassObject)},
    {"DllRegisterServer", 4, fn(DllRegisterServer)},
    {"DllUnregisterServer", 5, fn(DllUnregisterServer)},
};
}  // namespace

// The counts come from the tables, so a new import or export needs only its row. Unlike tvlink32's
// descriptor, this one also carries imports and a resource table, which is where the dialogs,
// bitmaps and icons are found.
K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor K32_MODULE_DESCRIPTOR_SYMBOL = {
    K32_MODULE_DESCRIPTOR_VERSION,
    "tvpanel.DLL",
    exportTable,
    static_cast<uint32_t>(sizeof exportTable / sizeof exportTable[0]),
    importTable,
    static_cast<uint32_t>(sizeof importTable / sizeof importTable[0]),
    DllMain,
    tvpanelResources,
    tvpanelResourceCount,
};
