// Child windows, controls, dialogs, timers, message boxes, the scripted host and the screen
// renderer. Windows live in the core's list (win32.cpp); this file gives them their tree, their
// controls' behaviour and their pictures.
#include "platform/win32/user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/win32/display.h"
#include "platform/win32/win32_internal.h"

namespace win32font {
bool ink(char c, int x, int y);
int advance(char c);
}

namespace {

using win32core::findAlive;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapseMs;
  TIMERPROC proc;
  uint64_t dueUs;
  bool posted;
};

struct Icon {
  HINSTANCE instance;
  int id;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  std::vector<uint8_t> mask;     // 1 = transparent
};

struct UserState {
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 0x7000;
  std::map<std::pair<HINSTANCE, int>, std::unique_ptr<Icon>> icons;
  std::vector<HWND> modalStack;
  std::vector<MessageBoxRecord> boxes;
  int boxAnswer = 0;
  std::string title;
  HWND pressedControl = nullptr;
  // The system palette of an 8-bit screen: 20 static colours, the rest realized.
  std::vector<uint32_t> palette;
  int paletteUsed = 20;
  std::unordered_map<uint32_t, uint32_t> nearestCache;
};

UserState& us() {
  static UserState s;
  return s;
}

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
DWORD buttonType(const Win32Window* w) { return w->style & BS_TYPEMASK; }

constexpr int kBorder = 3;
constexpr int kCaption = 18;

bool framed(const Win32Window* w) { return !w->parent && (w->style & WS_CAPTION) == WS_CAPTION; }

// The client area's top-left corner in screen pixels.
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

bool usable(const Win32Window* w) {
  for (; w; w = w->parent ? findAlive(w->parent) : nullptr)
    if (!w->visible || !w->alive || !w->enabled) return false;
  return true;
}

// Controls are drawn by the screen itself; only a dialog's own painting needs WM_PAINT.
void invalidate(Win32Window* w) {
  if (w && isDialog(w)) w->needsPaint = true;
}

std::vector<Win32Window*> topLevel() {
  std::vector<Win32Window*> v;
  for (Win32Window* w : win32core::allWindows())
    if (w->alive && !w->parent) v.push_back(w);
  std::stable_sort(v.begin(), v.end(), [](const Win32Window* a, const Win32Window* b) { return a->zorder < b->zorder; });
  return v;
}

Win32Window* findChild(Win32Window* parent, int id) {
  if (!parent) return nullptr;
  for (HWND c : parent->children)
    if (Win32Window* w = findAlive(c); w && w->id == id) return w;
  return nullptr;
}

// Depth first: a control of that id anywhere below the window.
Win32Window* findDeep(Win32Window* parent, int id) {
  if (!parent) return nullptr;
  if (Win32Window* w = findChild(parent, id)) return w;
  for (HWND c : parent->children)
    if (Win32Window* w = findDeep(findAlive(c), id)) return w;
  return nullptr;
}

void notifyParent(Win32Window* ctl, UINT code) {
  if (!ctl->parent) return;
  SendMessageA(ctl->parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(ctl->id), code),
               reinterpret_cast<LPARAM>(ctl));
}

// What a click on a button does: auto check boxes toggle, auto radio buttons check themselves
// and clear the others of their group, then the parent hears of it.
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
      for (auto it = first; it != kids.end(); ++it) {
        Win32Window* o = findAlive(*it);
        if (!o) continue;
        if (it != first && (o->style & WS_GROUP)) break;
        if (o != b && isClass(o, "BUTTON") && buttonType(o) == BS_AUTORADIOBUTTON) o->check = 0;
      }
    }
  }
  invalidate(b);
  notifyParent(b, BN_CLICKED);
}

LRESULT buttonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (msg) {
    case BM_GETCHECK: return w->check;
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
      if (wp >= w->items.size()) {
        w->selection = -1;
        return CB_ERR;
      }
      w->selection = static_cast<int>(wp);
      return w->selection;
    case CB_RESETCONTENT: w->items.clear(); w->selection = -1; invalidate(w); return 0;
    case CB_GETLBTEXT:
      if (wp >= w->items.size() || !lp) return CB_ERR;
      std::memcpy(reinterpret_cast<char*>(lp), w->items[wp].c_str(), w->items[wp].size() + 1);
      return static_cast<LRESULT>(w->items[wp].size());
    default: return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  if (w->dlgProc) {
    INT_PTR r = w->dlgProc(hwnd, msg, wp, lp);
    if (r) return msg == WM_NOTIFY ? w->msgResult : r;
  }
  return DefDlgProcA(hwnd, msg, wp, lp);
}

