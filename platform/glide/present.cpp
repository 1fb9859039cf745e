// Presentation of the front buffer (SDL2 window, scaled by a whole factor) and the image files of
// frame dumps (through the shared picture writer).
//
// The picture is converted and scaled here straight into the window's own surface, which the
// window system shows (shared memory on X11). No renderer is made: on a machine without a
// graphics processor SDL's renderers draw through a software OpenGL, several times dearer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/glide/glide_local.h"
#include "platform/glide/raster.h"
#include "platform/image/png.h"
#include "platform/win32/win32.h"
#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glide {
namespace {

#ifdef QX_HAVE_SDL2
// The surface's pixel for each 565 value, for the 32-bit surface formats.
struct Palette565 {
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  std::vector<uint32_t> pixel;
  // Every pixel is from565's 0x00RRGGBB plus the fixed bits of pixel[0] (a format with red, green
  // and blue at bits 16, 8 and 0): rows can be worked out without the table.
  bool plain = false;
};
Palette565 g_palette;

// What the surface held after the last frame: the borders around the picture only need painting
// when the window's size or the scale changed.
struct Layout {
  Uint32 window = 0;
  SDL_Surface* surface = nullptr;
  int w = 0, h = 0, scale = 0;
};
Layout g_layout;

// The picture the surface shows, row by row: rows a frame leaves as they were are neither
// converted again nor sent to the window system (the menus' lower rows, a backdrop that moves
// more slowly than the frames, a paused race).
struct Shown {
  std::vector<uint16_t> rows;  // kWidth x kHeight, empty while the surface shows no known picture
};
Shown g_shown;

bool paletteFor(const SDL_PixelFormat* f) {
  if (f->BytesPerPixel != 4) return false;
  if (g_palette.format != f->format) {
    g_palette.pixel.resize(65536);
    for (uint32_t c = 0; c < 65536; ++c) {
      uint32_t rgb = from565(static_cast<uint16_t>(c));
      g_palette.pixel[c] = SDL_MapRGB(f, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                                      static_cast<Uint8>(rgb));
    }
    g_palette.plain = true;
    for (uint32_t c = 0; c < 65536 && g_palette.plain; ++c)
      g_palette.plain = g_palette.pixel[c] == (from565(static_cast<uint16_t>(c)) | g_palette.pixel[0]);
    g_palette.format = f->format;
  }
  return true;
}

// Destination columns [x0, x1) of a row whose picture starts at column left, from source row src.
void expandRow(uint32_t* __restrict out, const uint16_t* __restrict src, int left, int x0, int x1, int scale) {
  const uint32_t* __restrict pal = g_palette.pixel.data();
  if (scale == 1) {
    src += x0 - left;
    for (int x = x0; x < x1; ++x) out[x] = pal[*src++];
    return;
  }
  int sx = (x0 - left) / scale, phase = (x0 - left) % scale;
  int x = x0;
  // A first pixel cut by the window's edge, then whole pixels, then a last one cut.
  if (phase) {
    const uint32_t v = pal[src[sx++]];
    for (; phase < scale && x < x1; ++phase) out[x++] = v;
  }
  if (scale == 2) {
    for (; x + 2 <= x1; x += 2) {
      const uint32_t v = pal[src[sx++]];
      out[x] = v;
      out[x + 1] = v;
    }
  } else {
    for (; x + scale <= x1; ++sx)
      for (int k = 0; k < scale; ++k) out[x++] = pal[src[sx]];
  }
  if (x < x1) {
    const uint32_t v = pal[src[sx]];
    while (x < x1) out[x++] = v;
  }
}

#if defined(__SSE2__)
// Four 565 pixels as the plain format's (fixed bits `fill`): from565 on each, four at a time.
inline __m128i plain4(const uint16_t* src, __m128i fill) {
  const __m128i c = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)), _mm_setzero_si128());
  const __m128i r = _mm_srli_epi32(c, 11), g = _mm_and_si128(_mm_srli_epi32(c, 5), _mm_set1_epi32(63));
  const __m128i b = _mm_and_si128(c, _mm_set1_epi32(31));
  const __m128i r8 = _mm_or_si128(_mm_slli_epi32(r, 3), _mm_srli_epi32(r, 2));
  const __m128i g8 = _mm_or_si128(_mm_slli_epi32(g, 2), _mm_srli_epi32(g, 4));
  const __m128i b8 = _mm_or_si128(_mm_slli_epi32(b, 3), _mm_srli_epi32(b, 2));
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r8, 16), _mm_slli_epi32(g8, 8)), _mm_or_si128(b8, fill));
}
#endif

// A whole source row doubled into two window rows of the plain format, written past the caches:
// the window system reads the surface, this program does not. False (nothing written) when the
// rows are not aligned for it.
bool doubledRow(uint32_t* __restrict out0, uint32_t* __restrict out1, const uint16_t* __restrict src) {
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(out0) | reinterpret_cast<uintptr_t>(out1)) & 15) return false;
  const __m128i fill = _mm_set1_epi32(static_cast<int>(g_palette.pixel[0]));
  for (int x = 0; x < kWidth; x += 4) {
    const __m128i p = plain4(src + x, fill);
    const __m128i lo = _mm_unpacklo_epi32(p, p), hi = _mm_unpackhi_epi32(p, p);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out0 + 2 * x), lo);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out0 + 2 * x + 4), hi);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out1 + 2 * x), lo);
    _mm_stream_si128(reinterpret_cast<__m128i*>(out1 + 2 * x + 4), hi);
  }
  return true;
