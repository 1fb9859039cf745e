// The windowing half of the window-system stand-in that dialogs need: child windows and controls
// (buttons, check boxes, radio buttons, group boxes, static texts and icons, drop-down lists),
// dialog templates in dialog units, modal dialogs, timers and message boxes, all on one simulated
// screen at the current display mode. A scripted host presses, selects and clicks (tests and the
// "ui" script events); the screen can be rendered to pixels (PNG headless, one SDL window real).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using HMENU = void*;
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct RECT { LONG left, top, right, bottom; };
struct SIZE { LONG cx, cy; };

inline WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
  return static_cast<WPARAM>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16));
}
inline LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
inline unsigned LOWORD(uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
inline unsigned HIWORD(uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
inline int GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
// Resource names are numbers here; the text form of a number as the interface passes it.
inline const char* MAKEINTRESOURCEA(int id) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<uint16_t>(id)));
}
inline bool IS_INTRESOURCE(const char* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// Messages
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

constexpr UINT BN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_SELENDOK = 9;

constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDC_STATIC = -1;

// Window styles (WS_POPUP and WS_VISIBLE are in win32.h)
constexpr DWORD WS_CHILD = 0x40000000u;
constexpr DWORD WS_DISABLED = 0x08000000u;
constexpr DWORD WS_CAPTION = 0x00C00000u;
constexpr DWORD WS_BORDER = 0x00800000u;
constexpr DWORD WS_SYSMENU = 0x00080000u;
constexpr DWORD WS_GROUP = 0x00020000u;
constexpr DWORD WS_TABSTOP = 0x00010000u;
constexpr DWORD DS_MODALFRAME = 0x0080u;
constexpr DWORD DS_SETFONT = 0x0040u;
constexpr DWORD DS_CENTER = 0x0800u;
constexpr DWORD DS_CONTROL = 0x0400u;
// Button styles (class "BUTTON")
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
// Static styles (class "STATIC")
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_ICON = 0x3;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOTIFY = 0x100;
// Combo box styles (class "COMBOBOX")
constexpr DWORD CBS_DROPDOWNLIST = 0x3;

constexpr int GWL_STYLE = -16;
constexpr int GWL_ID = -12;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_USER = 16;  // pointer-sized slots: result, procedure, user

// Message boxes
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// ---- Dialog templates: a table per dialog, in dialog units ----
struct DialogItemTemplate {
  int id;                 // IDC_STATIC for the controls nothing addresses
  const char* className;  // "BUTTON", "STATIC", "COMBOBOX"
  DWORD style;            // WS_VISIBLE is added unless hidden is set
  const char* text;       // caption; for a combo box its items separated by '\n'
  int x, y, cx, cy;
  int resource = 0;       // icon (SS_ICON) or bitmap (SS_BITMAP) resource id
  bool hidden = false;
  bool disabled = false;
};
struct DialogTemplate {
  const char* caption;
  const char* font;       // "MS Sans Serif"
  int pointSize;          // 8: base units 6 x 13
  DWORD style;            // DS_CENTER, DS_MODALFRAME, WS_CHILD (a page), ...
  int x, y, cx, cy;
  const DialogItemTemplate* items;
  int itemCount;
  int icon = 0;           // the title bar's icon, or 0
};
// The RT_DIALOG resources of a module hold a DialogTemplate (the resource's data points at it).

// ---- Windows ----
HWND GetParent(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
HWND GetAncestor(HWND hwnd, UINT flags);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // the previous state: non-zero when it was disabled
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);   // it and every parent shown
BOOL SetWindowTextA(HWND hwnd, const char* text);
int GetWindowTextA(HWND hwnd, char* out, int room);
BOOL GetClientRect(HWND hwnd, RECT* out);
BOOL GetWindowRect(HWND hwnd, RECT* out);  // screen coordinates
BOOL ClientToScreen(HWND hwnd, POINT* p);
BOOL ScreenToClient(HWND hwnd, POINT* p);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PtInRect(const RECT* r, POINT p);

// ---- Dialogs ----
// Modal: the owner's top-level window (a child owner stands for it) is disabled meanwhile and
// enabled again after. -1 when the template is missing.
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND owner,
                                DLGPROC proc, LPARAM param);