void registerClass(const char* name, WNDPROC proc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

int px(int du) { return du * 6 / 4; }
int py(int du) { return du * 13 / 8; }

std::vector<std::string> splitLines(const char* text) {
  std::vector<std::string> out;
  if (!text || !*text) return out;
  std::string s = text;
  size_t i = 0;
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
  DWORD style = tpl->style & ~WS_VISIBLE;
  int w = px(tpl->cx), h = py(tpl->cy);
  int x = px(tpl->x), y = py(tpl->y);
  bool caption = !child && tpl->caption;
  if (caption) {
    style |= WS_CAPTION;
    w += 2 * kBorder;
    h += 2 * kBorder + kCaption;
  }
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
    DWORD cs = (it.style & ~WS_VISIBLE) | WS_CHILD | (it.hidden ? 0 : WS_VISIBLE) | (it.disabled ? WS_DISABLED : 0);
    bool combo = it.className && iequal(it.className, "COMBOBOX");
    HWND c = CreateWindowExA(0, it.className ? it.className : "STATIC", combo ? "" : (it.text ? it.text : ""), cs,
                             px(it.x), py(it.y), px(it.cx), py(it.cy), dlg,
                             reinterpret_cast<void*>(static_cast<intptr_t>(it.id)), instance, nullptr);
    Win32Window* cw = findAlive(c);
    if (!cw) continue;
    if (combo) cw->items = splitLines(it.text);
    if (isClass(cw, "STATIC") && (cs & SS_TYPEMASK) == SS_ICON && it.resource)
      cw->icon = LoadIconA(instance, it.resource);
  }
  SendMessageA(dlg, WM_INITDIALOG, 0, param);
  return findAlive(dlg) ? dlg : nullptr;
}

// ---- Icons ----

uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// An icon resource: a packed DIB with the height doubled, the picture's rows then the mask's.
bool decodeIcon(const uint8_t* b, size_t size, Icon* out) {
  if (size < 40 || rd32(b) != 40) return false;
  int32_t width = static_cast<int32_t>(rd32(b + 4));
  int32_t height2 = static_cast<int32_t>(rd32(b + 8));
  uint32_t bits = b[14] | (b[15] << 8);
  uint32_t used = rd32(b + 32);
  if (width < 1 || width > 256 || height2 < 2 || height2 > 512 || (height2 & 1)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  int h = height2 / 2;
  uint32_t colours = bits <= 8 ? (used && used <= (1u << bits) ? used : (1u << bits)) : 0;
  size_t table = 40;
  size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  size_t pixels = table + colours * 4;
  if (pixels + rowBytes * h + maskRow * h > size) return false;
  out->width = width;
  out->height = h;
  out->pixels.assign(static_cast<size_t>(width) * h, 0);
  out->mask.assign(static_cast<size_t>(width) * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = b + pixels + rowBytes * static_cast<size_t>(h - 1 - y);
    const uint8_t* mrow = b + pixels + rowBytes * h + maskRow * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0;
      if (bits == 24) {
        rgb = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      } else {
        uint32_t idx = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF : (row[x / 8] >> (7 - x % 8)) & 1;
        if (idx < colours) {
          const uint8_t* c = b + table + idx * 4;
          rgb = c[0] | (c[1] << 8) | (c[2] << 16);
        }
      }
      // The table holds blue, green, red: swap to 0x00RRGGBB.
      rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
      out->pixels[static_cast<size_t>(y) * width + x] = rgb;
      out->mask[static_cast<size_t>(y) * width + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

// ---- Screen drawing ----

struct Canvas {
  int w, h;
  std::vector<uint32_t>& px;
  RECT clip;
  void put(int x, int y, uint32_t c) {
    if (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    px[static_cast<size_t>(y) * w + x] = c;
  }
  void fill(int x, int y, int cw, int ch, uint32_t c) {
    for (int j = y; j < y + ch; ++j)
      for (int i = x; i < x + cw; ++i) put(i, j, c);
  }
  void hline(int x, int y, int len, uint32_t c) { fill(x, y, len, 1, c); }
  void vline(int x, int y, int len, uint32_t c) { fill(x, y, 1, len, c); }
  void bevel(int x, int y, int cw, int ch, bool raised) {
    uint32_t hi = raised ? 0xFFFFFF : 0x808080, lo = raised ? 0x808080 : 0xFFFFFF;
    hline(x, y, cw, hi);
    vline(x, y, ch, hi);
    hline(x, y + ch - 1, cw, lo);
    vline(x + cw - 1, y, ch, lo);
  }
  int text(int x, int y, const std::string& s, uint32_t c) {
    for (char ch : s) {
      if (ch == '&') continue;  // mnemonic marks are not shown
      for (int gy = 0; gy < 9; ++gy)
        for (int gx = 0; gx < 5; ++gx)
          if (win32font::ink(ch, gx, gy)) put(x + gx, y + gy, c);
      x += win32font::advance(ch);
    }
    return x;
  }
};

int textWidth(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '&' ? 0 : win32font::advance(c);
  return n;
}

// Word-wrapped lines within width pixels.
std::vector<std::string> wrap(const std::string& s, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&]() {
    if (word.empty()) return;
    std::string t = line.empty() ? word : line + " " + word;
    if (!line.empty() && textWidth(t) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = t;
    }
    word.clear();
  };
  for (char c : s) {
    if (c == ' ') flushWord();
    else if (c == '\n') {
      flushWord();
      lines.push_back(line);
      line.clear();
    } else word += c;
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void drawIcon(Canvas& cv, int x, int y, const Icon* icon) {
  if (!icon) return;
  for (int j = 0; j < icon->height; ++j)
    for (int i = 0; i < icon->width; ++i) {
      size_t k = static_cast<size_t>(j) * icon->width + i;
      if (!icon->mask[k]) cv.put(x + i, y + j, icon->pixels[k]);
    }
}

void drawWindow(Canvas& cv, Win32Window* w, bool active);

void drawControl(Canvas& cv, Win32Window* w, POINT o) {
  int x = o.x, y = o.y, cw = w->width, ch = w->height;
  bool on = usable(w);
  uint32_t ink = on ? 0x000000 : 0x808080;
  if (isClass(w, "BUTTON")) {
    DWORD t = buttonType(w);
    int ty = y + (ch - 9) / 2;
    if (t == BS_GROUPBOX) {
      cv.bevel(x, y + 4, cw, ch - 4, false);
      cv.bevel(x + 1, y + 5, cw - 2, ch - 6, true);
      if (!w->text.empty()) {
        cv.fill(x + 6, y, textWidth(w->text) + 4, 9, 0xC0C0C0);
        cv.text(x + 8, y, w->text, ink);
      }
    } else if (t == BS_AUTOCHECKBOX || t == BS_CHECKBOX) {
      int by = y + (ch - 13) / 2;
      cv.fill(x, by, 13, 13, on ? 0xFFFFFF : 0xC0C0C0);
      cv.bevel(x, by, 13, 13, false);
      if (w->check)
        for (int i = 0; i < 7; ++i) {
          int yy = i < 3 ? by + 6 + i : by + 8 - (i - 3);
          cv.fill(x + 3 + i, yy - 1, 1, 3, ink);
        }
      cv.text(x + 17, ty, w->text, ink);
    } else if (t == BS_AUTORADIOBUTTON || t == BS_RADIOBUTTON) {
      int by = y + (ch - 12) / 2;
      for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
          int dx = 2 * i - 11, dy = 2 * j - 11;
          int d = dx * dx + dy * dy;
          if (d <= 121) cv.put(x + i, by + j, d >= 81 ? 0x808080 : (on ? 0xFFFFFF : 0xC0C0C0));
          if (w->check && d <= 25) cv.put(x + i, by + j, ink);
        }
      cv.text(x + 16, ty, w->text, ink);
    } else {
      cv.fill(x, y, cw, ch, 0xC0C0C0);
      cv.bevel(x, y, cw, ch, !w->pressed);
      if (t == BS_DEFPUSHBUTTON) cv.bevel(x - 1, y - 1, cw + 2, ch + 2, false);
      cv.text(x + (cw - textWidth(w->text)) / 2, ty, w->text, ink);
    }
  } else if (isClass(w, "STATIC")) {
    DWORD t = w->style & SS_TYPEMASK;
    if (t == SS_ICON) {
      auto it = std::find_if(us().icons.begin(), us().icons.end(),
                             [&](const auto& e) { return e.second.get() == w->icon; });
      if (it != us().icons.end()) drawIcon(cv, x, y, it->second.get());
    } else if (t != SS_BITMAP) {
      // A static one line high shows its text on that line; taller ones wrap. Our font runs a
      // little wider than the one the templates were laid out for, so a last line may overhang.
      int ly = y;
      std::vector<std::string> lines = ch < 26 ? std::vector<std::string>{w->text} : wrap(w->text, cw);
      for (const std::string& l : lines) {
        cv.text(x, ly, l, ink);
        ly += 13;
      }
    }
  } else if (isClass(w, "COMBOBOX")) {
    int h = std::min(ch, 21);
    cv.fill(x, y, cw, h, on ? 0xFFFFFF : 0xC0C0C0);
    cv.bevel(x, y, cw, h, false);
    cv.fill(x + cw - 17, y + 2, 15, h - 4, 0xC0C0C0);
    cv.bevel(x + cw - 17, y + 2, 15, h - 4, true);
    for (int i = 0; i < 4; ++i) cv.hline(x + cw - 13 + i, y + h / 2 - 2 + i, 7 - 2 * i, ink);
    if (w->selection >= 0 && w->selection < static_cast<int>(w->items.size()))
      cv.text(x + 4, y + (h - 9) / 2, w->items[w->selection], ink);
  } else {
    drawWindow(cv, w, false);
  }
}

void drawWindow(Canvas& cv, Win32Window* w, bool active) {
  if (!w->visible) return;
  POINT org = clientOrigin(w);
  SIZE cs = clientSize(w);
  RECT saved = cv.clip;
  if (framed(w)) {
    POINT o{org.x - kBorder, org.y - kBorder - kCaption};
    cv.fill(o.x, o.y, w->width, w->height, 0xC0C0C0);
    cv.bevel(o.x, o.y, w->width, w->height, true);
    cv.fill(o.x + kBorder, o.y + kBorder, w->width - 2 * kBorder, kCaption - 2, active ? 0x000080 : 0x808080);
    cv.text(o.x + kBorder + 4, o.y + kBorder + 3, w->text, 0xFFFFFF);
  }
  RECT clip{std::max(saved.left, org.x), std::max(saved.top, org.y), std::min<LONG>(saved.right, org.x + cs.cx),
            std::min<LONG>(saved.bottom, org.y + cs.cy)};
  cv.clip = clip;
  if (isDialog(w)) cv.fill(org.x, org.y, cs.cx, cs.cy, 0xC0C0C0);
  else if (!w->parent && w->layer.empty()) cv.fill(org.x, org.y, cs.cx, cs.cy, 0x000000);
  for (int j = 0; j < w->layerH; ++j)
    for (int i = 0; i < w->layerW; ++i) {
      uint32_t p = w->layer[static_cast<size_t>(j) * w->layerW + i];
      if (p >> 24) cv.put(org.x + i, org.y + j, p & 0xFFFFFF);
    }
  for (HWND c : w->children) {
    Win32Window* cw = findAlive(c);
    if (!cw || !cw->visible) continue;
    drawControl(cv, cw, clientOrigin(cw));
  }
  cv.clip = saved;
}

const uint32_t kStatic20[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
const uint32_t kVga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                             0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

uint32_t nearest(const uint32_t* list, int count, uint32_t rgb) {
  int best = 0;
  int64_t bestD = INT64_MAX;
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  for (int i = 0; i < count; ++i) {
    int dr = r - static_cast<int>((list[i] >> 16) & 0xFF), dg = g - static_cast<int>((list[i] >> 8) & 0xFF),
        db = b - static_cast<int>(list[i] & 0xFF);
    int64_t d = static_cast<int64_t>(dr) * dr + static_cast<int64_t>(dg) * dg + static_cast<int64_t>(db) * db;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return list[best];
}

void resetPalette() {
  UserState& s = us();
  s.palette.assign(256, 0);
  for (int i = 0; i < 10; ++i) s.palette[i] = kStatic20[i];
  for (int i = 0; i < 10; ++i) s.palette[246 + i] = kStatic20[10 + i];
  s.paletteUsed = 20;
  s.nearestCache.clear();
}

// The entries in use: the static ones and those realized.
std::vector<uint32_t> paletteInUse() {
  UserState& s = us();
  std::vector<uint32_t> v(s.palette.begin(), s.palette.begin() + 10);
  v.insert(v.end(), s.palette.begin() + 10, s.palette.begin() + 10 + (s.paletteUsed - 20));
  v.insert(v.end(), s.palette.begin() + 246, s.palette.end());
  return v;
}

void scriptUi(const ScriptEvent& ev) {
  auto num = [&](size_t i) { return i < ev.args.size() ? std::atoi(ev.args[i].c_str()) : 0; };
  if (ev.args.empty()) return;
  const std::string& what = ev.args[0];
  if (what == "press" && ev.args.size() >= 2) {
    const std::string& t = ev.args[1];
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

// The window under a screen point inside the top window, clicks passing through static texts,
// icons and group boxes to what lies below them.
Win32Window* hitTest(Win32Window* w, POINT p) {
  for (HWND c : w->children) {
    Win32Window* cw = findAlive(c);
    if (!cw || !cw->visible) continue;
    POINT o = clientOrigin(cw);
    if (p.x < o.x || p.y < o.y || p.x >= o.x + cw->width || p.y >= o.y + cw->height) continue;
    bool transparent = (isClass(cw, "STATIC") && !(cw->style & SS_NOTIFY)) ||
                       (isClass(cw, "BUTTON") && buttonType(cw) == BS_GROUPBOX);
    if (transparent) continue;
    if (!cw->children.empty() || isDialog(cw)) return hitTest(cw, p);
    return cw;
  }
  return w;
}

void mouseTo(Win32Window* target, UINT msg, POINT p) {
  POINT o = clientOrigin(target);
  SendMessageA(target, msg, 0, MAKELPARAM(p.x - o.x, p.y - o.y));
}

Win32Window* pointTarget(int x, int y) {
  Win32Window* top = findAlive(uiTopWindow());
  if (!top) return nullptr;
  POINT org = clientOrigin(top);
  SIZE cs = clientSize(top);
  if (x < org.x || y < org.y || x >= org.x + cs.cx || y >= org.y + cs.cy) return nullptr;
  return hitTest(top, POINT{x, y});
}

}  // namespace

// ---- Hooks of the core ----

namespace win32core {

void userConfigure() {
  UserState& s = us();
  s.timers.clear();
  s.icons.clear();
  s.modalStack.clear();
  s.boxes.clear();
  s.boxAnswer = 0;
  s.pressedControl = nullptr;
  resetPalette();
  registerClass("BUTTON", buttonProc);
  registerClass("STATIC", staticProc);
  registerClass("COMBOBOX", comboProc);
  registerClass("#32770", dialogProc);
  win32SubscribeScript("ui", scriptUi);
}

void userPump(uint64_t nowUs) {
  for (Timer& t : us().timers) {
    if (t.posted || t.dueUs > nowUs) continue;
    t.posted = true;
    PostMessageA(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
  }
}

uint64_t userNextTimerUs() {
  uint64_t next = UINT64_MAX;
  for (const Timer& t : us().timers)
    if (!t.posted) next = std::min(next, t.dueUs);
  return next;
}

bool userSynthesize(MSG* out, HWND hwnd, bool remove) {
  // WM_PAINT comes when nothing else waits, to one window at a time.
  for (Win32Window* w : allWindows()) {
    if (!w->alive || !w->needsPaint || !shown(w)) continue;
    if (hwnd && w != hwnd) continue;
    if (out) {
      *out = MSG{};
      out->hwnd = w;
      out->message = WM_PAINT;
      out->time = static_cast<DWORD>(nowQuiet() / 1000);
    }
    if (remove) w->needsPaint = false;
    return true;
  }
  return false;
}

bool userDispatchTimer(const MSG& m) {
  for (Timer& t : us().timers) {
    if (t.hwnd != m.hwnd || t.id != m.wParam || !t.posted) continue;
    t.posted = false;
    t.dueUs = nowQuiet() + static_cast<uint64_t>(t.elapseMs) * 1000;
    TIMERPROC proc = t.proc;
    if (!proc) return false;
    proc(m.hwnd, WM_TIMER, m.wParam, m.time);
    return true;
  }
  return true;  // killed meanwhile: nothing to do
}

void userWindowDestroyed(HWND hwnd) {
  auto& t = us().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }), t.end());
  if (us().pressedControl == hwnd) us().pressedControl = nullptr;
}

HWND userTopWindow() { return uiTopWindow(); }

bool userScreenShown() {
  for (Win32Window* w : topLevel())
    if (w->visible && !w->native) return true;
  return false;
}

HICON userModuleIcon(HINSTANCE instance, int id) {
  if (!instance) return nullptr;
  auto key = std::make_pair(instance, id);
  auto it = us().icons.find(key);
  if (it != us().icons.end()) return it->second.get();
  Win32Resource r;
  if (!win32FindResource(instance, RT_ICON_ID, static_cast<uintptr_t>(id), &r) &&
      !win32FindResource(instance, RT_GROUP_ICON_ID, static_cast<uintptr_t>(id), &r))
    return nullptr;
  auto icon = std::make_unique<Icon>();
  icon->instance = instance;
  icon->id = id;
  // An icon that cannot be read still stands for its id; it draws nothing.
  if (r.data) decodeIcon(static_cast<const uint8_t*>(r.data), r.size, icon.get());
  HICON h = icon.get();
  us().icons[key] = std::move(icon);
  return h;
}

}  // namespace win32core

// ---- Windows ----

HWND GetParent(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, int id) { return findChild(findAlive(dialog), id); }

int GetDlgCtrlID(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->id : 0;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  return root(w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  bool now = enable != 0;
  if (w->enabled != now) {
    w->enabled = now;
    if (now)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
    invalidate(w);
    SendMessageA(hwnd, WM_ENABLE, now ? 1 : 0, 0);
  }
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) { return shown(findAlive(hwnd)) ? TRUE : FALSE; }

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  w->text = text ? text : "";
  invalidate(w);
  return TRUE;
}

int GetWindowTextA(HWND hwnd, char* out, int room) {
  if (!out || room <= 0) return 0;
  out[0] = 0;
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(room - 1));
  std::memcpy(out, w->text.data(), n);
  out[n] = 0;
  return static_cast<int>(n);
}

BOOL GetClientRect(HWND hwnd, RECT* out) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !out) return FALSE;
  SIZE s = clientSize(w);
  *out = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* out) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !out) return FALSE;
  POINT o = clientOrigin(w);
  if (framed(w)) {
    o.x -= kBorder;
    o.y -= kBorder + kCaption;
  }
  *out = RECT{o.x, o.y, o.x + w->width, o.y + w->height};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  Win32Window* w = findAlive(hwnd);
  if (!w || !p) return FALSE;
  POINT o = clientOrigin(w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  w->x = x;
  w->y = y;
  w->width = std::max(0, width);
  w->height = std::max(0, height);
  invalidate(w);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return FALSE;
  w->needsPaint = true;
  return TRUE;
}

HWND GetForegroundWindow() {
  std::vector<Win32Window*> v = topLevel();
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible) return *it;
  return nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  Win32Window* w = root(findAlive(hwnd));
  if (!w) return FALSE;
  w->zorder = win32core::nextZ();
  return TRUE;
}

HWND GetActiveWindow() { return GetForegroundWindow(); }

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case DWLP_MSGRESULT: return isDialog(w) ? w->msgResult : 0;
    case DWLP_USER: return isDialog(w) ? w->dlgUser : 0;
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrA(hwnd, index);
  switch (index) {
    case GWL_STYLE: w->style = static_cast<uint32_t>(value); break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case DWLP_MSGRESULT: if (isDialog(w)) w->msgResult = value; break;
    case DWLP_USER: if (isDialog(w)) w->dlgUser = value; break;
    default: break;
  }
  return old;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

// ---- Dialogs ----

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tpl, HWND owner, DLGPROC proc,
                                LPARAM param) {
  if (!tpl) return -1;
  // The owner's top-level window (a child owner stands for it) takes no input meanwhile.
  Win32Window* top = owner ? root(findAlive(owner)) : nullptr;
  bool reenable = top && top->enabled;
  if (reenable) EnableWindow(top, FALSE);
  DialogTemplate modalTpl = *tpl;
  modalTpl.style &= ~WS_CHILD;
  HWND dlg = createDialog(instance, &modalTpl, top, proc, param);
  Win32Window* d = findAlive(dlg);
  if (!d) {
    if (reenable) EnableWindow(top, TRUE);
    return -1;
  }
  d->modal = true;
  us().modalStack.push_back(dlg);
  if (!d->ended) {
    d->visible = true;
    d->zorder = win32core::nextZ();
    d->needsPaint = true;
  }
  INT_PTR result = IDCANCEL;
  bool quit = false;
  int quitCode = 0;
  while (!d->ended && d->alive) {
    MSG m;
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
  stack.erase(std::remove(stack.begin(), stack.end(), dlg), stack.end());
  DestroyWindow(dlg);
  if (quit) PostQuitMessage(quitCode);
  return result;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
  Win32Resource r;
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
  d->ended = true;
  d->endResult = result;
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

LONG GetDialogBaseUnits() { return 6 | (13 << 16); }

LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM, LPARAM) {
  Win32Window* d = findAlive(dialog);
  if (!d) return 0;
  if (message == WM_CLOSE) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return 0;
  }
  if (message == WM_PAINT) d->needsPaint = false;
  return 0;
}

