// KERNEL32 stand-in: the module loader over dlopen and registered descriptors, resources, debugger
// output, file attributes, locales and profile files.
#include "platform/kernel32/kernel32.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/host/files.h"
#include "platform/host/options.h"

namespace {

// One loaded module, whose address is the HMODULE handed out. The descriptor is either a
// registered one or lies inside the library behind dl, in which case it is gone once that library
// is closed.
struct Module {
  std::string key;  // "tvlink32"
  const K32ModuleDescriptor* desc = nullptr;
  // Null for a module that came from a registered descriptor; unload then has nothing to close.
  void* dl = nullptr;
  std::string hostPath;
  // References held by callers and by importing modules together; FreeLibrary unloads the module
  // when it reaches 0.
  int count = 0;
  bool alive = true;
  // One entry for each different imported module, however many functions are taken from it. Each
  // entry owns one reference, given back by unload.
  std::vector<HMODULE> imports;
};

// All the state that kernel32Reset puts back to its defaults. There is no lock around it.
struct K32State {
  // Modules stay allocated (dead) until reset, so a stale handle never names a newer module.
  std::vector<std::unique_ptr<Module>> modules;
  std::vector<std::string> dirs;
  std::vector<std::string> debug;
  bool echo = false;
  LCID lcid = 0x0409;
  DWORD lastError = 0;
  std::string lastLoadError;
  std::string programPath;
  const K32Resource* programResources = nullptr;
  uint32_t programResourceCount = 0;
};

K32State& ks() {
  static K32State s;
  return s;
}

// Kept apart from K32State, so registrations survive a reset. The map is keyed by moduleKey, and a
// second module with the same key replaces the first.
std::map<std::string, const K32ModuleDescriptor*>& registered() {
  static std::map<std::string, const K32ModuleDescriptor*> m;
  return m;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "C:\WINDOWS\SYSTEM\TVLINK32.DLL" -> "tvlink32"
std::string moduleKey(const char* name) {
  std::string s = name ? name : "";
  size_t slash = s.find_last_of("\\/:");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  s = lower(s);
  // Only ".dll" is cut, and only when something stands before it. "FOO.DRV" becomes "foo.drv",
  // which validKey then refuses for its dot.
  if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0) s.resize(s.size() - 4);
  return s;
}

// The key becomes part of a host file name, so dots and separators are refused and a module name
// cannot lead out of the module folders.
bool validKey(const std::string& k) {
  if (k.empty() || k.size() > 64) return false;
  for (char c : k)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

std::string exeDir() {
  char buf[4096];
  // readlink does not end the text with a zero, hence the byte kept free for it.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p = buf;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string exeName() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "program";
  buf[n] = 0;
  std::string p = buf;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The handle is only compared with the known addresses and not followed, so a stale or foreign
// value gives null. Code taking a handle from outside should go through here before using it as a
// Module.
Module* liveModule(HMODULE h) {
  for (auto& m : ks().modules)
    if (m.get() == h) return m->alive ? m.get() : nullptr;
  return nullptr;
}

Module* findLoaded(const std::string& key) {
  for (auto& m : ks().modules)
    if (m->alive && m->key == key) return m.get();
  return nullptr;
}

// A null handle stands for the program itself, as in Win32.
bool isProgram(HMODULE h) { return !h || h == GetModuleHandleA(nullptr); }

// Sets the Win32 error code together with the text that kernel32LastLoadError returns.
void fail(DWORD code, const std::string& why) {
  ks().lastError = code;
  ks().lastLoadError = why;
}

// Marking the module dead comes first: in an import cycle the FreeLibrary calls below may lead
// back here, and they then find no live module and stop. The DLL_PROCESS_DETACH call is left to
// FreeLibrary; a load that fails half-way comes here without it.
void unload(Module* m) {
  m->alive = false;
  // Imports are released in the reverse of their loading order, before the module's own library is
  // closed.
  for (auto it = m->imports.rbegin(); it != m->imports.rend(); ++it) FreeLibrary(*it);
  m->imports.clear();
  if (m->dl) ::dlclose(m->dl);
  m->dl = nullptr;
}

// The name is either a string, compared with exact case, or a small integer in pointer form,
// compared with the ordinals. IS_INTRESOURCE has to decide first, because an ordinal must not be
// read as text.
void* findExport(const K32ModuleDescriptor* d, const char* name) {
  for (uint32_t i = 0; i < d->exportCount; ++i) {
    const K32Export& e = d->exports[i];
    if (IS_INTRESOURCE(name)) {
      if (e.ordinal == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name))) return e.address;
    } else if (e.name && std::strcmp(e.name, name) == 0) {
      return e.address;
    }
  }
  return nullptr;
}

// Language -1 accepts any language but prefers some; a language of 0 or more must match exactly.
// An unknown module leaves the count at 0 and so finds nothing.
const K32Resource* findRes(HMODULE h, uintptr_t type, uint32_t id, int language) {
  const K32Resource* list = nullptr;
  uint32_t count = 0;
  if (isProgram(h)) {
    list = ks().programResources;
    count = ks().programResourceCount;
  } else if (Module* m = liveModule(h)) {
    list = m->desc->resources;
    count = m->desc->resourceCount;
  }
  const K32Resource* any = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const K32Resource& r = list[i];
    if (r.type != type || r.id != id) continue;
    if (language >= 0) {
      if (r.language == language) return &r;
      continue;
    }
    // English (1033) or neutral (0) wins at once, whichever comes first in the list. With entries
    // for 1031 and 1033 the second is returned; with 1031 and 1036 only, the first.
    if (r.language == 1033 || r.language == 0) return &r;
    if (!any) any = &r;
  }
  return any;
}

