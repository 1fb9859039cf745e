// The class-library stand-in over the window system, GDI and COMCTL32.
#include "platform/mfc/afx.h"

#include <cstring>
#include <map>
#include <memory>

// ---- Runtime classes ----

CObject* CRuntimeClass::CreateObject() { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

// Walks the m_pBaseClass chain comparing descriptor addresses, so a class counts as derived from
// itself. The chain ends at CObject, whose base is null; a null argument therefore gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                       nullptr};
CObject::~CObject() = default;
CRuntimeClass* CObject::GetRuntimeClass() const { return &CObject::classCObject; }
BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

// Each line links a class's descriptor to that of its base, the chain IsDerivedFrom follows. CWnd
// alone uses the DYNCREATE form, which also supplies a creation function for CreateObject.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPalette, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CImageList, CObject)
IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

namespace {

// The library's shared state: the current module handles and the maps from window and GDI handles
// to their wrapper objects. Permanent maps hold plain pointers to wrappers owned elsewhere;
// temporary maps own wrappers made on demand for handles that have none.
struct AfxState {
  AFX_MODULE_STATE module;
  bool failExtension = false;
  // Filled by CWnd::Attach and emptied by CWnd::Detach. AfxDlgProc routes messages through this
  // map only, so a temporary wrapper gets none from it.
  std::map<HWND, CWnd*> permanent;
  std::map<HWND, std::unique_ptr<CWnd>> temporary;
  std::map<HGDIOBJ, std::unique_ptr<CPalette>> tempPalettes;
  std::map<HGDIOBJ, std::unique_ptr<CBitmap>> tempBitmaps;
  // Doubles as the ownership record: CGdiObject::DeleteObject destroys a handle only when its
  // entry here points at the calling wrapper.
  std::map<HGDIOBJ, CGdiObject*> permanentGdi;
};

// Built on first use, so wrappers created during static initialisation can already reach it.
AfxState& as() {
  static AfxState s;
  return s;
}

// Gives the wrapper for a handle: the attached one if there is one, else a temporary kept in the
// given map, so repeated lookups return the same pointer. The cast to T is unchecked; the handle
// must be of the kind T wraps.
template <class T>
T* gdiWrapper(HGDIOBJ h, std::map<HGDIOBJ, std::unique_ptr<T>>& temps) {
  if (!h) return nullptr;
  auto p = as().permanentGdi.find(h);
  if (p != as().permanentGdi.end()) return static_cast<T*>(p->second);
  auto& slot = temps[h];
  if (!slot) {
    slot = std::make_unique<T>();
    slot->m_hObject = h;  // not attached: a temporary wrapper never deletes the object
  }
  return slot.get();
}

// A dialog the class library runs itself (as opposed to a page the sheet creates).
constexpr uint32_t kDialogInitMagic = 0x58444641u;
// Passed by DoModal as the dialog's init parameter. The magic must stay the first field, because
// AfxDlgProc reads the first four bytes to tell this struct from a PROPSHEETPAGEA, which starts
// with its own size.
struct DialogInit {
  uint32_t magic;
  CDialog* dialog;
};

}  // namespace

// ---- Message maps ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root of every map chain: no entries but the terminator, and a null base getter that stops
  // the walk in OnCmdMsgEntry.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived map first, then each base map, and runs the first matching entry, so a
// derived class's handler hides the base's. Returns whether a handler ran; what the handler
// computed is not passed back.
bool CCmdTarget::OnCmdMsgEntry(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam) {
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != message) continue;
      // Only commands are matched by code and id range. An entry with nID 1000 and nLastID 1010
      // takes id 1005 if the code is equal too; for other messages the message number alone
      // decides.
      if (message == WM_COMMAND && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
      // An entry without a function ends the whole search, base maps included, and leaves the
      // message unhandled.
      if (!e->pfn) return false;
      e->pfn(this, wParam, lParam);
      return true;
    }
  }
  return false;
}

// These maps have no entries but are still needed: they carry the link to the base map, so a walk
// that starts in a derived class goes on up to CCmdTarget.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

// ---- GDI objects ----

CGdiObject::~CGdiObject() { DeleteObject(); }

