/*
 * Serves the "TV Out" sheet extension to COM. DllGetClassObject hands out a factory, the factory
 * creates extension objects, and AddPages on such an object offers the one shared page to the
 * host's sheet. Factories, extension objects, held locks and the sheet's use of the page all count
 * in tvModuleCount. The page outlives the objects that added it and is deleted only when
 * DllCanUnloadNow finds that count at zero.
 */
#include "tvout/panel/server.h"

#include <new>

#include "tvout/panel/page.h"
#include "tvout/panel/tvlink.h"

const CLSID CLSID_TVOutSheetExt = {0x6E1F4A2C, 0x8B37, 0x4D15,
                                   {0x9C, 0x02, 0x5A, 0x7E, 0x31, 0xD0, 0xB8, 0x46}};
UINT tvModuleCount = 0;
CControlPage* tvPage = nullptr;

namespace {
// Locks taken by LockServer(TRUE) and not yet given back.
UINT locksHeld = 0;

// An object whose first query fails has no owner: it is destroyed, so that its share of the
// module count goes with it.
template <typename T>
HRESULT createAndQuery(REFIID riid, void** out) {
  T* object = new (std::nothrow) T;
  if (!object) return E_OUTOFMEMORY;
  // A new object has zero references, so a successful query leaves exactly one, the caller's.
  const HRESULT hr = object->QueryInterface(riid, out);
  if (FAILED(hr)) delete object;
  return hr;
}
}  // namespace

CPropSheetExtFactory::CPropSheetExtFactory() { ++tvModuleCount; }
CPropSheetExtFactory::~CPropSheetExtFactory() { --tvModuleCount; }

HRESULT CPropSheetExtFactory::QueryInterface(REFIID riid, void** out) {
  *out = nullptr;
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CPropSheetExtFactory::AddRef() { return ++m_refs; }

ULONG CPropSheetExtFactory::Release() {
  // The count is kept in a local because m_refs no longer exists after delete this.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT CPropSheetExtFactory::CreateInstance(IUnknown* outer, REFIID riid, void** out) {
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return createAndQuery<CPropSheetExt>(riid, out);
}

HRESULT CPropSheetExtFactory::LockServer(BOOL lock) {
  // An unlock without a lock would take the count below the live objects and let
  // DllCanUnloadNow free the page under them.
  if (lock) {
    ++locksHeld;
    ++tvModuleCount;
  } else if (locksHeld > 0) {
    --locksHeld;
    --tvModuleCount;
  }
  return S_OK;
}

CPropSheetExt::CPropSheetExt() { ++tvModuleCount; }
CPropSheetExt::~CPropSheetExt() { --tvModuleCount; }

HRESULT CPropSheetExt::QueryInterface(REFIID riid, void** out) {
  *out = nullptr;
  // With two interface bases, IUnknown must come from a fixed one: COM identity needs the same
  // pointer on each such query.
  if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IShellExtInit)) {
    *out = static_cast<IShellExtInit*>(this);
  } else if (IsEqualGUID(riid, IID_IShellPropSheetExt)) {
    *out = static_cast<IShellPropSheetExt*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CPropSheetExt::AddRef() { return ++m_refs; }

ULONG CPropSheetExt::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT CPropSheetExt::Initialize(LPCITEMIDLIST, IDataObject*, HKEY) { return S_OK; }

HRESULT CPropSheetExt::AddPages(LPFNADDPROPSHEETPAGE addPage, LPARAM param) {
  // S_OK without a page lets the host's sheet open normally, just without this tab.
  if (KVX_TVOUT_HasTV() == 0) return S_OK;
  if (!tvPage) {
    tvPage = CControlPage::createPage();
    if (!tvPage) return S_OK;
  }
  PROPSHEETPAGEA& psp = tvPage->m_psp;
  // The system raises tvModuleCount when it creates the page and lowers it on destruction, which
  // keeps tvPage alive while a sheet uses it.
  psp.dwFlags |= PSP_USEREFPARENT;
  psp.pcRefParent = &tvModuleCount;
  HPROPSHEETPAGE page = CreatePropertySheetPageA(&psp);
  // A page the callback refuses still belongs to this code; destroying it also gives its count
  // back.
  if (page && !addPage(page, param)) DestroyPropertySheetPage(page);
  return S_OK;
}

HRESULT CPropSheetExt::ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) { return E_FAIL; }

extern "C" {
HRESULT DllCanUnloadNow() {
  if (tvModuleCount != 0) return S_FALSE;
  delete tvPage;
  // Null makes a later AddPages create a new page if the module stays loaded.
  tvPage = nullptr;
  return S_OK;
}

HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** out) {
  *out = nullptr;
  if (!IsEqualGUID(rclsid, CLSID_TVOutSheetExt)) return CLASS_E_CLASSNOTAVAILABLE;
  return createAndQuery<CPropSheetExtFactory>(riid, out);
}

HRESULT DllRegisterServer() { return S_OK; }
HRESULT DllUnregisterServer() { return S_OK; }
}
