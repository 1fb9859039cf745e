// Presentation of the front buffer (SDL2 window, scaled by a whole factor) and the image files of
// frame dumps (through the shared picture writer).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/glide/glide_local.h"
#include "platform/image/png.h"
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
