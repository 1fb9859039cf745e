#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "platform/kernel32/kernel32.h"
#include "platform/shell/shell.h"
#include "platform/win32/win32.h"

namespace {
HINSTANCE launcherInstance = nullptr;
char textBuffers[2][LAUNCHER_TEXT_CHARS];
int nextTextBuffer = 0;

// A value is read with room to spare, so that an overlong one is seen whole and refused instead
// of being cut down into some other directory's name.
constexpr size_t READ_CHARS = 1024;

bool componentValid(const char* begin, const char* end) {
  const size_t n = static_cast<size_t>(end - begin);
  if (n == 0) return false;
  if ((n == 1 && begin[0] == '.') || (n == 2 && begin[0] == '.' && begin[1] == '.')) return false;
  for (const char* c = begin; c != end; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u == 0x7F || u == ':' || u == '/') return false;
  }
  return true;
}

// The directory entry of key in section, or "" when it is absent or not a plain directory name.
// The entry is joined to a path that is then started, so nothing else may pass.
void readDir(const char* ini, const char* section, const char* key, char* dir) {
  dir[0] = '\0';
  if (!ini) return;
  char value[READ_CHARS];
  GetPrivateProfileStringA(section, key, "", value, sizeof value, ini);
  if (!launcherDirValid(value)) return;
  std::memcpy(dir, value, std::strlen(value) + 1);
}
}  // namespace

bool launcherDirValid(const char* dir) {
  const size_t n = std::strlen(dir);
  if (n < 3 || n > LAUNCHER_DIR_CHARS - 1 || dir[0] != '\\' || dir[n - 1] != '\\') return false;
  const char* start = dir + 1;
  for (const char* c = start; c < dir + n; ++c) {
    if (*c != '\\') continue;
    if (!componentValid(start, c)) return false;
    start = c + 1;
  }
  return true;
}

const char* LoadText(int id) {
  char* buffer = textBuffers[nextTextBuffer];
  nextTextBuffer ^= 1;
  if (LoadStringA(launcherInstance, static_cast<UINT>(id), buffer, LAUNCHER_TEXT_CHARS) <= 0)
    buffer[0] = '\0';
  return buffer;
}

bool StripFileName(char* path) {
  char* cut = path;
  // A byte walk is enough for multi-byte text: no UTF-8 sequence holds '\' or ':' inside.
  for (char* p = path; *p;) {
    if (*p == '\\') {
      cut = p++;
    } else if (*p == ':') {
      ++p;
      if (*p == '\\') ++p;
      cut = p;
    } else {
      ++p;
    }
  }
  if (*cut == '\0') return false;
  if (cut == path && *cut == '\\') {
    if (cut[1] == '\0') return false;
    cut[1] = '\0';
    return true;
  }
  *cut = '\0';
  return true;
}

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

uint32_t DefaultSublangLocale(uint32_t lcid, char* name) {
  const uint32_t id = static_cast<uint16_t>((lcid & 0x3FF) | 0x400);
  if (GetLocaleInfoA(id, LOCALE_SABBREVLANGNAME, name, 50) > 0) return id;
  return 0;
}

int WinMain(LauncherInstance instance, LauncherInstance, char*, int) {
  launcherInstance = static_cast<HINSTANCE>(instance);
  char module[LAUNCHER_PATH_CHARS];
  const DWORD got = GetModuleFileNameA(launcherInstance, module, LAUNCHER_PATH_CHARS);
  // A name cut by the buffer would put LOCALE.INI somewhere else: treat it as no LOCALE.INI.
  const bool moduleWhole = got > 0 && got < LAUNCHER_PATH_CHARS;
  if (!moduleWhole) module[0] = '\0';
  StripFileName(module);

  char iniPath[LAUNCHER_PATH_CHARS];
  const char* ini = nullptr;
  if (moduleWhole) {
    const int n = std::snprintf(iniPath, sizeof iniPath, "%s\\LOCALE.INI", module);
    if (n > 0 && static_cast<size_t>(n) < sizeof iniPath) ini = iniPath;
  }

  const uint32_t lcid = GetSystemDefaultLCID();
  char key[16];
  std::snprintf(key, sizeof key, "%08x", lcid);
  char dir[LAUNCHER_DIR_CHARS];
  readDir(ini, "Locale", key, dir);

  bool skipCzech = false;
  if (!dir[0] && strcasecmp(key, "00000418") == 0) {
    readDir(ini, "Locale", "00000405", dir);
    skipCzech = true;
  }
  if (!dir[0] && !skipCzech && strcasecmp(key, "00000405") == 0)
    readDir(ini, "Locale", "00000418", dir);
  if (!dir[0] && strcasecmp(key, "00000422") == 0) readDir(ini, "Locale", "00000419", dir);
  if (!dir[0] && strcasecmp(key, "00000423") == 0) readDir(ini, "Locale", "00000419", dir);
  if (!dir[0]) {
    char name[50];
    const uint32_t id = DefaultSublangLocale(lcid, name);
    std::snprintf(key, sizeof key, "%08x", id);
    readDir(ini, "Locale", key, dir);
  }
  if (!dir[0]) readDir(ini, "Default", "Default", dir);
  if (!dir[0]) {
    const char* text = LoadText(IDS_NO_LANGUAGE_DIR);
    MessageBoxA(nullptr, text, LoadText(IDS_SETUP_CAPTION), MB_OK);
    return 0;
  }

  char program[LAUNCHER_PATH_CHARS];
  const int n = std::snprintf(program, sizeof program, "%s%spelmox.exe", module, dir);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof program || !FileExists(program)) {
    const char* text = LoadText(IDS_NO_SETUP_PROGRAM);
    MessageBoxA(nullptr, text, LoadText(IDS_SETUP_CAPTION), MB_OK);
    return 0;
  }
  char programDir[LAUNCHER_PATH_CHARS];
  std::memcpy(programDir, program, static_cast<size_t>(n) + 1);
  StripFileName(programDir);
  // A failed start is reported like a missing program rather than claimed as a success.
  const HINSTANCE started = ShellExecuteA(nullptr, nullptr, program, "", programDir, SW_HIDE);
  if (reinterpret_cast<uintptr_t>(started) <= 32) {
    const char* text = LoadText(IDS_NO_SETUP_PROGRAM);
    MessageBoxA(nullptr, text, LoadText(IDS_SETUP_CAPTION), MB_OK);
    return 0;
  }
  return 1;
}
