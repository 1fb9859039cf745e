// The shell-extension server: class factory, extension object, AddPages and unloading, and the
// display-properties host loading the module through its registration.
#include "tvout/panel/server.h"

#include "tests/tvout/panel/panel_fixture.h"
#include "tvout/panel/page.h"

namespace paneltest {
namespace {

// Drives the module as a COM server, first by direct calls to its exports and then through the
// shell's display-properties host. A factory makes the extension object, and AddPages on that
// object hands sheet pages to a callback. Factories, extension objects, locks and sheet pages add
// to tvModuleCount, and DllCanUnloadNow says S_OK only once they are gone, so several tests follow
// the count up and back to 0. The DisplayProperties tests write registry entries and leave loading
// and freeing to the host. kOther is a class id the server does not serve.
const GUID kOther = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class Server : public PanelTest {
 protected:
  // The caller owns the reference. EXPECT does not return, so a failure hands back null.
  IClassFactory* factory() {
    void* out = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_TVOutSheetExt, IID_IClassFactory, &out), S_OK);
    return static_cast<IClassFactory*>(out);
  }
  IShellPropSheetExt* extension() {
    IClassFactory* f = factory();
    void* out = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IShellPropSheetExt, &out), S_OK);
    // The factory goes at once, leaving only the extension in the module count.
    f->Release();
    return static_cast<IShellPropSheetExt*>(out);
  }
  // param carries the address of the test's vector. Returning TRUE takes the page over, so the
  // test must destroy the handles it collected.
  static BOOL acceptPage(HPROPSHEETPAGE page, LPARAM param) {
    reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(param)->push_back(page);
    return TRUE;
  }
  static BOOL refusePage(HPROPSHEETPAGE, LPARAM) { return FALSE; }
};

TEST_F(Server, FourExportsByNameAndOrdinal) {
  struct Case {
    const char* name;
    uint16_t ordinal;
    void* address;
  };
  for (const Case& c : {Case{"DllCanUnloadNow", 2, reinterpret_cast<void*>(DllCanUnloadNow)},
                        Case{"DllGetClassObject", 3, reinterpret_cast<void*>(DllGetClassObject)},
                        Case{"DllRegisterServer", 4, reinterpret_cast<void*>(DllRegisterServer)},
                        Case{"DllUnregisterServer", 5, reinterpret_cast<void*>(DllUnregisterServer)}}) {
    EXPECT_EQ(GetProcAddress(module, c.name), c.address) << c.name;
    // MAKEINTRESOURCEA puts the ordinal where the name pointer goes, which is how GetProcAddress
    // tells the two apart.
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(c.ordinal)), c.address) << c.name;
  }
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr);
}

