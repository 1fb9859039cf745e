// The class-library stand-in: the part of the classes a property-page extension uses. Runtime
// classes with CreateObject, message maps, windows, dialogs and property pages over the window
// system's dialogs, data exchange with controls, DCs, palettes, bitmaps and image lists over GDI
// and COMCTL32, and the extension-module record.
#pragma once
#include <cstdint>
#include <new>

#include "platform/comctl32/comctl32.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel32/kernel32.h"
#include "platform/win32/user.h"

using LPCTSTR = const char*;
using LPRECT = RECT*;
using LPPOINT = POINT*;

class CObject;
class CWnd;
class CDC;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();  // null: not dynamically creatable
  CRuntimeClass* m_pBaseClass;
  // A new object, or null when the class cannot create one or memory runs out.
  CObject* CreateObject();
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
 public:
  virtual ~CObject();
  virtual CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* cls) const;
  static CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
#define DECLARE_DYNAMIC(class_name)        \
 public:                                   \
  static CRuntimeClass class##class_name;  \
  CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                           \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                 0xFFFF, nullptr, RUNTIME_CLASS(base_class_name)}; \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                         \
  CObject* class_name::CreateObject() { return new (std::nothrow) class_name; }                 \
  CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                 0xFFFF, &class_name::CreateObject,              \
                                                 RUNTIME_CLASS(base_class_name)};                \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

// ---- Message maps ----
// An entry calls its handler through a small function made by the entry's macro, so that no
// member-function pointer changes type.
class CCmdTarget;
using AFX_THUNK = void (*)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
enum AfxSig : UINT {
  AfxSig_end = 0,
  AfxSig_vv,   // void ()
  AfxSig_vwp,  // void (UINT flags, CPoint point)
  AfxSig_vs,   // void (LPCTSTR section)
  AfxSig_vW,   // void (CWnd* focus)
};
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;    // WM_COMMAND notification code
  UINT nID;
  UINT nLastID;
  UINT nSig;
  AFX_THUNK pfn;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }   \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                    \
    using ThisClass [[maybe_unused]] = theClass;                                                      \
    using TheBaseClass = baseClass;                                                    \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                               \
  {0, 0, 0, 0, AfxSig_end, nullptr}                                                     \
  }                                                                                     \
  ;                                                                                     \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                   \
  }

#define AFX_THUNK_VWP(fn) \
  [](CCmdTarget* t, WPARAM w, LPARAM l) { static_cast<ThisClass*>(t)->fn(static_cast<UINT>(w), CPoint(l)); }
#define AFX_THUNK_VV(fn) [](CCmdTarget* t, WPARAM, LPARAM) { static_cast<ThisClass*>(t)->fn(); }
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_THUNK_VWP(OnLButtonDown)},
#define ON_WM_LBUTTONUP() {WM_LBUTTONUP, 0, 0, 0, AfxSig_vwp, AFX_THUNK_VWP(OnLButtonUp)},
#define ON_WM_MOUSEMOVE() {WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, AFX_THUNK_VWP(OnMouseMove)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_THUNK_VV(OnPaint)},
#define ON_WM_SYSCOLORCHANGE() {WM_SYSCOLORCHANGE, 0, 0, 0, AfxSig_vv, AFX_THUNK_VV(OnSysColorChange)},
#define ON_WM_WININICHANGE()                                                                    \
  {WM_WININICHANGE, 0, 0, 0, AfxSig_vs, [](CCmdTarget* t, WPARAM, LPARAM l) {                  \
     static_cast<ThisClass*>(t)->OnWinIniChange(reinterpret_cast<LPCTSTR>(l)); }},
#define ON_WM_PALETTECHANGED()                                                                  \
  {WM_PALETTECHANGED, 0, 0, 0, AfxSig_vW, [](CCmdTarget* t, WPARAM w, LPARAM) {                \
     static_cast<ThisClass*>(t)->OnPaletteChanged(CWnd::FromHandle(reinterpret_cast<HWND>(w))); }},
#define ON_COMMAND_CODE(code, id, fn)                                                           \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSig_vv, \
   AFX_THUNK_VV(fn)},
#define ON_BN_CLICKED(id, fn) ON_COMMAND_CODE(BN_CLICKED, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_COMMAND_CODE(CBN_SELENDOK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_COMMAND_CODE(CBN_SELCHANGE, id, fn)
#define ON_COMMAND(id, fn) ON_COMMAND_CODE(0, id, fn)

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Finds the handler of a message in this object's map chain and calls it; false when none.
  bool OnCmdMsgEntry(UINT message, UINT code, UINT id, WPARAM wParam, LPARAM lParam);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
};

// ---- Small value types ----
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  explicit CPoint(LPARAM l) : POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)} {}
  bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
};
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: as the class library converts
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

