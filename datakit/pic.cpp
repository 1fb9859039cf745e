/*
 * Draws filled and outlined rectangles into an 8-bit picture and serialises it; the size isn't
 * stored, so a reader must know it.
 */
#include "datakit/pic.h"

#include "datakit/bytes.h"

namespace datakit {

void Picture::rect(int x, int y, int w, int h, uint8_t index) {
  // Pixels outside the picture are skipped, so a rectangle may overlap its edges.
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx)
      if (xx >= 0 && yy >= 0 && xx < width && yy < height) at(xx, yy) = index;
}

void Picture::frame(int x, int y, int w, int h, uint8_t index) {
  rect(x, y, w, 1, index);
  rect(x, y + h - 1, w, 1, index);
  rect(x, y, 1, h, index);
  rect(x + w - 1, y, 1, h, index);
}

std::vector<uint8_t> writePic(const Picture& picture) {
  Bytes b;
  b.zeros(kPicHeaderBytes);
  b.raw(picture.pixels);
  return b.data;
}

}  // namespace datakit