// ---- Timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (hwnd && !findAlive(hwnd)) return 0;
  if (!hwnd) id = ++us().nextTimerId;
  elapseMs = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
  auto& ts = us().timers;
  for (Timer& t : ts)
    if (t.hwnd == hwnd && t.id == id) {
      if (t.posted) win32core::removeQueued(hwnd, WM_TIMER, id);
      t = Timer{hwnd, id, elapseMs, proc, win32core::nowQuiet() + elapseMs * 1000ull, false};
      return id ? id : 1;
    }
  ts.push_back(Timer{hwnd, id, elapseMs, proc, win32core::nowQuiet() + elapseMs * 1000ull, false});
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& ts = us().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it)
    if (it->hwnd == hwnd && it->id == id) {
      ts.erase(it);
      win32core::removeQueued(hwnd, WM_TIMER, id);
      return TRUE;
    }
  return FALSE;
}

// ---- Message boxes ----

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  std::string t = text ? text : "", c = caption ? caption : "Error";
  int answer = us().boxAnswer;
  if (!answer) answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  const Win32Config& cfg = win32Config();
  bool shownBySdl = cfg.backend == Win32Backend::Sdl && win32sdl::messageBox(c.c_str(), t.c_str());
  if (shownBySdl) answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  if (!shownBySdl) {
    std::printf("%s: %s\n", c.c_str(), t.c_str());
    std::fflush(stdout);
  }
  if (us().boxes.size() < 4096) us().boxes.push_back({owner, t, c, type, answer});
  return answer;
}