// ---- GDI objects ----
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  HGDIOBJ m_hObject = nullptr;
  ~CGdiObject() override;
  BOOL Attach(HGDIOBJ obj);
  HGDIOBJ Detach();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  BOOL DeleteObject();  // FALSE when there is none
};
class CPalette : public CGdiObject {
  DECLARE_DYNAMIC(CPalette)
 public:
  BOOL CreatePalette(const LOGPALETTE* pal);
  operator HPALETTE() const { return m_hObject; }
  // A wrapper for a handle: the permanent object when one owns it, else a temporary one that
  // lives until the next call from the same thread's message (the class library's rule).
  static CPalette* FromHandle(HPALETTE pal);
};
class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  operator HBITMAP() const { return m_hObject; }
};

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  HDC m_hDC = nullptr;
  ~CDC() override;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  int GetDeviceCaps(int index) const;
  // The previous palette (null when none was selected).
  CPalette* SelectPalette(CPalette* pal, BOOL forceBackground);
  UINT RealizePalette();
  CBitmap* SelectObject(CBitmap* bitmap);
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int sx, int sy, DWORD rop);
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
};
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;
 private:
  HWND m_hWnd;
};
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;
 private:
  HWND m_hWnd;
};
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};
 private:
  HWND m_hWnd;
};

class CImageList : public CObject {
  DECLARE_DYNAMIC(CImageList)
 public:
  HIMAGELIST m_hImageList = nullptr;
  ~CImageList() override;
  BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
  BOOL DeleteImageList();
  int Add(CBitmap* image, CBitmap* mask);
  int GetImageCount() const;
  COLORREF SetBkColor(COLORREF colour);
  COLORREF GetBkColor() const;
  BOOL Draw(CDC* dc, int image, POINT pt, UINT style);
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }
};

// ---- Windows ----
class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

class CWnd : public CCmdTarget {
  DECLARE_DYNCREATE(CWnd)
 public:
  HWND m_hWnd = nullptr;
  CWnd() = default;
  ~CWnd() override;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  // The permanent object of a window, else a temporary wrapper (null for a null handle).
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);  // makes this the window's permanent object
  HWND Detach();
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  static CWnd* GetForegroundWindow();
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  void GetClientRect(LPRECT r) const;
  void GetWindowRect(LPRECT r) const;
  void ClientToScreen(LPPOINT p) const;
  void ClientToScreen(LPRECT r) const;
  void ScreenToClient(LPPOINT p) const;
  void ScreenToClient(LPRECT r) const;
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  void SetWindowText(LPCTSTR text);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // The message being handled, and what the window would have done with it.
  LRESULT Default();
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual void DoDataExchange(CDataExchange* dx);
  // Whether the last WindowProc found a handler (dialog procedures answer TRUE then).
  bool LastMessageHandled() const { return m_handled; }

  // Default handlers (each does what the window would do).
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnPaint();
  void OnSysColorChange();
  void OnWinIniChange(LPCTSTR section);
  void OnPaletteChanged(CWnd* focusWnd);

 protected:
  DECLARE_MESSAGE_MAP()
  bool m_handled = false;
  MSG m_currentMsg{};
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  int GetCheck() const;
  void SetCheck(int check);
};
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  HICON SetIcon(HICON icon);
  HICON GetIcon() const;
};
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  int GetCurSel() const;
  int SetCurSel(int index);
  int AddString(LPCTSTR text);
  int GetCount() const;
  void ResetContent();
};

// Binds the dialog's control id to the object (its permanent window object).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL OnInitDialog();  // UpdateData(FALSE), TRUE
  virtual void OnOK();          // UpdateData(TRUE), EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)
  void EndDialog(int result);
  INT_PTR DoModal();
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 protected:
  const char* m_lpszTemplateName = nullptr;
  CWnd* m_pParentWnd = nullptr;
  DECLARE_MESSAGE_MAP()
  friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};
// The dialog procedure of every class-library dialog: the object comes with WM_INITDIALOG's
// parameter (a CDialog*, or for a page its PROPSHEETPAGEA whose lParam is the CPropertyPage*).
INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)
 public:
  CPropertyPage() = default;
  explicit CPropertyPage(UINT templateId, UINT captionId = 0);
  // The page description handed to CreatePropertySheetPageA: the template in the current resource
  // module, AfxDlgProc, lParam = this.
  PROPSHEETPAGEA m_psp{};
  void Construct(UINT templateId, UINT captionId = 0);
  void SetModified(BOOL changed = TRUE);
  bool IsModified() const { return m_modified; }
  virtual BOOL OnApply();      // OnOK(), TRUE
  virtual void OnReset();      // OnCancel()
  virtual BOOL OnSetActive();  // TRUE
  virtual BOOL OnKillActive(); // UpdateData(TRUE)
  void OnOK() override;        // nothing (the sheet ends itself)
  void OnCancel() override;    // nothing
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  bool m_modified = false;
  DECLARE_MESSAGE_MAP()
};

class CWinApp : public CCmdTarget {
 public:
  HICON LoadIcon(UINT id) const;  // from the current resource module
};
CWinApp* AfxGetApp();

// ---- Modules ----
struct AFX_MODULE_STATE {
  HINSTANCE m_hCurrentInstanceHandle = nullptr;
  HINSTANCE m_hCurrentResourceHandle = nullptr;
};
AFX_MODULE_STATE* AfxGetModuleState();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);

struct AFX_EXTENSION_MODULE {
  BOOL bInitialized = FALSE;
  HMODULE hModule = nullptr;
  HMODULE hResource = nullptr;
};
// FALSE when it fails (an injected failure); TRUE when the record was already initialized.
BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module);
void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state);

// ---- Stand-in control ----
void afxReset();                    // forgets the module state and temporary objects
void afxFailExtensionInit(bool on); // the next AfxInitExtensionModule calls fail
int afxPermanentWindows();          // windows with a permanent object (tests)
