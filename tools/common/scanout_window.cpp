/*
 * Shows the simulated chip's scan-out in an SDL window of its own, fetching the picture afresh at
 * each show. open creates the window and renderer, then resize creates the texture, so a mode
 * change goes through the same path. A picture whose size differs from the window's is skipped and
 * the previous one stays. Built without SDL, open and resize fail and the rest does nothing.
 */
#include "tools/common/scanout_window.h"

#include <vector>

#include "platform/chip/chip.h"

#if QX_HAVE_SDL2
#include <SDL.h>

bool ScanOutWindow::open(const char* title, uint32_t width, uint32_t height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  win_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
                          static_cast<int>(height), 0);
  if (!win_) return false;
  ren_ = SDL_CreateRenderer(win_, -1, 0);
  // resize needs the renderer, so it is called only when there is one.
  return ren_ != nullptr && resize(width, height);
}

bool ScanOutWindow::resize(uint32_t width, uint32_t height) {
  if (tex_) SDL_DestroyTexture(tex_);
  w_ = width, h_ = height;
  SDL_SetWindowSize(win_, static_cast<int>(w_), static_cast<int>(h_));
  tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(w_),
                           static_cast<int>(h_));
  return tex_ != nullptr;
}

void ScanOutWindow::show() {
  std::vector<uint32_t> rgb;
  uint32_t sw = 0, sh = 0;
  // The size test also guards the upload below, which reads h_ rows of w_ pixels from the vector.
  if (!chipScanOut(&rgb, &sw, &sh) || sw != w_ || sh != h_) return;
  SDL_UpdateTexture(tex_, nullptr, rgb.data(), static_cast<int>(w_ * 4));
  SDL_RenderClear(ren_);
  SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
  SDL_RenderPresent(ren_);
}

bool ScanOutWindow::closed() {
  SDL_Event e;
  // Kept in a flag so that the loop empties the queue even after a close event.
  bool quit = false;
  while (SDL_PollEvent(&e))
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) quit = true;
  return quit;
}

ScanOutWindow::~ScanOutWindow() {
  // Released in the reverse order of creation; null tests cover an open that stopped partway.
  if (tex_) SDL_DestroyTexture(tex_);
  if (ren_) SDL_DestroyRenderer(ren_);
  if (win_) SDL_DestroyWindow(win_);
  if (win_ || ren_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* ScanOutWindow::error() { return SDL_GetError(); }

#else

bool ScanOutWindow::open(const char*, uint32_t, uint32_t) { return false; }
bool ScanOutWindow::resize(uint32_t, uint32_t) { return false; }
void ScanOutWindow::show() {}
bool ScanOutWindow::closed() { return false; }
ScanOutWindow::~ScanOutWindow() = default;
const char* ScanOutWindow::error() { return "built without SDL"; }

#endif