// Modeless (a property page inside its sheet is one, WS_CHILD in its template).
HWND CreateDialogParamA(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc,
                        LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND parent,
                                DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
UINT GetDlgItemTextA(HWND dialog, int id, char* out, int room);
BOOL MapDialogRect(HWND dialog, RECT* r);  // dialog units to pixels (6 x 13 base units)
LONG GetDialogBaseUnits();                  // MAKELONG(6, 13)
// What a dialog window does with what its procedure leaves (WM_CLOSE becomes IDCANCEL).
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Timers: WM_TIMER when due, or the procedure called at dispatch ----
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Message box: headless prints "caption: text" and answers IDOK (IDYES for MB_YESNO) ----
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
// A failure that ends the program, put to its user as a desktop program does before it ends: in
// a window an error box over `owner` (any window, or none), waited for until its OK, or until a
// SIGTERM or SIGINT (Ctrl-C), which takes the box down and is then raised again for the program's
// own handling of it; headless nothing is shown or printed (the program says it on its terminal).
// Recorded in the message box log either way (MB_OK | MB_ICONERROR, answered IDOK). True when a
// box was shown.
bool win32FailureBox(HWND owner, const char* text, const char* caption);

// Icons come from the loaded modules' resources (LoadIconA with a module instance); this says
// which resource an icon handle stands for (0 for none or a stock icon).
int win32IconId(HICON icon);

// ---- Stand-in control ----

// The module resources the dialogs and icons find (installed by the module loader).
struct Win32Resource {
  const void* data = nullptr;
  uint32_t size = 0;
};
constexpr uintptr_t RT_ICON_ID = 3;
constexpr uintptr_t RT_DIALOG_ID = 5;
constexpr uintptr_t RT_GROUP_ICON_ID = 14;
void win32SetResourceFinder(std::function<bool(HINSTANCE, uintptr_t type, uintptr_t id, Win32Resource*)> fn);
bool win32FindResource(HINSTANCE instance, uintptr_t type, uintptr_t id, Win32Resource* out);

// Timers pending and message boxes shown (tests).
int win32TimersActive();
struct MessageBoxRecord {
  HWND owner;
  std::string text, caption;
  UINT type;
  int answer;
};
const std::vector<MessageBoxRecord>& win32MessageBoxLog();
void win32SetMessageBoxAnswer(int answer);  // 0 = the default answer above

// The scripted host: acts as the user on the topmost enabled top-level window (the modal dialog
// when one runs). Each returns false when the control is missing, hidden or disabled (nothing
// happens then). Also the script's "ui" events:
//   ui press ID|ok|cancel|apply|yes|no     ui select ID INDEX
//   ui down X Y    ui move X Y    ui up X Y    (screen pixels)
bool uiPress(int id);
bool uiSelect(int id, int index);
void uiMouseDown(int x, int y);
void uiMouseMove(int x, int y);
void uiMouseUp(int x, int y);
// The window the user acts on: the topmost enabled top-level window (null when none).
HWND uiTopWindow();
// The innermost modal dialog running, or null.
HWND uiModalDialog();
struct UiControlState {
  bool exists = false;
  bool checked = false;
  bool enabled = false;
  bool visible = false;
  int selection = -1;  // drop-down lists
  int iconId = 0;      // static icons
  std::string text;
  RECT screen{};       // screen pixels
};
// A control of the top window (or of any window below it with that id when nowhere else).
UiControlState uiControl(int id);
UiControlState uiControlOf(HWND parent, int id);
// Top-level windows, bottom to top.
std::vector<HWND> win32TopLevelWindows();
std::string win32WindowText(HWND hwnd);
std::string win32ClassName(HWND hwnd);

// The simulated screen, drawn: the desktop, every visible top-level window bottom to top with its
// frame and controls, and what the windows painted. Pixels 0x00RRGGBB, width x height of the
// current mode, already reduced to the mode's depth (8 bits through the system palette).
struct ScreenPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
ScreenPicture win32RenderScreen();
// What a colour becomes on the current screen: exact at 24 and 32 bits, 5-6-5 at 16, the nearest
// system-palette entry at 8 (the 20 static colours and what the foreground palette realized),
// the nearest of the 16 standard colours at 4.
uint32_t win32ScreenColour(uint32_t rgb);
// A foreground palette's colours become the system palette's free entries; a background palette
// changes nothing. The count of entries newly placed.
int win32RealizeSystemPalette(const std::vector<uint32_t>& colours, bool background);
std::vector<uint32_t> win32SystemPalette();  // 256 entries
// What a window painted on its client area (0xAARRGGBB, alpha 0 = not painted), sized to the
// client area; null for no window. GDI draws here.
std::vector<uint32_t>* win32PaintLayer(HWND hwnd, int* width, int* height);
// SDL backend: shows the rendered screen in the one screen window (no-op headless).
void win32PresentScreen();
// Text for the real host's window title (the host says where the picture goes).
void win32SetScreenTitle(const std::string& title);
const std::string& win32ScreenTitle();
