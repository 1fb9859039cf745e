// SHELL32 stand-in: class identifiers, ShellExecuteA over posix_spawn, and the display-properties
// host that loads the registered property-sheet handlers.
#include "platform/shell/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <climits>
#include <cstring>

#include "platform/win32/display.h"
#include "platform/host/files.h"

// Starts programs through mapped paths and hosts a display property sheet, leaving logs of what
// happened. shellRunDisplayProperties gathers class ids from the registry, loads each module and
// asks it for a factory, an initialised extension object and then its pages. The pages collect in
// one local vector, which addPage reaches through the LPARAM given to AddPages and which
// PropertySheetA then receives. Modules stay loaded until the sheet has returned, because page
// code lives in them. ShellExecuteA runs apart from this and shares ShellState only with the small
// log and spawning functions.
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellPropSheetExt = {0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

struct ShellState {
  std::vector<ShellExecuteRecord> log;
  bool spawning = true;
};

// Built on the first call, so it is ready even for a caller that runs during static
// initialisation.
ShellState& ss() {
  static ShellState s;
  return s;
}

// Needs exactly n hex digits from offset at, and writes *out only on success. Each digit shifts
// the value by four bits: "1F" gives 1 * 16 + 15 = 31. The longest run used here is 12 digits,
// well within 64 bits.
bool hexRun(const std::string& s, size_t at, size_t n, uint64_t* out) {
  if (at + n > s.size()) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = s[at + i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + static_cast<uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
  }
  *out = v;
  return true;
}

// ShellExecuteA returns a plain number dressed as a handle; values above 32 mean success, so the
// result must never be used as a module.
HINSTANCE code(intptr_t v) { return reinterpret_cast<HINSTANCE>(v); }

// The display properties' own page: the current mode.
const DialogItemTemplate kSettingsItems[] = {
    {1100, "STATIC", SS_LEFT, "", 10, 12, 200, 10},
    {1101, "STATIC", SS_LEFT, "", 10, 26, 200, 10},
};
const DialogTemplate kSettingsPage = {"Settings", "MS Sans Serif", 8, WS_CHILD, 0, 0, 212, 120, kSettingsItems, 2};

INT_PTR settingsProc(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  const DisplayMode& m = displayCurrent();
  char line[64];
  std::snprintf(line, sizeof line, "Desktop area: %d by %d pixels", m.width, m.height);
  SetDlgItemTextA(hwnd, 1100, line);
  std::snprintf(line, sizeof line, "Colour palette: %d bits", m.bpp);
  SetDlgItemTextA(hwnd, 1101, line);
  return TRUE;
}

// Callback handed to extensions; param is the host's page vector. The limit of 32 includes the
// host's own page, and a refused page is not stored.
BOOL addPage(HPROPSHEETPAGE page, LPARAM param) {
  auto* pages = reinterpret_cast<std::vector<HPROPSHEETPAGE>*>(param);
  if (!page || pages->size() >= 32) return FALSE;
  pages->push_back(page);
  return TRUE;
}

// The sheet's own window procedure, under the host's while the sheet runs.
WNDPROC g_sheetProc = nullptr;

// After a mode change the sheet is moved inside the new screen (centred, as it opened) when part
// of it lies outside; otherwise it stays where the user left it.
LRESULT hostSheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The sheet's own procedure runs first, so the rectangle read below already includes any move it
  // made.
  const LRESULT r = CallWindowProcA(g_sheetProc, hwnd, msg, wp, lp);
  if (msg == WM_DISPLAYCHANGE) {
    const int screenW = LOWORD(lp), screenH = HIWORD(lp);
    RECT rc;
    if (GetWindowRect(hwnd, &rc)) {
      const int w = rc.right - rc.left, h = rc.bottom - rc.top;
      // Right and bottom are exclusive, so a sheet that just touches the screen edge counts as
      // inside. A 400 by 300 sheet on a 640 by 480 screen goes to 120, 90; a sheet 700 wide would
      // get -30, which is raised to 0 to keep its left edge visible.
      if (rc.left < 0 || rc.top < 0 || rc.right > screenW || rc.bottom > screenH)
        MoveWindow(hwnd, std::max(0, (screenW - w) / 2), std::max(0, (screenH - h) / 2), w, h, TRUE);
    }
  }
  return r;
}

