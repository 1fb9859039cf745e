// GDI stand-in: DCs on windows' painted layers and on bitmaps, logical palettes realized into the
// window system's system palette, device bitmaps from DIB rows, and the recorder.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>
#include <memory>

// Keeps palettes, bitmaps and device contexts as heap objects in one shared state and hands out
// their addresses as handles. Deleted objects and released contexts stay listed with a flag, so an
// old handle is recognised as dead and its address is not reused before gdiReset. Pixel drawing
// meets in gdiDrawPixels, which finds the context's target, clips, and maps colours to the display
// for window layers, while bitmaps keep plain RGB. A palette is first selected into a context;
// RealizePalette then passes it to the window system and tells the top-level windows.
struct GdiObject {
  enum Kind { Palette, Bitmap } kind;
  int id = 0;
  bool deleted = false;
  std::vector<PALETTEENTRY> entries;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top-down
};

// hwnd is null for memory and screen contexts, bitmap is used by memory contexts alone, and a null
// palette means the default colours.
struct GdiDc {
  enum Kind { Window, Client, Memory, Screen } kind;
  int id = 0;
  HWND hwnd = nullptr;
  HPALETTE palette = nullptr;
  bool background = false;
  HBITMAP bitmap = nullptr;
  bool released = false;
};

namespace {

struct GdiState {
  // Held by pointer because handles are object addresses, which must not move when the vector
  // grows.
  std::vector<std::unique_ptr<GdiObject>> objects;
  std::vector<std::unique_ptr<GdiDc>> dcs;
  std::vector<std::string> log;
  // Shared by objects and contexts. It starts at 1, as gdiObjectId returns 0 for an unknown
  // handle.
  int nextId = 1;
};

GdiState& gs() {
  static GdiState s;
  return s;
}

// Compares addresses and never dereferences h, so a stray value simply yields null, as do a
// deleted object and one of the wrong kind.
GdiObject* obj(HGDIOBJ h, GdiObject::Kind kind) {
  if (!h) return nullptr;
  for (auto& o : gs().objects)
    if (o.get() == h) return o->deleted || o->kind != kind ? nullptr : o.get();
  return nullptr;
}

GdiDc* dcOf(HDC h) {
  if (!h) return nullptr;
  for (auto& d : gs().dcs)
    if (static_cast<void*>(d.get()) == h) return d->released ? nullptr : d.get();
  return nullptr;
}

HDC newDc(GdiDc::Kind kind, HWND hwnd) {
  // Window and client contexts need an existing window; the other two kinds have none.
  if (kind != GdiDc::Memory && kind != GdiDc::Screen && !IsWindow(hwnd)) return nullptr;
  auto d = std::make_unique<GdiDc>();
  d->kind = kind;
  d->hwnd = hwnd;
  d->id = gs().nextId++;
  gs().dcs.push_back(std::move(d));
  return gs().dcs.back().get();
}

void logLine(const std::string& s) {
  // Stops at 65536 lines; later ones are dropped until gdiClearLog makes room.
  if (gs().log.size() < (1u << 16)) gs().log.push_back(s);
}

uint32_t entryRgb(const PALETTEENTRY& e) {
  return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) | e.peBlue;
}

// Takes the smallest squared distance. On a tie the earlier entry wins: 0x101010 is 768 away from
// both 0x000000 and 0x202020, so the one listed first is returned. An empty list gives the colour
// back unchanged.
uint32_t nearestIn(const std::vector<uint32_t>& list, uint32_t rgb) {
  uint32_t best = rgb;
  int64_t bestD = INT64_MAX;
  int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  for (uint32_t c : list) {
    int dr = r - static_cast<int>((c >> 16) & 0xFF), dg = g - static_cast<int>((c >> 8) & 0xFF),
        db = b - static_cast<int>(c & 0xFF);
    int64_t d = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (d < bestD) {
      bestD = d;
      best = c;
    }
  }
  return best;
}

