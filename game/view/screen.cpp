/*
 * Carries the race's picture between the 8-bit screen buffer, the Glide board and TGA files. The
 * overlay reaches the board through BlitOverlayToLfb, which takes the back buffer's lock, clips
 * the copy, translates colour numbers to RGB565 row by row and gives the lock back; LockBackBuffer
 * hands over the address and pitch in lfbWritePtr and lfbPitch. The two screenshot functions share
 * screenshotCounter and build a complete TGA image in a temporary memory group before saving it,
 * one from palette and colour numbers, the other from the board's front buffer.
 */
#include "game/view/screen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "game/state/game_state.h"
#include "game/state/race_state.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"

int32_t screenshotCounter = 0;
uint16_t* lfbWritePtr = nullptr;
int32_t lfbPitch = 0;

const uint16_t OverlayGreys[16] = {0,      0,      0,      0,      0,      0,      0xFFFF, 0xC618,
                                   0x8410, 0x630C, 0xFFFF, 0xC618, 0x8410, 0x630C, 0x4208, 0x3186};

void SaveScreenshot() {
  if (!trackPaletteFile) return;
  const uint32_t w = static_cast<uint32_t>(screenWidth), h = static_cast<uint32_t>(screenHeight);
  MemGroupId group = memCreateGroup(nullptr);
  if (group < 0) return;
  // 786 is the 18-byte TGA header plus 256 * 3 bytes of colour map; the pixels follow. Header
  // bytes not set below, such as the image origin, count on a zero-filled block.
  uint8_t* block = static_cast<uint8_t*>(memCalloc(group, w * h + 786));
  if (!block) {
    memFreeGroup(group);
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "VNT%d.TGA", screenshotCounter);
  ++screenshotCounter;
  block[1] = 1;  // colour map
  block[2] = 1;  // uncompressed, colour-mapped
  block[5] = 0x00;
  block[6] = 0x01;  // 256 entries
  block[7] = 24;
  block[12] = uint8_t(w);
  block[13] = uint8_t(w >> 8);
  block[14] = uint8_t(h);
  block[15] = uint8_t(h >> 8);
  block[16] = 8;
  block[17] = 0x20;  // rows from the top
  // The palette is read as red, green, blue, but TGA stores blue, green, red, so the outer two
  // change places: for i = 1, rgb[3..5] goes to block[21..23] in reverse.
  const uint8_t* rgb = trackPaletteFile + 8;
  for (int i = 0; i < 256; ++i) {
    block[18 + 3 * i] = rgb[3 * i + 2];
    block[19 + 3 * i] = rgb[3 * i + 1];
    block[20 + 3 * i] = rgb[3 * i];
  }
  std::memcpy(block + 786, overlayBuffer, w * h);
  fileSave(name, block, w * h + 786);
  memFreeGroup(group);
}

void SavePresentedScreenshot() {
  // The board's picture is 640 x 480 whatever the screen buffer's size.
  constexpr uint32_t w = 640, h = 480;
  GrLfbInfo_t info{};
  info.size = sizeof info;
  if (!grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER, GR_LFBWRITEMODE_ANY, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                 &info))
    return;
  const auto* front = static_cast<const uint16_t*>(info.lfbPtr);
  const size_t pitch = info.strideInBytes / 2;
  // A null picture or a row shorter than 640 pixels is handled like a failed group: block stays
  // null, nothing is saved, and the lock is still released below.
  MemGroupId group = front && pitch >= w ? memCreateGroup(nullptr) : -1;
  uint8_t* block = group >= 0 ? static_cast<uint8_t*>(memCalloc(group, w * h * 3 + 18)) : nullptr;
  char name[32] = {};
  if (block) {
    // The count starts at 0 in every run: the shots of an earlier run are stepped over, not
    // written over.
    do {
      // A number is used up even when its file exists: with VNT0 and VNT1 present the picture
      // becomes VNT2 and the counter stands at 3. The limit keeps the search finite.
      std::snprintf(name, sizeof name, "VNT%d.TGA", screenshotCounter);
      ++screenshotCounter;
    } while (fsIsFile(name) && screenshotCounter < 100000);
    block[2] = 2;  // uncompressed true colour
    block[12] = uint8_t(w);
    block[13] = uint8_t(w >> 8);
    block[14] = uint8_t(h);
    block[15] = uint8_t(h >> 8);
    block[16] = 24;
    block[17] = 0x20;  // rows from the top
    uint8_t* out = block + 18;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x, out += 3) {
        const uint16_t c = front[y * pitch + x];
        const uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        // The top bits are repeated in the low ones so that full intensity stays full: 31 gives
        // 248 | 7 = 255, where a plain shift would stop at 248. Green has six bits: 63 gives 252 |
        // 3 = 255.
        out[0] = uint8_t(b << 3 | b >> 2);
        out[1] = uint8_t(g << 2 | g >> 4);
        out[2] = uint8_t(r << 3 | r >> 2);
      }
  }
  // The pixels are in block by now, so the board is released before the slower file work. This
  // also runs when there is no block.
  grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_FRONTBUFFER);
  if (block) {
    // The player pressed a key for it: say where it went, or why it did not.
    std::error_code ec;
    const std::string mapped = fsMapPath(name);
    const std::filesystem::path where = std::filesystem::absolute(mapped, ec).lexically_normal();
    const std::string path = ec ? mapped : where.string();
    // Cleared so that an error left by an earlier call is not reported as the reason for this one.
    errno = 0;
    if (fileSave(name, block, w * h * 3 + 18) == 1)
      std::printf("%s: screenshot saved as %s\n", program_invocation_short_name, path.c_str());
    else
      std::fprintf(stderr, "%s: the screenshot cannot be saved: %s: %s\n", program_invocation_short_name,
                   path.c_str(), errno ? std::strerror(errno) : "write failed");
    std::fflush(stdout);
  }
  if (group >= 0) memFreeGroup(group);
}

