// Screen drawing: the simulated screen's windows and controls rendered to pixels, in the colours
// the display mode can show (the 8-bit system palette, 16 VGA colours or 16-bit channels).
#include <algorithm>
#include <cstdint>

#include "platform/win32/display.h"
#include "platform/win32/font.h"
#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

namespace {

// Draws the simulated screen in full colour, then maps each pixel to what the display mode can
// show. win32RenderScreen goes through the top-level windows; drawWindow paints frame, background
// and paint layer and passes visible children to drawControl, which calls drawWindow again for
// classes it does not know. For 8-bit modes the mapping relies on us().palette, which resetPalette
// must have filled first. Whatever changes the palette also clears nearestCache, whose answers
// hold for one palette only.
struct Canvas {
  int w, h;
  std::vector<uint32_t>& px;
  RECT clip;
  // The other drawing methods all end here, so they may be given coordinates outside the window or
  // the screen. Right and bottom edges are exclusive.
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
    // Drawn after the top and left edges, so the lo colour takes the top right and bottom left
    // corners.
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

// Skips '&' just as Canvas::text does; otherwise centred labels would sit off centre.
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
    // Also makes a run of spaces count as one, since the second space finds no word.
    if (word.empty()) return;
    std::string t = line.empty() ? word : line + " " + word;
    // A word wider than the limit is not split: on an empty line it is taken whole and overhangs.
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
      // Pushed even when empty, so blank lines in the text are kept.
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
      // Masked pixels are left alone and show what is beneath. An icon that could not be decoded
      // has zero size and never gets here.
      if (!icon->mask[k]) cv.put(x + i, y + j, icon->pixels[k]);
    }
}

// Declared ahead because drawControl and drawWindow call each other.
void drawWindow(Canvas& cv, Win32Window* w, bool active);

