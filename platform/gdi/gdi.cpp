// First cut: the interface links; behaviour follows.
#include "platform/gdi/gdi.h"

namespace {
std::vector<std::string> g_log;
}

bool dibParseHeader(const uint8_t* b, size_t size, BITMAPINFOHEADER* out) {
  if (!b || size < kDibHeaderBytes || !out) return false;
  auto u32 = [&](size_t o) { return b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24); };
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
HDC gdiGetDC(HWND) { return nullptr; }
HDC gdiGetWindowDC(HWND) { return nullptr; }
int gdiReleaseDC(HWND, HDC) { return 0; }
HDC BeginPaint(HWND, PAINTSTRUCT* ps) { if (ps) *ps = PAINTSTRUCT{}; return nullptr; }
BOOL EndPaint(HWND, const PAINTSTRUCT*) { return 1; }
HDC CreateCompatibleDC(HDC) { return nullptr; }
BOOL DeleteDC(HDC) { return 0; }
int GetDeviceCaps(HDC, int) { return 0; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return nullptr; }
BOOL DeleteObject(HGDIOBJ) { return 0; }
HWND WindowFromDC(HDC) { return nullptr; }
HPALETTE CreatePalette(const LOGPALETTE*) { return nullptr; }
HPALETTE SelectPalette(HDC, HPALETTE, BOOL) { return nullptr; }
UINT RealizePalette(HDC) { return 0; }
UINT GetPaletteEntries(HPALETTE, UINT, UINT, PALETTEENTRY*) { return 0; }
HBITMAP CreateCompatibleBitmap(HDC, int, int) { return nullptr; }
int SetDIBits(HDC, HBITMAP, UINT, UINT, const void*, const BITMAPINFO*, UINT) { return 0; }
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return 0; }
COLORREF SetPixel(HDC, int, int, COLORREF c) { return c; }
COLORREF GetPixel(HDC, int, int) { return CLR_NONE; }
DWORD GetSysColor(int) { return RGB(192, 192, 192); }
int FillRectColour(HDC, const RECT*, COLORREF) { return 0; }
const std::vector<uint32_t>* gdiBitmapPixels(HBITMAP, int*, int*) { return nullptr; }
void gdiDrawPixels(HDC, int, int, int, int, const uint32_t*, const uint8_t*) {}
std::vector<uint32_t> gdiSystemPalette() { return std::vector<uint32_t>(256, 0); }
uint32_t gdiScreenColour(uint32_t rgb) { return rgb; }
const std::vector<std::string>& gdiLog() { return g_log; }
void gdiClearLog() { g_log.clear(); }
void gdiLogEvent(const std::string& line) { g_log.push_back(line); }
int gdiObjectId(HGDIOBJ) { return 0; }
int gdiObjectsLive() { return 0; }
void gdiReset() { g_log.clear(); }