// Makes this wrapper the owner of the object. Temporary wrappers for the same handle are destroyed
// here, so pointers to them obtained earlier must not be used afterwards. A null handle, as from a
// failed create call, gives FALSE and changes nothing.
BOOL CGdiObject::Attach(HGDIOBJ obj) {
  if (!obj) return FALSE;
  m_hObject = obj;
  as().permanentGdi[obj] = this;
  as().tempPalettes.erase(obj);
  as().tempBitmaps.erase(obj);
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  if (h) {
    auto it = as().permanentGdi.find(h);
    // Another wrapper may have attached the same handle since; its entry must survive, so only an
    // entry pointing at this object is removed.
    if (it != as().permanentGdi.end() && it->second == this) as().permanentGdi.erase(it);
  }
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  auto it = as().permanentGdi.find(m_hObject);
  if (it == as().permanentGdi.end() || it->second != this) {
    m_hObject = nullptr;  // a temporary wrapper does not own the object
    return FALSE;
  }
  // Detach runs first, so the map entry and m_hObject are gone before the handle dies, and a later
  // object that gets the same handle value cannot find this wrapper.
  return ::DeleteObject(Detach());
}

BOOL CPalette::CreatePalette(const LOGPALETTE* pal) { return Attach(::CreatePalette(pal)); }
CPalette* CPalette::FromHandle(HPALETTE pal) { return gdiWrapper(pal, as().tempPalettes); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- Device contexts ----

CDC::~CDC() = default;
BOOL CDC::Attach(HDC dc) {
  m_hDC = dc;
  return dc != nullptr;
}
HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = nullptr;
  return h;
}
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
// Returns the wrapper of the palette that was selected before, null if there was none, so the
// caller can select it back. SelectObject does the same for bitmaps.
CPalette* CDC::SelectPalette(CPalette* pal, BOOL forceBackground) {
  return CPalette::FromHandle(::SelectPalette(m_hDC, pal ? pal->m_hObject : nullptr, forceBackground));
}
UINT CDC::RealizePalette() { return ::RealizePalette(m_hDC); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return gdiWrapper(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr), as().tempBitmaps);
}
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int sx, int sy, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, sx, sy, rop);
}
BOOL CDC::CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
// CDC's destructor leaves the handle alone, so a DC made by CreateCompatibleDC has to be ended
// with this call. A second call finds no handle and returns FALSE.
BOOL CDC::DeleteDC() { return m_hDC ? ::DeleteDC(Detach()) : FALSE; }

// The window handle is kept in the object so that the destructor releases the DC against the same
// window, even if the CWnd has been detached or destroyed by then.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(gdiGetDC(m_hWnd)); }
CClientDC::~CClientDC() { gdiReleaseDC(m_hWnd, Detach()); }
CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(gdiGetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { gdiReleaseDC(m_hWnd, Detach()); }
CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  // EndPaint has already given the DC back; this only clears the stale handle.
  Detach();
}

// ---- Image lists ----

CImageList::~CImageList() { DeleteImageList(); }
// Drops any list already held, so an object can be created again without leaking the first list.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  DeleteImageList();
  m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
  return m_hImageList != nullptr;
}
BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  ImageList_Destroy(m_hImageList);
  m_hImageList = nullptr;
  return TRUE;
}
int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? image->m_hObject : nullptr, mask ? mask->m_hObject : nullptr);
}
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
COLORREF CImageList::SetBkColor(COLORREF colour) { return ImageList_SetBkColor(m_hImageList, colour); }
COLORREF CImageList::GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
BOOL CImageList::Draw(CDC* dc, int image, POINT pt, UINT style) {
  return ImageList_Draw(m_hImageList, image, dc ? dc->m_hDC : nullptr, pt.x, pt.y, style);
}

// ---- Windows ----

CWnd::~CWnd() { Detach(); }

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = as().permanent.find(hwnd);
  return it == as().permanent.end() ? nullptr : it->second;
}

// Never null for a non-null handle: without an attached wrapper it makes a plain CWnd, which is
// kept until Attach claims the handle or afxReset clears the map. Callers must neither delete the
// result nor hold it for long.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  auto& slot = as().temporary[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    // Set directly and not through Attach, which would list the wrapper as permanent and make it
    // the target of the window's messages.
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Ties this object to the window, letting go of any window it had before. A temporary wrapper for
// the handle is destroyed, so CWnd pointers got from FromHandle for it end here. If another object
// was attached to the handle, this one takes its place in the map.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd) return FALSE;
  Detach();
  m_hWnd = hwnd;
  as().permanent[hwnd] = this;
  as().temporary.erase(hwnd);
  return TRUE;
}

// Breaks the tie without destroying the window. The map entry goes only if it is this object's
// own, since a later Attach by another wrapper may have replaced it.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto it = as().permanent.find(h);
    if (it != as().permanent.end() && it->second == this) as().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

// Looks up the control and attaches this object to it. A null parent or an id with no control
// gives FALSE.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent ? Attach(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
void CWnd::GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
void CWnd::ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
// Converts the two corners separately. With the client origin at screen (100, 50), {0, 0, 20, 10}
// becomes {100, 50, 120, 60}.
void CWnd::ClientToScreen(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}
void CWnd::ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
void CWnd::ScreenToClient(LPRECT r) const {
  POINT a{r->left, r->top}, b{r->right, r->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *r = RECT{a.x, a.y, b.x, b.y};
}
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowTextA(m_hWnd, text); }
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}
// Runs DoDataExchange with a direction: TRUE reads controls into members, FALSE writes members to
// controls. It reports success whatever the exchange did.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}
void CWnd::DoDataExchange(CDataExchange*) {}