void drawControl(Canvas& cv, Win32Window* w, POINT o) {
  int x = o.x, y = o.y, cw = w->width, ch = w->height;
  bool on = usable(w);
  uint32_t ink = on ? 0x000000 : 0x808080;
  if (isClass(w, "BUTTON")) {
    DWORD t = buttonType(w);
    // Centres the 9 pixel high glyphs: a button 23 high starts its text 7 pixels down.
    int ty = y + (ch - 9) / 2;
    if (t == BS_GROUPBOX) {
      // A sunken and a raised bevel one pixel apart look like an etched line. It starts 4 pixels
      // down to run through the middle of the caption, and the fill below clears it there.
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
          // The tick goes down over the first three columns, by + 6 to by + 8, then up over four,
          // by + 8 to by + 5; each column is 3 pixels tall.
          int yy = i < 3 ? by + 6 + i : by + 8 - (i - 3);
          cv.fill(x + 3 + i, yy - 1, 1, 3, ink);
        }
      cv.text(x + 17, ty, w->text, ink);
    } else if (t == BS_AUTORADIOBUTTON || t == BS_RADIOBUTTON) {
      int by = y + (ch - 12) / 2;
      for (int j = 0; j < 12; ++j)
        for (int i = 0; i < 12; ++i) {
          // Doubled coordinates put the centre between pixels 5 and 6, running from -11 to 11. The
          // limits are squares of doubled radii: 121 is the outer 5.5 pixels, 81 the inside of the
          // ring at 4.5, and 25 the dot at 2.5.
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
      // The handle is looked up among the cached icons and not dereferenced directly, so one that
      // is not in the map draws nothing.
      auto it = std::find_if(us().icons.begin(), us().icons.end(),
                             [&](const auto& e) { return e.second.get() == w->icon; });
      if (it != us().icons.end()) drawIcon(cv, x, y, it->second.get());
    } else if (t != SS_BITMAP) {
      // A static one line high shows its text on that line; taller ones wrap. Our font runs a
      // little wider than the one the templates were laid out for, so a last line may overhang.
      int ly = y;
      // Lines are 13 pixels apart, so under 26 there is no room for a second one.
      std::vector<std::string> lines = ch < 26 ? std::vector<std::string>{w->text} : wrap(w->text, cw);
      for (const std::string& l : lines) {
        cv.text(x, ly, l, ink);
        ly += 13;
      }
    }
  } else if (isClass(w, "COMBOBOX")) {
    // Only the closed box is drawn; the control's height may also cover the drop-down list.
    int h = std::min(ch, 21);
    cv.fill(x, y, cw, h, on ? 0xFFFFFF : 0xC0C0C0);
    cv.bevel(x, y, cw, h, false);
    cv.fill(x + cw - 17, y + 2, 15, h - 4, 0xC0C0C0);
    cv.bevel(x + cw - 17, y + 2, 15, h - 4, true);
    // Four rows 7, 5, 3 and 1 pixels wide make the down arrow.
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
  // Restored at the end, so that the narrower clip of one window does not cut off the siblings
  // drawn after it.
  RECT saved = cv.clip;
  if (framed(w)) {
    // Goes from the client corner back to the outer one: a client area at 103, 121 has its frame
    // at 100, 100. The frame is painted before the clip shrinks to the client area, which would
    // hide it.
    POINT o{org.x - kBorder, org.y - kBorder - kCaption};
    cv.fill(o.x, o.y, w->width, w->height, 0xC0C0C0);
    cv.bevel(o.x, o.y, w->width, w->height, true);
    cv.fill(o.x + kBorder, o.y + kBorder, w->width - 2 * kBorder, kCaption - 2, active ? 0x000080 : 0x808080);
    cv.text(o.x + kBorder + 4, o.y + kBorder + 3, w->text, 0xFFFFFF);
  }
  // Intersecting with the parent's clip keeps a child inside all its ancestors. Without an
  // overlap, left reaches right or top reaches bottom, and put refuses every pixel.
  RECT clip{std::max(saved.left, org.x), std::max(saved.top, org.y), std::min<LONG>(saved.right, org.x + cs.cx),
            std::min<LONG>(saved.bottom, org.y + cs.cy)};
  cv.clip = clip;
  if (isDialog(w)) cv.fill(org.x, org.y, cs.cx, cs.cy, 0xC0C0C0);
  else if (!w->parent && w->layer.empty()) cv.fill(org.x, org.y, cs.cx, cs.cy, 0x000000);
  for (int j = 0; j < w->layerH; ++j)
    for (int i = 0; i < w->layerW; ++i) {
      uint32_t p = w->layer[static_cast<size_t>(j) * w->layerW + i];
      // The top byte is a switch, not a blend: 0 lets the background through, while 0xFF000000 is
      // solid black.
      if (p >> 24) cv.put(org.x + i, org.y + j, p & 0xFFFFFF);
    }
  for (HWND c : w->children) {
    Win32Window* cw = findAlive(c);
    if (!cw || !cw->visible) continue;
    drawControl(cv, cw, clientOrigin(cw));
  }
  cv.clip = saved;
}

// The order matters: resetPalette puts the first ten at entries 0 to 9 and the last ten at 246 to
// 255.
const uint32_t kStatic20[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
const uint32_t kVga16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                             0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Compares squared distances in red, green and blue; on a tie the earlier entry wins. The list
// must not be empty, as list[0] is the fallback.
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

// The entries in use: the static ones and those realized.
std::vector<uint32_t> paletteInUse() {
  UserState& s = us();
  std::vector<uint32_t> v(s.palette.begin(), s.palette.begin() + 10);
  // The realized colours follow entry 9 without gaps: with paletteUsed at 50 these are entries 10
  // to 39, and the result holds 10 + 30 + 10 colours.
  v.insert(v.end(), s.palette.begin() + 10, s.palette.begin() + 10 + (s.paletteUsed - 20));
  v.insert(v.end(), s.palette.begin() + 246, s.palette.end());
  return v;
}

}  // namespace

void win32user::resetPalette() {
  UserState& s = us();
  s.palette.assign(256, 0);
  for (int i = 0; i < 10; ++i) s.palette[i] = kStatic20[i];
  for (int i = 0; i < 10; ++i) s.palette[246 + i] = kStatic20[10 + i];
  s.paletteUsed = 20;
  s.nearestCache.clear();
}

uint32_t win32ScreenColour(uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int bpp = displayCurrent().bpp;
  if (bpp >= 24) return rgb;
  if (bpp == 16) {
    // Cuts to 5, 6 and 5 bits; the next line fills the lost low bits from the high ones, so white
    // stays 0xFFFFFF, while 0xC0C0C0 becomes 0xC6C3C6.
    uint32_t r = (rgb >> 19) & 31, g = (rgb >> 10) & 63, b = (rgb >> 3) & 31;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
  }
  if (bpp <= 4) return nearest(kVga16, 16, rgb);
  UserState& s = us();
  auto it = s.nearestCache.find(rgb);
  if (it != s.nearestCache.end()) return it->second;
  std::vector<uint32_t> in = paletteInUse();
  uint32_t c = nearest(in.data(), static_cast<int>(in.size()), rgb);
  // Past 65536 entries colours are still worked out, just no longer remembered, which bounds the
  // memory.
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
    // Static colours already have entries and repeats need only one; 236 is what the 20 static
    // entries leave of 256.
    if (!isStatic && std::find(fresh.begin(), fresh.end(), c) == fresh.end() && fresh.size() < 236) fresh.push_back(c);
  }
  // Must be copied before the entries are overwritten below. If A and B were realized and B, C and
  // white are asked for, fresh is B and C, placed is 1 and paletteUsed becomes 22.
  std::vector<uint32_t> old(s.palette.begin() + 10, s.palette.begin() + 10 + (s.paletteUsed - 20));
  int placed = 0;
  for (uint32_t c : fresh)
    if (std::find(old.begin(), old.end(), c) == old.end()) ++placed;
  // Replaces the earlier realization instead of adding to it; colours not asked for again are
  // lost.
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
  // A change of client size drops the old picture and starts with a transparent layer. The caller
  // gets the window's own vector, so it should ask again after a resize before using the
  // dimensions.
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
  // The canvas holds a reference to pic.pixels, so the vector is sized before any drawing starts.
  Canvas cv{m.width, m.height, pic.pixels, RECT{0, 0, m.width, m.height}};
  HWND fg = GetForegroundWindow();
  // Later windows paint over earlier ones, so the order topLevel returns decides what is covered.
  for (Win32Window* w : topLevel()) drawWindow(cv, w, w == fg);
  // Done once over the finished picture, so layers, icons and controls all pass through the same
  // colour mapping.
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
