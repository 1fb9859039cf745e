// SHELL32 stand-in: the COM shapes a shell extension serves, ShellExecuteA, and the display-
// properties host that loads the property-sheet handlers registered for the display.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/comctl32/comctl32.h"
#include "platform/kernel32/kernel32.h"
#include "platform/win32/registry.h"

using HRESULT = int32_t;
using ULONG = uint32_t;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
// "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}" (braces required, any case).
bool guidParse(const std::string& text, GUID* out);
std::string guidFormat(const GUID& g);  // upper case, with braces

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

// The published interface identifiers.
extern const IID IID_IUnknown;             // {00000000-0000-0000-C000-000000000046}
extern const IID IID_IClassFactory;        // {00000001-0000-0000-C000-000000000046}
extern const IID IID_IShellExtInit;        // {000214E8-0000-0000-C000-000000000046}
extern const IID IID_IShellPropSheetExt;   // {000214E9-0000-0000-C000-000000000046}

// Interface tables in their published method order.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
struct IDataObject;   // not used by the display properties (null)
struct ITEMIDLIST;
using LPCITEMIDLIST = const ITEMIDLIST*;
struct IShellExtInit : IUnknown {
  virtual HRESULT Initialize(LPCITEMIDLIST folder, IDataObject* data, HKEY progId) = 0;
};
using LPFNADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM param);
struct IShellPropSheetExt : IUnknown {
  virtual HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) = 0;
  virtual HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith, LPARAM param) = 0;
};

// The exports an in-process server offers (looked up by name).
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// Starts file when it is a regular, executable host file (no shell: argv is its host path alone,
// the working directory the mapped dir, not waited for): a value above 32. Else 2 (file not
// found). Every call is recorded; tests switch starting off.
HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* params,
                        const char* dir, int show);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

// ---- Stand-in control ----

struct ShellExecuteRecord {
  HWND owner;
  std::string operation, file, params, dir;  // null arguments as ""
  int show;
  std::string hostFile, hostDir;             // what they mapped to
  intptr_t result;
  int pid;                                   // 0 when nothing was started
};
const std::vector<ShellExecuteRecord>& shellExecuteLog();
void shellClearLog();
void shellSetSpawning(bool on);  // default on; off: recorded, checked, not started

// The display properties: a sheet "Display Properties" with its own "Settings" page (the current
// mode) and the pages of every handler under HKEY_CLASSES_ROOT
// "Display\shellex\PropertySheetHandlers" (a subkey named by a class id, or whose default value
// is one), each module found under "CLSID\{...}\InProcServer32". For each: LoadLibraryA,
// DllGetClassObject, CreateInstance, Initialize, AddPages, the releases; after the sheet
// DllCanUnloadNow and FreeLibrary when it allows.
struct DisplayPropertiesRun {
  INT_PTR sheetResult = -1;
  int pagesAdded = 0;                 // by the handlers
  std::vector<std::string> log;       // each step and its result
};
DisplayPropertiesRun shellRunDisplayProperties(HWND owner);