// "#123" or a number.
bool resourceNumber(const char* name, uintptr_t* out) {
  if (!name) return false;
  if (IS_INTRESOURCE(name)) {
    *out = reinterpret_cast<uintptr_t>(name);
    return true;
  }
  // A text name without '#' is refused, as resources are found by number only.
  if (name[0] != '#' || !name[1]) return false;
  uintptr_t v = 0;
  for (const char* p = name + 1; *p; ++p) {
    // Testing v before it grows keeps a long run of digits from overflowing: "#1234567" stops at
    // the 7, when v is already 123456. "#65536" passes the loop and is refused by the final test.
    if (!std::isdigit(static_cast<unsigned char>(*p)) || v > 0xFFFF) return false;
    v = v * 10 + static_cast<uintptr_t>(*p - '0');
  }
  *out = v;
  return v <= 0xFFFF;
}

void installFinder() {
  // The finder captures nothing and reads the current state at each call, so modules loaded later
  // are found without installing it again.
  win32SetResourceFinder([](HINSTANCE inst, uintptr_t type, uintptr_t id, Win32Resource* out) {
    const K32Resource* r = findRes(inst, type, static_cast<uint32_t>(id), -1);
    if (!r) return false;
    out->data = r->data;
    out->size = r->size;
    return true;
  });
}

// Fills in desc, and for a library also dl and hostPath; returns null on success, else the reason.
// A registered descriptor wins over any file. Then the added folders are searched in order,
// followed by the program's own folder and the lib folder beside it.
const char* loadDescriptor(Module* m) {
  auto reg = registered().find(m->key);
  if (reg != registered().end()) {
    m->desc = reg->second;
    return nullptr;
  }
  std::vector<std::string> dirs = ks().dirs;
  dirs.push_back(exeDir());
  dirs.push_back(exeDir() + "/../lib");
  // Static because the caller receives a pointer into it; the text holds until the next call that
  // searches the folders, so copy it before that.
  static std::string why;
  why = "no module " + m->key + ".so in the module folders";
  for (const std::string& d : dirs) {
    std::string path = d + "/" + m->key + ".so";
    struct stat st;
    // Only a missing file, or one that is not regular, moves the search on. A file that is found
    // but cannot be used ends it, so its error is not hidden by a later folder.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps
    // each module's symbols to itself, which matters because every library exports its descriptor
    // under the same name.
    void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
      const char* e = ::dlerror();
      why = std::string("cannot load ") + path + ": " + (e ? e : "unknown error");
      return why.c_str();
    }
    auto* desc = static_cast<const K32ModuleDescriptor*>(::dlsym(dl, K32_MODULE_DESCRIPTOR_NAME));
    // The version is checked before any other field is used, since a different version may lay the
    // descriptor out differently.
    if (!desc || desc->version != K32_MODULE_DESCRIPTOR_VERSION) {
      ::dlclose(dl);
      why = path + " has no module descriptor of this version";
      return why.c_str();
    }
    m->dl = dl;
    m->desc = desc;
    m->hostPath = path;
    return nullptr;
  }
  return why.c_str();
}

