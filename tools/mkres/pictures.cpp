/*
 * Paints each picture in code, back to front, on a grey canvas that starts out fully see-through.
 * The shape helpers all end in plot(), which clips to the picture and makes each pixel it touches
 * opaque, so whatever is never painted remains background. The television is the one picture with
 * a second canvas: its landscape is painted apart and copied through the shape of the screen. The
 * last two functions work on colours instead, listing a picture's distinct ones and finding the
 * closest entry in a table.
 */
#include "tools/mkres/pictures.h"

#include <algorithm>
#include <cstdlib>

namespace mkres {

// nearestColour() answers with a position in the table it is given, so reordering these entries
// changes its answers, including which of two equally near colours wins.
const uint32_t vgaColours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

namespace {

// The mask marks background, not the grey: a pixel painted 0xC0C0C0 later, such as an arrow's
// face, is still opaque.
Picture blank(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.assign(static_cast<size_t>(w) * h, 0xC0C0C0);
  p.mask.assign(static_cast<size_t>(w) * h, 1);
  return p;
}

// Points outside the picture are dropped silently, so the shapes may run over its edges.
void plot(Picture& p, int x, int y, uint32_t c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  p.at(x, y) = c;
  p.mask[static_cast<size_t>(y) * p.width + x] = 0;
}

// x1 and y1 are exclusive, here and in rounded(), frame() and scene(); an empty or reversed range
// paints nothing.
void fill(Picture& p, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) plot(p, x, y, c);
}

// A rectangle with rounded corners of radius r.
void rounded(Picture& p, int x0, int y0, int x1, int y1, int r, uint32_t c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      // Distance into the corner zone, 0 between the zones. For x from 0 to 125 and r = 8, x = 0
      // gives 8, x = 7 gives 1, x = 117 gives 1 and x = 124 gives 8, so both sides match. Pixel
      // (2, 2) has 36 + 36 = 72 > 64 and is left out, while (2, 3) has 61 and is painted.
      const int dx = x < x0 + r ? x0 + r - x : (x >= x1 - r ? x - (x1 - r - 1) : 0);
      const int dy = y < y0 + r ? y0 + r - y : (y >= y1 - r ? y - (y1 - r - 1) : 0);
      if (dx * dx + dy * dy <= r * r) plot(p, x, y, c);
    }
}

void frame(Picture& p, int x0, int y0, int x1, int y1, uint32_t light, uint32_t dark) {
  // The dark lines come last, so they own the top right and bottom left corner pixels.
  fill(p, x0, y0, x1, y0 + 1, light);
  fill(p, x0, y0, x0 + 1, y1, light);
  fill(p, x0, y1 - 1, x1, y1, dark);
  fill(p, x1 - 1, y0, x1, y1, dark);
}

// A small landscape: sky, sun, hills and a road, scaled to any rectangle.
void scene(Picture& p, int x0, int y0, int x1, int y1) {
  const int w = x1 - x0, h = y1 - y0;
  for (int y = y0; y < y1; ++y) {
    // Four bands share the top three fifths. With h = 66 that is 39 rows, so row 10 gives 40 / 39
    // = 1, the second band. Rows further down would pass 3, hence the min() below.
    const int band = (y - y0) * 4 / std::max(1, h * 3 / 5);
    const uint32_t sky[4] = {0x2850C8, 0x3C6CDC, 0x5488E8, 0x78A8F0};
    for (int x = x0; x < x1; ++x) plot(p, x, y, sky[std::min(band, 3)]);
  }
  // The sun is tested against the rectangle itself, as plot() only clips to the whole picture.
  const int sx = x0 + w * 3 / 4, sy = y0 + h / 4, sr = std::max(2, h / 8);
  for (int y = sy - sr; y <= sy + sr; ++y)
    for (int x = sx - sr; x <= sx + sr; ++x)
      if ((x - sx) * (x - sx) + (y - sy) * (y - sy) <= sr * sr && x >= x0 && x < x1 && y >= y0 &&
          y < y1)
        plot(p, x, y, 0xFFD820);
  for (int x = x0; x < x1; ++x) {
    const int t = (x - x0) * 64 / std::max(1, w);
    // A zigzag with two crests, at t = 16 and 48. With h = 66 the crests lie 36 rows down and the
    // valleys 36 + 13 = 49.
    const int hill = y0 + h * 11 / 20 + (std::abs((t % 32) - 16) * h) / 80;
    for (int y = std::max(hill, y0); y < y1; ++y) plot(p, x, y, y < y0 + h * 3 / 4 ? 0x2C9C38 : 0x207828);
  }
  // The road narrows towards the horizon.
  const int top = y0 + h * 3 / 5, cx = x0 + w / 2;
  for (int y = top; y < y1; ++y) {
    // The + 1 keeps the road two pixels wide at the horizon. With w = 76 and 27 rows, the last row
    // gives 988 / 27 + 1 = 37 to each side.
    const int half = (y - top) * w / 2 / std::max(1, y1 - top) + 1;
    for (int x = cx - half; x < cx + half; ++x)
      if (x >= x0 && x < x1) plot(p, x, y, 0x505050);
    if (((y - top) / 3) % 2 == 0) plot(p, cx, y, 0xF0F0F0);
  }
}

