// The tools' plain window: a picture of the window's own size, shown as it is (no scaling): the
// driver hosts show the simulated chip's scan-out in it, demo-lap its map. Without SDL it never
// opens.
#pragma once
#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

class PictureWindow {
 public:
  PictureWindow() = default;
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;
  ~PictureWindow();
  // False when SDL cannot make the window (error() says why).
  bool open(const char* title, uint32_t width, uint32_t height);
  // After a mode change: the window and its picture take the new size.
  bool resize(uint32_t width, uint32_t height);
  uint32_t width() const { return w_; }
  uint32_t height() const { return h_; }
  // A picture of the window's size, rows packed: 0xAARRGGBB, or RGB565.
  void show(const uint32_t* argb);
  void show(const uint16_t* rgb565);
  // Takes the window's events; true when it was closed (or, when asked, Escape was pressed).
  bool closed(bool escapeCloses = false);
  static const char* error();

 private:
  // Only a build with SDL uses them; the class is the same in every build.
  [[maybe_unused]] SDL_Window* win_ = nullptr;
  [[maybe_unused]] SDL_Renderer* ren_ = nullptr;
  [[maybe_unused]] SDL_Texture* tex_ = nullptr;
  uint32_t w_ = 0, h_ = 0;
  std::vector<uint32_t> converted_;
};
