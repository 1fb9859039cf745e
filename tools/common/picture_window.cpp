/*
 * Owns an SDL window, its renderer and one streaming texture, and brings whole pictures to the
 * screen through that texture. open makes the window and renderer and leaves the texture to
 * resize, which also serves later size changes. The 16-bit show converts its pixels and hands them
 * to the 32-bit one. Drawing, event reading and destruction first ask whether the native window
 * has been lost. Built without SDL, the class keeps its interface but opens nothing.
 */
#include "tools/common/picture_window.h"

#include "platform/win32/win32.h"

#if QX_HAVE_SDL2
#include <SDL.h>

bool PictureWindow::open(const char* title, uint32_t width, uint32_t height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  win_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, static_cast<int>(width),
                          static_cast<int>(height), 0);
  if (!win_) return false;
  ren_ = SDL_CreateRenderer(win_, -1, 0);
  // After the renderer, which may give the window a new X window.
  win32WatchNativeWindow(win_);
  // A failure here leaves the parts already made in the members, where the destructor finds them.
  return ren_ != nullptr && resize(width, height);
}

bool PictureWindow::resize(uint32_t width, uint32_t height) {
  // A texture's size is fixed when it is created, so a new size needs a new texture.
  if (tex_) SDL_DestroyTexture(tex_);
  w_ = width, h_ = height;
  SDL_SetWindowSize(win_, static_cast<int>(w_), static_cast<int>(h_));
  tex_ = SDL_CreateTexture(ren_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, static_cast<int>(w_),
                           static_cast<int>(h_));
  return tex_ != nullptr;
}

void PictureWindow::show(const uint32_t* argb) {
  if (!tex_ || win32NativeWindowLost(win_)) return;
  // The pitch is in bytes: a row of 640 pixels takes 2560.
  SDL_UpdateTexture(tex_, nullptr, argb, static_cast<int>(w_ * 4));
  SDL_RenderClear(ren_);
  SDL_RenderCopy(ren_, tex_, nullptr, nullptr);
  SDL_RenderPresent(ren_);
}

void PictureWindow::show(const uint16_t* rgb565) {
  converted_.resize(size_t(w_) * h_);
  for (size_t i = 0; i < converted_.size(); ++i) {
    const uint32_t p = rgb565[i];
    const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    // The top bits are repeated in the low ones so that full intensity stays full: 5-bit 31
    // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
    converted_[i] = 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }
  show(converted_.data());
}

bool PictureWindow::closed(bool escapeCloses) {
  // Another program took the window away (or the display went): closed, as far as we can tell.
  if (win32NativeWindowLost(win_)) return true;
  SDL_Event e;
  // Remembered instead of returned at once, so the rest of the queue is still taken.
  bool quit = false;
  while (SDL_PollEvent(&e)) {
    win32OfferNativeEvent(&e);
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) quit = true;
    if (escapeCloses && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE) quit = true;
  }
  // Lost while polling: no drawing into it either.
  return quit || win32NativeWindowLost(win_);
}

PictureWindow::~PictureWindow() {
  if (win32NativeWindowLost(win_)) return;  // SDL would wait on it
  if (tex_) SDL_DestroyTexture(tex_);
  if (ren_) SDL_DestroyRenderer(ren_);
  if (win_) SDL_DestroyWindow(win_);
  if (win_ || ren_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* PictureWindow::error() { return SDL_GetError(); }

#else

bool PictureWindow::open(const char*, uint32_t, uint32_t) { return false; }
bool PictureWindow::resize(uint32_t, uint32_t) { return false; }
void PictureWindow::show(const uint32_t*) {}
void PictureWindow::show(const uint16_t*) {}
bool PictureWindow::closed(bool) { return false; }
PictureWindow::~PictureWindow() = default;
const char* PictureWindow::error() { return "built without SDL"; }

#endif