int UnlockFrameBuffer() { return grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER); }

void LockBackBuffer() {
  GrLfbInfo_t info{};
  info.size = sizeof info;
  if (grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, 0,
                &info) &&
      info.lfbPtr) {
    lfbWritePtr = static_cast<uint16_t*>(info.lfbPtr);
    // The stride comes in bytes while the pointer steps in 16-bit pixels: 2048 bytes make a pitch
    // of 1024.
    lfbPitch = static_cast<int32_t>(info.strideInBytes / 2);
  } else {
    // A failed lock leaves nothing to write to.
    lfbWritePtr = nullptr;
    lfbPitch = 0;
  }
}

namespace {
// Clips a copy of the half-open source rectangle to a destination of w x h, moving the source
// start with the destination. False when nothing is left.
bool clipCopy(int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1, int64_t& dx, int64_t& dy, int64_t w,
              int64_t h) {
  if (x1 <= x0 || y1 <= y0) return false;
  // With dx = -10 and columns 0..99, x0 becomes 10 and dx 0, leaving 90 columns. The left and top
  // cuts come first because the right and bottom ones measure from the moved start.
  if (dx < 0) { x0 -= dx; dx = 0; }
  if (dy < 0) { y0 -= dy; dy = 0; }
  // A copy of 100 columns at dx = 600 keeps 40 of them. One that starts at or beyond w ends with
  // x1 <= x0 and is refused by the return.
  if (dx + (x1 - x0) > w) x1 = x0 + (w - dx);
  if (dy + (y1 - y0) > h) y1 = y0 + (h - dy);
  return x1 > x0 && y1 > y0;
}

inline void overlayRow(uint16_t* __restrict d, const uint8_t* __restrict s, int n, const uint16_t* colours) {
  int x = 0;
#ifdef __SSE2__
  const __m128i six = _mm_set1_epi16(6);
  for (; x + 8 <= n; x += 8) {
    uint64_t word;
    std::memcpy(&word, s + x, 8);
    if (!word) continue;  // overlays are mostly empty
    const uint8_t* b = s + x;
    __m128i c = _mm_setr_epi16(short(colours[b[0]]), short(colours[b[1]]), short(colours[b[2]]),
                               short(colours[b[3]]), short(colours[b[4]]), short(colours[b[5]]),
                               short(colours[b[6]]), short(colours[b[7]]));
    // Widened to 16 bits so that each colour number lines up with its RGB565 pixel; 0..255 stays
    // positive in the signed comparison.
    __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)), _mm_setzero_si128());
    __m128i keep = _mm_cmplt_epi16(v, six);
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    // All eight pixels are stored at once, so the transparent ones get their old value back.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x),
                     _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, c)));
  }
#endif
  // Finishes the last n % 8 pixels, or the whole row without SSE2. The test must match the vector
  // comparison with six.
  for (; x < n; ++x)
    if (s[x] > 5) d[x] = colours[s[x]];
}
}  // namespace

void BlitOverlayToLfb(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t,
                      int32_t dx, int32_t dy, int32_t, int32_t sourcePitch) {
  LockBackBuffer();
  // Without a lock there is nothing to unlock, so this leaves early; every later way out passes
  // UnlockFrameBuffer.
  if (!lfbWritePtr) return;
  int64_t sx0 = x0, sy0 = y0, sx1 = x1, sy1 = y1, ddx = dx, ddy = dy;
  if (source && clipCopy(sx0, sy0, sx1, sy1, ddx, ddy, 640, 480)) {
    uint16_t colours[256];
    // The first 16 colour numbers take the fixed greys instead of the palette.
    for (int v = 0; v < 16; ++v) colours[v] = OverlayGreys[v];
    for (int v = 16; v < 256; ++v) colours[v] = PaletteRgb565[v];
    const int n = static_cast<int>(sx1 - sx0);
    const uint8_t* s = source + sy0 * sourcePitch + sx0;
    uint16_t* d = lfbWritePtr + ddy * lfbPitch + ddx;
    for (int64_t y = sy0; y < sy1; ++y, s += sourcePitch, d += lfbPitch) overlayRow(d, s, n, colours);
  }
  UnlockFrameBuffer();
}

// Mixes two 8-bit pictures through a 256 x 256 table with the source colour as row and the
// destination colour as column: source 3 over destination 10 becomes table[778]. Nothing is
// clipped, so both rectangles must lie inside their buffers.
void BlendBlit8(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* dest,
                int32_t dx, int32_t dy, const uint8_t* table, int32_t sourcePitch, int32_t destPitch) {
  if (x1 <= x0 || y1 <= y0) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* s = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    // Taking x0 off here lets one x index both rows: at x = x0, d[x] is column dx.
    uint8_t* d = dest + static_cast<ptrdiff_t>(dy + y - y0) * destPitch + dx - x0;
    for (int32_t x = x0; x < x1; ++x) d[x] = table[s[x] * 256 + d[x]];
  }
}

void SetScreenBuffer() { gfxSetScreen(overlayBuffer, screenWidth, screenWidth, screenHeight, 8); }

void PresentOverlay() {
  gfxBlit8(overlayBuffer, screenWidth, 0, 0, screenWidth, screenHeight, &gfxScreenRecords[0], 0, 0);
  gfxShowFrame(&gfxScreenRecords[0]);
}
