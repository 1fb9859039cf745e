// Child windows, controls, dialogs, timers, message boxes and the scripted host (first cut: the
// interface links; behaviour follows).
#include "platform/win32/user.h"

namespace {
std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)> g_finder;
std::vector<MessageBoxRecord> g_boxes;
std::string g_title;
}  // namespace

HWND GetParent(HWND) { return nullptr; }
HWND GetDlgItem(HWND, int) { return nullptr; }
int GetDlgCtrlID(HWND) { return 0; }
HWND GetAncestor(HWND hwnd, UINT) { return hwnd; }
BOOL EnableWindow(HWND, BOOL) { return 0; }
BOOL IsWindowEnabled(HWND) { return 0; }
BOOL IsWindowVisible(HWND) { return 0; }
BOOL SetWindowTextA(HWND, const char*) { return 0; }
int GetWindowTextA(HWND, char* out, int room) {
  if (out && room > 0) out[0] = 0;
  return 0;
}
BOOL GetClientRect(HWND, RECT* out) { if (out) *out = RECT{}; return 0; }
BOOL GetWindowRect(HWND, RECT* out) { if (out) *out = RECT{}; return 0; }
BOOL ClientToScreen(HWND, POINT*) { return 0; }
BOOL ScreenToClient(HWND, POINT*) { return 0; }
BOOL MoveWindow(HWND, int, int, int, int, BOOL) { return 0; }
BOOL InvalidateRect(HWND, const RECT*, BOOL) { return 0; }
HWND GetForegroundWindow() { return nullptr; }
BOOL SetForegroundWindow(HWND) { return 0; }
HWND GetActiveWindow() { return nullptr; }
LONG_PTR GetWindowLongPtrA(HWND, int) { return 0; }
LONG_PTR SetWindowLongPtrA(HWND, int, LONG_PTR) { return 0; }
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
INT_PTR DialogBoxParamA(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) { return -1; }
INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate*, HWND, DLGPROC, LPARAM) { return -1; }
HWND CreateDialogParamA(HINSTANCE, const char*, HWND, DLGPROC, LPARAM) { return nullptr; }
HWND CreateDialogIndirectParamA(HINSTANCE, const DialogTemplate*, HWND, DLGPROC, LPARAM) { return nullptr; }
BOOL EndDialog(HWND, INT_PTR) { return 0; }
LRESULT SendDlgItemMessageA(HWND, int, UINT, WPARAM, LPARAM) { return 0; }
BOOL CheckDlgButton(HWND, int, UINT) { return 0; }
UINT IsDlgButtonChecked(HWND, int) { return 0; }
BOOL CheckRadioButton(HWND, int, int, int) { return 0; }
BOOL SetDlgItemTextA(HWND, int, const char*) { return 0; }
UINT GetDlgItemTextA(HWND, int, char* out, int room) {
  if (out && room > 0) out[0] = 0;
  return 0;
}
BOOL MapDialogRect(HWND, RECT* r) {
  if (!r) return 0;
  r->left = r->left * 6 / 4;
  r->right = r->right * 6 / 4;
  r->top = r->top * 13 / 8;
  r->bottom = r->bottom * 13 / 8;
  return 1;
}
LONG GetDialogBaseUnits() { return 6 | (13 << 16); }
LRESULT DefDlgProcA(HWND, UINT, WPARAM, LPARAM) { return 0; }
UINT_PTR SetTimer(HWND, UINT_PTR id, UINT, TIMERPROC) { return id; }
BOOL KillTimer(HWND, UINT_PTR) { return 0; }
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  g_boxes.push_back({owner, text ? text : "", caption ? caption : "", type, IDOK});
  return IDOK;
}
int win32IconId(HICON) { return 0; }
void win32SetResourceFinder(std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)> fn) {
  g_finder = std::move(fn);
}
bool win32FindResource(HINSTANCE instance, uintptr_t type, uintptr_t id, Win32Resource* out) {
  return g_finder && g_finder(instance, type, id, out);
}
int win32TimersActive() { return 0; }
const std::vector<MessageBoxRecord>& win32MessageBoxLog() { return g_boxes; }
void win32SetMessageBoxAnswer(int) {}
bool uiPress(int) { return false; }
bool uiSelect(int, int) { return false; }
void uiMouseDown(int, int) {}
void uiMouseMove(int, int) {}
void uiMouseUp(int, int) {}
HWND uiTopWindow() { return nullptr; }
HWND uiModalDialog() { return nullptr; }
UiControlState uiControl(int) { return {}; }
UiControlState uiControlOf(HWND, int) { return {}; }
std::vector<HWND> win32TopLevelWindows() { return {}; }
std::string win32WindowText(HWND) { return {}; }
std::string win32ClassName(HWND) { return {}; }
ScreenPicture win32RenderScreen() { return {}; }
void win32SetScreenTitle(const std::string& title) { g_title = title; }
const std::string& win32ScreenTitle() { return g_title; }
