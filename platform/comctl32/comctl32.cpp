// COMCTL32 stand-in: property-sheet pages and the modal sheet over the window system's dialogs,
// image lists with masks over GDI.
#include "platform/comctl32/comctl32.h"

#include <algorithm>
#include <memory>
#include <string>

// The sheet's own copy of a caller's page. A destroyed record stays in ComState, so its address is
// not reused and an old handle can't match a newer page.
struct _PSP {
  PROPSHEETPAGEA psp;
  bool destroyed = false;
};

// Kept after destruction for the same reason as _PSP; only its images are dropped.
struct ImageListRecord {
  struct Image {
    // Row by row, cx * cy entries; the mask uses the same index.
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> mask;  // 1 = transparent
    bool empty = true;
  };
  int id;
  int cx, cy;
  UINT flags;
  COLORREF background = CLR_NONE;
  std::vector<Image> images;
  bool destroyed = false;
};

namespace {

// One running sheet, living on PropertySheetA's stack. The vectors pages, templates, titles,
// windows and changed run in parallel, one entry per usable page, and tpl and items point into
// caption and titles, so those strings must not change while the dialog runs.
struct Sheet {
  const PROPSHEETHEADERA* header = nullptr;
  std::vector<HPROPSHEETPAGE> pages;
  std::vector<const DialogTemplate*> templates;
  std::vector<std::string> titles;
  std::vector<HWND> windows;  // created on first showing
  std::vector<bool> changed;
  std::vector<DialogItemTemplate> items;
  DialogTemplate tpl{};
  std::string caption;
  // Index of the page on show, -1 before the first.
  int current = -1;
  // Set by a successful apply and not cleared again; it decides what Cancel returns.
  bool applied = false;
  HWND hwnd = nullptr;
  int pageX = 0, pageY = 0;
};

struct ComState {
  std::vector<std::unique_ptr<_PSP>> pages;
  std::vector<std::unique_ptr<ImageListRecord>> lists;
  // Running sheets, the innermost last; not owned.
  std::vector<Sheet*> sheets;
  int nextListId = 1;
};

ComState& cs() {
  static ComState s;
  return s;
}

// Compares addresses only and reads nothing through the handle until it matches, so null, unknown
// and destroyed handles all give null.
_PSP* livePage(HPROPSHEETPAGE h) {
  for (auto& p : cs().pages)
    if (p.get() == h) return p->destroyed ? nullptr : p.get();
  return nullptr;
}

ImageListRecord* liveList(HIMAGELIST h) {
  for (auto& l : cs().lists)
    if (l.get() == h) return l->destroyed ? nullptr : l.get();
  return nullptr;
}

// Finds nothing until WM_INITDIALOG has stored the window, so sheetProc answers FALSE to messages
// that come earlier.
Sheet* sheetOf(HWND hwnd) {
  for (Sheet* s : cs().sheets)
    if (s->hwnd == hwnd) return s;
  return nullptr;
}

// Null means the page has no usable template, and PropertySheetA then leaves it out.
const DialogTemplate* pageTemplate(const PROPSHEETPAGEA& p) {
  if (p.dwFlags & PSP_DLGINDIRECT) return p.pResource;
  Win32Resource r;
  if (!IS_INTRESOURCE(p.pszTemplate) ||
      !win32FindResource(p.hInstance, RT_DIALOG_ID, reinterpret_cast<uintptr_t>(p.pszTemplate), &r))
    return nullptr;
  return static_cast<const DialogTemplate*>(r.data);
}

// Tab i is a button with the id kTabBase + i, which is how WM_COMMAND gets back to the page index.
constexpr int kTabBase = 0x3100;

LRESULT notify(HWND page, UINT code, LPARAM param) {
  PSHNOTIFY n{};
  n.hdr.hwndFrom = GetParent(page);
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = param;
  // Cleared first, so a page that ignores the notification answers 0 and not the result of an
  // earlier message.
  SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
  SendMessageA(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return GetWindowLongPtrA(page, DWLP_MSGRESULT);
}

// Switches pages in order: the old page may refuse, is hidden, then the new one is created if
// needed, shown and told. An index out of range does nothing, which also covers a sheet without
// pages.
void showPage(Sheet* s, int index) {
  if (index < 0 || index >= static_cast<int>(s->pages.size())) return;
  if (s->current >= 0 && s->windows[s->current]) {
    if (notify(s->windows[s->current], PSN_KILLACTIVE, 0)) return;  // the page keeps the focus
    ShowWindow(s->windows[s->current], 0);
  }
  // Pages get their window on first showing. If creation fails the entry stays null, and the next
  // visit tries again.
  if (!s->windows[index] && s->templates[index]) {
    _PSP* p = livePage(s->pages[index]);
    // Works on a copy, because the template belongs to the caller and has to become a plain child
    // at the origin whatever style it asked for.
    DialogTemplate t = *s->templates[index];
    t.style = (t.style | WS_CHILD) & ~(WS_CAPTION | DS_CENTER | DS_MODALFRAME);
    t.x = 0;
    t.y = 0;
    // The page's WM_INITDIALOG gets the stored PROPSHEETPAGEA as its lParam, through which it can
    // reach its own lParam field.
    HWND w = CreateDialogIndirectParamA(p->psp.hInstance, &t, s->hwnd, p->psp.pfnDlgProc,
                                        reinterpret_cast<LPARAM>(&p->psp));
    if (w) {
      RECT rc;
      GetClientRect(w, &rc);
      // Moved in pixels below the tabs, since the template was placed at 0,0.
      MoveWindow(w, s->pageX, s->pageY, rc.right, rc.bottom, TRUE);
    }
    s->windows[index] = w;
  }
  s->current = index;
  if (HWND w = s->windows[index]) {
    ShowWindow(w, 1);
    InvalidateRect(w, nullptr, TRUE);
    notify(w, PSN_SETACTIVE, 0);
  }
}

// The page on show must first agree to lose the focus, then each page with a window gets PSN_APPLY
// in index order. A refusal stops at once: earlier pages have already applied, while the applied
// and changed marks stay as they were. Pages never shown have no window and are not asked.
bool applyAll(Sheet* s, bool closing) {
  if (s->current >= 0 && s->windows[s->current] && notify(s->windows[s->current], PSN_KILLACTIVE, 0)) return false;
  for (size_t i = 0; i < s->windows.size(); ++i) {
    if (!s->windows[i]) continue;
    if (notify(s->windows[i], PSN_APPLY, closing ? 1 : 0) == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  s->applied = true;
  std::fill(s->changed.begin(), s->changed.end(), false);
  return true;
}

INT_PTR sheetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    Sheet* s = reinterpret_cast<Sheet*>(lp);
    // Must come before showPage: the pages are created as children of this window, and a
    // PSM_CHANGED they send while starting finds the sheet through it.
    s->hwnd = hwnd;
    // A start page past the end becomes the last one (5 with two pages gives 1); with no pages
    // this is -1 and showPage does nothing.
    showPage(s, std::min<int>(static_cast<int>(s->header->nStartPage), static_cast<int>(s->pages.size()) - 1));
    if ((s->header->dwFlags & PSH_USECALLBACK) && s->header->pfnCallback)
      s->header->pfnCallback(hwnd, PSCB_INITIALIZED, 0);
    return TRUE;
  }
  Sheet* s = sheetOf(hwnd);
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND: {
      int id = static_cast<int>(LOWORD(wp));
      if (id == IDOK) {
        // When a page refuses, the sheet stays open.
        if (applyAll(s, true)) EndDialog(hwnd, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        for (HWND w : s->windows)
          if (w) notify(w, PSN_RESET, 0);
        // Cancel can't take back an earlier Apply, so the result is still 1 after one.
        EndDialog(hwnd, s->applied ? 1 : 0);
        return TRUE;
      }
      if (id == PSBTN_APPLY_ID) {
        if (applyAll(s, false)) EnableWindow(GetDlgItem(hwnd, PSBTN_APPLY_ID), FALSE);
        return TRUE;
      }
      if (id >= kTabBase && id < kTabBase + static_cast<int>(s->pages.size())) {
        showPage(s, id - kTabBase);
        return TRUE;
      }
      return FALSE;
    }
    case WM_SYSCOLORCHANGE:
    case WM_WININICHANGE:
    case WM_PALETTECHANGED:
    case WM_DISPLAYCHANGE:
      // The pages hear what the sheet hears of the system.
      for (HWND w : s->windows)
        if (w) SendMessageA(w, msg, wp, lp);
      return FALSE;
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      HWND page = reinterpret_cast<HWND>(wp);
      // Marks are kept per page, so Apply goes grey only when no page is changed: with two changed
      // pages, one PSM_UNCHANGED leaves it enabled.
      for (size_t i = 0; i < s->windows.size(); ++i)
        if (s->windows[i] == page) s->changed[i] = msg == PSM_CHANGED;
      bool any = std::find(s->changed.begin(), s->changed.end(), true) != s->changed.end();
      EnableWindow(GetDlgItem(hwnd, PSBTN_APPLY_ID), any ? TRUE : FALSE);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageA(const PROPSHEETPAGEA* page) {
  if (!page || page->dwSize < sizeof(PROPSHEETPAGEA)) return nullptr;
  auto p = std::make_unique<_PSP>();
  p->psp = *page;
  // The callback sees the stored copy, so what it edits there is kept. Returning 0 cancels the
  // page before it is listed or counted, and no PSPCB_RELEASE follows.
  if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback &&
      !p->psp.pfnCallback(nullptr, PSPCB_CREATE, &p->psp))
    return nullptr;
  if ((p->psp.dwFlags & PSP_USEREFPARENT) && p->psp.pcRefParent) ++*p->psp.pcRefParent;
  cs().pages.push_back(std::move(p));
  return cs().pages.back().get();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  _PSP* p = livePage(page);
  if (!p) return FALSE;
  // Marked before the callback runs, so a nested or repeated call finds no live page, and the
  // release and the count happen once.
  p->destroyed = true;
  if ((p->psp.dwFlags & PSP_USECALLBACK) && p->psp.pfnCallback) p->psp.pfnCallback(nullptr, PSPCB_RELEASE, &p->psp);
  if ((p->psp.dwFlags & PSP_USEREFPARENT) && p->psp.pcRefParent) --*p->psp.pcRefParent;
  return TRUE;
}

INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
  // This early -1 leaves the pages alive; only a sheet that got as far as the dialog destroys
  // them.
  if (!header || header->dwSize < sizeof(PROPSHEETHEADERA) || (header->nPages && !header->phpage)) return -1;
  Sheet s;
  s.header = header;
  int maxCx = 212, maxCy = 120;  // the smallest page area
  for (UINT i = 0; i < header->nPages; ++i) {
    _PSP* p = livePage(header->phpage[i]);
    // A dead page or one without a template is left out, and the pages after it move down, so tab
    // numbers and nStartPage count only the kept pages.
    if (!p) continue;
    const DialogTemplate* t = pageTemplate(p->psp);
    if (!t) continue;
    s.pages.push_back(header->phpage[i]);
    s.templates.push_back(t);
    // An explicit title wins over the template's caption, and "Page" is the last resort.
    std::string title = (p->psp.dwFlags & PSP_USETITLE) && p->psp.pszTitle ? p->psp.pszTitle : t->caption ? t->caption : "Page";
    s.titles.push_back(title);
    maxCx = std::max(maxCx, t->cx);
    maxCy = std::max(maxCy, t->cy);
  }
  s.windows.assign(s.pages.size(), nullptr);
  s.changed.assign(s.pages.size(), false);
  s.caption = header->pszCaption ? header->pszCaption : "";
  if (header->dwFlags & PSH_PROPTITLE) s.caption += " Properties";
  // Tabs along the top, the page below them, the buttons under it.
  int tabX = 7;
  for (size_t i = 0; i < s.titles.size(); ++i) {
    // Width is estimated from the text length in dialog units: "General" gives 7 * 4 + 12 = 40, so
    // a second tab starts at 7 + 40 + 2 = 49.
    int w = static_cast<int>(s.titles[i].size()) * 4 + 12;
    s.items.push_back({kTabBase + static_cast<int>(i), "BUTTON", BS_PUSHBUTTON, s.titles[i].c_str(), tabX, 4, w, 14});
    tabX += w + 2;
  }
  // With the smallest page area the buttons sit at y = 150 and right is 219, which puts OK at x =
  // 61, Cancel at 115 and Apply at 169.
  int by = 24 + maxCy + 6;
  int right = 7 + maxCx;
  s.items.push_back({IDOK, "BUTTON", BS_DEFPUSHBUTTON, "OK", right - 3 * 50 - 8, by, 50, 14});
  s.items.push_back({IDCANCEL, "BUTTON", BS_PUSHBUTTON, "Cancel", right - 2 * 50 - 4, by, 50, 14});
  if (!(header->dwFlags & PSH_NOAPPLYNOW))
    s.items.push_back({PSBTN_APPLY_ID, "BUTTON", BS_PUSHBUTTON, "&Apply", right - 50, by, 50, 14, 0, false, true});
  s.tpl = DialogTemplate{s.caption.c_str(), "MS Sans Serif", 8, DS_CENTER | DS_MODALFRAME | WS_CAPTION, 0, 0,
                         maxCx + 14, by + 21, s.items.data(), static_cast<int>(s.items.size())};
  // Dialog units turned into pixels with a 6 x 13 base unit: 7 * 6 / 4 = 10 and 24 * 13 / 8 = 39,
  // level with the page area under the tabs.
  s.pageX = 7 * 6 / 4;
  s.pageY = 24 * 13 / 8;
  // Listed before the dialog runs so that sheetOf can find it, and taken out afterwards because s
  // dies with this call.
  cs().sheets.push_back(&s);
  INT_PTR r = DialogBoxIndirectParamA(header->hInstance, &s.tpl, header->hwndParent, sheetProc,
                                      reinterpret_cast<LPARAM>(&s));
  auto& sheets = cs().sheets;
  sheets.erase(std::remove(sheets.begin(), sheets.end(), &s), sheets.end());
  // The sheet owns the pages it was given.
  for (UINT i = 0; i < header->nPages; ++i) DestroyPropertySheetPage(header->phpage[i]);
  return r < 0 ? -1 : r;
}

// ---- Image lists ----

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  // The size limits keep cx at least 1 for the division in ImageList_Add, and cx * cy small enough
  // to allocate.
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto l = std::make_unique<ImageListRecord>();
  l->id = cs().nextListId++;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  cs().lists.push_back(std::move(l));
  return cs().lists.back().get();
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  ImageListRecord* l = liveList(list);
  if (!l) return FALSE;
  l->destroyed = true;
  // Frees the pixels now; the record itself remains so that liveList can reject the handle.
  l->images.clear();
  return TRUE;
}

// Cuts the bitmap into cx-wide images from left to right and returns the index of the first one
// added.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageListRecord* l = liveList(list);
  if (!l) return -1;
  int bw = 0, bh = 0;
  const std::vector<uint32_t>* px = gdiBitmapPixels(image, &bw, &bh);
  int mw = 0, mh = 0;
  // Without ILC_MASK a mask passed in is ignored.
  const std::vector<uint32_t>* mpx = (l->flags & ILC_MASK) ? gdiBitmapPixels(mask, &mw, &mh) : nullptr;
  // 40 pixels across with cx = 16 gives 2 images and drops the last 8 columns; a bitmap narrower
  // than cx still gives one. No bitmap adds one empty image.
  int count = px ? std::max(1, bw / l->cx) : 1;
  int first = static_cast<int>(l->images.size());
  for (int n = 0; n < count; ++n) {
    ImageListRecord::Image im;
    im.pixels.assign(static_cast<size_t>(l->cx) * l->cy, 0);
    im.mask.assign(im.pixels.size(), 0);
    if (px) {
      im.empty = false;
      for (int y = 0; y < l->cy; ++y)
        for (int x = 0; x < l->cx; ++x) {
          int sx = n * l->cx + x;
          size_t k = static_cast<size_t>(y) * l->cx + x;
          // Pixels beyond the bitmap's edge keep the 0 they were filled with.
          if (sx < bw && y < bh) im.pixels[k] = (*px)[static_cast<size_t>(y) * bw + sx];
          // White in the mask is transparent; past the mask's edge nothing is.
          if (mpx && sx < mw && y < mh) im.mask[k] = ((*mpx)[static_cast<size_t>(y) * mw + sx] & 0xFFFFFF) != 0;
        }
    }
    l->images.push_back(std::move(im));
  }
  return first;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageListRecord* l = liveList(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  ImageListRecord* l = liveList(list);
  // An invalid list gives the same answer as a list without a background.
  if (!l) return CLR_NONE;
  COLORREF old = l->background;
  l->background = colour;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  ImageListRecord* l = liveList(list);
  return l ? l->background : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  ImageListRecord* l = liveList(list);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size()) || !dc) return FALSE;
  ImageListRecord::Image& im = l->images[index];
  // With no background colour there is nothing to fill masked pixels with, so ILD_NORMAL then acts
  // as transparent.
  bool transparent = (style & ILD_TRANSPARENT) || l->background == CLR_NONE;
  // Logged before the empty test, so drawing an empty image still leaves a trace and succeeds.
  gdiLogEvent("Draw image " + std::to_string(index) + " of list #" + std::to_string(l->id) + " at " +
              std::to_string(x) + "," + std::to_string(y) + (transparent ? " transparent" : " opaque") +
              (im.empty ? " (empty)" : ""));
  if (im.empty) return TRUE;
  if (transparent || !(l->flags & ILC_MASK)) {
    gdiDrawPixels(dc, x, y, l->cx, l->cy, im.pixels.data(), (l->flags & ILC_MASK) ? im.mask.data() : nullptr);
    return TRUE;
  }
  // A copy, so the stored pixels survive and a later background colour or transparent draw still
  // works from them.
  std::vector<uint32_t> out = im.pixels;
  // COLORREF keeps red in the low byte while the pixels keep it in the high one: RGB(255, 128, 0)
  // is 0x0080FF and becomes 0xFF8000.
  uint32_t bk = (static_cast<uint32_t>(GetRValue(l->background)) << 16) | (GetGValue(l->background) << 8) |
                GetBValue(l->background);
  for (size_t k = 0; k < out.size(); ++k)
    if (im.mask[k]) out[k] = bk;
  gdiDrawPixels(dc, x, y, l->cx, l->cy, out.data(), nullptr);
  return TRUE;
}

// ---- Stand-in control ----

int comctlPagesLive() {
  // Destroyed records stay in the list, so its size would count too many.
  int n = 0;
  for (auto& p : cs().pages) n += p->destroyed ? 0 : 1;
  return n;
}

// With nested sheets this is the innermost; its window is null until WM_INITDIALOG.
HWND comctlActiveSheet() { return cs().sheets.empty() ? nullptr : cs().sheets.back()->hwnd; }

HWND comctlSheetPage(HWND sheet, int index) {
  Sheet* s = sheetOf(sheet);
  if (!s || index < 0 || index >= static_cast<int>(s->windows.size())) return nullptr;
  // Null as well for a page that has not been shown yet.
  return s->windows[index];
}

bool comctlSheetApplyEnabled(HWND sheet) { return IsWindowEnabled(GetDlgItem(sheet, PSBTN_APPLY_ID)) != 0; }

int comctlImageListsLive() {
  int n = 0;
  for (auto& l : cs().lists) n += l->destroyed ? 0 : 1;
  return n;
}
