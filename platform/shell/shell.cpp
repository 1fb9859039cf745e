// First cut: the interface links; behaviour follows.
#include "platform/shell/shell.h"

namespace {
std::vector<ShellExecuteRecord> g_log;
}

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellExtInit = {0x000214E8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellPropSheetExt = {0x000214E9, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool guidParse(const std::string&, GUID*) { return false; }
std::string guidFormat(const GUID&) { return {}; }
HINSTANCE ShellExecuteA(HWND, const char*, const char*, const char*, const char*, int) {
  return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(2));
}
const std::vector<ShellExecuteRecord>& shellExecuteLog() { return g_log; }
void shellClearLog() { g_log.clear(); }
void shellSetSpawning(bool) {}
DisplayPropertiesRun shellRunDisplayProperties(HWND) { return {}; }