// Passes on the message recorded by WindowProc, not the arguments of the handler that calls it, so
// it makes sense only while a handler is running. Dialog windows, class "#32770", need the dialog
// default procedure.
LRESULT CWnd::Default() {
  const MSG& m = m_currentMsg;
  if (win32ClassName(m_hWnd) == "#32770") return DefDlgProcA(m_hWnd, m.message, m.wParam, m.lParam);
  return DefWindowProcA(m_hWnd, m.message, m.wParam, m.lParam);
}

// Dispatches one message: commands through OnCommand, notifications through OnNotify, the rest
// straight to the message map. The result stays 0 unless OnNotify writes it; whether anything took
// the message is left in m_handled for AfxDlgProc.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A handler may send this window another message and re-enter here. Saving and restoring keeps
  // Default() in the outer handler working on the outer message.
  MSG saved = m_currentMsg;
  m_currentMsg = MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}};
  LRESULT result = 0;
  bool handled = false;
  if (message == WM_COMMAND) {
    handled = OnCommand(wParam, lParam) != 0;
  } else if (message == WM_NOTIFY) {
    handled = OnNotify(wParam, lParam, &result) != 0;
  } else {
    handled = OnCmdMsgEntry(message, 0, 0, wParam, lParam);
  }
  m_currentMsg = saved;
  // Set last, so that a nested dispatch cannot leave its own answer behind for the outer message.
  m_handled = handled;
  return result;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The high word of wParam is the notification code and the low word the control id: 0x000103E8
  // is code 1 from control 1000.
  return OnCmdMsgEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), wParam, lParam) ? TRUE : FALSE;
}
BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
// An empty begin/end pair marks the window as painted; without it the update region would stay and
// WM_PAINT would keep coming.
void CWnd::OnPaint() {
  PAINTSTRUCT ps;
  ::BeginPaint(m_hWnd, &ps);
  ::EndPaint(m_hWnd, &ps);
}
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnWinIniChange(LPCTSTR) { Default(); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }

int CButton::GetCheck() const { return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0)); }
void CButton::SetCheck(int check) { ::SendMessageA(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
HICON CStatic::SetIcon(HICON icon) {
  return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0));
}
HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(::SendMessageA(m_hWnd, STM_GETICON, 0, 0)); }
int CComboBox::GetCurSel() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCURSEL, 0, 0)); }
// An index of -1 clears the selection.
int CComboBox::SetCurSel(int index) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
int CComboBox::AddString(LPCTSTR text) {
  return static_cast<int>(::SendMessageA(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::GetCount() const { return static_cast<int>(::SendMessageA(m_hWnd, CB_GETCOUNT, 0, 0)); }
void CComboBox::ResetContent() { ::SendMessageA(m_hWnd, CB_RESETCONTENT, 0, 0); }

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  if (!dx || !dx->m_pDlgWnd) return;
  HWND h = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  // UpdateData runs this again on each exchange, in both directions; a control already attached to
  // the right window is left alone.
  if (!h || control.m_hWnd == h) return;
  control.Attach(h);
}

// ---- Dialogs and pages ----

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCEA(static_cast<int>(templateId))), m_pParentWnd(parent) {}

// Fills the controls from the members. Returning TRUE lets the dialog manager choose the initial
// focus.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}
void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// init can live on the stack because DialogBoxParamA returns only after the dialog has ended. The
// return value is what EndDialog was given, such as IDOK.
INT_PTR CDialog::DoModal() {
  DialogInit init{kDialogInitMagic, this};
  return DialogBoxParamA(AfxGetResourceHandle(), m_lpszTemplateName, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                         AfxDlgProc, reinterpret_cast<LPARAM>(&init));
}

// The message map goes first, so a class with its own entry for IDOK or IDCANCEL replaces the
// default closing. The fallback accepts only code BN_CLICKED.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  if (LOWORD(wParam) == IDOK) {
    OnOK();
    return TRUE;
  }
  if (LOWORD(wParam) == IDCANCEL) {
    OnCancel();
    return TRUE;
  }
  return FALSE;
}