// What a colour drawn through the DC shows on the screen: at 8 bits it goes through the DC's
// logical palette (the default palette's static colours when none), then the system palette.
uint32_t deviceColour(GdiDc* d, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  if (displayCurrent().bpp == 8) {
    std::vector<uint32_t> logical;
    // A palette deleted while still selected is not found here and counts as none.
    if (GdiObject* p = obj(d->palette, GdiObject::Palette)) {
      for (const PALETTEENTRY& e : p->entries) logical.push_back(entryRgb(e));
    } else {
      std::vector<uint32_t> sys = win32SystemPalette();
      // The static colours are the first ten and the last ten of 256 entries, 0 to 9 and 246 to
      // 255, so the system palette has to be full length.
      logical.assign(sys.begin(), sys.begin() + 10);
      logical.insert(logical.end(), sys.begin() + 246, sys.end());
    }
    rgb = nearestIn(logical, rgb);
  }
  return win32ScreenColour(rgb);
}

// The pixel target of a DC: a window's layer or a bitmap.
struct Target {
  // Borrowed from the bitmap or layer; null means there is nothing to draw on or read from.
  uint32_t* px = nullptr;
  int w = 0, h = 0;
  // Layer pixels carry 0xFF in the top byte once painted, and a zero there means untouched. Bitmap
  // pixels have no such mark.
  bool layer = false;
};

Target targetOf(GdiDc* d) {
  Target t;
  if (!d) return t;
  if (d->kind == GdiDc::Memory) {
    if (GdiObject* b = obj(d->bitmap, GdiObject::Bitmap)) {
      t.px = b->pixels.data();
      t.w = b->width;
      t.h = b->height;
    }
    return t;
  }
  // The screen has no pixels of its own here, so drawing to it is dropped and BitBlt from it
  // fails.
  if (d->kind == GdiDc::Screen) return t;
  std::vector<uint32_t>* l = win32PaintLayer(d->hwnd, &t.w, &t.h);
  if (l && !l->empty()) t.px = l->data();
  t.layer = true;
  return t;
}

}  // namespace

bool dibParseHeader(const uint8_t* b, size_t size, BITMAPINFOHEADER* out) {
  if (!b || size < kDibHeaderBytes || !out) return false;
  auto u32 = [&](size_t o) {
    // Read byte by byte, low byte first, so b needs no alignment. The cast keeps the top byte from
    // being shifted into the sign bit of an int.
    return static_cast<uint32_t>(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24));
  };
  auto u16 = [&](size_t o) { return static_cast<WORD>(b[o] | (b[o + 1] << 8)); };
  out->biSize = u32(0);
  out->biWidth = static_cast<LONG>(u32(4));
  out->biHeight = static_cast<LONG>(u32(8));
  out->biPlanes = u16(12);
  out->biBitCount = u16(14);
  out->biCompression = u32(16);
  out->biSizeImage = u32(20);
  out->biXPelsPerMeter = static_cast<LONG>(u32(24));
  out->biYPelsPerMeter = static_cast<LONG>(u32(28));
  out->biClrUsed = u32(32);
  out->biClrImportant = u32(36);
  return true;
}

HDC gdiGetDC(HWND hwnd) { return hwnd ? newDc(GdiDc::Client, hwnd) : newDc(GdiDc::Screen, nullptr); }
HDC gdiGetWindowDC(HWND hwnd) { return hwnd ? newDc(GdiDc::Window, hwnd) : newDc(GdiDc::Screen, nullptr); }

int gdiReleaseDC(HWND, HDC dc) {
  GdiDc* d = dcOf(dc);
  // Memory contexts are not released this way but end with DeleteDC.
  if (!d || d->kind == GdiDc::Memory) return 0;
  d->released = true;
  return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (ps) *ps = PAINTSTRUCT{};
  HDC dc = newDc(GdiDc::Client, hwnd);
  if (!dc || !ps) return dc;
  ps->hdc = dc;
  ps->fErase = TRUE;
  // The whole client area is reported as needing paint, whatever part was really invalid.
  GetClientRect(hwnd, &ps->rcPaint);
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps) gdiReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

HDC CreateCompatibleDC(HDC) { return newDc(GdiDc::Memory, nullptr); }

