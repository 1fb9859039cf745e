// Registry stand-in: keys under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT with typed values, held in
// memory (the headless default) or loaded from and saved to a text file (`--registry FILE`):
//
//   # comment
//   [HKEY_LOCAL_MACHINE\SOFTWARE\VI3D3D]
//   NAME = dword:0x00000001
//   Other = string:some text
//   Blob = binary:0a0b0c
//   @ = string:the key's default value
//
// Key paths and value names compare without regard to ASCII case. A bad line is reported by its
// number and skipped. Every write rewrites the file through a temporary one that replaces it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

struct Win32RegKey;  // opaque: one open key handle
using HKEY = Win32RegKey*;
using LSTATUS = LONG;
using REGSAM = DWORD;
using PHKEY = HKEY*;

// The predefined roots (fixed tokens, never closed).
extern Win32RegKey* const HKEY_CLASSES_ROOT;
extern Win32RegKey* const HKEY_LOCAL_MACHINE;

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_OUTOFMEMORY = 14;
constexpr LSTATUS ERROR_WRITE_FAULT = 29;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// subKey null or "" opens the key itself again. ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result);
// Opens, creating every missing component (an empty key is kept in the file too).
LSTATUS RegCreateKeyA(HKEY key, const char* subKey, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
// name null or "" is the key's default value. data null asks only for type and size. A buffer
// shorter than the value: ERROR_MORE_DATA, *size := the size needed, the buffer untouched.
// REG_SZ values count their terminating zero.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, uint8_t* data,
                         DWORD* size);
// REG_DWORD takes exactly 4 bytes; REG_SZ stops at the first zero within size.
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const uint8_t* data,
                       DWORD size);
// Subkey number index (in the order first created) of key; ERROR_NO_MORE_ITEMS past the last.
constexpr LSTATUS ERROR_NO_MORE_ITEMS = 259;
LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD size);
// The default value of key\subKey as text (REG_SZ); size counts the terminating zero.
LSTATUS RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size);

// ---- Stand-in control ----

struct RegValue {
  std::string name;  // "" is the default value
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};
struct RegKeyRecord {
  std::string path;  // "HKEY_LOCAL_MACHINE\SOFTWARE\VI3D3D", as first written
  std::vector<RegValue> values;
};

// Empties the registry, forgets any backing file and the injected failures.
void regReset();
// Loads the text form; bad lines are skipped and described in *warnings ("registry line N: ...").
// False only when the file cannot be read; the registry is then empty and not backed by it.
bool regLoadFile(const std::string& hostPath, std::vector<std::string>* warnings);
bool regLoadText(const std::string& text, std::vector<std::string>* warnings);  // in memory only
// From then on every change is written to hostPath (through hostPath + ".tmp", then renamed).
void regBackWithFile(const std::string& hostPath);
// What --registry asks for: load the file when it exists and back the registry with it. Reports
// bad lines on stderr. False when the file exists but cannot be read.
bool regConfigureFromOptions();
std::string regSaveText();  // the whole registry in the text form, keys and values in order
const std::string& regBackingFile();  // "" when in memory
// Every key in the order first created.
std::vector<RegKeyRecord> regSnapshot();
// Convenience for hosts and tests (paths include the root name).
bool regGetDword(const char* keyPath, const char* name, uint32_t* out);
bool regGetString(const char* keyPath, const char* name, std::string* out);
void regSetDword(const char* keyPath, const char* name, uint32_t value);
void regSetString(const char* keyPath, const char* name, const std::string& value);
// Injected failures: the Nth next call of that kind (1 = the next one) fails with the given code.
enum class RegOp { Open, Create, Query, Set, Save };
void regFailNth(RegOp op, int n, LSTATUS code);
int regOpenHandles();  // handles opened and not yet closed (tests)
// Every call, for hosts' transcripts: "RegSetValueExA HKEY_LOCAL_MACHINE\...\Name = dword:0x1".
const std::vector<std::string>& regLog();
void regClearLog();