struct LocaleRow {
  LCID id;
  const char* abbreviation;
  const char* language;
  const char* country;
};
// The low ten bits of an id name the language and the rest the regional variant: 0x0407, 0x0807
// and 0x0C07 are all German. The ids must be unique, as GetLocaleInfoA looks rows up by id alone.
const LocaleRow kLocales[] = {
    {0x0405, "CSY", "Czech", "Czech Republic"},     {0x0406, "DAN", "Danish", "Denmark"},
    {0x0407, "DEU", "German", "Germany"},           {0x0807, "DES", "German", "Switzerland"},
    {0x0C07, "DEA", "German", "Austria"},           {0x0408, "ELL", "Greek", "Greece"},
    {0x0409, "ENU", "English", "United States"},    {0x0809, "ENG", "English", "United Kingdom"},
    {0x0C09, "ENA", "English", "Australia"},        {0x1009, "ENC", "English", "Canada"},
    {0x040A, "ESP", "Spanish", "Spain"},            {0x080A, "ESM", "Spanish", "Mexico"},
    {0x0C0A, "ESN", "Spanish", "Spain"},            {0x040B, "FIN", "Finnish", "Finland"},
    {0x040C, "FRA", "French", "France"},            {0x080C, "FRB", "French", "Belgium"},
    {0x0C0C, "FRC", "French", "Canada"},            {0x100C, "FRS", "French", "Switzerland"},
    {0x040E, "HUN", "Hungarian", "Hungary"},        {0x0410, "ITA", "Italian", "Italy"},
    {0x0810, "ITS", "Italian", "Switzerland"},      {0x0411, "JPN", "Japanese", "Japan"},
    {0x0412, "KOR", "Korean", "Korea"},             {0x0413, "NLD", "Dutch", "Netherlands"},
    {0x0414, "NOR", "Norwegian", "Norway"},         {0x0415, "PLK", "Polish", "Poland"},
    {0x0416, "PTB", "Portuguese", "Brazil"},        {0x0816, "PTG", "Portuguese", "Portugal"},
    {0x0418, "ROM", "Romanian", "Romania"},         {0x0419, "RUS", "Russian", "Russia"},
    {0x041B, "SKY", "Slovak", "Slovakia"},          {0x041D, "SVE", "Swedish", "Sweden"},
    {0x041F, "TRK", "Turkish", "Turkey"},           {0x0422, "UKR", "Ukrainian", "Ukraine"},
    {0x0423, "BEL", "Belarusian", "Belarus"},       {0x0404, "CHT", "Chinese", "Taiwan"},
    {0x0804, "CHS", "Chinese", "China"},
};

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool iequal(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

constexpr size_t kProfileMaxBytes = 64 * 1024;

// The file's lines, at most 64 KiB read.
bool readProfile(const char* fileName, std::vector<std::string>* lines) {
  FILE* f = fsOpen(fileName, "rb");
  if (!f) return false;
  std::string text(kProfileMaxBytes, '\0');
  size_t n = std::fread(text.data(), 1, kProfileMaxBytes, f);
  std::fclose(f);
  text.resize(n);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    // The last line counts even without a newline, while a newline at the very end adds no empty
    // line.
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(line);
    i = j + 1;
  }
  return true;
}

