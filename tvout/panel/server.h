// The shell-extension server: one class (the "TV Out" sheet extension), its class factory and
// the module count that keeps the module loaded.
#pragma once
#include <cstdint>

#include "platform/shell/shell.h"

// {6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}
extern const CLSID CLSID_TVOutSheetExt;

// Everything that keeps the module in use: live factories and extension objects, held server
// locks, and the property sheet's references to the page.
extern UINT tvModuleCount;

class CControlPage;
// The one page object, created by the first AddPages that adds a page.
extern CControlPage* tvPage;

class CPropSheetExtFactory : public IClassFactory {
 public:
  CPropSheetExtFactory();
  virtual ~CPropSheetExtFactory();
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ULONG m_refs = 0;
};

class CPropSheetExt : public IShellExtInit, public IShellPropSheetExt {
 public:
  CPropSheetExt();
  virtual ~CPropSheetExt();
  HRESULT QueryInterface(REFIID riid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT Initialize(LPCITEMIDLIST folder, IDataObject* data, HKEY programKey) override;
  HRESULT AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) override;
  HRESULT ReplacePage(UINT pageId, LPFNADDPROPSHEETPAGE replaceWith, LPARAM param) override;

 private:
  ULONG m_refs = 0;
};

extern "C" {
HRESULT DllCanUnloadNow();
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** out);
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
