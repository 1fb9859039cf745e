// The Glide display driver behind the 14-slot driver table, and the gfx wrappers.
#include "engine/gfx2d/display.h"
#include <cstddef>
#include <cstring>
#include "engine/gfx2d/ops2d.h"
#include "platform/glide/glide.h"
#ifdef __SSE2__
#include <emmintrin.h>
#endif

ScreenMode gfxScreenMode = {640, 480, 8, 1};
DisplayRecord gfxScreenRecords[5];
DisplayRecord gfxSpareRecord;
DisplayRecord gfxFurtherRecords[20];
uint16_t PaletteRgb565[256];
uint32_t PaletteRgb32[256];
int32_t gfxPalettedTextures = 0;
HWND gfxMainWindow = nullptr;
HWND gfxSoundWindow = nullptr;
GfxDriverTable gfxDriverTable;

namespace {

// The colour buffers the lock hands out: every direct write is clipped to them.
constexpr int kBufferWidth = 640;
constexpr int kBufferHeight = 480;

// Whether the open hid the mouse cursor: the close gives it back, so that the display counter
// is where it was before the open (the window system counts shows and hides).
bool g_cursorHidden = false;

void giveCursorBack() {
  // The flag allows one show for each hide, so a close after a failed open does not raise the
  // display counter twice.
  if (!g_cursorHidden) return;
  ShowCursor(1);
  g_cursorHidden = false;
}

// Locks the back buffer as 16-bit 565 pixels with the first row at the top. Only the pointer that
// matches the access is set and the other is null. When the lock fails, the record is left
// untouched.
int lockLfb(GrLock_t access, DisplayRecord* record) {
  GrLfbInfo_t info{};
  // Glide expects the caller to fill in the structure's size before the lock.
  info.size = sizeof info;
  if (!grLfbLock(access, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                 &info))
    return 0;
  uint8_t* p = static_cast<uint8_t*>(info.lfbPtr);
  record->readPtr = access == GR_LFB_READ_ONLY ? p : nullptr;
  record->writePtr = access == GR_LFB_WRITE_ONLY ? p : nullptr;
  record->stride = static_cast<int32_t>(info.strideInBytes);
  return 1;
}

// Takes a write lock for the duration of one operation; returns the lock mode to restore, or -1
// when locking failed (nothing may then be written).
int beginWrite(DisplayRecord* record) {
  int saved = record->lockMode;
  // Already locked for writing: the lock is used as it is, and endWrite sees the same mode and
  // leaves it in place.
  if (saved == 3) return saved;
  if (saved == 1 && glideLfbUnlock(record) != 1) return -1;
  if (glideLfbLock(record, 3) != 1 || !record->writePtr) return -1;
  return saved;
}

// Puts back the lock state that beginWrite found. From 3 nothing changes, from 0 the write lock is
// released, and from 1 the buffer is locked for reading again, which sets readPtr anew.
int endWrite(DisplayRecord* record, int saved) {
  if (saved == record->lockMode) return 1;
  if (glideLfbUnlock(record) != 1) return 0;
  if (saved == 0) return 1;
  return glideLfbLock(record, saved) == 1 ? 1 : 0;
}

// Writes one row through the 565 palette. Source index 0 is transparent and leaves the destination
// pixel as it was.
inline void blitRow(uint16_t* __restrict d, const uint8_t* __restrict s, int n) {
  int x = 0;
  // Overlays are mostly transparent: eight zero bytes are skipped at once.
  for (; x + 8 <= n; x += 8) {
    uint64_t word;
    // Copying into a word avoids an unaligned read, since the source row can start at any address.
    memcpy(&word, s + x, 8);
    if (!word) continue;
#ifdef __SSE2__
    // Without branches: mixed pixels defeat prediction.
    const uint8_t* b = s + x;
    __m128i c = _mm_setr_epi16(static_cast<short>(PaletteRgb565[b[0]]), static_cast<short>(PaletteRgb565[b[1]]),
                               static_cast<short>(PaletteRgb565[b[2]]), static_cast<short>(PaletteRgb565[b[3]]),
                               static_cast<short>(PaletteRgb565[b[4]]), static_cast<short>(PaletteRgb565[b[5]]),
                               static_cast<short>(PaletteRgb565[b[6]]), static_cast<short>(PaletteRgb565[b[7]]));
    // Widens the eight indices to 16 bits so that the comparison gives a mask as wide as a 565
    // pixel.
    __m128i src = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), _mm_setzero_si128());
    // The mask is all ones where the index is 0. For indices 0 and 5, the first pixel keeps its
    // old colour and the second takes PaletteRgb565[5].
    __m128i keep = _mm_cmpeq_epi16(src, _mm_setzero_si128());
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                     _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, c)));
#else
    for (int k = 0; k < 8; ++k)
      if (s[x + k]) d[x + k] = PaletteRgb565[s[x + k]];
