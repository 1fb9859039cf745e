// First cut: the interface links; behaviour follows.
#include "platform/comctl32/comctl32.h"

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA*) { return nullptr; }
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE) { return 0; }
INT_PTR PropertySheetA(const PROPSHEETHEADERA*) { return -1; }
HIMAGELIST ImageList_Create(int, int, UINT, int, int) { return nullptr; }
BOOL ImageList_Destroy(HIMAGELIST) { return 0; }
int ImageList_Add(HIMAGELIST, HBITMAP, HBITMAP) { return -1; }
int ImageList_GetImageCount(HIMAGELIST) { return 0; }
COLORREF ImageList_SetBkColor(HIMAGELIST, COLORREF) { return CLR_NONE; }
COLORREF ImageList_GetBkColor(HIMAGELIST) { return CLR_NONE; }
BOOL ImageList_Draw(HIMAGELIST, int, HDC, int, int, UINT) { return 0; }
int comctlPagesLive() { return 0; }
HWND comctlActiveSheet() { return nullptr; }
HWND comctlSheetPage(HWND, int) { return nullptr; }
bool comctlSheetApplyEnabled(HWND) { return false; }
int comctlImageListsLive() { return 0; }
