// The scripted host: presses, selects and mouse clicks on the top window's controls, from tests
// and from the script's "ui" events, and the state of a control as a user would see it.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

namespace {

// The window under a screen point inside the top window, clicks passing through static texts,
// icons and group boxes to what lies below them.
Win32Window* hitTest(Win32Window* w, POINT p) {
  // Children are tried in list order, which is creation order, and the first one that holds the
  // point wins. When none does, the point belongs to w itself, so the result is never null.
  for (HWND c : w->children) {
    Win32Window* cw = findAlive(c);
    if (!cw || !cw->visible) continue;
    POINT o = clientOrigin(cw);
    // The right and bottom edges are outside: a child at x 10 with width 20 takes 10 to 29, and 30
    // goes to its neighbour.
    if (p.x < o.x || p.y < o.y || p.x >= o.x + cw->width || p.y >= o.y + cw->height) continue;
    bool transparent = (isClass(cw, "STATIC") && !(cw->style & SS_NOTIFY)) ||
                       (isClass(cw, "BUTTON") && buttonType(cw) == BS_GROUPBOX);
    if (transparent) continue;
    // A container is searched in turn and answers with itself when the point hits none of its own
    // children.
    if (!cw->children.empty() || isDialog(cw)) return hitTest(cw, p);
    return cw;
  }
  return w;
}

// The position goes out relative to the target: screen point (110, 70) on a window whose client
// origin is (100, 50) arrives as (10, 20). wParam stays 0, so no button or key flags are passed.
// The message is sent, not posted, so the handler has run when this returns.
void mouseTo(Win32Window* target, UINT msg, POINT p) {
  POINT o = clientOrigin(target);
  SendMessageA(target, msg, 0, MAKELPARAM(p.x - o.x, p.y - o.y));
}

// Null means no window takes input or the point is outside the client area of the top one; windows
// behind it are not tried.
Win32Window* pointTarget(int x, int y) {
  Win32Window* top = findAlive(uiTopWindow());
  if (!top) return nullptr;
  POINT org = clientOrigin(top);
  SIZE cs = clientSize(top);
  if (x < org.x || y < org.y || x >= org.x + cs.cx || y >= org.y + cs.cy) return nullptr;
  return hitTest(top, POINT{x, y});
}

}  // namespace

void win32user::scriptUi(const ScriptEvent& ev) {
  // A missing argument reads as 0, so the calls below need no size checks of their own.
  auto num = [&](size_t i) { return i < ev.args.size() ? std::atoi(ev.args[i].c_str()) : 0; };
  if (ev.args.empty()) return;
  const std::string& what = ev.args[0];
  if (what == "press" && ev.args.size() >= 2) {
    const std::string& t = ev.args[1];
    // Words become the ids that the buttons carry; other text is read as a decimal id.
    int id = t == "ok" ? IDOK : t == "cancel" ? IDCANCEL : t == "yes" ? IDYES : t == "no" ? IDNO
             : t == "apply" ? 0x3021 : std::atoi(t.c_str());
    uiPress(id);
  } else if (what == "select") {
    uiSelect(num(1), num(2));
  } else if (what == "down") {
    uiMouseDown(num(1), num(2));
  } else if (what == "move") {
    uiMouseMove(num(1), num(2));
  } else if (what == "up") {
    uiMouseUp(num(1), num(2));
  }
}

// The search runs from the end of topLevel and passes over disabled windows, so input goes to a
// window that can take it.
HWND uiTopWindow() {
  std::vector<Win32Window*> v = topLevel();
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible && (*it)->enabled) return *it;
  return nullptr;
}

// Newest first; handles of dialogs already destroyed may still be on the stack and are skipped.
HWND uiModalDialog() {
  auto& s = us().modalStack;
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if (findAlive(*it)) return *it;
  return nullptr;
}

// True means the click was carried out on a usable button; a missing or unusable control, or one
// of another class, gives false.
bool uiPress(int id) {
  Win32Window* c = findDeep(findAlive(uiTopWindow()), id);
  if (!c || !usable(c)) return false;
  if (isClass(c, "BUTTON")) {
    clickButton(c);
    return true;
  }
  return false;
}

bool uiSelect(int id, int index) {
  Win32Window* c = findDeep(findAlive(uiTopWindow()), id);
  if (!c || !usable(c) || !isClass(c, "COMBOBOX")) return false;
  if (index < 0 || index >= static_cast<int>(c->items.size())) return false;
  // The selection is stored before the parent hears of it, so its handler already reads the new
  // index.
  c->selection = index;
  invalidate(c);
  notifyParent(c, CBN_SELCHANGE);
  // The handler of the first notice may destroy the combo box, hence the second look before the
  // next one.
  if (findAlive(c)) notifyParent(c, CBN_SELENDOK);
  return true;
}

// A button gets no mouse message: it is only marked as held, and uiMouseUp decides whether that
// becomes a click. Other controls get WM_LBUTTONDOWN at once.
void uiMouseDown(int x, int y) {
  Win32Window* t = pointTarget(x, y);
  if (!t || !usable(t)) return;
  if (isClass(t, "BUTTON")) {
    t->pressed = true;
    us().pressedControl = t;
    invalidate(t);
    return;
  }
  mouseTo(t, WM_LBUTTONDOWN, POINT{x, y});
}

void uiMouseMove(int x, int y) {
  // While a button is held, other windows see no moves.
  if (us().pressedControl) return;
  Win32Window* t = pointTarget(x, y);
  if (t && usable(t) && !isClass(t, "BUTTON") && !isClass(t, "COMBOBOX")) mouseTo(t, WM_MOUSEMOVE, POINT{x, y});
}

void uiMouseUp(int x, int y) {
  // The button may have been destroyed since the press; findAlive then gives null and the release
  // is treated as an ordinary one.
  Win32Window* pressed = findAlive(us().pressedControl);
  // Cleared before clickButton, so that anything the click sets off finds no button held.
  us().pressedControl = nullptr;
  if (pressed) {
    pressed->pressed = false;
    invalidate(pressed);
    // Only a release over the same button clicks it; dragging off and letting go cancels the
    // press.
    if (pointTarget(x, y) == pressed && usable(pressed)) clickButton(pressed);
    return;
  }
  Win32Window* t = pointTarget(x, y);
  if (t && usable(t) && !isClass(t, "COMBOBOX")) mouseTo(t, WM_LBUTTONUP, POINT{x, y});
}

UiControlState uiControlOf(HWND parent, int id) {
  UiControlState s;
  Win32Window* c = findDeep(findAlive(parent), id);
  if (!c) return s;
  s.exists = true;
  // Only the value 1 counts as checked; any other check state reads as false.
  s.checked = c->check == 1;
  s.enabled = c->enabled;
  s.visible = shown(c);
  s.selection = c->selection;
  s.iconId = win32IconId(c->icon);
  s.text = c->text;
  POINT o = clientOrigin(c);
  s.screen = RECT{o.x, o.y, o.x + c->width, o.y + c->height};
  return s;
}

// The top window has the first say when several windows use the same id. After it come all
// top-level windows from the last, including the hidden and disabled ones that uiTopWindow passes
// over.
UiControlState uiControl(int id) {
  UiControlState s = uiControlOf(uiTopWindow(), id);
  if (s.exists) return s;
  std::vector<Win32Window*> v = topLevel();
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    s = uiControlOf(*it, id);
    if (s.exists) return s;
  }
  return s;
}
