// Windows: the tree, texts, geometry, enabling, the foreground and the window longs.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

// A child answers with its parent, a top-level window with its owner, or null when it has none.
HWND GetParent(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) { return findChild(findAlive(dialog), id); }

int GetDlgCtrlID(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->id : 0;
}

// Unlike GetParent, GA_PARENT never falls back to the owner. Every other flag gives the root.
HWND GetAncestor(HWND hwnd, UINT flags) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  return root(w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  // The result is the state before the call: TRUE if the window was disabled, even when this call
  // enables it.
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  bool now = enable != 0;
  // Only a real change repaints and sends WM_ENABLE. The style bit moves together with the flag,
  // since GetWindowLongPtrA reports the style, and both are set before the handler runs.
  if (w->enabled != now) {
    w->enabled = now;
    if (now)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    invalidate(w);
    SendMessageA(hwnd, WM_ENABLE, now ? 1 : 0, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return shown(findAlive(hwnd)) ? TRUE : FALSE; }

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  // The text is stored directly, without a message to the window; null counts as empty.
  w->text = text ? text : "";
  invalidate(w);
  return TRUE;
}

int GetWindowTextA(HWND hwnd, char* out, int room) {
  if (!out || room <= 0) return 0;
  // Set first, so that a dead handle still leaves the caller an ended, empty string.
  out[0] = 0;
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  // The room includes the final zero: with room 5, "Settings" is cut to "Sett" and 4 is returned.
  size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(room - 1));
  std::memcpy(out, w->text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !out) return FALSE;
  SIZE s = clientSize(w);
  *out = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* out) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !out) return FALSE;
  POINT o = clientOrigin(w);
  // The stored width and height are the outer size, but the origin is that of the client area, so
  // a framed window's corner is moved back over border and caption.
  if (framed(w)) {
    o.x -= kBorder;
    o.y -= kBorder + kCaption;
  }
  *out = RECT{o.x, o.y, o.x + w->width, o.y + w->height};
  return TRUE;
}

// Works in place: with a client origin of (100, 50), the point (5, 5) becomes (105, 55).
// ScreenToClient is the exact reverse.
BOOL ClientToScreen(HWND hwnd, POINT* p) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

// Negative sizes become 0. The repaint argument is ignored: the window is always invalidated, and
// no move or size message is sent.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  w->x = x;
  w->y = y;
  w->width = std::max(0, width);
  w->height = std::max(0, height);
  invalidate(w);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  // The rectangle is ignored; the window is marked for painting as a whole.
  w->needsPaint = true;
  return TRUE;
}

// Disabled windows count here, unlike in uiTopWindow, so a window that takes no input can still be
// the foreground one.
HWND GetForegroundWindow() {
  std::vector<Win32Window*> v = topLevel();
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible) return *it;
  return nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  // A child's handle raises the top-level window it belongs to.
  Win32Window* w = root(findAlive(hwnd));
  if (!w) return FALSE;
  // nextZ only counts up, so the window gets a higher value than any handed out before. No
  // activation message is posted.
  w->zorder = win32core::nextZ();
  return TRUE;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    // The two dialog slots exist only for dialogs; other windows read 0 and ignore writes.
    case DWLP_MSGRESULT: return isDialog(w) ? w->msgResult : 0;
    case DWLP_USER: return isDialog(w) ? w->dlgUser : 0;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  // Read before the switch overwrites it. A result of 0 may be the old value, a dead handle or an
  // unknown index, so it does not prove failure.
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWL_STYLE: w->style = static_cast<uint32_t>(value); break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    // Takes effect with the next message, as the procedure is looked up at each delivery. The old
    // one, returned below, can be kept and called through CallWindowProcA.
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case DWLP_MSGRESULT: if (isDialog(w)) w->msgResult = value; break;
    case DWLP_USER: if (isDialog(w)) w->dlgUser = value; break;
    default: break;
  }
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL PtInRect(const RECT* r, POINT p) {
  // Left and top are inside, right and bottom outside: a rectangle from 0 to 10 holds 9 but not
  // 10. A null rectangle holds nothing.
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// The handles come in topLevel's order, where the searches for the top window start from the end.
std::vector<HWND> win32TopLevelWindows() {
  std::vector<HWND> out;
  for (Win32Window* w : topLevel()) out.push_back(w);
  return out;
}

// Returns a copy, which outlives the window; a dead handle gives an empty string, the same as a
// window without text.
std::string win32WindowText(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->text : std::string();
}

std::string win32ClassName(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->className : std::string();
}
