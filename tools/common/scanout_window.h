// The driver hosts' window: what the simulated chip's display scans out, shown as it is (no
// scaling). Without SDL it never opens.
#pragma once
#include <cstdint>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class ScanOutWindow {
 public:
  ScanOutWindow() = default;
  ScanOutWindow(const ScanOutWindow&) = delete;
  ScanOutWindow& operator=(const ScanOutWindow&) = delete;
  ~ScanOutWindow();
  // False when SDL cannot make the window (error() says why).
  bool open(const char* title, uint32_t width, uint32_t height);
  // After a mode change: the window and its picture take the new size.
  bool resize(uint32_t width, uint32_t height);
  // The scan-out, when the display shows a picture of the window's size.
  void show();
  // Takes the window's events; true when it was closed.
  bool closed();
  static const char* error();

 private:
  SDL_Window* win_ = nullptr;
  SDL_Renderer* ren_ = nullptr;
  SDL_Texture* tex_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
};
