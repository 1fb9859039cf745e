// KERNEL32 stand-in: modules loaded from shared libraries (`<name>.so`) or registered in the
// program, their exports, imports and resources; debugger output; file attributes; the system
// locale; profile files.
//
// A module exports one symbol, its descriptor (K32_MODULE_DESCRIPTOR_SYMBOL), and hides all else.
// Its platform calls resolve in the host process, which links the stand-ins and exports their
// symbols, so host and modules share one window system, registry and clock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"

using HMODULE = HINSTANCE;
using FARPROC = void*;
using LCID = DWORD;
using LCTYPE = DWORD;
using HRSRC = const struct K32Resource*;
using HGLOBAL = void*;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

using K32DllMain = BOOL (*)(HINSTANCE instance, DWORD reason, void* reserved);

struct K32Export {
  const char* name;  // null: by ordinal only
  uint16_t ordinal;
  void* address;
};
struct K32Import {
  const char* module;  // "tvlink32.DLL"
  const char* name;    // the decorated name, or null to import by ordinal
  uint16_t ordinal;
  void** slot;         // filled before the module's DllMain runs
};
// Resource types by number.
constexpr uintptr_t RT_BITMAP = 2;
constexpr uintptr_t RT_ICON = RT_ICON_ID;      // a packed DIB: image rows then 1-bit mask rows
constexpr uintptr_t RT_DIALOG = RT_DIALOG_ID;  // data points at a DialogTemplate
constexpr uintptr_t RT_STRING = 6;             // one string per id, its bytes without a zero
constexpr uintptr_t RT_GROUP_ICON = RT_GROUP_ICON_ID;
struct K32Resource {
  uintptr_t type;
  uint32_t id;
  uint16_t language;  // 1033 for the ones used here; 0 = neutral
  const void* data;
  uint32_t size;
};

constexpr uint32_t K32_MODULE_DESCRIPTOR_VERSION = 1;
struct K32ModuleDescriptor {
  uint32_t version;  // K32_MODULE_DESCRIPTOR_VERSION
  const char* name;  // "tvlink32.DLL"
  const K32Export* exports;
  uint32_t exportCount;
  const K32Import* imports;
  uint32_t importCount;
  K32DllMain dllMain;  // may be null
  const K32Resource* resources;
  uint32_t resourceCount;
};
// The one symbol a module's shared library exports.
#define K32_MODULE_DESCRIPTOR_SYMBOL qxModuleDescriptor
#define K32_MODULE_DESCRIPTOR_NAME "qxModuleDescriptor"
// In a module's source:  K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor qxModuleDescriptor = {..};
#define K32_EXPORT_DESCRIPTOR extern "C" __attribute__((visibility("default")))

// "tvlink32.DLL" (any case, ".dll" optional): a registered module of that name, else
// <dir>/tvlink32.so in the module directories. Imports load first; a missing import, a missing
// library or FALSE from DllMain at process attach fails the load (null, GetLastError set).
HMODULE LoadLibraryA(const char* name);
// By name (exact), or by ordinal when name is MAKEINTRESOURCEA(ordinal). Null when absent.
FARPROC GetProcAddress(HMODULE module, const char* name);
// The last free sends DllMain process detach, frees the imports and unloads.
BOOL FreeLibrary(HMODULE module);
// The module's full name in the drive mapping ("D:\setuplaunch" for the program when the medium is
// given); cut at size - 1 (the result is then size and the text is cut). 0 for an unknown module.
DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size);
DWORD GetLastError();
void SetLastError(DWORD code);
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;
constexpr DWORD ERROR_RESOURCE_NOT_FOUND = 1814;

// Resources of a module (null module: the program's registered resources).
HRSRC FindResourceA(HMODULE module, const char* name, const char* type);
HRSRC FindResourceExA(HMODULE module, const char* type, const char* name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL data);
// Copies string id (cut at size - 1, zero-terminated); the count copied, 0 when absent.
int LoadStringA(HINSTANCE instance, UINT id, char* out, int size);
// LoadIconA (win32.h) finds RT_GROUP_ICON/RT_ICON id in the module's resources.

void OutputDebugStringA(const char* text);

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
DWORD GetFileAttributesA(const char* path);

LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();
constexpr LCTYPE LOCALE_SLANGUAGE = 0x0002;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x0003;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
// The count written including the zero; 0 for an unknown locale or a short buffer (size 0: the
// size needed).
int GetLocaleInfoA(LCID locale, LCTYPE type, char* out, int size);

// Section and key compare without regard to case; the value is trimmed and one pair of
// surrounding quotes dropped; copied cut at size - 1. The count copied (without the zero).
// A missing file, section or key gives the default. At most 64 KiB of the file is read.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* out, DWORD size, const char* fileName);
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);

// ---- Stand-in control ----

// Reads --locale HEX (default 0409), --debug-output, --medium DIR, --module-dir DIR; resets the
// debug log and installs the resource finder. False with *error for a bad value.
bool kernel32ConfigureFromOptions(std::string* error);
void kernel32Reset();  // the state of a fresh process (modules stay registered)
void kernel32SetLocale(LCID lcid);
void kernel32SetDebugEcho(bool on);  // --debug-output: every text also on stderr
// The program's own module: its file name in the drive mapping and its resources.
void kernel32SetProgram(const std::string& windowsPath, const K32Resource* resources,
                        uint32_t count);
// Modules linked into the program (tests): found by name before any shared library.
void kernel32RegisterModule(const K32ModuleDescriptor* module);
void kernel32UnregisterModule(const char* name);
void kernel32AddModuleDir(const std::string& hostDir);  // searched in order; then the program's dir
// A module in memory's life: loaded modules and their counts (tests).
int kernel32LoadCount(const char* name);  // 0 when not loaded
HMODULE kernel32ModuleHandle(const char* name);
const K32ModuleDescriptor* kernel32Descriptor(HMODULE module);
std::string kernel32LastLoadError();  // a sentence on why the last load failed
// Every OutputDebugStringA text, in order.
const std::vector<std::string>& kernel32DebugLog();
void kernel32ClearDebugLog();
// Locales the stand-in knows: id, abbreviated name ("ENU"), English language name.
struct K32Locale {
  LCID id;
  const char* abbreviation;
  const char* language;
};
const std::vector<K32Locale>& kernel32KnownLocales();
