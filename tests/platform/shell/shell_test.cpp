// ShellExecuteA (recorded, started without a shell) and the display-properties host loading a
// registered property-sheet handler.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "datakit/registry.h"
#include "platform/host/files.h"
#include "platform/shell/shell.h"
#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// ---- A handler module: one class, one page ----
const GUID kClsid = {0x6E1F4A2C, 0x8B37, 0x4D15, {0x9C, 0x02, 0x5A, 0x7E, 0x31, 0xD0, 0xB8, 0x46}};
// Counts the living Ext and Factory objects. DllCanUnloadNow agrees to unloading only at 0, so a
// reference the host forgets to release shows up here.
int g_live = 0;
// Read by AddPages. Turning it off gives a handler that succeeds but adds nothing; the test that
// does so has to turn it on again.
bool g_addPage = true;
const DialogItemTemplate kItems[] = {{1001, "BUTTON", BS_AUTOCHECKBOX, "Enable", 8, 6, 114, 10}};
const DialogTemplate kPage = {"TV Out", "MS Sans Serif", 8, WS_CHILD, 0, 0, 252, 140, kItems, 1};
const K32Resource kResources[] = {{RT_DIALOG, 105, 1033, &kPage, sizeof kPage}};
// Set when the module is attached. AddPages needs it so that template 105 is looked up in this
// module and not in the host program.
HMODULE g_self = nullptr;

// The handler object, with two interfaces in one class. Its count starts at 0 and the first
// successful QueryInterface makes it 1, so whoever creates it must either query it or delete it.
struct Ext : IShellExtInit, IShellPropSheetExt {
  ULONG refs = 0;
  Ext() { ++g_live; }
  virtual ~Ext() { --g_live; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    // Both bases derive from IUnknown, so a plain cast to it would be ambiguous. Answering
    // IUnknown with the same base each time also gives callers one pointer by which to identify
    // the object.
    if (iid == IID_IUnknown || iid == IID_IShellExtInit) *out = static_cast<IShellExtInit*>(this);
    else if (iid == IID_IShellPropSheetExt) *out = static_cast<IShellPropSheetExt*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    // Kept in a local because the member no longer exists after the delete.
    ULONG r = --refs;
    if (!r) delete this;
    return r;
  }
  HRESULT Initialize(LPCITEMIDLIST, IDataObject*, HKEY) override { return S_OK; }
  HRESULT AddPages(LPFNADDPROPSHEETPAGE add, LPARAM param) override {
    if (!g_addPage) return S_OK;
    PROPSHEETPAGEA p{};
    p.dwSize = sizeof p;
    p.hInstance = g_self;
    p.pszTemplate = MAKEINTRESOURCEA(105);
    p.pfnDlgProc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    HPROPSHEETPAGE h = CreatePropertySheetPageA(&p);
    // The sheet owns the page once add accepts it. If add refuses, the page still belongs to this
    // method and has to be destroyed here.
    if (h && !add(h, param)) DestroyPropertySheetPage(h);
    return S_OK;
  }
  HRESULT ReplacePage(UINT, LPFNADDPROPSHEETPAGE, LPARAM) override { return E_FAIL; }
};

struct Factory : IClassFactory {
  ULONG refs = 0;
  Factory() { ++g_live; }
  virtual ~Factory() { --g_live; }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override {
    ULONG r = --refs;
    if (!r) delete this;
    return r;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    *out = nullptr;
    // Being part of an outer object is not supported, so the request is refused before anything is
    // created.
    if (outer) return CLASS_E_NOAGGREGATION;
    Ext* e = new Ext;
    HRESULT r = e->QueryInterface(iid, out);
    // After a failed query the count is still 0. Release would take the unsigned count below zero
    // and never delete, so the object is deleted directly.
    if (FAILED(r)) delete e;
    return r;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// The entry point the host looks up by name in kExports. The factory starts with a count of 0 and
// follows the same pattern as CreateInstance: the query takes the first reference, or the object
// is deleted.
HRESULT getClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  if (!(clsid == kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* f = new Factory;
  HRESULT r = f->QueryInterface(iid, out);
  if (FAILED(r)) delete f;
  return r;
}
HRESULT canUnloadNow() { return g_live == 0 ? S_OK : S_FALSE; }
BOOL dllMain(HINSTANCE self, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) g_self = self;
  return TRUE;
}
const K32Export kExports[] = {{"DllCanUnloadNow", 2, reinterpret_cast<void*>(&canUnloadNow)},
                              {"DllGetClassObject", 3, reinterpret_cast<void*>(&getClassObject)}};
const K32ModuleDescriptor kModule = {K32_MODULE_DESCRIPTOR_VERSION, "tvpanel.dll", kExports, 2, nullptr, 0,
                                     dllMain, kResources, 1};

// Gives each test an empty registry, an empty execute log, drive D on a temporary folder and the
// handler module registered under its file name. Registry entries are left to the tests that need
// them.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    kernel32Reset();
    regReset();
    shellClearLog();
    // By default programs are only recorded, not started. TearDown switches starting on again
    // because the setting outlives the test.
    shellSetSpawning(false);
    fsClearDrives();
    fsSetDrive('D', dir.path());
    kernel32RegisterModule(&kModule);
  }
  void TearDown() override {
    kernel32UnregisterModule("tvpanel.dll");
    shellSetSpawning(true);
    fsClearDrives();
  }
  // Writes the two entries that lead from the display object to the module: the handler's name
  // gives the class id, and the class id gives the file. The id text must match kClsid, and this
  // must run before the display properties are opened.
  void registerHandler() {
    datakit::RegistryFile f;
    f.defaultValue("HKEY_CLASSES_ROOT\\CLSID\\{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}\\InProcServer32", "tvpanel.dll");
    f.defaultValue("HKEY_CLASSES_ROOT\\Display\\shellex\\PropertySheetHandlers\\TVOut",
                   "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}");
    regLoadText(datakit::registryText(f), nullptr);
  }
  qxtest::TempDir dir;
};

