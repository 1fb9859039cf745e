// A module with exports only: one by name and ordinal, one by ordinal only.
#include "platform/kernel32/kernel32.h"

namespace {
uint32_t twice(uint32_t v) { return v * 2; }
uint32_t secret() { return 77; }
BOOL dllMain(HINSTANCE, DWORD reason, void*) {
  OutputDebugStringA(reason == DLL_PROCESS_ATTACH ? "dep attach" : "dep detach");
  return TRUE;
}
const K32Export kExports[] = {
    {"_Twice@4", 1, reinterpret_cast<void*>(&twice)},
    {nullptr, 2, reinterpret_cast<void*>(&secret)},
};
const char kText[] = "from the dep";
const K32Resource kResources[] = {{RT_STRING, 7, 1033, kText, sizeof kText - 1}};
}  // namespace

K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor qxModuleDescriptor = {
    K32_MODULE_DESCRIPTOR_VERSION, "k32dep.DLL", kExports, 2, nullptr, 0, dllMain, kResources, 1};