// The size must be at least 1, because size - 1 would wrap at 0; callers test that. With size 4,
// "Hello" is stored as "Hel" and 3 is returned.
DWORD copyCut(const std::string& s, char* out, DWORD size) {
  DWORD n = static_cast<DWORD>(std::min<size_t>(s.size(), size - 1));
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  return n;
}

// A zero-separated list ending in two zeros, cut to fit (the count then size - 2).
DWORD copyList(const std::vector<std::string>& items, char* out, DWORD size) {
  std::string all;
  for (const std::string& s : items) all += s + '\0';
  if (size < 2) {
    if (size) out[0] = 0;
    return 0;
  }
  // "a" and "bc" make 5 bytes with their zeros and need a size of 6, returning 5. With size 5,
  // three bytes ("a", zero, "b") and two zeros are stored, and 3 is returned.
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = 0;
    return static_cast<DWORD>(all.size());
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

}  // namespace

// ---- Modules ----

HMODULE LoadLibraryA(const char* name) {
  std::string key = moduleKey(name);
  if (!validKey(key)) {
    fail(ERROR_MOD_NOT_FOUND, std::string("bad module name '") + (name ? name : "") + "'");
    return nullptr;
  }
  installFinder();
  // A module already loaded only gains a reference; its imports and dllMain are not run again.
  if (Module* m = findLoaded(key)) {
    ++m->count;
    return m;
  }
  auto owned = std::make_unique<Module>();
  Module* m = owned.get();
  m->key = key;
  // Nothing has been added to the module list yet, so a failure here just drops the new object.
  if (const char* why = loadDescriptor(m)) {
    fail(ERROR_MOD_NOT_FOUND, why);
    return nullptr;
  }
  // Counted from here on, so that a module importing itself (directly or round a cycle) finds it.
  ks().modules.push_back(std::move(owned));
  m->count = 1;
  const K32ModuleDescriptor* d = m->desc;
  for (uint32_t i = 0; i < d->importCount; ++i) {
    const K32Import& imp = d->imports[i];
    HMODULE h = nullptr;
    std::string ikey = moduleKey(imp.module);
    // A module imported before is reused without loading it again, so the importer holds one
    // reference to it and not one per function.
    for (HMODULE done : m->imports)
      if (static_cast<Module*>(done)->key == ikey) h = done;
    if (!h) {
      h = LoadLibraryA(imp.module);
      if (!h) {
        // The text quotes the error of the nested load, so a chain reads from the outside in: "a:
        // import module b failed (no module b.so in the module folders)".
        std::string why = key + ": import module " + (imp.module ? imp.module : "?") + " failed (" +
                          ks().lastLoadError + ")";
        unload(m);
        fail(ERROR_MOD_NOT_FOUND, why);
        return nullptr;
      }
      m->imports.push_back(h);
    }
    // Imports without a name are looked up by ordinal. In a cycle the other module may be found
    // here before its own dllMain has run.
    void* addr = GetProcAddress(h, imp.name ? imp.name : MAKEINTRESOURCEA(imp.ordinal));
    if (!addr) {
      std::string what = imp.name ? imp.name : "#" + std::to_string(imp.ordinal);
      unload(m);
      fail(ERROR_PROC_NOT_FOUND, key + ": " + (imp.module ? imp.module : "?") + " has no " + what);
      return nullptr;
    }
    // An import without a slot is still required to exist; its address is just not stored.
    if (imp.slot) *imp.slot = addr;
  }
  // Runs after all slots are filled, because dllMain may already call imported functions. A false
  // result undoes the load.
  if (d->dllMain && !d->dllMain(m, DLL_PROCESS_ATTACH, nullptr)) {
    unload(m);
    fail(ERROR_DLL_INIT_FAILED, key + ": initialisation failed");
    return nullptr;
  }
  return m;
}

