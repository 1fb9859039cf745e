// tvpanel's pictures, drawn in code: the three state pictures, the logo and the icons.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mkres {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;   // 0xRRGGBB, top row first
  std::vector<uint8_t> mask;   // 1 where the background shows through
  uint32_t& at(int x, int y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

Picture drawMonitor();                // 155 x 160
Picture drawTV(bool overscan);        // 155 x 160: the picture past the edge, or a black border
Picture drawLogo();                   // 125 x 50
enum class Arrow { Up, Down, Left, Right };
enum class ArrowLook { Normal, Pressed, Disabled };
Picture drawArrow(Arrow a, ArrowLook look);  // 32 x 32 icons
Picture drawQuestion();                      // 32 x 32

// The 16 colours of a 4-bit screen.
extern const uint32_t vgaColours[16];
// Nearest colour of a table (squared distance; the first of equals).
int nearestColour(uint32_t rgb, const uint32_t* table, int count);
// The picture's own palette: its distinct colours in order of first use (at most 256; further
// colours take the nearest one already listed).
std::vector<uint32_t> ownPalette(const Picture& p);

}  // namespace mkres