// The dialog procedure shared by modal dialogs and property pages. WM_INITDIALOG finds the C++
// object through lParam and attaches it; later messages find it by handle. Messages that arrive
// before that, or after WM_DESTROY, meet no object and return FALSE.
INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    CDialog* dlg = nullptr;
    if (lParam) {
      uint32_t first = 0;
      std::memcpy(&first, reinterpret_cast<const void*>(lParam), 4);
      if (first == kDialogInitMagic)
        dlg = reinterpret_cast<DialogInit*>(lParam)->dialog;
      else if (first == sizeof(PROPSHEETPAGEA))
        dlg = reinterpret_cast<CPropertyPage*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
    }
    if (!dlg) return FALSE;
    // Must come before OnInitDialog, whose data exchange looks up controls through m_hWnd.
    dlg->Attach(hwnd);
    return dlg->OnInitDialog();
  }
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (!w) return FALSE;
  LRESULT r = w->WindowProc(message, wParam, lParam);
  bool handled = w->LastMessageHandled();
  // Done after dispatch, so a destroy handler still has its window, and before the handled test,
  // so it happens whether or not a handler ran.
  if (message == WM_DESTROY) w->Detach();
  if (!handled) return FALSE;
  // A dialog procedure's own return value only says whether it took the message, so the
  // notification's answer travels in DWLP_MSGRESULT. A page refusing activation, for example,
  // stores -1 here and returns TRUE.
  if (message == WM_NOTIFY) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, r);
  return TRUE;
}

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) { Construct(templateId, captionId); }

// Fills the page description handed to the sheet. The resource handle is taken now, so
// AfxSetResourceHandle must be called before the page is constructed to have an effect on it.
void CPropertyPage::Construct(UINT templateId, UINT) {
  m_lpszTemplateName = MAKEINTRESOURCEA(static_cast<int>(templateId));
  m_psp = PROPSHEETPAGEA{};
  m_psp.dwSize = sizeof(PROPSHEETPAGEA);
  m_psp.dwFlags = PSP_DEFAULT;
  m_psp.hInstance = AfxGetResourceHandle();
  m_psp.pszTemplate = m_lpszTemplateName;
  m_psp.pfnDlgProc = AfxDlgProc;
  // AfxDlgProc turns this back into the page object, so the page must stay at this address until
  // its window has been initialised.
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

// Remembers the state and tells the sheet which page changed. A page with no window yet has no
// parent to tell.
void CPropertyPage::SetModified(BOOL changed) {
  m_modified = changed != 0;
  HWND sheet = ::GetParent(m_hWnd);
  if (sheet) ::SendMessageA(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
// Empty on purpose of the override: CDialog's versions of OnOK and OnCancel call EndDialog, and a
// page must not end itself as a modal dialog.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (!hdr) return FALSE;
  switch (hdr->code) {
    case PSN_SETACTIVE: *result = OnSetActive() ? 0 : -1; return TRUE;
    // The sense is inverted: a nonzero result keeps the page active, so TRUE from OnKillActive
    // becomes FALSE.
    case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return TRUE;
    case PSN_APPLY: {
      // lParam is nonzero when the sheet is closing through OK and zero for Apply; the default
      // OnApply ends in OnOK as well.
      const PSHNOTIFY* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
      if (n->lParam)
        OnOK();
      else
        OnApply();
      *result = PSNRET_NOERROR;
      return TRUE;
    }
    case PSN_RESET: OnReset(); *result = 0; return TRUE;
    default: return CDialog::OnNotify(wParam, lParam, result);
  }
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), static_cast<int>(id)); }
CWinApp* AfxGetApp() {
  static CWinApp app;
  return &app;
}

// ---- Modules ----

AFX_MODULE_STATE* AfxGetModuleState() { return &as().module; }
HINSTANCE AfxGetInstanceHandle() { return as().module.m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return as().module.m_hCurrentResourceHandle; }
void AfxSetResourceHandle(HINSTANCE instance) { as().module.m_hCurrentResourceHandle = instance; }

// Records the module's handles once; later calls succeed without changing them. The forced failure
// is tested first, so it also hits a state that is already initialised.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  if (as().failExtension) return FALSE;
  if (state.bInitialized) return TRUE;
  state.hModule = module;
  state.hResource = module;
  state.bInitialized = TRUE;
  return TRUE;
}
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state) { state = AFX_EXTENSION_MODULE{}; }

// The permanent maps are kept, since their entries belong to wrappers that may still be alive and
// remove themselves on Detach. Pointers to temporary wrappers are invalid after this.
void afxReset() {
  AfxState& s = as();
  s.module = AFX_MODULE_STATE{};
  s.failExtension = false;
  s.temporary.clear();
  s.tempPalettes.clear();
  s.tempBitmaps.clear();
}
void afxFailExtensionInit(bool on) { as().failExtension = on; }
// Counts wrappers still attached to a window; temporary ones are not included.
int afxPermanentWindows() { return static_cast<int>(as().permanent.size()); }