// Works for loaded modules only: a null handle does not stand for the program here, it fails.
FARPROC GetProcAddress(HMODULE module, const char* name) {
  Module* m = liveModule(module);
  if (!m || !name) {
    ks().lastError = ERROR_PROC_NOT_FOUND;
    return nullptr;
  }
  void* a = findExport(m->desc, name);
  if (!a) ks().lastError = ERROR_PROC_NOT_FOUND;
  return a;
}

BOOL FreeLibrary(HMODULE module) {
  Module* m = liveModule(module);
  // The count test also catches a module that frees itself from its own detach call, when the
  // count is already 0.
  if (!m || m->count <= 0) return FALSE;
  if (--m->count > 0) return TRUE;
  // The module is still alive and its imports still loaded during this call, so dllMain can use
  // both while cleaning up; unload must come after it.
  if (m->desc->dllMain) m->desc->dllMain(m, DLL_PROCESS_DETACH, nullptr);
  unload(m);
  return TRUE;
}

DWORD GetModuleFileNameA(HMODULE module, char* out, DWORD size) {
  std::string path;
  if (isProgram(module)) {
    path = ks().programPath;
    if (path.empty()) {
      std::string host = exeDir() + "/" + exeName();
      // A host path below a drive's folder is given in drive form; one on no drive is returned as
      // it is.
      path = fsWindowsPath(host);
      if (path.empty()) path = host;
    }
  } else if (Module* m = liveModule(module)) {
    path = m->hostPath.empty() ? "" : fsWindowsPath(m->hostPath);
    // Registered modules have no file, and a library may lie outside all drives; both are then
    // reported as if in the system folder.
    if (path.empty()) path = std::string("C:\\WINDOWS\\SYSTEM\\") + (m->desc->name ? m->desc->name : m->key);
  } else {
    ks().lastError = ERROR_MOD_NOT_FOUND;
    return 0;
  }
  if (!out || size == 0) return 0;
  // With size 4, "D:\SETUP" is cut to "D:\" and 4 is returned. A result equal to size therefore
  // means cut, since a full copy returns at most size - 1.
  if (path.size() + 1 > size) {
    std::memcpy(out, path.data(), size - 1);
    out[size - 1] = 0;
    ks().lastError = 122;  // insufficient buffer
    return size;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetLastError() { return ks().lastError; }
void SetLastError(DWORD code) { ks().lastError = code; }

// ---- Resources ----

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
  uintptr_t id = 0, t = 0;
  if (!resourceNumber(name, &id) || !resourceNumber(type, &t)) return nullptr;
  const K32Resource* r = findRes(module, t, static_cast<uint32_t>(id), -1);
  if (!r) ks().lastError = ERROR_RESOURCE_NOT_FOUND;
  return r;
}

HRSRC FindResourceExA(HMODULE module, const char* type, const char* name, WORD language) {
  uintptr_t id = 0, t = 0;
  if (!resourceNumber(name, &id) || !resourceNumber(type, &t)) return nullptr;
  // Language 0 asks for the neutral choice, which findRes makes for -1; any other value has to
  // match exactly.
  return findRes(module, t, static_cast<uint32_t>(id), language ? language : -1);
}

// An HRSRC is the table entry itself and the HGLOBAL its data, not a copy. The pointer is valid
// only as long as the module that holds the resource.
HGLOBAL LoadResource(HMODULE, HRSRC res) { return res ? const_cast<void*>(res->data) : nullptr; }
void* LockResource(HGLOBAL data) { return data; }
DWORD SizeofResource(HMODULE, HRSRC res) { return res ? res->size : 0; }
// Nothing was allocated, so there is nothing to free; FALSE is the Win32 answer for success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringA(HINSTANCE instance, UINT id, char* out, int size) {
  if (!out || size <= 0) return 0;
  out[0] = 0;
  // Each string is an entry of its own under its id, not one of a block of sixteen. Its length
  // comes from the entry's size, so the data needs no closing zero.
  const K32Resource* r = findRes(instance, RT_STRING, id, -1);
  if (!r || !r->data) return 0;
  size_t n = std::min<size_t>(r->size, static_cast<size_t>(size - 1));
  std::memcpy(out, r->data, n);
  out[n] = 0;
  return static_cast<int>(n);
}