BOOL DeleteDC(HDC dc) {
  GdiDc* d = dcOf(dc);
  if (!d) return FALSE;
  d->released = true;
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (!dcOf(dc)) return 0;
  const DisplayMode& m = displayCurrent();
  switch (index) {
    case HORZRES: return m.width;
    case VERTRES: return m.height;
    case BITSPIXEL: return m.bpp;
    case PLANES: return 1;
    // At 8 bits these are the 20 static colours, not the 256 that SIZEPALETTE reports.
    case NUMCOLORS: return m.bpp == 8 ? 20 : m.bpp == 4 ? 16 : -1;
    case RASTERCAPS: return m.bpp == 8 ? RC_PALETTE : 0;
    case LOGPIXELSX:
    case LOGPIXELSY: return m.logPixels;
    case SIZEPALETTE: return m.bpp == 8 ? 256 : 0;
    default: return 0;
  }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ o) {
  GdiDc* d = dcOf(dc);
  // Only bitmaps can be selected, and only into memory contexts. Null comes back on failure and
  // also when no bitmap was selected before.
  if (!d || d->kind != GdiDc::Memory) return nullptr;
  if (o && !obj(o, GdiObject::Bitmap)) return nullptr;
  HGDIOBJ old = d->bitmap;
  d->bitmap = o;
  return old;
}

BOOL DeleteObject(HGDIOBJ o) {
  for (auto& x : gs().objects)
    if (x.get() == o && !x->deleted) {
      // The entry stays in the list to keep its address taken; only the pixels, the large part,
      // are given back.
      x->deleted = true;
      x->pixels.clear();
      x->pixels.shrink_to_fit();
      return TRUE;
    }
  return FALSE;
}

HWND WindowFromDC(HDC dc) {
  GdiDc* d = dcOf(dc);
  return d ? d->hwnd : nullptr;
}

HPALETTE CreatePalette(const LOGPALETTE* pal) {
  if (!pal || pal->palVersion != 0x300 || pal->palNumEntries < 1 || pal->palNumEntries > 256) return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiObject::Palette;
  o->id = gs().nextId++;
  // Copied, so the caller may free its LOGPALETTE straight away.
  o->entries.assign(pal->palPalEntry, pal->palPalEntry + pal->palNumEntries);
  gs().objects.push_back(std::move(o));
  return gs().objects.back().get();
}

HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL forceBackground) {
  GdiDc* d = dcOf(dc);
  if (!d || (pal && !obj(pal, GdiObject::Palette))) return nullptr;
  HPALETTE old = d->palette;
  // deviceColour uses the new palette from now on, but the system palette does not change before
  // RealizePalette. A null palette goes back to the default colours.
  d->palette = pal;
  d->background = forceBackground != 0;
  std::string line = "SelectPalette ";
  line += pal ? '#' + std::to_string(gdiObjectId(pal)) : std::string("none");
  line += forceBackground ? " background" : " foreground";
  logLine(line);
  return old;
}

