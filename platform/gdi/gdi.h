// GDI stand-in: device contexts on the simulated screen (at the current mode's depth), logical
// palettes selected as foreground or background palette and realized into the system palette
// (what an 8-bit screen shows), device bitmaps filled from packed DIBs, and a recorder of palette
// selections and image draws for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/display.h"
#include "platform/win32/user.h"

struct GdiObject;
// Opaque like the other handles of the window system (the screen DC of the display driver's
// escapes is one too); GDI knows its own.
using HDC = void*;
using HGDIOBJ = GdiObject*;
using HPALETTE = GdiObject*;
using HBITMAP = GdiObject*;
using COLORREF = DWORD;  // 0x00BBGGRR

constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// The packed-DIB header as the resources hold it (read from bytes by dibParseHeader, never cast).
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD { BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved; };
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];  // the entries present; the rest unused
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr size_t kDibHeaderBytes = 40;
// Reads the 40-byte little-endian header; false when fewer bytes are given.
bool dibParseHeader(const uint8_t* bytes, size_t size, BITMAPINFOHEADER* out);

struct PALETTEENTRY { BYTE peRed, peGreen, peBlue, peFlags; };
struct LOGPALETTE {
  WORD palVersion;  // 0x300
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow in the caller's block
};
// A LOGPALETTE with room for 256 entries (what callers build on the stack).
struct LOGPALETTE256 {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[256];
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

// Device caps
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int RC_PALETTE = 0x0100;

constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;

constexpr DWORD SRCCOPY = 0x00CC0020u;

// Device contexts. A window's DC draws into that window's rectangle on the screen (client area
// for the client DC), clipped to it; a memory DC draws into the bitmap selected into it.
HDC gdiGetDC(HWND hwnd);        // the client area (null hwnd: the whole screen)
HDC gdiGetWindowDC(HWND hwnd);  // the whole window
int gdiReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int GetDeviceCaps(HDC dc, int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);  // bitmaps into memory DCs
BOOL DeleteObject(HGDIOBJ obj);
HWND WindowFromDC(HDC dc);

HPALETTE CreatePalette(const LOGPALETTE* pal);  // palVersion 0x300, 1..256 entries
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC dc);  // entries newly placed in the system palette
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Lines start..start+lines-1 (bottom-up as the DIB stores them) of the bitmap from the DIB's
// pixels, colours from the header's table (1, 4, 8 bits) or the pixels themselves (24, 32).
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
DWORD GetSysColor(int index);
int FillRectColour(HDC dc, const RECT* r, COLORREF colour);  // a solid fill (no brush objects)

// ---- Stand-in control (comctl32, tests) ----

// The bitmap's pixels (0x00RRGGBB, top-down), null for anything that is not a bitmap.
const std::vector<uint32_t>* gdiBitmapPixels(HBITMAP bitmap, int* width, int* height);
// Draws pixels (0x00RRGGBB, top-down) at x, y of the DC; a mask pixel that is set leaves the
// destination (null mask: opaque). Colours go through the DC's selected palette and depth.
void gdiDrawPixels(HDC dc, int x, int y, int width, int height, const uint32_t* pixels,
                   const uint8_t* mask);
// The system palette's 256 entries (20 static colours, the rest realized), for 8-bit screens.
std::vector<uint32_t> gdiSystemPalette();
// What a colour becomes on the current screen (depth, system palette).
uint32_t gdiScreenColour(uint32_t rgb);
// Every palette selection, realization and image draw, in order, e.g.
// "SelectPalette #3 background", "RealizePalette #3 -> 17", "Draw image 2 of list #1 at 203,80 opaque".
const std::vector<std::string>& gdiLog();
void gdiClearLog();
void gdiLogEvent(const std::string& line);
int gdiObjectId(HGDIOBJ obj);  // the number the log uses, 0 for null
int gdiObjectsLive();          // created and not deleted (tests)
// Forgets every DC and object and resets the system palette (called by tests' set-up).
void gdiReset();
