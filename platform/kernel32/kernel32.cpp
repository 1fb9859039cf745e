// First cut: the interface links; behaviour follows.
#include "platform/kernel32/kernel32.h"

namespace {
std::vector<std::string> g_debug;
DWORD g_lastError = 0;
LCID g_lcid = 0x0409;
}  // namespace

HMODULE LoadLibraryA(const char*) { return nullptr; }
FARPROC GetProcAddress(HMODULE, const char*) { return nullptr; }
BOOL FreeLibrary(HMODULE) { return 0; }
DWORD GetModuleFileNameA(HMODULE, char* out, DWORD size) {
  if (out && size) out[0] = 0;
  return 0;
}
DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD code) { g_lastError = code; }
HRSRC FindResourceA(HMODULE, const char*, const char*) { return nullptr; }
HRSRC FindResourceExA(HMODULE, const char*, const char*, WORD) { return nullptr; }
HGLOBAL LoadResource(HMODULE, HRSRC) { return nullptr; }
void* LockResource(HGLOBAL data) { return data; }
DWORD SizeofResource(HMODULE, HRSRC) { return 0; }
BOOL FreeResource(HGLOBAL) { return 0; }
int LoadStringA(HINSTANCE, UINT, char* out, int size) {
  if (out && size > 0) out[0] = 0;
  return 0;
}
void OutputDebugStringA(const char* text) { g_debug.push_back(text ? text : ""); }
DWORD GetFileAttributesA(const char*) { return INVALID_FILE_ATTRIBUTES; }
LCID GetSystemDefaultLCID() { return g_lcid; }
LCID GetUserDefaultLCID() { return g_lcid; }
int GetLocaleInfoA(LCID, LCTYPE, char*, int) { return 0; }
DWORD GetPrivateProfileStringA(const char*, const char*, const char*, char* out, DWORD size,
                               const char*) {
  if (out && size) out[0] = 0;
  return 0;
}
UINT GetPrivateProfileIntA(const char*, const char*, int defaultValue, const char*) {
  return static_cast<UINT>(defaultValue);
}
bool kernel32ConfigureFromOptions(std::string*) { return true; }
void kernel32Reset() { g_debug.clear(); }
void kernel32SetLocale(LCID lcid) { g_lcid = lcid; }
void kernel32SetDebugEcho(bool) {}
void kernel32SetProgram(const std::string&, const K32Resource*, uint32_t) {}
void kernel32RegisterModule(const K32ModuleDescriptor*) {}
void kernel32UnregisterModule(const char*) {}
void kernel32AddModuleDir(const std::string&) {}
int kernel32LoadCount(const char*) { return 0; }
HMODULE kernel32ModuleHandle(const char*) { return nullptr; }
const K32ModuleDescriptor* kernel32Descriptor(HMODULE) { return nullptr; }
std::string kernel32LastLoadError() { return {}; }
const std::vector<std::string>& kernel32DebugLog() { return g_debug; }
void kernel32ClearDebugLog() { g_debug.clear(); }
const std::vector<K32Locale>& kernel32KnownLocales() {
  static const std::vector<K32Locale> l;
  return l;
}