UINT RealizePalette(HDC dc) {
  GdiDc* d = dcOf(dc);
  GdiObject* p = d ? obj(d->palette, GdiObject::Palette) : nullptr;
  if (!p) return 0;
  int placed = 0;
  // At other depths nothing is placed: the call is still logged, returns 0 and sends no message.
  if (displayCurrent().bpp == 8) {
    std::vector<uint32_t> colours;
    for (const PALETTEENTRY& e : p->entries) colours.push_back(entryRgb(e));
    placed = win32RealizeSystemPalette(colours, d->background);
  }
  logLine("RealizePalette #" + std::to_string(p->id) + " -> " + std::to_string(placed));
  // A changed system palette is news for every top-level window; one that answers by realizing
  // its own palette does not start another round.
  static bool telling = false;
  if (placed > 0 && !telling) {
    telling = true;
    // The message carries the top-level window behind the change, so that a window can recognise
    // its own and not answer it. It is null for a context without a window.
    HWND from = d->hwnd ? GetAncestor(d->hwnd, GA_ROOT) : nullptr;
    for (HWND w : win32TopLevelWindows()) SendMessageA(w, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(from), 0);
    telling = false;
  }
  return static_cast<UINT>(placed);
}

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  GdiObject* p = obj(pal, GdiObject::Palette);
  if (!p) return 0;
  // Without an output array the answer is the palette's full size, whatever start and count say.
  if (!out) return static_cast<UINT>(p->entries.size());
  UINT n = 0;
  // Stops at the end of the palette: start 250 and count 10 on 256 entries copy 6.
  for (UINT i = start; i < p->entries.size() && n < count; ++i, ++n) out[n] = p->entries[i];
  return n;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  // The area is limited as well as the sides, since 16384 by 16384 would be 2^28 pixels. The limit
  // of 2^26 means 256 MB at four bytes each.
  if (!dcOf(dc) || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
      static_cast<int64_t>(width) * height > (1 << 26))
    return nullptr;
  auto o = std::make_unique<GdiObject>();
  o->kind = GdiObject::Bitmap;
  o->id = gs().nextId++;
  o->width = width;
  o->height = height;
  o->pixels.assign(static_cast<size_t>(width) * height, 0);
  gs().objects.push_back(std::move(o));
  return gs().objects.back().get();
}

// The context and the colour-use argument are ignored: table colours are read from bmiColors as
// RGB values.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT) {
  GdiObject* b = obj(bitmap, GdiObject::Bitmap);
  if (!b || !bits || !info) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  int bpp = h.biBitCount;
  if (h.biCompression != BI_RGB || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)) return 0;
  if (h.biWidth <= 0 || h.biHeight == 0) return 0;
  int32_t dibH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // A positive height means the bottom row is stored first, a negative one the top row.
  bool bottomUp = h.biHeight > 0;
  // A count of zero, or one larger than the depth can index, stands for the full table, 256
  // entries at 8 bits.
  uint32_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed <= (1u << bpp) ? h.biClrUsed : (1u << bpp)) : 0;
  // Rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, which take 12 bytes.
  size_t rowBytes = ((static_cast<size_t>(h.biWidth) * bpp + 31) / 32) * 4;
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  int done = 0;
  for (UINT r = 0; r < lines; ++r) {
    int64_t scan = static_cast<int64_t>(start) + r;  // scan 0 is the first row stored
    if (scan >= dibH) break;
    // In a bottom-up picture of 10 rows, scan 0 lands on y = 9.
    int64_t y = bottomUp ? dibH - 1 - scan : scan;
    // bits begins at the row numbered start, so the offset counts from r and not from scan.
    const uint8_t* row = src + rowBytes * r;
    // Counted before clipping, so rows that fall outside the bitmap are still part of the result.
    ++done;
    if (y < 0 || y >= b->height) continue;
    for (int x = 0; x < std::min<int>(h.biWidth, b->width); ++x) {
      uint32_t rgb = 0;
      if (bpp >= 24) {
        const uint8_t* p = row + static_cast<size_t>(x) * (bpp / 8);
        rgb = (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
      } else {
        // The leftmost pixel sits in the high bits. At 4 bits x = 5 is the low half of byte 2; at
        // 1 bit x = 0 is the top bit of byte 0.
        uint32_t idx = bpp == 8 ? row[x] : bpp == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index beyond the table leaves the pixel black.
        if (idx < colours) {
          const RGBQUAD& q = info->bmiColors[idx];
          rgb = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        }
      }
      b->pixels[static_cast<size_t>(y) * b->width + x] = rgb;
    }
  }
  return done;
}

// A nonzero mask byte leaves that pixel alone. Clipping skips pixels one by one, so pixels and
// mask must cover the full width and height even when part lies outside.
void gdiDrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels, const uint8_t* mask) {
  GdiDc* d = dcOf(dc);
  Target t = targetOf(d);
  if (!t.px || !pixels) return;
  for (int j = 0; j < height; ++j) {
    int ty = y + j;
    if (ty < 0 || ty >= t.h) continue;
    for (int i = 0; i < width; ++i) {
      int tx = x + i;
      if (tx < 0 || tx >= t.w) continue;
      size_t k = static_cast<size_t>(j) * width + i;
      if (mask && mask[k]) continue;
      uint32_t c = pixels[k] & 0xFFFFFF;
      // The top byte marks the layer pixel as painted, which GetPixel and BitBlt check.
      t.px[static_cast<size_t>(ty) * t.w + tx] = t.layer ? (0xFF000000u | deviceColour(d, c)) : c;
    }
  }
}