int win32IconId(HICON icon) {
  for (const auto& e : us().icons)
    if (e.second.get() == icon) return e.second->id;
  return 0;
}

// ---- Stand-in control ----

void win32SetResourceFinder(std::function<bool(HINSTANCE, uintptr_t, uintptr_t, Win32Resource*)> fn) {
  finder() = std::move(fn);
}

bool win32FindResource(HINSTANCE instance, uintptr_t type, uintptr_t id, Win32Resource* out) {
  return finder() && out && finder()(instance, type, id, out);
}

int win32TimersActive() { return static_cast<int>(us().timers.size()); }
const std::vector<MessageBoxRecord>& win32MessageBoxLog() { return us().boxes; }
void win32SetMessageBoxAnswer(int answer) { us().boxAnswer = answer; }

HWND uiTopWindow() {
  std::vector<Win32Window*> v = topLevel();
  for (auto it = v.rbegin(); it != v.rend(); ++it)
    if ((*it)->visible && (*it)->enabled) return *it;
  return nullptr;
}

HWND uiModalDialog() {
  auto& s = us().modalStack;
  for (auto it = s.rbegin(); it != s.rend(); ++it)
    if (findAlive(*it)) return *it;
  return nullptr;
}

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
  c->selection = index;
  invalidate(c);
  notifyParent(c, CBN_SELCHANGE);
  if (findAlive(c)) notifyParent(c, CBN_SELENDOK);
  return true;
}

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
  if (us().pressedControl) return;
  Win32Window* t = pointTarget(x, y);
  if (t && usable(t) && !isClass(t, "BUTTON") && !isClass(t, "COMBOBOX")) mouseTo(t, WM_MOUSEMOVE, POINT{x, y});
}