#else
  (void)out0, (void)out1, (void)src;
  return false;
#endif
}

void show(SDL_Window* window, const uint16_t* front, int pitch, int wantScale, bool force) {
  // Before the first surface: a window surface that SDL would otherwise keep as a texture of an
  // accelerated renderer (the environment can still ask for one).
  static const bool hinted = SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  (void)hinted;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return;
  const int w = surface->w, h = surface->h;
  int scale = wantScale > 0 ? wantScale : std::min(w / kWidth, h / kHeight);
  if (scale < 1) scale = 1;
  const int left = (w - kWidth * scale) / 2, top = (h - kHeight * scale) / 2;
  if (!paletteFor(surface->format)) {
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(front), kWidth, kHeight, 16,
                                                              pitch * 2, SDL_PIXELFORMAT_RGB565);
    if (picture) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_Rect dst{left, top, kWidth * scale, kHeight * scale};
      SDL_BlitScaled(picture, nullptr, surface, &dst);
      SDL_FreeSurface(picture);
    }
    SDL_UpdateWindowSurface(window);
    return;
  }
  const Layout now{SDL_GetWindowID(window), surface, w, h, scale};
  if (force || now.window != g_layout.window || now.surface != g_layout.surface || w != g_layout.w ||
      h != g_layout.h || scale != g_layout.scale) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    g_layout = now;
    g_shown.rows.clear();
    force = true;
  }
  if (g_shown.rows.empty()) g_shown.rows.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    g_shown.rows.clear();
    return;
  }
  // The picture clipped to the window (a fixed scale may be larger than it).
  const int x0 = std::max(0, left), x1 = std::min(w, left + kWidth * scale);
  const int y0 = std::max(0, top), y1 = std::min(h, top + kHeight * scale);
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  int changed0 = h, changed1 = 0;  // the window rows written
  [[maybe_unused]] bool streamed = false;
  for (int y = y0; y < y1;) {
    const int sy = (y - top) / scale;
    const uint16_t* src = front + static_cast<size_t>(sy) * pitch;
    uint16_t* seen = g_shown.rows.data() + static_cast<size_t>(sy) * kWidth;
    int next = y + 1;
    while (next < y1 && (next - top) / scale == sy) ++next;
    if (force || std::memcmp(src, seen, kWidth * sizeof(uint16_t)) != 0) {
      std::memcpy(seen, src, kWidth * sizeof(uint16_t));
      auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * surface->pitch);
      // The doubled picture whole in the window, the usual case: both rows at once.
      if (g_palette.plain && scale == 2 && next == y + 2 && x0 == left && x1 == left + 2 * kWidth &&
          doubledRow(row + x0, reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y + 1) * surface->pitch) + x0,
                     src)) {
        changed0 = std::min(changed0, y);
        changed1 = next;
        y = next;
        streamed = true;
        continue;
      }
      expandRow(row, src, left, x0, x1, scale);
      // The other rows of the same source row are copies.
      for (int c = y + 1; c < next; ++c)
        std::memcpy(reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(c) * surface->pitch) + x0, row + x0,
                    static_cast<size_t>(x1 - x0) * 4);
      changed0 = std::min(changed0, y);
      changed1 = next;
    }
    y = next;
  }
#if defined(__SSE2__)
  if (streamed) _mm_sfence();  // the streamed rows are in the surface before the window system reads it
#endif
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (force) {
    SDL_UpdateWindowSurface(window);
  } else if (changed1 > changed0) {
    const SDL_Rect band{0, changed0, w, changed1 - changed0};
    SDL_UpdateWindowSurfaceRects(window, &band, 1);
  }
}
#endif

}  // namespace

uint32_t presentWindowId(void* sdlWindow) {
#ifdef QX_HAVE_SDL2
  return sdlWindow ? SDL_GetWindowID(static_cast<SDL_Window*>(sdlWindow)) : 0;
#else
  (void)sdlWindow;
  return 0;
#endif
}

void presentFront(bool whole) {
#ifdef QX_HAVE_SDL2
  State& s = st();
  // Found by its id: the user may have closed the window, and then nothing is shown.
  SDL_Window* window = s.sdlWindowId ? SDL_GetWindowFromID(s.sdlWindowId) : nullptr;
  if (!window || !s.winOpen || win32NativeWindowLost(window)) return;
  show(window, s.buffers[s.front].data(), s.pitch, s.cfg.windowScale, whole);
#else
  (void)whole;
#endif
}

void presentOnExpose() {
#ifdef QX_HAVE_SDL2
  static int hook = 0;
  if (hook) return;
  hook = win32AddSdlEventHook([](const void* ev) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    if (e.type != SDL_WINDOWEVENT || e.window.event != SDL_WINDOWEVENT_EXPOSED) return;
    if (e.window.windowID == 0 || e.window.windowID != st().sdlWindowId) return;
    finish();  // a picture drawn into the front buffer is whole first
    presentFront(true);  // what covered the window is gone from its surface too
  });
#endif
}

}  // namespace glide

using namespace glide;

bool glideWriteImage(const char* path, const uint16_t* pixels, int width, int height, int pitch) {
  if (!path || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb[static_cast<size_t>(y) * width + x] = from565(pixels[static_cast<size_t>(y) * pitch + x]);
  return imageWriteRgb(path, rgb.data(), width, height, width);
}

bool glideDumpFrontBuffer(const char* path) {
  const uint16_t* front = glideFrontBuffer();
  return front && glideWriteImage(path, front, kWidth, kHeight, st().pitch);
}
