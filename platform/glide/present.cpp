// Presentation of the front buffer (SDL2 window, scaled by a whole factor) and the image files of
// frame dumps (PNG with stored deflate blocks, or binary PPM).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/glide/glide_local.h"
#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace glide {
namespace {

#ifdef QX_HAVE_SDL2
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
SDL_Window* rendererWindow = nullptr;
Uint32 rendererWindowId = 0;

// The window may have been destroyed under the renderer (the user closed it): then the renderer
// went with it and must not be touched again.
bool rendererWindowAlive() {
  return rendererWindow && SDL_GetWindowFromID(rendererWindowId) == rendererWindow;
}
#endif

uint32_t crcTable[256];

uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  if (!crcTable[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      crcTable[i] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = crcTable[(crc ^ p[i]) & 255] ^ (crc >> 8);
  return ~crc;
}

void put32be(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

void presentRelease() {
#ifdef QX_HAVE_SDL2
  if (renderer && rendererWindowAlive()) {
    if (texture) SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
  }
  texture = nullptr;
  renderer = nullptr;
  rendererWindow = nullptr;
#endif
}

uint32_t presentWindowId(void* sdlWindow) {
#ifdef QX_HAVE_SDL2
  return sdlWindow ? SDL_GetWindowID(static_cast<SDL_Window*>(sdlWindow)) : 0;
#else
  (void)sdlWindow;
  return 0;
#endif
}

void presentFront() {
#ifdef QX_HAVE_SDL2
  State& s = st();
  // Found by its id: the user may have closed the window, and then nothing is shown.
  SDL_Window* window = s.sdlWindowId ? SDL_GetWindowFromID(s.sdlWindowId) : nullptr;
  if (!window || !s.winOpen) {
    if (renderer && !rendererWindowAlive()) presentRelease();
    return;
  }
  if (renderer && !rendererWindowAlive()) presentRelease();
  if (!renderer) {
    renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) return;
    rendererWindow = window;
    rendererWindowId = SDL_GetWindowID(window);
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                kWidth, kHeight);
    if (!texture) {
      presentRelease();
      return;
    }
  }
  SDL_UpdateTexture(texture, nullptr, s.buffers[s.front].data(), s.pitch * 2);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  int scale = s.cfg.windowScale > 0 ? s.cfg.windowScale : std::min(w / kWidth, h / kHeight);
  if (scale < 1) scale = 1;
  SDL_Rect dst{(w - kWidth * scale) / 2, (h - kHeight * scale) / 2, kWidth * scale, kHeight * scale};
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
  SDL_RenderPresent(renderer);
#endif
}

}  // namespace glide

using namespace glide;

bool glideWriteImage(const char* path, const uint16_t* pixels, int width, int height, int pitch) {
  if (!path || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c = from565(pixels[static_cast<size_t>(y) * pitch + x]);
      uint8_t* o = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = static_cast<uint8_t>(c >> 16);
      o[1] = static_cast<uint8_t>(c >> 8);
      o[2] = static_cast<uint8_t>(c);
    }
  std::vector<uint8_t> out;
  size_t len = strlen(path);
  if (len > 4 && !strcmp(path + len - 4, ".ppm")) {
    char head[64];
    int n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
    out.assign(head, head + n);
    out.insert(out.end(), rgb.begin(), rgb.end());
  } else {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(sig, sig + 8);
    std::vector<uint8_t> ihdr;
    put32be(ihdr, static_cast<uint32_t>(width));
    put32be(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    // Raw scanlines (filter 0) in stored deflate blocks of at most 65535 bytes.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);
      raw.insert(raw.end(), rgb.begin() + static_cast<size_t>(y) * width * 3,
                 rgb.begin() + static_cast<size_t>(y + 1) * width * 3);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    size_t pos = 0;
    do {
      size_t n = std::min<size_t>(65535, raw.size() - pos);
      z.push_back(pos + n == raw.size() ? 1 : 0);
      z.push_back(static_cast<uint8_t>(n));
      z.push_back(static_cast<uint8_t>(n >> 8));
      z.push_back(static_cast<uint8_t>(~n));
      z.push_back(static_cast<uint8_t>(~n >> 8));
      z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
      pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
      a = (a + c) % 65521;
      b = (b + a) % 65521;
    }
    put32be(z, b << 16 | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
  }
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = fclose(f) == 0 && ok;
  return ok;
}

bool glideDumpFrontBuffer(const char* path) {
  const uint16_t* front = glideFrontBuffer();
  return front && glideWriteImage(path, front, kWidth, kHeight, st().pitch);
}
