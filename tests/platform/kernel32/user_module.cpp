// A module that imports from k32dep by name and by ordinal and calls the host's stand-ins.
#include "platform/kernel32/kernel32.h"

namespace {
void* g_twice = nullptr;
void* g_secret = nullptr;
uint32_t useBoth(uint32_t v) {
  auto t = reinterpret_cast<uint32_t (*)(uint32_t)>(g_twice);
  auto s = reinterpret_cast<uint32_t (*)()>(g_secret);
  return t(v) + s();
}
BOOL dllMain(HINSTANCE, DWORD reason, void*) {
  OutputDebugStringA(reason == DLL_PROCESS_ATTACH ? "user attach" : "user detach");
  return TRUE;
}
const K32Export kExports[] = {{"_UseBoth@4", 1, reinterpret_cast<void*>(&useBoth)}};
const K32Import kImports[] = {
    {"k32dep.DLL", "_Twice@4", 0, &g_twice},
    {"K32DEP.dll", nullptr, 2, &g_secret},
};
}  // namespace

K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor qxModuleDescriptor = {
    K32_MODULE_DESCRIPTOR_VERSION, "k32user.DLL", kExports, 1, kImports, 2, dllMain, nullptr, 0};