void uiMouseUp(int x, int y) {
  Win32Window* pressed = findAlive(us().pressedControl);
  us().pressedControl = nullptr;
  if (pressed) {
    pressed->pressed = false;
    invalidate(pressed);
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

std::vector<HWND> win32TopLevelWindows() {
  std::vector<HWND> out;
  for (Win32Window* w : topLevel()) out.push_back(w);
  return out;
}

std::string win32WindowText(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->text : std::string();
}

std::string win32ClassName(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->className : std::string();
}

uint32_t win32ScreenColour(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int bpp = displayCurrent().bpp;
  if (bpp >= 24) return rgb;
  if (bpp == 16) {
    uint32_t r = (rgb >> 19) & 31, g = (rgb >> 10) & 63, b = (rgb >> 3) & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  if (bpp <= 4) return nearest(kVga16, 16, rgb);
  UserState& s = us();
  auto it = s.nearestCache.find(rgb);
  if (it != s.nearestCache.end()) return it->second;
  std::vector<uint32_t> in = paletteInUse();
  uint32_t c = nearest(in.data(), static_cast<int>(in.size()), rgb);
  if (s.nearestCache.size() < (1u << 16)) s.nearestCache[rgb] = c;
  return c;
}

int win32RealizeSystemPalette(const std::vector<uint32_t>& colours, bool background) {
  if (background) return 0;
  UserState& s = us();
  std::vector<uint32_t> fresh;
  for (uint32_t c : colours) {
    c &= 0xFFFFFF;
    bool isStatic = std::find(std::begin(kStatic20), std::end(kStatic20), c) != std::end(kStatic20);
    if (!isStatic && std::find(fresh.begin(), fresh.end(), c) == fresh.end() && fresh.size() < 236) fresh.push_back(c);
  }
  std::vector<uint32_t> old(s.palette.begin() + 10, s.palette.begin() + 10 + (s.paletteUsed - 20));
  int placed = 0;
  for (uint32_t c : fresh)
    if (std::find(old.begin(), old.end(), c) == old.end()) ++placed;
  for (size_t i = 0; i < 236; ++i) s.palette[10 + i] = i < fresh.size() ? fresh[i] : 0;
  s.paletteUsed = 20 + static_cast<int>(fresh.size());
  s.nearestCache.clear();
  return placed;
}

std::vector<uint32_t> win32SystemPalette() { return us().palette; }

std::vector<uint32_t>* win32PaintLayer(HWND hwnd, int* width, int* height) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return nullptr;
  SIZE s = clientSize(w);
  if (w->layerW != s.cx || w->layerH != s.cy) {
    w->layer.assign(static_cast<size_t>(std::max<LONG>(0, s.cx)) * std::max<LONG>(0, s.cy), 0);
    w->layerW = s.cx;
    w->layerH = s.cy;
  }
  if (width) *width = w->layerW;
  if (height) *height = w->layerH;
  return &w->layer;
}

ScreenPicture win32RenderScreen() {
  const DisplayMode& m = displayCurrent();
  ScreenPicture pic;
  pic.width = m.width;
  pic.height = m.height;
  pic.pixels.assign(static_cast<size_t>(m.width) * m.height, 0x008080);
  Canvas cv{m.width, m.height, pic.pixels, RECT{0, 0, m.width, m.height}};
  HWND fg = GetForegroundWindow();
  for (Win32Window* w : topLevel()) drawWindow(cv, w, w == fg);
  for (uint32_t& p : pic.pixels) p = win32ScreenColour(p);
  return pic;
}

void win32PresentScreen() {
  if (win32Config().backend != Win32Backend::Sdl) return;
  ScreenPicture pic = win32RenderScreen();
  win32sdl::presentScreen(pic.width, pic.height, pic.pixels.data(), us().title.c_str());
}

void win32SetScreenTitle(const std::string& title) { us().title = title; }
const std::string& win32ScreenTitle() { return us().title; }
