// Controls: buttons (push, check box, radio, group box), static texts and icons, drop-down lists.
#include <algorithm>
#include <cstring>

#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

namespace win32user {

// Gives the built-in controls their behaviour: a window procedure per class answers the messages
// it knows from fields of the Win32Window and hands the rest to DefWindowProcA. A click comes to
// clickButton through BM_CLICK or by a direct call; it changes the check state first and only then
// sends WM_COMMAND to the parent, so the parent's handler already sees the new state.
// registerControlClasses ties the procedures to their class names.
void notifyParent(Win32Window* ctl, UINT code) {
  if (!ctl->parent) return;
  SendMessageA(ctl->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(ctl->id), code),
               reinterpret_cast<LPARAM>(ctl));
}

void clickButton(Win32Window* b) {
  DWORD t = buttonType(b);
  if (t == BS_GROUPBOX) return;
  if (t == BS_AUTOCHECKBOX) {
    b->check = b->check ? 0 : 1;
  } else if (t == BS_AUTORADIOBUTTON) {
    b->check = 1;
    Win32Window* p = findAlive(b->parent);
    if (p) {
      auto& kids = p->children;
      auto me = std::find(kids.begin(), kids.end(), static_cast<HWND>(b));
      // The group runs from the last WS_GROUP at or before this button to the next WS_GROUP.
      auto first = me;
      while (first != kids.begin() && !(findAlive(*first) && (findAlive(*first)->style & WS_GROUP))) --first;
      // With children A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, first has walked back to
      // A; the loop clears A and B, skips C and stops at D.
      for (auto it = first; it != kids.end(); ++it) {
        Win32Window* o = findAlive(*it);
        if (!o) continue;
        // The opener carries WS_GROUP itself, so without the it != first test the loop would end
        // before clearing anything.
        if (it != first && (o->style & WS_GROUP)) break;
        if (o != b && isClass(o, "BUTTON") && buttonType(o) == BS_AUTORADIOBUTTON) o->check = 0;
      }
    }
  }
  invalidate(b);
  notifyParent(b, BN_CLICKED);
}

}  // namespace win32user

namespace {

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (msg) {
    case BM_GETCHECK: return w->check;
    // Sets only this button: no other radio button is cleared and the parent is not told.
    case BM_SETCHECK: w->check = static_cast<int>(wp); invalidate(w); return 0;
    case BM_CLICK: if (usable(w)) clickButton(w); return 0;
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT staticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (msg) {
    case STM_SETICON: {
      void* old = w->icon;
      w->icon = reinterpret_cast<void*>(wp);
      invalidate(w);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: return reinterpret_cast<LRESULT>(w->icon);
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT comboProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (msg) {
    case CB_ADDSTRING:
      if (!lp) return CB_ERR;
      w->items.push_back(reinterpret_cast<const char*>(lp));
      return static_cast<LRESULT>(w->items.size() - 1);
    case CB_GETCOUNT: return static_cast<LRESULT>(w->items.size());
    case CB_GETCURSEL: return w->selection;
    case CB_SETCURSEL:
      invalidate(w);
      // wp is unsigned, so an index of -1 arrives as a huge value and clears the selection here,
      // as does an index equal to the item count. Both return CB_ERR.
      if (wp >= w->items.size()) {
        w->selection = -1;
        return CB_ERR;
      }
      w->selection = static_cast<int>(wp);
      return w->selection;
    case CB_RESETCONTENT: w->items.clear(); w->selection = -1; invalidate(w); return 0;
    case CB_GETLBTEXT:
      if (wp >= w->items.size() || !lp) return CB_ERR;
      // The message carries no buffer size: the caller must have room for the text and its
      // terminator, while the returned length leaves the terminator out.
      std::memcpy(reinterpret_cast<char*>(lp), w->items[wp].c_str(), w->items[wp].size() + 1);
      return static_cast<LRESULT>(w->items[wp].size());
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

}  // namespace

void win32user::registerControlClasses() {
  registerClass("BUTTON", buttonProc);
  registerClass("STATIC", staticProc);
  registerClass("COMBOBOX", comboProc);
}