// Every raster operation is treated as a plain copy. Going through a separate block lets source
// and destination overlap in the same context.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD) {
  GdiDc* s = dcOf(src);
  Target st = targetOf(s);
  if (!st.px || !dcOf(dst)) return FALSE;
  std::vector<uint32_t> block(static_cast<size_t>(std::max(0, width)) * std::max(0, height), 0);
  // Starts with everything masked; only pixels the source really has are opened, so parts outside
  // it or never painted leave the destination as it was.
  std::vector<uint8_t> mask(block.size(), 1);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      int xx = sx + i, yy = sy + j;
      if (xx < 0 || yy < 0 || xx >= st.w || yy >= st.h) continue;
      uint32_t p = st.px[static_cast<size_t>(yy) * st.w + xx];
      if (st.layer && !(p >> 24)) continue;
      block[static_cast<size_t>(j) * width + i] = p & 0xFFFFFF;
      mask[static_cast<size_t>(j) * width + i] = 0;
    }
  gdiDrawPixels(dst, x, y, width, height, block.data(), mask.data());
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF c) {
  // A COLORREF has red in its low byte, so the ends swap: 0x0000FF becomes 0xFF0000.
  uint32_t rgb = (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  gdiDrawPixels(dc, x, y, 1, 1, &rgb, nullptr);
  return c;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Target t = targetOf(dcOf(dc));
  if (!t.px || x < 0 || y < 0 || x >= t.w || y >= t.h) return CLR_NONE;
  uint32_t p = t.px[static_cast<size_t>(y) * t.w + x];
  // An unpainted layer pixel reads like one outside the target. A painted one gives the colour
  // after display mapping, which can differ from what SetPixel was given.
  if (t.layer && !(p >> 24)) return CLR_NONE;
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    default: return RGB(128, 128, 128);
  }
}

int FillRectColour(HDC dc, const RECT* r, COLORREF c) {
  // Right and bottom are exclusive, so a rectangle with equal edges is empty and returns 0.
  if (!r || r->right <= r->left || r->bottom <= r->top) return 0;
  int w = r->right - r->left, h = r->bottom - r->top;
  if (static_cast<int64_t>(w) * h > (1 << 26)) return 0;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h,
                           (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  gdiDrawPixels(dc, r->left, r->top, w, h, px.data(), nullptr);
  return 1;
}

// The pointer is borrowed. DeleteObject empties the vector behind it and gdiReset destroys it.
const std::vector<uint32_t>* gdiBitmapPixels(HBITMAP bitmap, int* width, int* height) {
  GdiObject* b = obj(bitmap, GdiObject::Bitmap);
  if (!b) return nullptr;
  if (width) *width = b->width;
  if (height) *height = b->height;
  return &b->pixels;
}

std::vector<uint32_t> gdiSystemPalette() { return win32SystemPalette(); }
uint32_t gdiScreenColour(uint32_t rgb) { return win32ScreenColour(rgb); }
const std::vector<std::string>& gdiLog() { return gs().log; }
void gdiClearLog() { gs().log.clear(); }
void gdiLogEvent(const std::string& line) { logLine(line); }

// Finds deleted objects too, so their number can still be looked up.
int gdiObjectId(HGDIOBJ o) {
  for (auto& x : gs().objects)
    if (x.get() == o) return x->id;
  return 0;
}

int gdiObjectsLive() {
  int n = 0;
  for (auto& x : gs().objects) n += x->deleted ? 0 : 1;
  return n;
}

// Frees everything and restarts the numbering. Handles from before must not be used again, since a
// new object may get the same address.
void gdiReset() { gs() = GdiState{}; }