// A 5 x 7 font for the few letters the logo needs.
const char* glyph(char c) {
  // Seven rows of five cells, top first. The default is also 35 long because text() reads all 35;
  // an unlisted letter leaves a gap.
  switch (c) {
    case 'K': return "10001100101010011000101001001010001";
    case 'V': return "10001100011000110001100010101000100";
    case 'X': return "10001100010101000100010101000110001";
    case 'T': return "11111001000010000100001000010000100";
    case 'O': return "01110100011000110001100011000101110";
    case 'U': return "10001100011000110001100011000101110";
    default: return "00000000000000000000000000000000000";
  }
}

void text(Picture& p, int x, int y, const char* s, int scale, uint32_t c) {
  // Six cells a letter: five of glyph and one of space.
  for (; *s; ++s, x += 6 * scale) {
    const char* g = glyph(*s);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g[row * 5 + col] == '1') fill(p, x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, c);
  }
}

void triangle(Picture& p, int ax, int ay, int bx, int by, int cx, int cy, uint32_t c) {
  const int x0 = std::min({ax, bx, cx}), x1 = std::max({ax, bx, cx});
  const int y0 = std::min({ay, by, cy}), y1 = std::max({ay, by, cy});
  // The sign tells which side of an edge a point is on. Inside, all three agree, but which sign
  // depends on the corner order: drawArrow()'s Up and Down run opposite ways round, so both signs
  // are accepted below.
  auto edge = [](int x0, int y0, int x1, int y1, int x, int y) {
    return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
  };
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const int e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y),
                e2 = edge(cx, cy, ax, ay, x, y);
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) plot(p, x, y, c);
    }
}

}  // namespace

Picture drawMonitor() {
  Picture p = blank(155, 160);
  rounded(p, 8, 14, 147, 124, 8, 0xD8D0C0);       // case
  frame(p, 8, 14, 147, 124, 0xF4F0E8, 0x8C8478);
  fill(p, 18, 22, 137, 108, 0x202020);             // bezel
  fill(p, 22, 26, 133, 104, 0x008080);             // desktop
  fill(p, 22, 96, 133, 104, 0xC0C0C0);             // task bar
  fill(p, 24, 98, 40, 102, 0x808080);
  fill(p, 34, 36, 96, 80, 0xC0C0C0);               // a window
  fill(p, 34, 36, 96, 42, 0x000080);
  frame(p, 34, 36, 96, 80, 0xFFFFFF, 0x404040);
  fill(p, 124, 112, 132, 116, 0x30C030);           // power light
  fill(p, 62, 124, 94, 138, 0xB8B0A0);             // neck
  rounded(p, 36, 136, 120, 150, 5, 0xC8C0B0);      // foot
  return p;
}

Picture drawTV(bool overscan) {
  Picture p = blank(155, 160);
  rounded(p, 6, 22, 149, 136, 10, 0x5C3C24);       // cabinet
  frame(p, 6, 22, 149, 136, 0x8C6444, 0x301C10);
  rounded(p, 14, 30, 118, 124, 12, 0x101010);      // tube
  rounded(p, 18, 34, 114, 120, 8, 0x000000);       // the visible screen
  // Overscan: the picture is larger than the screen and the tube cuts its edges off;
  // underscan: all of it shows, inside a black border.
  Picture s = blank(155, 160);
  // The screen opening is 18 to 114 by 34 to 120; the first rectangle exceeds it by 10 pixels on
  // every side and the second falls short by 10.
  if (overscan) scene(s, 8, 24, 124, 130);
  else scene(s, 28, 44, 104, 110);
  for (int y = 34; y < 120; ++y)
    for (int x = 18; x < 114; ++x) {
      const int dx = x < 26 ? 26 - x : (x >= 106 ? x - 105 : 0);
      const int dy = y < 42 ? 42 - y : (y >= 112 ? y - 111 : 0);
      // The corner test repeats rounded() with radius 8 for the same opening. Skipping masked
      // pixels lets the black screen show around the smaller scene instead of the canvas grey.
      const size_t i = static_cast<size_t>(y) * s.width + x;
      if (dx * dx + dy * dy <= 64 && !s.mask[i]) plot(p, x, y, s.rgb[i]);
    }
  for (int i = 0; i < 2; ++i) {                    // knobs
    const int cy = 50 + i * 26;
    for (int y = cy - 7; y <= cy + 7; ++y)
      for (int x = 127; x <= 141; ++x)
        if ((x - 134) * (x - 134) + (y - cy) * (y - cy) <= 49) plot(p, x, y, 0xB0A090);
  }
  for (int y = 92; y < 120; y += 4) fill(p, 126, y, 142, y + 2, 0x301C10);  // speaker
  fill(p, 24, 136, 36, 148, 0x301C10);             // legs
  fill(p, 119, 136, 131, 148, 0x301C10);
  return p;
}

