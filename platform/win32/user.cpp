// The user half of the window system: child windows, controls, dialogs, timers, message boxes,
// the scripted host and the screen renderer. Windows live in the core's list (win32.cpp); this
// file keeps the half's state and the window tree's geometry, and answers the core's hooks; the
// sections live in user_controls, user_icons, user_screen, user_windows, user_dialogs,
// user_timers, user_msgbox and user_script.
#include "platform/win32/user.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/user_internal.h"
#include "platform/win32/win32_internal.h"

using namespace win32user;
using win32core::findAlive;

namespace win32user {

UserState& us() {
  static UserState s;
  return s;
}

// Held outside UserState, and userConfigure leaves it alone, so an installed finder survives a
// reconfiguration.
std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)>& finder() {
  static std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)> f;
  return f;
}

bool iequal(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isClass(const Win32Window* w, const char* name) { return w && iequal(w->className, name); }
bool isDialog(const Win32Window* w) { return isClass(w, "#32770"); }
// Masks out the type as a whole, since the types are numbers and not separate flags:
// BS_AUTOCHECKBOX (3) contains the bits of BS_CHECKBOX (2). The window must not be null.
DWORD buttonType(const Win32Window* w) { return w->style & BS_TYPEMASK; }

// WS_CAPTION is two bits, one of them WS_BORDER, so both must be set; a plain border gives no
// frame. Child windows have none, whatever their style.
bool framed(const Win32Window* w) { return !w->parent && (w->style & WS_CAPTION) == WS_CAPTION; }

// Sums positions up the parent chain and adds the frame where there is one. A child at (10, 20) in
// a framed window at (100, 50) starts at x = 110 + kBorder, y = 70 + kBorder + kCaption.
POINT clientOrigin(const Win32Window* w) {
  POINT p{0, 0};
  while (w) {
    p.x += w->x;
    p.y += w->y;
    if (framed(w)) {
      p.x += kBorder;
      p.y += kBorder + kCaption;
    }
    w = w->parent ? findAlive(w->parent) : nullptr;
  }
  return p;
}

SIZE clientSize(const Win32Window* w) {
  // Clamped at zero, so a window smaller than its own frame doesn't report a negative size.
  if (framed(w)) return SIZE{std::max(0, w->width - 2 * kBorder), std::max(0, w->height - 2 * kBorder - kCaption)};
  return SIZE{w->width, w->height};
}

Win32Window* root(Win32Window* w) {
  while (w && w->parent) w = findAlive(w->parent);
  return w;
}

bool shown(const Win32Window* w) {
  for (; w; w = w->parent ? findAlive(w->parent) : nullptr)
    if (!w->visible || !w->alive) return false;
  return true;
}

// Stricter than shown: a disabled parent also rules out its children, though they are still drawn.
bool usable(const Win32Window* w) {
  for (; w; w = w->parent ? findAlive(w->parent) : nullptr)
    if (!w->visible || !w->alive || !w->enabled) return false;
  return true;
}

void invalidate(Win32Window* w) {
  // Only dialogs are marked, so userSynthesize makes no WM_PAINT for other windows on account of
  // this call.
  if (w && isDialog(w)) w->needsPaint = true;
}

std::vector<Win32Window*> topLevel() {
  std::vector<Win32Window*> v;
  for (Win32Window* w : win32core::allWindows())
    if (w->alive && !w->parent) v.push_back(w);
  // Lowest zorder first, that is, bottom to top. The stable sort keeps windows with equal zorder
  // in the order of the core's list.
  std::stable_sort(v.begin(), v.end(), [](const Win32Window* a, const Win32Window* b) { return a->zorder < b->zorder; });
  return v;
}

Win32Window* findChild(Win32Window* parent, int id) {
  if (!parent) return nullptr;
  for (HWND c : parent->children)
    if (Win32Window* w = findAlive(c); w && w->id == id) return w;
  return nullptr;
}

// Direct children are tried before any deeper level, so when an id occurs twice, the dialog's own
// control wins over one inside a page. A child no longer alive becomes null and ends that branch.
Win32Window* findDeep(Win32Window* parent, int id) {
  if (!parent) return nullptr;
  if (Win32Window* w = findChild(parent, id)) return w;
  for (HWND c : parent->children)
    if (Win32Window* w = findDeep(findAlive(c), id)) return w;
  return nullptr;
}

void registerClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

}  // namespace win32user

// ---- Hooks of the core ----

namespace win32core {

// Drops what earlier windows left behind, then registers the classes and the "ui" script handler
// again.
void userConfigure() {
  UserState& s = us();
  s.timers.clear();
  s.icons.clear();
  s.modalStack.clear();
  s.boxes.clear();
  s.boxAnswer = 0;
  s.pressedControl = nullptr;
  resetPalette();
  registerControlClasses();
  registerDialogClass();
  win32SubscribeScript("ui", scriptUi);
}

bool userSynthesize(MSG* out, HWND hwnd, bool remove) {
  // WM_PAINT comes when nothing else waits, to one window at a time.
  for (Win32Window* w : allWindows()) {
    if (!w->alive || !w->needsPaint || !shown(w)) continue;
    if (hwnd && w != hwnd) continue;
    // A null `out` only asks whether a paint is due.
    if (out) {
      *out = MSG{};
      out->hwnd = w;
      out->message = WM_PAINT;
      out->time = static_cast<DWORD>(nowQuiet() / 1000);
    }
    // Without `remove` the mark stays and the next call reports the same paint again. It is
    // cleared before the window handles the message, so an invalidate during painting leads to
    // another WM_PAINT.
    if (remove) w->needsPaint = false;
    return true;
  }
  return false;
}

void userWindowDestroyed(HWND hwnd) {
  auto& t = us().timers;
  // Otherwise a timer could still come due for a window that no longer exists.
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  if (us().pressedControl == hwnd) us().pressedControl = nullptr;
}

HWND userTopWindow() { return uiTopWindow(); }

bool userScreenShown() {
  for (Win32Window* w : topLevel())
    if (w->visible && !w->native) return true;
  return false;
}

}  // namespace win32core

// ---- Resources ----

void win32SetResourceFinder(std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)> fn) {
  finder() = std::move(fn);
}

bool win32FindResource(HINSTANCE instance, uintptr_t type, uintptr_t id, Win32Resource* out) {
  // False without calling anything when no finder is installed or `out` is null; otherwise the
  // finder's own answer.
  return finder() && out && finder()(instance, type, id, out);
}