// ---- Debugger output, files, locale, profiles ----

void OutputDebugStringA(const char* text) {
  std::string t = text ? text : "";
  // The log stops growing at 65536 entries, which bounds the memory of a long run; the echo
  // carries on after that.
  if (ks().debug.size() < (1u << 16)) ks().debug.push_back(t);
  if (ks().echo) {
    std::fputs(t.c_str(), stderr);
    std::fflush(stderr);
  }
}

DWORD GetFileAttributesA(const char* path) {
  if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  std::string host = fsMapPath(path);
  // A path that would climb above the root maps to "", for which stat fails, so it is reported as
  // not existing.
  if (::stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  DWORD a = FILE_ATTRIBUTE_ARCHIVE;
  if (::access(host.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
  return a;
}

LCID GetSystemDefaultLCID() { return ks().lcid; }
LCID GetUserDefaultLCID() { return ks().lcid; }

int GetLocaleInfoA(LCID locale, LCTYPE type, char* out, int size) {
  type &= ~0xC0000000u;  // no-user-override and code-page flags change nothing here
  const LocaleRow* row = nullptr;
  for (const LocaleRow& r : kLocales)
    if (r.id == locale) row = &r;
  if (!row) {
    ks().lastError = 87;  // invalid parameter
    return 0;
  }
  const char* v = nullptr;
  switch (type) {
    case LOCALE_SABBREVLANGNAME: v = row->abbreviation; break;
    case LOCALE_SLANGUAGE:
    case LOCALE_SENGLANGUAGE: v = row->language; break;
    case LOCALE_SENGCOUNTRY: v = row->country; break;
    default: ks().lastError = 1004; return 0;  // invalid flags
  }
  int need = static_cast<int>(std::strlen(v)) + 1;
  // Size 0 asks for the space needed, including the closing zero: "DEU" gives 4. Unlike the
  // profile functions, a buffer that is too small gets nothing instead of a cut text.
  if (size == 0) return need;
  if (!out || size < need) {
    ks().lastError = 122;
    return 0;
  }
  std::memcpy(out, v, static_cast<size_t>(need));
  return need;
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* out, DWORD size, const char* fileName) {
  if (!out || size == 0) return 0;
  std::vector<std::string> lines;
  bool have = fileName && readProfile(fileName, &lines);
  std::vector<std::string> names;
  std::string current;
  bool inSection = false;
  // One pass serves three requests: no section lists the section names, no key lists the keys of
  // the section, and both together return the first matching value. A section that appears twice
  // is read in both places.
  for (const std::string& raw : lines) {
    std::string t = trim(raw);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      size_t close = t.find(']');
      // Text after the ']' is ignored, and without a ']' the rest of the line is the name: "[Main]
      // x" gives "Main".
      current = trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inSection = section && iequal(current, section);
      if (!section) names.push_back(current);
      continue;
    }
    if (!inSection) continue;
    size_t eq = t.find('=');
    // Without a '=' the whole line is the key. It then appears in a key list but cannot supply a
    // value.
    std::string k = trim(t.substr(0, eq));
    if (!key) {
      if (!k.empty()) names.push_back(k);
      continue;
    }
    if (eq == std::string::npos || !iequal(k, key)) continue;
    std::string v = trim(t.substr(eq + 1));
    // One pair of matching quotes is removed after trimming, so quoted spaces at the ends of a
    // value survive.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return copyCut(v, out, size);
  }
  // An unreadable file gives the default even when a list was asked for; a file without matches
  // gives an empty list.
  if (have && (!section || !key)) return copyList(names, out, size);
  std::string d = defaultValue ? defaultValue : "";
  while (!d.empty() && d.back() == ' ') d.pop_back();
  return copyCut(d, out, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* fileName) {
  char buf[32];
  // A missing key and an empty value both return 0 characters and so give the default. Text that
  // does not start with a number gives 0 instead.
  if (!GetPrivateProfileStringA(section, key, "", buf, sizeof buf, fileName)) return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(std::strtol(buf, nullptr, 10));
}

// ---- Stand-in control ----

bool kernel32ConfigureFromOptions(std::string* error) {
  // The reset comes first, so modules loaded and folders added earlier are gone afterwards, even
  // when an option below is refused. Parse the options before this call and add folders after it.
  kernel32Reset();
  if (const char* v = optionValue("locale")) {
    std::string s = v;
    // Eight hexadecimal digits are the most that fit a 32-bit id. Checking every character also
    // refuses a sign or an "0x", which strtoul would accept.
    bool ok = !s.empty() && s.size() <= 8 &&
              std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!ok) {
      if (error) *error = "--locale " + s + ": hexadecimal locale id expected (for example 0409)";
      return false;
    }
    ks().lcid = static_cast<LCID>(std::strtoul(s.c_str(), nullptr, 16));
  }
  ks().echo = optionFlag("debug-output");
  if (const char* d = optionValue("module-dir")) ks().dirs.push_back(d);
  std::string medium;
  if (const char* m = optionValue("medium")) {
    struct stat st;
    if (::stat(m, &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (error) *error = std::string("--medium ") + m + ": not a folder";
      return false;
    }
    medium = m;
  } else {
    medium = exeDir();
  }
  // Drive D: stands for the medium, and without the option for the program's own folder. The
  // program then reports itself at the root of D:, wherever its host file lies.
  fsSetDrive('D', medium);
  ks().programPath = "D:\\" + exeName();
  return true;
}

// Closes the libraries of live modules directly, without detach calls or reference counts. The
// Module objects are freed too, so no handle from before may be used afterwards.
void kernel32Reset() {
  K32State& s = ks();
  for (auto& m : s.modules)
    if (m->alive && m->dl) ::dlclose(m->dl);
  s = K32State{};
  installFinder();
}

void kernel32SetLocale(LCID lcid) { ks().lcid = lcid; }
void kernel32SetDebugEcho(bool on) { ks().echo = on; }

// The resource table is kept by pointer, so it must outlive its use here.
void kernel32SetProgram(const std::string& windowsPath, const K32Resource* resources, uint32_t count) {
  ks().programPath = windowsPath;
  ks().programResources = resources;
  ks().programResourceCount = count;
  installFinder();
}

// The descriptor is not copied and must stay valid while it is registered or loaded.
void kernel32RegisterModule(const K32ModuleDescriptor* module) {
  if (module && module->name) registered()[moduleKey(module->name)] = module;
}
// Affects later loads only; a module already loaded keeps its descriptor pointer.
void kernel32UnregisterModule(const char* name) { registered().erase(moduleKey(name)); }
void kernel32AddModuleDir(const std::string& hostDir) { ks().dirs.push_back(hostDir); }

int kernel32LoadCount(const char* name) {
  Module* m = findLoaded(moduleKey(name));
  return m ? m->count : 0;
}
// Takes no reference, so the result must not be passed to FreeLibrary on its own account.
HMODULE kernel32ModuleHandle(const char* name) { return findLoaded(moduleKey(name)); }
const K32ModuleDescriptor* kernel32Descriptor(HMODULE module) {
  Module* m = liveModule(module);
  return m ? m->desc : nullptr;
}
std::string kernel32LastLoadError() { return ks().lastLoadError; }
// This is the live log, not a copy: later output and clearing change what the reference shows.
const std::vector<std::string>& kernel32DebugLog() { return ks().debug; }
void kernel32ClearDebugLog() { ks().debug.clear(); }

// Built from kLocales on the first call, in table order, and kept from then on, so the reference
// stays valid.
const std::vector<K32Locale>& kernel32KnownLocales() {
  static const std::vector<K32Locale> list = [] {
    std::vector<K32Locale> v;
    for (const LocaleRow& r : kLocales) v.push_back(K32Locale{r.id, r.abbreviation, r.language});
    return v;
  }();
  return list;
}
