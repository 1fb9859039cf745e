// Pictures (.PIC): 846 header bytes that readers skip (zeros here), then rows of 8-bit palette
// indices, top row first, width bytes each.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace datakit {

constexpr size_t kPicHeaderBytes = 846;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row after row
  Picture() = default;
  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  void rect(int x, int y, int w, int h, uint8_t index);
  void frame(int x, int y, int w, int h, uint8_t index);  // one-pixel outline
};

std::vector<uint8_t> writePic(const Picture& picture);

}  // namespace datakit