TEST_F(Server, ClassObjectOnlyForItsClass) {
  // Starting from 1 and not null proves that the failing call itself clears out.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(kOther, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_TVOutSheetExt, IID_IShellExtInit, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  // The factory whose first query failed is gone with its share of the module count.
  EXPECT_EQ(tvModuleCount, 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST_F(Server, FactoryCountsAndRefusesAggregation) {
  IClassFactory* f = factory();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(tvModuleCount, 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  void* unk = nullptr;
  EXPECT_EQ(f->QueryInterface(IID_IUnknown, &unk), S_OK);
  EXPECT_EQ(unk, f);
  // The query added a second reference to the same object, so this release leaves 1.
  EXPECT_EQ(f->Release(), 1u);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->CreateInstance(f, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(f->CreateInstance(nullptr, IID_IClassFactory, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tvModuleCount, 1u);  // the refused object went at once
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(tvModuleCount, 0u);
}

TEST_F(Server, TheSecondFaceActsOnTheSameObject) {
  IShellPropSheetExt* ext = extension();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(tvModuleCount, 1u);
  void* init = nullptr;
  EXPECT_EQ(ext->QueryInterface(IID_IShellExtInit, &init), S_OK);
  void* again = nullptr;
  EXPECT_EQ(static_cast<IShellExtInit*>(init)->QueryInterface(IID_IShellPropSheetExt, &again), S_OK);
  EXPECT_EQ(again, ext);
  EXPECT_EQ(static_cast<IShellExtInit*>(init)->Initialize(nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(ext->ReplacePage(0, acceptPage, 0), E_FAIL);
  // Creation and the two queries made three references on one count, so the releases return 2, 1
  // and 0 whichever face they go through.
  EXPECT_EQ(static_cast<IShellExtInit*>(init)->Release(), 2u);
  EXPECT_EQ(ext->Release(), 1u);
  EXPECT_EQ(ext->Release(), 0u);
  EXPECT_EQ(tvModuleCount, 0u);
}

TEST_F(Server, LockServerHoldsOnlyWhatItLocked) {
  IClassFactory* f = factory();
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  f->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(f == nullptr, false);
  void* out = nullptr;
  ASSERT_EQ(DllGetClassObject(CLSID_TVOutSheetExt, IID_IClassFactory, &out), S_OK);
  f = static_cast<IClassFactory*>(out);
  // A different factory removes the lock: it belongs to the module and outlives the factory that
  // set it.
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  // An unlock with no lock held must not take the count below the live factory.
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  EXPECT_EQ(tvModuleCount, 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  f->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Server, AddPagesCreatesOnePageAndUnloadingDestroysIt) {
  IShellPropSheetExt* ext = extension();
  std::vector<HPROPSHEETPAGE> pages;
  EXPECT_EQ(ext->AddPages(acceptPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_NE(tvPage, nullptr);
  EXPECT_STREQ(tvPage->GetRuntimeClass()->m_lpszClassName, "CControlPage");
  EXPECT_EQ(tvModuleCount, 2u);  // the object and the sheet page's reference
  CControlPage* first = tvPage;
  EXPECT_EQ(ext->AddPages(acceptPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
  EXPECT_EQ(tvPage, first);  // reused
  // Two calls gave two sheet handles for the one page object; both must go before the count can
  // reach 0.
  for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
  ext->Release();
  EXPECT_EQ(tvModuleCount, 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  // The page object goes with the unload, so the second round below has to create a new one.
  EXPECT_EQ(tvPage, nullptr);

  ext = extension();
  pages.clear();
  ext->AddPages(acceptPage, reinterpret_cast<LPARAM>(&pages));
  EXPECT_NE(tvPage, nullptr);
  for (HPROPSHEETPAGE p : pages) DestroyPropertySheetPage(p);
  ext->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Server, ARefusedPageIsDestroyedAgain) {
  IShellPropSheetExt* ext = extension();
  const int live = comctlPagesLive();
  // AddPages succeeds even though the callback said no; the handle it had made must be gone, or it
  // would go on holding the module.
  EXPECT_EQ(ext->AddPages(refusePage, 0), S_OK);
  EXPECT_EQ(comctlPagesLive(), live);
  EXPECT_EQ(tvModuleCount, 1u);
  ext->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(Server, NoTvOutputNoPageObject) {
  TvCardConfig card;
  card.hasTv = false;
  reset(card, DisplayMode{});
  IShellPropSheetExt* ext = extension();
  std::vector<HPROPSHEETPAGE> pages;
  EXPECT_EQ(ext->AddPages(acceptPage, reinterpret_cast<LPARAM>(&pages)), S_OK);
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(tvPage, nullptr);
  ext->Release();
}

TEST_F(Server, EntryFailsWhenTheClassLibraryCannotInitialize) {
  // A module still loaded would only gain a count; its entry has to run again for the failure to
  // show.
  unload();
  afxReset();
  kernel32Reset();
  kernel32RegisterModule(&qxModuleDescriptor);
  afxFailExtensionInit(true);
  EXPECT_EQ(LoadLibraryA("tvpanel.DLL"), nullptr);
  afxFailExtensionInit(false);
}

TEST_F(Server, NoTvlink16NoModule) {
  TvCardConfig missing;
  missing.tvlink16 = false;
  TvCardConfig mismatched;
  mismatched.checksum16 = kTvlinkThunkChecksum + 1;
  for (const TvCardConfig& card : {missing, mismatched}) {
    // false skips the load in reset, whose ASSERT would fail here.
    reset(card, DisplayMode{}, {}, false);
    EXPECT_EQ(LoadLibraryA("tvpanel.DLL"), nullptr);
    EXPECT_EQ(kernel32LoadCount("tvpanel.DLL"), 0);
    EXPECT_EQ(kernel32LoadCount("tvlink32.DLL"), 0);
  }
}

// The display properties find the module through the registration the installer writes.
class DisplayProperties : public PanelTest {
 protected:
  void registerHandler() {
    // Two links lead to the module: the handler key names the class id, and the class id's key
    // names the DLL.
    regSetString("HKEY_CLASSES_ROOT\\CLSID\\{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}\\InProcServer32",
                 "", "tvpanel.DLL");
    regSetString("HKEY_CLASSES_ROOT\\Display\\shellex\\PropertySheetHandlers\\TV Out", "",
                 "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}");
  }
  DisplayPropertiesRun runCancelled() {
    // Loaded beforehand, because the host returns only after the sheet is closed.
    loadScript("500 ui press cancel\n");
    return shellRunDisplayProperties(nullptr);
  }
};

TEST_F(DisplayProperties, AddsTheTvOutPage) {
  // With the fixture's own reference released, a count of 0 at the end shows that the host freed
  // what it loaded.
  unload();
  registerHandler();
  const DisplayPropertiesRun run = runCancelled();
  EXPECT_EQ(run.pagesAdded, 1);
  EXPECT_EQ(kernel32LoadCount("tvpanel.DLL"), 0);  // freed after the sheet
  EXPECT_EQ(kernel32LoadCount("tvlink32.DLL"), 0);
}

TEST_F(DisplayProperties, NoPageWithoutTvOrTvlink16) {
  for (int i = 0; i < 2; ++i) {
    TvCardConfig card;
    if (i == 0) card.hasTv = false;
    if (i == 1) card.tvlink16 = false;
    // The module is loaded with a good card and unloaded before the card under test is set;
    // without tvlink16, reset would fail its own ASSERT on the load.
    reset(TvCardConfig{}, DisplayMode{});
    unload();
    tvcardConfigure(card);
    registerHandler();
    const DisplayPropertiesRun run = runCancelled();
    EXPECT_EQ(run.pagesAdded, 0) << i;
    EXPECT_EQ(kernel32LoadCount("tvpanel.DLL"), 0) << i;
  }
}

}  // namespace
}  // namespace paneltest
