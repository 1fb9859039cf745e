/*
 * Passes the chip's picture on only when its size matches, since show reads exactly width times
 * height pixels.
 */
#include "tools/common/scanout.h"

#include <vector>

#include "platform/chip/chip.h"

void showScanOut(PictureWindow& window) {
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  if (!chipScanOut(&rgb, &w, &h) || w != window.width() || h != window.height()) return;
  window.show(rgb.data());
}