#endif
  }
  // Handles the rest of a width that is not a multiple of 8: of 13 pixels, the last 5.
  for (; x < n; ++x)
    if (s[x]) d[x] = PaletteRgb565[s[x]];
}

}  // namespace

void displayRecordsReset() {
  for (DisplayRecord& r : gfxScreenRecords) r = DisplayRecord{0, 0, 0, nullptr, nullptr, 0, 0, 0, 1};
  gfxSpareRecord = DisplayRecord{0, 0, 0, nullptr, nullptr, 0, 0, 0, 0};
  for (DisplayRecord& r : gfxFurtherRecords) r = DisplayRecord{0, 0, 0, nullptr, nullptr, 0, 0, 0, 2};
}

int glideUnsupported() { return 2; }
int glidePoll() { return 0; }

int glideDriverInstall() {
  GfxDriverTable& t = gfxDriverTable;
  t.unsupported0 = glideUnsupported;
  t.open = glideOpen;
  t.setMode = glideSetMode;
  t.close = glideClose;
  t.unsupported4 = glideUnsupported;
  t.unsupported5 = glideUnsupported;
  t.blit8 = glideBlit8;
  t.clearArea = glideClearArea;
  t.swap = glideSwap;
  t.unsupported9 = glideUnsupported;
  t.lfbLock = glideLfbLock;
  t.lfbUnlock = glideLfbUnlock;
  t.setPalette = glideSetPalette;
  t.poll = glidePoll;
  return 1;
}

// Sets up records, window, cursor, Glide, the board query and then the Glide screen. Once the
// cursor is hidden, each failing exit has to give it back.
int glideOpen() {
  displayRecordsReset();
  // Has to follow the reset, which would clear it. The lock, blit and clear calls refuse a record
  // that is not open.
  gfxScreenRecords[0].open = 1;
  HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE,
                              CW_USEDEFAULT, CW_USEDEFAULT, GetSystemMetrics(SM_CXSCREEN),
                              GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  gfxMainWindow = hwnd;
  gfxSoundWindow = hwnd;
  if (!hwnd) return 0;
  UpdateWindow(hwnd);
  SetFocus(hwnd);
  ShowCursor(0);
  g_cursorHidden = true;
  grGlideInit();
  GrHwConfiguration hw{};
  if (!grSstQueryHardware(&hw)) {
    giveCursorBack();
    return 0;
  }
  // A VOODOO board gives 0 for fbiRev 1 and 1 for other revisions, an SST96 gives 2, and any other
  // type leaves the value as it was.
  if (hw.SSTs[0].type == GR_SSTTYPE_VOODOO)
    gfxPalettedTextures = hw.SSTs[0].sstBoard.VoodooConfig.fbiRev != 1 ? 1 : 0;
  else if (hw.SSTs[0].type == GR_SSTTYPE_SST96)
    gfxPalettedTextures = 2;
  glideAttachWindow(win32NativeWindow(hwnd));
  // The retrace runs on the program's one clock.
  glideSetClock(win32Now, win32ClockIsVirtual() ? win32AdvanceClock : nullptr);
  grSstSelect(0);
  // Asks for two colour buffers and no auxiliary buffer, so there is no depth buffer.
  if (!grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                    GR_ORIGIN_UPPER_LEFT, 2, 0)) {
    grGlideShutdown();
    giveCursorBack();
    return 0;
  }
  // Drawing goes to the same buffer that lockLfb locks, and becomes visible at the swap.
  grRenderBuffer(GR_BUFFER_BACKBUFFER);
  return 1;
}

