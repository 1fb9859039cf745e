// COMCTL32 stand-in: property-sheet pages and a modal property sheet (OK, Cancel, Apply, the
// pages' tabs), and image lists with masks drawn through GDI.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

struct _PSP;
using HPROPSHEETPAGE = _PSP*;
struct PROPSHEETPAGEA;
using LPFNPSPCALLBACKA = UINT (*)(HWND, UINT, PROPSHEETPAGEA*);

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_USEREFPARENT = 0x0040;
constexpr DWORD PSP_USECALLBACK = 0x0080;

struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  const char* pszTemplate;            // or pResource with PSP_DLGINDIRECT
  const DialogTemplate* pResource;
  HICON hIcon;
  const char* pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKA pfnCallback;
  UINT* pcRefParent;                  // raised while the page exists (PSP_USEREFPARENT)
};

constexpr DWORD PSH_DEFAULT = 0x0000;
constexpr DWORD PSH_PROPTITLE = 0x0001;
constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
constexpr DWORD PSH_USECALLBACK = 0x0100;
// PSH_USECALLBACK: told PSCB_INITIALIZED with the sheet's window once the sheet is set up.
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM param);
constexpr UINT PSCB_INITIALIZED = 1;
struct PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  const char* pszCaption;
  UINT nPages;
  UINT nStartPage;
  HPROPSHEETPAGE* phpage;
  PFNPROPSHEETCALLBACK pfnCallback;
};

// Notifications a page's procedure receives as WM_NOTIFY (lParam: a PSHNOTIFY).
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY: 1 when the sheet closes (OK), 0 for Apply
};
constexpr UINT PSN_SETACTIVE = static_cast<UINT>(-200);
constexpr UINT PSN_KILLACTIVE = static_cast<UINT>(-201);
constexpr UINT PSN_APPLY = static_cast<UINT>(-202);
constexpr UINT PSN_RESET = static_cast<UINT>(-203);
constexpr LONG PSNRET_NOERROR = 0;
constexpr LONG PSNRET_INVALID_NOCHANGEPAGE = 2;

// Messages a page sends to its sheet (GetParent of the page's window).
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
// The sheet's buttons.
constexpr int PSBTN_APPLY_ID = 0x3021;

constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Modal; the sheet destroys its pages at the end. > 0 after OK (or an Apply), 0 after Cancel,
// -1 when it cannot run.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);

// Image lists
struct ImageListRecord;
using HIMAGELIST = ImageListRecord*;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The bitmap's top-left cx x cy as the next image (a null or empty bitmap adds an empty image, so
// the indices after it hold); the mask's set (white) pixels are transparent. -1 on failure.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);
// ILD_NORMAL draws masked pixels in the background colour (none: left as they are);
// ILD_TRANSPARENT always leaves them.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

// ---- Stand-in control ----
int comctlPagesLive();  // created and not destroyed (tests)
// The running sheet (null when none) and its pages' windows.
HWND comctlActiveSheet();
HWND comctlSheetPage(HWND sheet, int index);
bool comctlSheetApplyEnabled(HWND sheet);
int comctlImageListsLive();
