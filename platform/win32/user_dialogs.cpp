// Dialogs: templates in dialog units made into windows and controls, modal and modeless.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

namespace {

// Builds dialogs from templates and runs them. createDialog makes a hidden window and its
// controls, then sends WM_INITDIALOG; the modeless entry points return that window, while
// DialogBoxIndirectParamA disables the owner and pumps messages until EndDialog sets ended, then
// hands back endResult. Messages go to the application's dlgProc first, and those it answers with
// zero fall to DefDlgProcA. The variants taking a template name find the resource and pass it to
// the indirect ones.
LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  if (w->dlgProc) {
    INT_PTR r = w->dlgProc(hwnd, msg, wp, lp);
    // For WM_NOTIFY a nonzero return only says that the message was handled; the answer itself is
    // in msgResult.
    if (r) return msg == WM_NOTIFY ? w->msgResult : r;
  }
  return DefDlgProcA(hwnd, msg, wp, lp);
}

// Four horizontal units make 6 pixels and eight vertical ones make 13, with fractions cut off:
// px(50) is 75, and py(14) is 182 / 8, so 22.
int px(int du) { return du * 6 / 4; }
int py(int du) { return du * 13 / 8; }

std::vector<std::string> splitLines(const char* text) {
  std::vector<std::string> out;
  if (!text || !*text) return out;
  std::string s = text;
  size_t i = 0;
  // The <= lets the text after the last newline count as a line even when it is empty: "a\nb"
  // gives two items, and "a\n" gives "a" and an empty one.
  while (i <= s.size()) {
    size_t j = s.find('\n', i);
    if (j == std::string::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

HWND createDialog(HINSTANCE instance, const DialogTemplate* tpl, HWND parentOrOwner, DLGPROC proc,
                  LPARAM param) {
  if (!tpl) return nullptr;
  bool child = (tpl->style & WS_CHILD) != 0;
  // Visibility is held back so that the dialog stays unseen while its controls are made and
  // WM_INITDIALOG runs; the callers turn it on afterwards.
  DWORD style = tpl->style & ~WS_VISIBLE;
  int w = px(tpl->cx), h = py(tpl->cy);
  int x = px(tpl->x), y = py(tpl->y);
  bool caption = !child && tpl->caption;
  // The template gives the client size, so a caption adds the frame around it: 200 by 100 units
  // are 300 by 162 pixels, and the window becomes 306 by 186.
  if (caption) {
    style |= WS_CAPTION;
    w += 2 * kBorder;
    h += 2 * kBorder + kCaption;
  }
  // Has to follow the frame's growth, as it centres the outer size: 306 by 186 on a 640 by 480
  // screen lands at 167, 147.
  if (!child && (tpl->style & DS_CENTER)) {
    const DisplayMode& m = displayCurrent();
    x = (m.width - w) / 2;
    y = (m.height - h) / 2;
  }
  HWND owner = parentOrOwner;
  if (!child && owner) owner = root(findAlive(owner));
  HWND dlg = CreateWindowExA(0, "#32770", tpl->caption ? tpl->caption : "", style, x, y, w, h,
                             child ? parentOrOwner : owner, nullptr, instance, nullptr);
  Win32Window* d = findAlive(dlg);
  if (!d) return nullptr;
  d->dlgProc = proc;
  d->instance = instance;
  d->needsPaint = true;
  for (int i = 0; i < tpl->itemCount; ++i) {
    const DialogItemTemplate& it = tpl->items[i];
    // Visibility follows hidden alone, since WS_VISIBLE in the item's own style is dropped first.
    DWORD cs = (it.style & ~WS_VISIBLE) | WS_CHILD | (it.hidden ? 0 : WS_VISIBLE) | (it.disabled ? WS_DISABLED : 0);
    bool combo = it.className && iequal(it.className, "COMBOBOX");
    HWND c = CreateWindowExA(0, it.className ? it.className : "STATIC", combo ? "" : (it.text ? it.text : ""), cs,
                             px(it.x), py(it.y), px(it.cx), py(it.cy), dlg,
                             reinterpret_cast<void*>(static_cast<intptr_t>(it.id)), instance, nullptr);
    Win32Window* cw = findAlive(c);
    if (!cw) continue;
    // A combo box's template text is its list, one item per line, which is why the window was
    // created with an empty text.
    if (combo) cw->items = splitLines(it.text);
    if (isClass(cw, "STATIC") && (cs & SS_TYPEMASK) == SS_ICON && it.resource)
      cw->icon = LoadIconA(instance, it.resource);
  }
  SendMessageA(dlg, WM_INITDIALOG, 0, param);
  // The WM_INITDIALOG handler may have destroyed the dialog, so the handle is looked up again
  // before it is returned.
  return findAlive(dlg) ? dlg : nullptr;
}

}  // namespace

void win32user::registerDialogClass() { registerClass("#32770", dialogProc); }

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (!tpl) return -1;
  // The owner's top-level window (a child owner stands for it) takes no input meanwhile.
  Win32Window* top = owner ? root(findAlive(owner)) : nullptr;
  // An owner that was already disabled, say by an outer modal dialog, must stay so when this one
  // ends.
  bool reenable = top && top->enabled;
  if (reenable) EnableWindow(top, FALSE);
  DialogTemplate modalTpl = *tpl;
  // A modal dialog is always a top-level window; the change is made on a copy, so the caller's
  // template keeps its style.
  modalTpl.style &= ~WS_CHILD;
  HWND dlg = createDialog(instance, &modalTpl, top, proc, param);
  Win32Window* d = findAlive(dlg);
  if (!d) {
    if (reenable) EnableWindow(top, TRUE);
    return -1;
  }
  d->modal = true;
  us().modalStack.push_back(dlg);
  // EndDialog may already have been called from WM_INITDIALOG; the dialog is then never shown and
  // the loop below is skipped.
  if (!d->ended) {
    d->visible = true;
    d->zorder = win32core::nextZ();
    d->needsPaint = true;
  }
  INT_PTR result = IDCANCEL;
  bool quit = false;
  int quitCode = 0;
  // A handler can also destroy the dialog without ending it; alive stops the loop then, and the
  // result stays IDCANCEL.
  while (!d->ended && d->alive) {
    MSG m;
    // Zero means WM_QUIT, which this loop has now consumed. Its code is kept and posted again
    // after the clean-up, so that the program's outer loop ends too.
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  if (d->ended) result = d->endResult;
  // The owner comes back before the dialog goes, so that it becomes the foreground again.
  if (reenable && top->alive) EnableWindow(top, TRUE);
  auto& stack = us().modalStack;
  // Removed by value instead of popped, so this dialog need not be the topmost entry.
  stack.erase(std::remove(stack.begin(), stack.end(), dlg), stack.end());
  DestroyWindow(dlg);
  if (quit) PostQuitMessage(quitCode);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
  Win32Resource r;
  // Only integer resource ids are accepted; a template named by a string fails here.
  if (!IS_INTRESOURCE(templateName) ||
      !win32FindResource(instance, RT_DIALOG_ID, reinterpret_cast<uintptr_t>(templateName), &r) || !r.data)
    return -1;
  return DialogBoxIndirectParamA(instance, static_cast<const DialogTemplate*>(r.data), owner, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  HWND dlg = createDialog(instance, tpl, parent, proc, param);
  Win32Window* d = findAlive(dlg);
  if (d && (tpl->style & WS_VISIBLE)) d->visible = true;
  return dlg;
}

HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param) {
  Win32Resource r;
  if (!IS_INTRESOURCE(templateName) ||
      !win32FindResource(instance, RT_DIALOG_ID, reinterpret_cast<uintptr_t>(templateName), &r) || !r.data)
    return nullptr;
  return CreateDialogIndirectParamA(instance, static_cast<const DialogTemplate*>(r.data), parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Win32Window* d = findAlive(dialog);
  if (!d || !isDialog(d)) return FALSE;
  // Only records the outcome. For a modal dialog the loop in DialogBoxIndirectParamA sees the
  // flag, and the window is destroyed there.
  d->ended = true;
  d->endResult = result;
  // A modeless dialog has no loop watching ended, so it is hidden at once; destroying it is left
  // to its creator.
  if (!d->modal) ShowWindow(dialog, 0);
  // Wakes the modal loop: an end inside a script event or a timer would otherwise wait for the
  // next real message (or the next timer) before the dialog goes.
  if (d->modal) PostMessageA(dialog, 0 /* WM_NULL */, 0, 0);
  return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageA(c, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageA(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  Win32Window* d = findAlive(dialog);
  if (!d) return FALSE;
  // Both ends of the range are included and ids without a control are passed over. A checkId
  // outside the range leaves all of them cleared.
  for (int id = firstId; id <= lastId; ++id)
    if (HWND c = GetDlgItem(dialog, id)) SendMessageA(c, BM_SETCHECK, id == checkId ? 1 : 0, 0);
  return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) { return SetWindowTextA(GetDlgItem(dialog, id), text); }

UINT GetDlgItemTextA(HWND dialog, int id, char* out, int room) {
  return static_cast<UINT>(GetWindowTextA(GetDlgItem(dialog, id), out, room));
}

BOOL MapDialogRect(HWND, RECT* r) {
  if (!r) return FALSE;
  *r = RECT{px(r->left), py(r->top), px(r->right), py(r->bottom)};
  return TRUE;
}

// Width in the low word and height in the high word; they must agree with the factors in px and
// py.
LONG GetDialogBaseUnits() { return 6 | (13 << 16); }

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM, LPARAM) {
  Win32Window* d = findAlive(dialog);
  if (!d) return 0;
  if (message == WM_CLOSE) {
    // Closing is turned into a press of Cancel and posted, so dlgProc decides whether the dialog
    // ends; nothing is closed here.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return 0;
  }
  if (message == WM_PAINT) d->needsPaint = false;
  return 0;
}