TEST_F(Shell, ClassIdsParseAndFormat) {
  GUID g;
  ASSERT_TRUE(guidParse("{6e1f4a2c-8b37-4d15-9c02-5a7e31d0b846}", &g));
  EXPECT_TRUE(g == kClsid);
  EXPECT_EQ(guidFormat(g), "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}");
  // In order: no braces, one digit too few, an underscore for a hyphen, and a G that is not a
  // hexadecimal digit.
  for (const char* bad : {"6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846", "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B84}",
                          "{6E1F4A2C_8B37-4D15-9C02-5A7E31D0B846}", "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B84G}"})
    EXPECT_FALSE(guidParse(bad, &g)) << bad;
}

TEST_F(Shell, ExecuteIsRecordedAndRefusesWhatIsNotAnExecutableFile) {
  dir.write("EN/pelmox.exe", "#!/bin/sh\n");
  ::chmod(dir.file("EN/pelmox.exe").c_str(), 0755);
  dir.write("EN/readme.txt", "x");
  struct Case { const char* file; const char* dir; intptr_t result; };
  // Results above 32 mean success. A file without execute permission, a missing one and a folder
  // all give 2; a working folder that does not exist gives 3.
  for (const Case& c : {Case{"D:\\\\EN\\pelmox.exe", "D:\\\\EN", 33}, Case{"D:\\EN\\PELMOX.EXE", "D:\\EN", 33},
                        Case{"D:\\EN\\readme.txt", "D:\\EN", 2}, Case{"D:\\EN\\none.exe", "D:\\EN", 2},
                        Case{"D:\\EN", "D:\\", 2}, Case{"D:\\EN\\pelmox.exe", "D:\\NODIR", 3}}) {
    HINSTANCE r = ShellExecuteA(nullptr, nullptr, c.file, "", c.dir, SW_HIDE);
    EXPECT_EQ(reinterpret_cast<intptr_t>(r), c.result) << c.file;
  }
  // Refused calls are logged as well, so all six cases appear.
  ASSERT_EQ(shellExecuteLog().size(), 6u);
  const ShellExecuteRecord& first = shellExecuteLog()[0];
  EXPECT_EQ(first.file, "D:\\\\EN\\pelmox.exe");
  EXPECT_EQ(first.hostFile, dir.file("EN/pelmox.exe"));
  EXPECT_EQ(first.hostDir, dir.path() + "/EN");
  EXPECT_EQ(first.show, SW_HIDE);
  // Starting is switched off by the fixture, so there is no process id.
  EXPECT_EQ(first.pid, 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "D:\\EN\\pelmox.exe", "", "D:\\EN", 0)), 31);
}

TEST_F(Shell, ExecuteStartsTheProgramInItsFolderWithoutAShell) {
  // A program that writes its working directory and argument count; "$(...)" in its name would
  // run under a shell, here it is only a name.
  dir.write("CS/pelmox.exe", "#!/bin/sh\npwd > out.txt\necho $# >> out.txt\n");
  ::chmod(dir.file("CS/pelmox.exe").c_str(), 0755);
  shellSetSpawning(true);
  HINSTANCE r = ShellExecuteA(nullptr, nullptr, "D:\\CS\\pelmox.exe", "", "D:\\CS", SW_HIDE);
  ASSERT_GT(reinterpret_cast<intptr_t>(r), 32);
  int pid = shellExecuteLog().back().pid;
  ASSERT_GT(pid, 0);
  int status = 0;
  // Waits until the program has ended, so that its output file is complete before it is read, and
  // no finished child is left behind.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  std::ifstream in(dir.file("CS/out.txt"));
  std::string cwd, argc;
  std::getline(in, cwd);
  std::getline(in, argc);
  // The temporary folder may be reached through a symbolic link while pwd reports the real path,
  // so both sides are resolved before comparing.
  EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(dir.file("CS")));
  // An empty parameter string must give no argument at all, not one empty argument.
  EXPECT_EQ(argc, "0");
}