int glideSetMode() {
  // Clearing obeys the clip window, so it is opened wide first and narrowed to the screen mode
  // afterwards.
  grClipWindow(0, 0, 1024, 1024);
  // Two rounds, because each clear reaches only the current back buffer and the swap brings up the
  // other one. An interval of 0 swaps without waiting for the retrace.
  for (int i = 0; i < 2; ++i) {
    grBufferClear(0, 255, 0xFFFF);
    grBufferSwap(0);
  }
  grClipWindow(0, 0, static_cast<FxU32>(gfxScreenMode.width), static_cast<FxU32>(gfxScreenMode.height));
  return 1;
}

int glideClose() {
  grSstWinClose();
  giveCursorBack();
  return 1;
}

int glideSwap(DisplayRecord*) {
  // Waits until the board has finished drawing; the swap itself is then tied to the next retrace.
  grSstIdle();
  grBufferSwap(1);
  return 1;
}

// Mode 1 locks for reading and mode 3 for writing. Asking for the mode already held succeeds and
// keeps the pointers; asking for another releases the held lock first.
int glideLfbLock(DisplayRecord* record, int mode) {
  if (!record || !record->open) return 0;
  if (record->locked) {
    if (record->lockMode == mode) return 1;
    if (record->lockMode != 1 && record->lockMode != 3) return 0;
    grLfbUnlock(record->lockMode == 1 ? GR_LFB_READ_ONLY : GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    record->locked = 0;
    record->lockMode = 0;
    record->readPtr = record->writePtr = nullptr;
  }
  // Mode 2 takes no lock and answers 2, but a read or write lock held before has been released by
  // now.
  if (mode == 2) return 2;
  if (mode != 1 && mode != 3) return 0;
  if (!lockLfb(mode == 1 ? GR_LFB_READ_ONLY : GR_LFB_WRITE_ONLY, record)) return 0;
  record->lockMode = mode;
  record->locked = 1;
  return 1;
}

int glideLfbUnlock(DisplayRecord* record) {
  if (!record || !record->open) return 0;
  // Nothing to release counts as success, so callers need not track the lock themselves.
  if (!record->locked) return 1;
  if (record->lockMode != 1 && record->lockMode != 3) return 0;
  // The release must name the same access as the lock did, so it is worked out from lockMode.
  grLfbUnlock(record->lockMode == 1 ? GR_LFB_READ_ONLY : GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  record->locked = 0;
  record->lockMode = 0;
  record->readPtr = record->writePtr = nullptr;
  return 1;
}

int glideBlit8(const uint8_t* src, int pitch, int sx, int sy, int width, int height,
               DisplayRecord* record, int dx, int dy) {
  if (!record || !record->open) return 0;
  const int saved = beginWrite(record);
  if (saved < 0) return 0;
  // The copy is clipped to the colour buffer: callers pass rectangles partly off screen. In 64
  // bits, so that no far-off rectangle overflows on the way.
  int64_t x0 = dx, y0 = dy, w = width, h = height, srcX = sx, srcY = sy;
  // Cutting the left edge moves the source along: dx -10, sx 0 and width 100 become x0 0, srcX 10
  // and w 90.
  if (x0 < 0) { srcX -= x0; w += x0; x0 = 0; }
  if (y0 < 0) { srcY -= y0; h += y0; y0 = 0; }
  // A width of 100 at x 600 is cut to 40.
  if (x0 + w > kBufferWidth) w = kBufferWidth - x0;
  if (y0 + h > kBufferHeight) h = kBufferHeight - y0;
  // A rectangle wholly off screen copies nothing but still reaches endWrite, so the lock state is
  // restored.
  if (w <= 0 || h <= 0) w = h = 0;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  if (src && width > 0 && height > 0) {
    const uint8_t* s = src + static_cast<std::ptrdiff_t>(srcY * pitch + srcX);
    // The stride counts bytes and a pixel takes two, hence 2 * x0.
    uint8_t* d = record->writePtr + static_cast<std::ptrdiff_t>(y0 * record->stride + 2 * x0);
    // Long rows with an aligned source are copied in runs of 160 pixels with prefetching; a full
    // row of 640 makes four runs. Both branches produce the same pixels, so the choice affects
    // speed only.
    const bool runs = (reinterpret_cast<uintptr_t>(s) & 3) == 0 && (pitch & 3) == 0 && width % 160 == 0;
    for (int y = 0; y < height; ++y, s += pitch, d += record->stride) {
      uint16_t* row = reinterpret_cast<uint16_t*>(d);
      if (runs) {
        for (int x = 0; x < width; x += 160) {
          for (int o = 0; o < 160; o += 32) __builtin_prefetch(s + x + o);
          blitRow(row + x, s + x, 160);
        }
      } else {
        blitRow(row, s, width);
      }
    }
  }
  return endWrite(record, saved);
}

int glideClearArea(DisplayRecord* record) {
  if (!record || !record->open) return 0;
  const int saved = beginWrite(record);
  if (saved < 0) return 0;
  int w = record->width < kBufferWidth ? record->width : kBufferWidth;
  int h = record->height < kBufferHeight ? record->height : kBufferHeight;
  // Clears row by row because the stride may exceed the visible width. A width of zero or less
  // clears nothing.
  for (int y = 0; y < h && w > 0; ++y)
    memset(record->writePtr + static_cast<std::ptrdiff_t>(y) * record->stride, 0, static_cast<size_t>(w) * 2);
  return endWrite(record, saved);
}

int glideSetPalette(const uint8_t* palette) {
  if (!palette) return 0;
  for (int i = 0; i < 256; ++i) {
    uint32_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
    // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 64 give 0xFC08 here and 0xFF8040 in
    // the 32-bit table.
    PaletteRgb565[i] = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
    PaletteRgb32[i] = r << 16 | g << 8 | b;
  }
  // The board gets the same colours, so paletted textures match what glideBlit8 writes.
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, PaletteRgb32);
  return 1;
}

// ---- Wrappers ----

int gfxInit(int driver) {
  // Driver 0 is the only one; any other number gets 2 and leaves both tables as they were.
  if (driver != 0) return 2;
  glideDriverInstall();
  gfxBuild2DTable();
  return 1;
}

// A wrapper called before gfxInit finds an empty slot and fails instead of jumping to null.
int gfxOpen() {
  if (!gfxDriverTable.open || !gfxDriverTable.open()) return 0;
  // The 2D layer opens only after the driver has; an empty slot there counts as success.
  return gfx2dTable.open ? gfx2dTable.open() : 1;
}

int gfxSetMode() { return gfxDriverTable.setMode ? gfxDriverTable.setMode() : 0; }

int gfxClose() {
  if (!gfxDriverTable.close) return 0;
  int r = gfxDriverTable.close();
  // The 2D layer is closed only when the driver's close gave 1; any other result is passed on
  // unchanged.
  if (r == 1 && gfx2dTable.close) return gfx2dTable.close();
  return r;
}

int gfxBlit8(const uint8_t* src, int pitch, int sx, int sy, int width, int height,
             DisplayRecord* record, int dx, int dy) {
  return gfxDriverTable.blit8 ? gfxDriverTable.blit8(src, pitch, sx, sy, width, height, record, dx, dy) : 0;
}

int gfxClearDisplay(DisplayRecord* record) {
  return gfxDriverTable.clearArea ? gfxDriverTable.clearArea(record) : 0;
}

int gfxShowFrame(DisplayRecord* record) {
  return gfxDriverTable.swap ? gfxDriverTable.swap(record) : 0;
}

int gfxSetPalette(const uint8_t* palette) {
  return gfxDriverTable.setPalette ? gfxDriverTable.setPalette(palette) : 0;
}

// The installed poll also returns 0, so the result does not tell an empty slot from a filled one.
int gfxPoll() { return gfxDriverTable.poll ? gfxDriverTable.poll() : 0; }