Picture drawLogo() {
  Picture p = blank(125, 50);
  rounded(p, 0, 0, 125, 50, 8, 0x102060);
  // Only the green byte grows, from 0x80 to 0xC0, so nothing carries into red.
  for (int i = 0; i < 5; ++i) fill(p, 4, 34 + i * 2, 121, 35 + i * 2, 0xF08000 + 0x1000 * i);
  // At scale 4 the letters end at x = 77 and y = 34, just left of "OUT" and just above the first
  // stripe.
  text(p, 9, 6, "KVX", 4, 0xFFFFFF);
  text(p, 84, 10, "TV", 2, 0xFFD820);
  text(p, 80, 22, "OUT", 1, 0xFFD820);
  return p;
}

Picture drawArrow(Arrow a, ArrowLook look) {
  Picture p = blank(32, 32);
  const uint32_t face = 0xC0C0C0, light = 0xFFFFFF, dark = 0x808080;
  fill(p, 2, 2, 30, 30, face);
  if (look == ArrowLook::Pressed) frame(p, 2, 2, 30, 30, dark, light);
  else frame(p, 2, 2, 30, 30, light, dark);
  // Pressed moves the arrow one pixel right and down, along with the swapped bevel.
  const int o = look == ArrowLook::Pressed ? 1 : 0;
  const uint32_t ink = look == ArrowLook::Disabled ? 0x808080 : (look == ArrowLook::Pressed ? 0x000080 : 0x000000);
  switch (a) {
    case Arrow::Up: triangle(p, 16 + o, 7 + o, 7 + o, 22 + o, 25 + o, 22 + o, ink); break;
    case Arrow::Down: triangle(p, 16 + o, 24 + o, 7 + o, 9 + o, 25 + o, 9 + o, ink); break;
    case Arrow::Left: triangle(p, 7 + o, 16 + o, 22 + o, 7 + o, 22 + o, 25 + o, ink); break;
    case Arrow::Right: triangle(p, 24 + o, 16 + o, 9 + o, 7 + o, 9 + o, 25 + o, ink); break;
  }
  return p;
}

Picture drawQuestion() {
  Picture p = blank(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x - 15) * (x - 15) + (y - 15) * (y - 15) <= 196) plot(p, x, y, 0xFFFFFF);
  // Has to follow the white disc, whose outermost pixel ring it overwrites.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const int d = (x - 15) * (x - 15) + (y - 15) * (y - 15);
      if (d > 169 && d <= 196) plot(p, x, y, 0x000080);
    }
  fill(p, 11, 7, 21, 9, 0x000080);
  fill(p, 19, 9, 22, 15, 0x000080);
  fill(p, 14, 14, 20, 16, 0x000080);
  fill(p, 14, 16, 17, 20, 0x000080);
  fill(p, 14, 22, 17, 25, 0x000080);
  fill(p, 10, 9, 13, 11, 0x000080);
  return p;
}

int nearestColour(uint32_t rgb, const uint32_t* table, int count) {
  int best = 0;
  // -1 means nothing compared yet. The strict comparison keeps the earlier of equals: 0xA0A0A0 is
  // 3072 from both 0xC0C0C0 and 0x808080 in vgaColours, so 7 wins over 8. An empty table also
  // returns 0.
  long bestD = -1;
  for (int i = 0; i < count; ++i) {
    const long dr = static_cast<long>((rgb >> 16) & 255) - ((table[i] >> 16) & 255);
    const long dg = static_cast<long>((rgb >> 8) & 255) - ((table[i] >> 8) & 255);
    const long db = static_cast<long>(rgb & 255) - (table[i] & 255);
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Ignores the mask, so the canvas grey counts too, and comes first for the pictures drawn here,
// whose top left pixel is never painted.
std::vector<uint32_t> ownPalette(const Picture& p) {
  std::vector<uint32_t> pal;
  for (uint32_t c : p.rgb)
    if (pal.size() < 256 && std::find(pal.begin(), pal.end(), c) == pal.end()) pal.push_back(c);
  return pal;
}

}  // namespace mkres