TEST_F(Shell, DisplayPropertiesLoadTheHandlerAndUnloadItAfterwards) {
  registerHandler();
  win32LoadScript("100 ui press ok\n", nullptr);
  DisplayPropertiesRun run = shellRunDisplayProperties(nullptr);
  EXPECT_EQ(run.pagesAdded, 1);
  EXPECT_EQ(run.sheetResult, 1);
  EXPECT_EQ(g_live, 0);
  // The module is unloaded only after its objects are gone, which is why both the object count and
  // the load count are 0 here.
  EXPECT_EQ(kernel32LoadCount("tvpanel"), 0);
  ASSERT_GE(run.log.size(), 4u);
  EXPECT_EQ(run.log.front(), "LoadLibraryA tvpanel.dll -> loaded");
  EXPECT_EQ(run.log.back(), "FreeLibrary -> 1");
}

// A change to a smaller mode moves the sheet inside the new screen; one that leaves it inside
// leaves it where it is.
TEST_F(Shell, AfterAModeChangeTheSheetLiesInsideTheNewScreen) {
  registerHandler();
  displayConfigure(DisplayMode{1024, 768, 16});
  std::vector<RECT> seen;
  qxtest::OnExit unsubscribe([] {
    win32SubscribeScript("probe", nullptr);
    displayConfigure(DisplayMode{});
  });
  win32SubscribeScript("probe", [&](const ScriptEvent& e) {
    HWND sheet = comctlActiveSheet();
    RECT r{};
    GetWindowRect(sheet, &r);
    if (e.args[0] == "corner") {
      // Puts the sheet 10 pixels from the lower right corner, so its right edge is at 1014 and its
      // bottom at 758, both outside 640 by 480.
      MoveWindow(sheet, 1024 - (r.right - r.left) - 10, 768 - (r.bottom - r.top) - 10, r.right - r.left,
                 r.bottom - r.top, TRUE);
    } else {
      DEVMODEA m{};
      m.dmSize = sizeof m;
      // Only width and height are marked as set, so the request leaves the colour depth alone.
      m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
      m.dmPelsWidth = e.args[0] == "640" ? 640 : 1024;
      m.dmPelsHeight = e.args[0] == "640" ? 480 : 768;
      // A failed assertion leaves only this handler, not the test. The rectangle is then not
      // stored, and the count of three checked later catches it.
      ASSERT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_SUCCESSFUL);
    }
    // Read again because the move or the mode change may have shifted the sheet since the first
    // reading.
    GetWindowRect(sheet, &r);
    seen.push_back(r);
  });
  ASSERT_TRUE(win32LoadScript("100 probe corner\n200 probe 640\n300 probe 1024\n400 ui press ok\n", nullptr));
  DisplayPropertiesRun run = shellRunDisplayProperties(nullptr);
  EXPECT_EQ(run.sheetResult, 1);
  ASSERT_EQ(seen.size(), 3u);
  const int w = seen[0].right - seen[0].left, h = seen[0].bottom - seen[0].top;
  EXPECT_GT(seen[0].right, 640) << "the sheet starts outside the smaller screen";
  const RECT& small = seen[1];
  // The sheet may be moved but not resized to fit, so its width and height must equal those of the
  // first reading.
  EXPECT_EQ(small.right - small.left, w);
  EXPECT_EQ(small.bottom - small.top, h);
  EXPECT_GE(small.left, 0);
  EXPECT_GE(small.top, 0);
  EXPECT_LE(small.right, 640);
  EXPECT_LE(small.bottom, 480);
  EXPECT_EQ(seen[2].left, small.left) << "inside the larger screen it stays";
  EXPECT_EQ(seen[2].top, small.top);
}

TEST_F(Shell, AHandlerWithoutPagesLeavesOnlyTheSettingsPage) {
  registerHandler();
  g_addPage = false;
  win32LoadScript("", nullptr);
  DisplayPropertiesRun run = shellRunDisplayProperties(nullptr);
  // Switched back right after the run, since later tests in this process share the flag.
  g_addPage = true;
  EXPECT_EQ(run.pagesAdded, 0);
  EXPECT_EQ(run.sheetResult, 0) << "the exhausted script cancels the sheet";
  EXPECT_EQ(comctlPagesLive(), 0);
}

}  // namespace