int sheetCallback(HWND sheet, UINT msg, LPARAM) {
  if (msg == PSCB_INITIALIZED && sheet) {
    // The old procedure is saved before the new one is installed, since hostSheetProc forwards
    // every message to it.
    g_sheetProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(sheet, GWLP_WNDPROC));
    SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&hostSheetProc));
  }
  return 0;
}

std::string hr(HRESULT h) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", static_cast<uint32_t>(h));
  return b;
}

}  // namespace

// The 38 characters are 32 digits, four dashes and two braces. *out changes only when the whole
// text is valid, and a null out just checks the text.
bool guidParse(const std::string& t, GUID* out) {
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' || t[19] != '-' || t[24] != '-')
    return false;
  uint64_t a, b, c, d, e;
  if (!hexRun(t, 1, 8, &a) || !hexRun(t, 10, 4, &b) || !hexRun(t, 15, 4, &c) || !hexRun(t, 20, 4, &d) ||
      !hexRun(t, 25, 12, &e))
    return false;
  GUID g;
  g.Data1 = static_cast<uint32_t>(a);
  g.Data2 = static_cast<uint16_t>(b);
  g.Data3 = static_cast<uint16_t>(c);
  // The fourth group and the last one are stored high byte first: C000 becomes C0, 00, and the
  // shifts run from 40 down to 0, so 000000000046 ends with 46 in Data4[7].
  g.Data4[0] = static_cast<uint8_t>(d >> 8);
  g.Data4[1] = static_cast<uint8_t>(d);
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(e >> (8 * (5 - i)));
  if (out) *out = g;
  return true;
}

// The text is 38 characters and a terminator, which fits the buffer of 40.
std::string guidFormat(const GUID& g) {
  char b[40];
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return b;
}

HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* params, const char* dir,
                        int show) {
  ShellExecuteRecord r{owner, operation ? operation : "", file ? file : "", params ? params : "", dir ? dir : "",
                       show, "", "", 0, 0};
  // Every return passes through here, so the record holds whatever was filled in by then. Once
  // 4096 records exist, later calls still work but are not logged.
  auto finish = [&](intptr_t result) {
    r.result = result;
    if (ss().log.size() < 4096) ss().log.push_back(r);
    return code(result);
  };
  if (operation && *operation && std::strcmp(operation, "open") != 0) return finish(31);  // no association
  if (!file || !*file) return finish(2);
  r.hostFile = fsMapPath(file);
  struct stat st;
  // The regular-file test is needed because a directory can also pass the X_OK check.
  if (::stat(r.hostFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(r.hostFile.c_str(), X_OK) != 0)
    return finish(2);
  if (dir && *dir) {
    r.hostDir = fsMapPath(dir);
    if (::stat(r.hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return finish(3);  // path not found
  } else {
    // Without a dir the program's folder is used: "/bin/ls" gives "/bin", "/prog" gives "/" and a
    // name with no slash gives ".".
    size_t slash = r.hostFile.rfind('/');
    r.hostDir = slash == std::string::npos ? "." : r.hostFile.substr(0, slash ? slash : 1);
  }
  // Placed after the path checks, so a call with spawning off still reports their errors; pid
  // stays 0.
  if (!ss().spawning) return finish(33);
  // No shell: the program's own path is its only argument, the folder its working directory.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes directory; this process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, r.hostDir.c_str());
  // The working directory changes before the program is found: a relative path would be looked
  // up from there.
  char absolute[PATH_MAX];
  if (!::realpath(r.hostFile.c_str(), absolute)) return finish(2);
  std::vector<char> path(absolute, absolute + std::strlen(absolute) + 1);
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself. The child inherits the environment, and params
  // reaches the record but not argv.
  int rc = posix_spawn(&pid, path.data(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return finish(2);
  r.pid = pid;
  return finish(42);
}

// Refers to the live log, so later calls can change it or move its elements.
const std::vector<ShellExecuteRecord>& shellExecuteLog() { return ss().log; }
void shellClearLog() { ss().log.clear(); }
void shellSetSpawning(bool on) { ss().spawning = on; }

DisplayPropertiesRun shellRunDisplayProperties(HWND owner) {
  DisplayPropertiesRun run;
  auto log = [&](const std::string& s) { run.log.push_back(s); };
  std::vector<HPROPSHEETPAGE> pages;
  PROPSHEETPAGEA own{};
  own.dwSize = sizeof own;
  // Makes pResource a template in memory instead of a resource id in a module.
  own.dwFlags = PSP_DLGINDIRECT;
  own.pResource = &kSettingsPage;
  own.pfnDlgProc = settingsProc;
  if (HPROPSHEETPAGE p = CreatePropertySheetPageA(&own)) pages.push_back(p);

  std::vector<GUID> classes;
  HKEY handlers = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Display\\shellex\\PropertySheetHandlers", 0, KEY_READ, &handlers) ==
      ERROR_SUCCESS) {
    char name[128];
    for (DWORD i = 0; RegEnumKeyA(handlers, i, name, sizeof name) == ERROR_SUCCESS && i < 64; ++i) {
      GUID g;
      if (guidParse(name, &g)) {
        classes.push_back(g);
        continue;
      }
      char value[64];
      // Holds the buffer size going in and the length coming out, so it starts afresh for each
      // key.
      LONG size = sizeof value;
      if (RegQueryValueA(handlers, name, value, &size) == ERROR_SUCCESS && guidParse(value, &g))
        classes.push_back(g);
      else
        log(std::string("handler ") + name + ": no class id");
    }
    RegCloseKey(handlers);
  }

  std::vector<std::pair<HMODULE, DllCanUnloadNowFn>> modules;
  for (const GUID& clsid : classes) {
    std::string id = guidFormat(clsid);
    char module[260];
    LONG size = sizeof module;
    std::string key = "CLSID\\" + id + "\\InProcServer32";
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), module, &size) != ERROR_SUCCESS) {
      log(id + ": not registered");
      continue;
    }
    HMODULE h = LoadLibraryA(module);
    log(std::string("LoadLibraryA ") + module + (h ? " -> loaded" : " -> failed: " + kernel32LastLoadError()));
    if (!h) continue;
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(h, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(GetProcAddress(h, "DllCanUnloadNow"));
    // Recorded before the export check, so a module without DllGetClassObject still reaches the
    // unload step. Two class ids in one module make two entries, matching its two loads.
    modules.push_back({h, canUnload});
    if (!getClass) {
      log(std::string(module) + ": no DllGetClassObject");
      continue;
    }
    IClassFactory* factory = nullptr;
    HRESULT r = getClass(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    log("DllGetClassObject -> " + hr(r));
    if (FAILED(r) || !factory) continue;
    IShellExtInit* init = nullptr;
    r = factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
    log("CreateInstance -> " + hr(r));
    if (SUCCEEDED(r) && init) {
      log("Initialize -> " + hr(init->Initialize(nullptr, nullptr, nullptr)));
      IShellPropSheetExt* ext = nullptr;
      r = init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void**>(&ext));
      log("QueryInterface IShellPropSheetExt -> " + hr(r));
      if (SUCCEEDED(r) && ext) {
        // Counts the pages addPage accepted, even when AddPages itself reports failure.
        size_t before = pages.size();
        log("AddPages -> " + hr(ext->AddPages(addPage, reinterpret_cast<LPARAM>(&pages))));
        run.pagesAdded += static_cast<int>(pages.size() - before);
        // The host keeps no interface past this point, so a page that needs its extension object
        // must hold its own reference.
        ext->Release();
      }
      init->Release();
    }
    factory->Release();
  }

  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  header.hwndParent = owner;
  header.pszCaption = "Display";
  // Without PSH_USECALLBACK, sheetCallback would not be called and hostSheetProc would never be
  // installed.
  header.dwFlags = PSH_PROPTITLE | PSH_USECALLBACK;
  header.pfnCallback = sheetCallback;
  header.nPages = static_cast<UINT>(pages.size());
  // Opens on the last page added: with three pages the index is 2.
  header.nStartPage = pages.size() > 1 ? static_cast<UINT>(pages.size() - 1) : 0;
  header.phpage = pages.data();
  run.sheetResult = PropertySheetA(&header);
  log("PropertySheetA -> " + std::to_string(run.sheetResult));

  for (auto& [h, canUnload] : modules) {
    // A missing export counts as S_FALSE, which keeps the module loaded. S_FALSE is itself a
    // success code, so the test below compares with S_OK rather than using SUCCEEDED.
    HRESULT r = canUnload ? canUnload() : S_FALSE;
    log("DllCanUnloadNow -> " + hr(r));
    if (r == S_OK) log(std::string("FreeLibrary -> ") + (FreeLibrary(h) ? "1" : "0"));
  }
  return run;
}
