// The heads-up display's pictures: for each of the three panel sizes the time, lap and position
// plates, the rev dial with its scale and speed window, the dial's hub, the nine frames of the
// rolling gear drum (R, 1, 2), the turbo gauge with its window, the turbo lamp off and on, and the
// sixteen road signs; once, the start lights, the explosion frames, the car markers, the leader's
// pennant and the pursue rulers. Every rectangle the race cuts is drawn as the thing it shows, in
// the race palette's shared entries, so that the pictures look the same on every track.
#include "engine/core/maths.h"
#include "tools/mkdata/gen_hud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "tools/mkdata/generators.h"

namespace {

using datakit::Picture;

// ---- The race palette's shared entries (datakit/palette.h) ----
constexpr uint8_t kWhite = 16;
constexpr uint8_t kRedDark = 17, kRedMid = 18, kRed = 19;
constexpr uint8_t kBlueDark = 20, kBlueMid = 21, kBlue = 22;
constexpr uint8_t kYellowDark = 23, kYellowMid = 24, kYellow = 25;
constexpr uint8_t kGreenDark = 26, kGreenMid = 27, kGreen = 28;
constexpr uint8_t kEmber = 32, kRust = 33, kFlame = 34, kOrange = 35, kAmber = 36, kGold = 37, kCream = 39;
constexpr uint8_t kBrightRed = 215, kOrangeLight = 244;
// The grey ramp 40..63 (8 + 10 k); 40 is the ink black.
uint8_t grey(int v) { return uint8_t(40 + std::clamp((v - 3) / 10, 0, 23)); }
const uint8_t kInk = grey(0);

// ---- Drawing on a rectangle of a picture, in its own coordinates ----
struct Pt {
  double x, y;
};

struct Area {
  Picture& p;
  int x, y, w, h;
  // f(u, v) at every pixel centre: a palette index, or -1 to leave the pixel.
  template <class F>
  void paint(F f) {
    for (int yy = 0; yy < h; ++yy)
      for (int xx = 0; xx < w; ++xx) {
        const int c = f(xx + 0.5, yy + 0.5);
        if (c >= 0 && x + xx >= 0 && y + yy >= 0 && x + xx < p.width && y + yy < p.height)
          p.at(x + xx, y + yy) = uint8_t(c);
      }
  }
  void set(int xx, int yy, uint8_t c) {
    if (xx >= 0 && yy >= 0 && xx < w && yy < h && x + xx < p.width && y + yy < p.height) p.at(x + xx, y + yy) = c;
  }
  Area sub(int dx, int dy, int sw, int sh) const { return Area{p, x + dx, y + dy, sw, sh}; }
};

double segDist(double px, double py, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - a.x - t * dx, py - a.y - t * dy);
}
double lineDist(double px, double py, const std::vector<Pt>& line) {
  double d = 1e9;
  for (size_t i = 0; i + 1 < line.size(); ++i) d = std::min(d, segDist(px, py, line[i], line[i + 1]));
  return d;
}
bool inTriangle(double px, double py, Pt a, Pt b, Pt c) {
  auto side = [&](Pt p, Pt q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
  const double s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}
// Inside the rectangle [x0, x1) x [y0, y1) with corners rounded by r.
bool inRounded(double px, double py, double x0, double y0, double x1, double y1, double r) {
  if (px < x0 || py < y0 || px > x1 || py > y1) return false;
  const double cx = std::clamp(px, x0 + r, x1 - r), cy = std::clamp(py, y0 + r, y1 - r);
  return std::hypot(px - cx, py - cy) <= r;
}
// The line's end as an arrow head: tip, then the two back corners.
bool inArrowHead(double px, double py, const std::vector<Pt>& line, double length, double halfWidth) {
  const Pt e = line.back(), b = line[line.size() - 2];
  double dx = e.x - b.x, dy = e.y - b.y;
  const double l = std::hypot(dx, dy);
  dx /= l, dy /= l;
  const Pt tip{e.x + dx * length * 0.5, e.y + dy * length * 0.5};
  const Pt back{e.x - dx * length * 0.5, e.y - dy * length * 0.5};
  return inTriangle(px, py, tip, Pt{back.x - dy * halfWidth, back.y + dx * halfWidth},
                    Pt{back.x + dy * halfWidth, back.y - dx * halfWidth});
}
uint32_t hash(int a, int b, int c) {
  uint32_t h = uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u ^ uint32_t(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

// 5 x 7 glyphs, top row first, bit 4 the left column.
const uint8_t* glyphRows(char ch) {
  static const uint8_t digits[10][7] = {
      {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},   {14, 17, 1, 2, 4, 8, 31},   {30, 1, 1, 14, 1, 1, 30},
      {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14}, {6, 8, 16, 30, 17, 17, 14}, {31, 1, 2, 4, 8, 8, 8},
      {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12}};
  static const uint8_t r[7] = {30, 17, 17, 30, 20, 18, 17};
  if (ch == 'R') return r;
  return digits[(ch >= '0' && ch <= '9') ? ch - '0' : 0];
}
// A glyph of scale s with its top-left at (gx, gy), optionally with a shadow s/2 (at least 1)
// down and right.
void glyph(Area& a, char ch, int gx, int gy, int s, uint8_t colour, int shadow = -1) {
  const uint8_t* rows = glyphRows(ch);
  const int off = std::max(1, s / 2);
  for (int pass = shadow >= 0 ? 0 : 1; pass < 2; ++pass)
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (rows[r] & (16 >> c))
          for (int dy = 0; dy < s; ++dy)
            for (int dx = 0; dx < s; ++dx) {
              const int px = gx + c * s + dx + (pass == 0 ? off : 0), py = gy + r * s + dy + (pass == 0 ? off : 0);
              a.set(px, py, pass == 0 ? uint8_t(shadow) : colour);
            }
}
// A centred text of 5 x 7 glyphs one scaled pixel apart.
void text(Area& a, const std::string& t, double cx, double cy, int s, uint8_t colour, int shadow = -1) {
  const int w = int(t.size()) * 6 * s - s;
  for (size_t i = 0; i < t.size(); ++i)
    glyph(a, t[i], int(std::lround(cx - w / 2.0)) + int(i) * 6 * s, int(std::lround(cy - 3.5 * s)), s, colour, shadow);
}

// ---- Plates: the time, lap and position labels ----
enum class Plate { Time, Laps, Position };

void plate(Area a, Plate kind) {
  const double H = a.h, W = a.w, r = H * 0.35, b = H >= 20 ? 2 : 1;
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, W, H, r)) return 0;
    if (!inRounded(u, v, b, b, W - b, H - b, std::max(0.0, r - b))) return grey(150);
    if (v > H - b - std::max(1.0, H / 8) && u > H) return kYellow;  // the accent line
    if (u > H + 1) return ((int(u + v) / std::max(2, int(H / 4))) % 2) ? grey(56) : grey(40);
    return grey(int(60 - 30 * v / H));
  });
  // The icon in the square at the left.
  Area icon = a.sub(0, 0, int(H), int(H));
  const double s = H;
  switch (kind) {
    case Plate::Time: {
      const Pt c{s * 0.5, s * 0.55};
      const double R = s * 0.3, ring = std::max(1.0, s * 0.1);
      icon.paint([&](double u, double v) -> int {
        const double d = std::hypot(u - c.x, v - c.y);
        if (d <= R && d > R - ring) return kWhite;
        if (segDist(u, v, Pt{c.x, c.y - R}, Pt{c.x, c.y - R - s * 0.08}) <= std::max(0.6, s * 0.06)) return kWhite;
        if (d <= R - ring && segDist(u, v, c, Pt{c.x + R * 0.45, c.y - R * 0.55}) <= std::max(0.5, s * 0.05))
          return kYellow;
        return -1;
      });
      break;
    }
    case Plate::Laps: {
      const double x0 = s * 0.28, x1 = s * 0.85, y0 = s * 0.2, y1 = s * 0.62, cell = std::max(1.0, s / 8);
      icon.paint([&](double u, double v) -> int {
        if (u >= s * 0.16 && u < s * 0.16 + std::max(1.0, s * 0.08) && v >= s * 0.15 && v < s * 0.88)
          return grey(200);
        if (u >= x0 && u < x1 && v >= y0 && v < y1)
          return ((int((u - x0) / cell) + int((v - y0) / cell)) % 2) ? kInk : kWhite;
        return -1;
      });
      break;
    }
    case Plate::Position: {
      const double base = s * 0.82;
      icon.paint([&](double u, double v) -> int {
        if (v > base || v < s * 0.12) return -1;
        if (u >= s * 0.1 && u < s * 0.37 && v >= base - s * 0.42) return grey(200);
        if (u >= s * 0.37 && u < s * 0.63 && v >= base - s * 0.66) return kYellow;
        if (u >= s * 0.63 && u < s * 0.9 && v >= base - s * 0.28) return kOrange;
        return -1;
      });
      break;
    }
  }
}

// ---- The rev dial and its hub ----
struct DialLayout {
  int pivotX, pivotY, tip;      // needle pivot in the dial's picture and the needle's length
  int speedX, speedY;           // the digital speed's text position
};

// The needle at angle a (0 down, through left and up, 270 right) points along (cos, sin)(a + 90).
Pt needleDir(double degrees) {
  const double a = (degrees + 90) * kPi / 180;
  return Pt{std::cos(a), std::sin(a)};
}

void dial(Area a, const DialLayout& L) {
  const double px = L.pivotX, py = L.pivotY;
  const double R = L.tip + std::max(2, L.tip / 6), bezel = std::max(1.0, R / 10);
  const double outer = R - bezel - std::max(1.0, R / 20);
  const double major = R * 0.24, minor = R * 0.12;
  const double majorW = std::max(0.75, R / 22), minorW = std::max(0.5, R / 40);
  // The speed window: from just above and left of the text to the picture's corner.
  const double pad = std::max(1.0, R / 14);
  const double wx0 = L.speedX - pad, wy0 = L.speedY - pad;
  a.paint([&](double u, double v) -> int {
    const double dx = u - px, dy = v - py, d = std::hypot(dx, dy);
    if (inRounded(u, v, wx0, wy0, a.w, a.h, pad * 2)) {
      if (!inRounded(u, v, wx0 + 1, wy0 + 1, a.w - 1, a.h - 1, std::max(0.0, pad * 2 - 1))) return grey(120);
      return grey(14);
    }
    if (d > R) return 0;
    if (d > R - bezel) {
      const double light = -(dx * -0.6 + dy * -0.8) / std::max(d, 1e-6);  // brighter towards the upper left
      return grey(int(135 - 60 * light));
    }
    // Angle of this point on the needle's scale, in degrees (0 down, 270 right).
    double ang = std::atan2(dy, dx) * 180 / kPi - 90;
    while (ang < 0) ang += 360;
    while (ang >= 360) ang -= 360;
    if (ang <= 272) {
      for (int k = 0; k <= 20; ++k) {
        const Pt n = needleDir(k * 13.5);
        const bool isMajor = k % 2 == 0;
        const double len = isMajor ? major : minor;
        const Pt from{px + n.x * (outer - len), py + n.y * (outer - len)}, to{px + n.x * outer, py + n.y * outer};
        if (segDist(u, v, from, to) <= (isMajor ? majorW : minorW))
          return isMajor ? (k >= 16 ? kBrightRed : kWhite) : grey(170);
      }
      // The red zone from 80 % of the revs.
      if (ang >= 216 && d <= outer && d > outer - std::max(1.0, R * 0.07)) return kRed;
    }
    return grey(int(22 + 10 * (1 - v / a.h)));
  });
  // Numbers of the scale where there is room for them: 0 .. 10 (thousands of revs).
  if (R >= 24) {
    const int s = R >= 50 ? 2 : 1;
    for (int k = 0; k <= 20; k += 4) {
      const Pt n = needleDir(k * 13.5);
      const double rr = outer - major - 3.5 * s - std::max(2.0, R / 20);
      const std::string label = std::to_string(k / 2);
      text(a, label, px + n.x * rr, py + n.y * rr, s, k >= 16 ? kBrightRed : grey(200));
    }
  }
}

void hub(Area a) {
  const double c = a.w / 2.0, r = a.w / 2.0 - 0.2;
  a.paint([&](double u, double v) -> int {
    const double d = std::hypot(u - c, v - c);
    if (d > r) return 0;
    if (d > r - std::max(1.0, r / 5)) return grey(80);
    if (a.w >= 14 && d < r / 4) return grey(40);
    const double light = ((c - u) + (c - v)) / (2 * r);  // upper left bright
    return grey(int(150 + 70 * light));
  });
}

// ---- The gear drum: R, 1, 2 in a window, frame k rolled on by k / 4 of a symbol ----
void gearFrame(Area a, int k) {
  const double W = a.w, H = a.h, bt = std::max(1.0, std::floor(W / 11));
  const int s = std::max(1, int(std::min((W - 2 * bt - 2) / 5, (H - 2 * bt) * 0.55 / 7)));
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, W, H, W * 0.2)) return 0;
    if (!inRounded(u, v, bt, bt, W - bt, H - bt, std::max(0.0, W * 0.2 - bt))) return grey(int(160 - 70 * v / H));
    return grey(int(16 + 30 * std::sin(kPi * (v - bt) / (H - 2 * bt))));  // the drum's curve
  });
  Area window = a.sub(int(bt), int(bt), int(W - 2 * bt), int(H - 2 * bt));
  const char symbols[3] = {'R', '1', '2'};
  for (int j = 0; j < 3; ++j) {
    const double cy = H / 2 + j * H - k * H / 4.0 - bt;
    glyph(window, symbols[j], int(std::lround(window.w / 2.0 - 2.5 * s)), int(std::lround(cy - 3.5 * s)), s,
          j == 0 ? kBrightRed : kWhite, grey(50));
  }
  // The pointers at the window's middle.
  const double m = H / 2, t = std::max(1.0, bt);
  a.paint([&](double u, double v) -> int {
    if (inTriangle(u, v, Pt{0, m - t * 1.5}, Pt{t * 1.8, m}, Pt{0, m + t * 1.5})) return kOrangeLight;
    if (inTriangle(u, v, Pt{W, m - t * 1.5}, Pt{W - t * 1.8, m}, Pt{W, m + t * 1.5})) return kOrangeLight;
    return -1;
  });
}

// ---- The turbo gauge (its window left clear for the bar) and lamp ----
struct Window {
  int x0, y0, x1, y1;  // the bar's columns and rows, x1 and y1 exclusive
};

void turboGauge(Area a, const Window& win) {
  const double W = a.w, H = a.h, r = std::max(1.0, W / 6);
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, W, H, r)) return 0;
    if (u >= win.x0 && u < win.x1 && v >= win.y0 && v < win.y1) return 0;
    if (u >= win.x0 - 1 && u < win.x1 + 1 && v >= win.y0 - 1 && v < win.y1 + 1) return grey(20);
    if (u < 1 || v < 1 || u > W - 1 || v > H - 1) return grey(30);
    // Ticks every tenth of the charge on the right of the window.
    const double room = W - 1 - win.x1 - 1;
    if (room >= 2 && u > win.x1 + 1 && u < W - 1) {
      for (int t = 0; t <= 10; ++t) {
        const double y = win.y1 - 0.5 - t * (win.y1 - win.y0 - 1) / 10.0;
        const double len = t % 5 == 0 ? room : room * 0.6;
        if (std::fabs(v - y) <= std::max(0.5, H / 120) && u < win.x1 + 1 + len) return t == 10 ? kBrightRed : kYellow;
      }
    }
    return grey(int(110 - 50 * u / W));
  });
}

void turboLamp(Area a, bool on) {
  const double cx = a.w / 2.0, cy = a.h / 2.0, r = std::min(a.w, a.h) / 2.0 - 0.2;
  const double rim = std::max(1.0, r / 5);
  a.paint([&](double u, double v) -> int {
    const double d = std::hypot(u - cx, v - cy);
    if (d > r) return 0;
    if (d > r - rim) return grey((u + v < cx + cy) ? 150 : 80);
    const double g = d / (r - rim);
    const bool spot = std::hypot(u - (cx - r * 0.3), v - (cy - r * 0.3)) < std::max(0.8, r * 0.18);
    if (on) {
      if (spot) return kWhite;
      return g < 0.35 ? kCream : g < 0.6 ? kGold : g < 0.85 ? kOrangeLight : kOrange;
    }
    if (spot) return grey(100);
    return g < 0.6 ? kEmber : kRedDark;
  });
}

// ---- Start lights: three lamps; frame 0 all dark, 1 and 2 red ones, 3 all green ----
void startLights(Area a, int frame) {
  const double W = a.w, H = a.h, lampR = H * 0.36;
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, W, H, 8)) return 0;
    if (!inRounded(u, v, 1, 1, W - 1, H - 1, 7)) return grey(140);
    for (int i = 0; i < 3; ++i) {
      const double cx = W * (1 + 2 * i) / 6.0, cy = H / 2.0, d = std::hypot(u - cx, v - cy);
      if (d > lampR + 1.2) continue;
      if (d > lampR) return grey(90);
      const bool lit = frame == 3 || i < frame;
      const bool spot = std::hypot(u - (cx - lampR * 0.35), v - (cy - lampR * 0.35)) < lampR * 0.22;
      const double g = d / lampR;
      if (!lit) return spot ? grey(70) : (g < 0.7 ? kRedDark : grey(24));
      if (frame == 3) return spot ? kWhite : g < 0.55 ? kGreen : g < 0.85 ? kGreenMid : kGreenDark;
      return spot ? kCream : g < 0.55 ? kBrightRed : g < 0.85 ? kRed : kRedMid;
    }
    return grey(int(34 - 10 * v / H));
  });
}

// ---- Road signs: a yellow board with a black pictogram; 15 is the wrong-way sign ----
// Sprite k shows sign code k + 1: bends (0/1 gentle, 2/3 sharp, 4/5 hairpin, 6/7 chicane, left
// then right), 8 jump, 9 hazard, 10/11 fork, 12 bridge, 13 narrowing, 14 slippery.
void roadSign(Area a, int k) {
  const double c = a.w;
  const bool mirror = (k < 8 && k % 2 == 1) || k == 11;
  const int shape = (k < 8) ? k / 2 * 2 : k == 11 ? 10 : k;
  auto P = [&](double x, double y) { return Pt{(mirror ? 1 - x : x) * c, y * c}; };
  std::vector<std::vector<Pt>> arrows, lines;  // arrows end in a head
  std::vector<std::array<Pt, 3>> tris;
  std::vector<std::pair<Pt, double>> dots;
  switch (shape) {
    case 0: arrows.push_back({P(0.6, 0.84), P(0.6, 0.58), P(0.52, 0.42), P(0.36, 0.31)}); break;
    case 2: arrows.push_back({P(0.64, 0.84), P(0.64, 0.42), P(0.32, 0.42)}); break;
    case 4:
      arrows.push_back({P(0.66, 0.84), P(0.66, 0.42), P(0.61, 0.3), P(0.5, 0.25), P(0.39, 0.3), P(0.34, 0.42),
                        P(0.34, 0.6)});
      break;
    case 6:
      arrows.push_back({P(0.56, 0.86), P(0.56, 0.76), P(0.38, 0.62), P(0.38, 0.52), P(0.62, 0.36), P(0.62, 0.24)});
      break;
    case 8:
      tris.push_back({P(0.16, 0.76), P(0.56, 0.76), P(0.56, 0.54)});
      arrows.push_back({P(0.58, 0.47), P(0.64, 0.35), P(0.72, 0.3), P(0.8, 0.35), P(0.85, 0.5)});
      break;
    case 9:
      lines.push_back({P(0.5, 0.24), P(0.5, 0.58)});
      dots.push_back({P(0.5, 0.74), 0.085 * c});
      break;
    case 10:
      lines.push_back({P(0.5, 0.86), P(0.5, 0.56), P(0.72, 0.3)});
      arrows.push_back({P(0.5, 0.56), P(0.3, 0.32)});
      break;
    case 12:
      lines.push_back({P(0.16, 0.44), P(0.84, 0.44)});
      lines.push_back({P(0.3, 0.44), P(0.3, 0.72)});
      lines.push_back({P(0.7, 0.44), P(0.7, 0.72)});
      lines.push_back({P(0.16, 0.82), P(0.3, 0.78), P(0.44, 0.82), P(0.58, 0.78), P(0.72, 0.82), P(0.84, 0.78)});
      break;
    case 13:
      lines.push_back({P(0.28, 0.86), P(0.28, 0.62), P(0.42, 0.42), P(0.42, 0.18)});
      lines.push_back({P(0.72, 0.86), P(0.72, 0.62), P(0.58, 0.42), P(0.58, 0.18)});
      break;
    case 14:
      for (double x0 : {0.36, 0.64}) {
        std::vector<Pt> wave;
        for (int i = 0; i <= 12; ++i) {
          const double t = i / 12.0;
          wave.push_back(P(x0 + 0.07 * std::sin(t * 2 * kPi * 1.5), 0.84 - 0.64 * t));
        }
        lines.push_back(wave);
      }
      break;
    default: break;
  }
  const double stroke = std::max(0.75, 0.065 * c), head = std::max(3.0, 0.3 * c), headW = std::max(1.6, 0.17 * c);
  const double border = std::max(1.0, 0.07 * c);
  a.paint([&](double u, double v) -> int {
    if (k == 15) {  // no entry: a red disc with a white bar
      const double d = std::hypot(u - c / 2, v - c / 2), r = c / 2 - 0.3;
      if (d > r) return 0;
      if (d > r - border) return kRedDark;
      if (std::fabs(v - c / 2) <= c * 0.1 && std::fabs(u - c / 2) <= c * 0.3) return kWhite;
      return kRed;
    }
    if (!inRounded(u, v, 0.3, 0.3, c - 0.3, c - 0.3, c * 0.16)) return 0;
    if (!inRounded(u, v, 0.3 + border, 0.3 + border, c - 0.3 - border, c - 0.3 - border, c * 0.16 - border))
      return kInk;
    for (const auto& l : arrows)
      if (lineDist(u, v, l) <= stroke || inArrowHead(u, v, l, head, headW)) return kInk;
    for (const auto& l : lines)
      if (lineDist(u, v, l) <= stroke) return kInk;
    for (const auto& t : tris)
      if (inTriangle(u, v, t[0], t[1], t[2])) return kInk;
    for (const auto& [p, r] : dots)
      if (std::hypot(u - p.x, v - p.y) <= r) return kInk;
    return kYellow;
  });
}

// ---- Explosion frames: a fireball that grows, then smoke that thins ----
void explosion(Area a, int frame) {
  const double t = frame / 9.0, cx = a.w / 2.0, cy = a.h / 2.0;
  const double R = 3 + 8.5 * std::min(1.0, t * 2.2);
  a.paint([&](double u, double v) -> int {
    const double d = std::hypot(u - cx, v - cy) / R;
    const double n = (hash(int(u), int(v), frame) & 255) / 255.0;
    if (d > 1 + 0.25 * n) return 0;
    if (t > 0.45 && n < (t - 0.45) * 1.6 * (0.4 + d)) return 0;  // the smoke breaks up
    const double heat = (1 - d) * (1.2 - t) + 0.25 * n;
    if (heat > 0.95) return kCream;
    if (heat > 0.75) return kGold;
    if (heat > 0.55) return kOrangeLight;
    if (heat > 0.4) return kFlame;
    if (heat > 0.28) return kRust;
    return grey(int(40 + 60 * n));
  });
}

// ---- Pursue-mode markers: a car from above per model (11 the ghost), the leader's pennant ----
void carMarker(Area a, int model) {
  static const uint8_t paint[11] = {19, 22, 28, 31, 25, 25, 31, 22, 19, 28, 22};
  const bool ghost = model >= 11;
  const uint8_t body = ghost ? grey(200) : paint[model], edge = ghost ? grey(200) : uint8_t(body - 1);
  const uint8_t stripe = (model == 4 || model == 5 || model == 3 || model == 6) ? kInk : kWhite;
  a.paint([&](double u, double v) -> int {
    const bool wheel = (u < 2 || u > 10) && ((v > 3 && v < 6) || (v > 11 && v < 14));
    if (wheel && u > 1 && u < 11) return kInk;
    if (!inRounded(u, v, 2, 1, 10, 16, 2.5)) return -1;
    if (!inRounded(u, v, 3, 2, 9, 15, 1.5)) return edge;
    if (ghost) return -1;
    if ((v > 4.5 && v < 6.5) || (v > 11.5 && v < 13)) return grey(30);
    if (model >= 5 && u > 5 && u < 7) return stripe;
    if (model == 10 && (u < 4 || u > 8)) return kWhite;
    return body;
  });
}

void ruler(Area a) {
  const int L = a.h, tick = L / 10;
  a.paint([&](double u, double v) -> int {
    const int x = int(u), y = int(v);
    if (y < 8) return ((x / 2 + y / 2) % 2) ? kInk : kWhite;  // the finish at the top
    if (y >= L - 6) return x == 0 || x == 6 ? kInk : kGreen;  // the start at the bottom
    if (x == 0 || x == 6) return kInk;
    if ((L - y) % tick == 0) return kWhite;
    if ((L - y) % tick == tick / 2 && x >= 2 && x <= 4) return grey(200);
    return x == 3 ? grey(170) : grey(90);
  });
}

// The pennant pointing at the leader's marker; its pole is the column beside it (the normal
// picture's turbo gauge edge), carried on below the gauge.
void pennant(Area a) {
  a.paint([&](double u, double v) -> int {
    if (u < 13) {
      if (!inTriangle(u, v, Pt{0.5, 4.5}, Pt{13, 0.3}, Pt{13, 9.2})) return -1;
      if (!inTriangle(u, v, Pt{2.6, 4.5}, Pt{12, 1.6}, Pt{12, 7.9})) return kInk;
      return kYellow;
    }
    if (v < 10) return -1;
    return u < 14 ? grey(30) : grey(105);
  });
}

// ---- The three sizes ----
// Positions copied from the race's layout tables: the needle pivot and tip, the speed text and the
// turbo bar, each relative to the dial and the gauge they are drawn over.
DialLayout dialLayout(int dialX, int dialY, int pivotX, int pivotY, int tip, int speedX, int speedY) {
  return DialLayout{pivotX - dialX, pivotY - dialY, tip, speedX - dialX, speedY - dialY};
}
Window turboWindow(int gaugeX, int gaugeY, int barLeft, int barBase, int barRight, double divisor) {
  return Window{barLeft - gaugeX, int(std::floor(barBase - 100 / divisor)) - gaugeY, barRight - gaugeX, barBase - gaugeY};
}

void drawSize(Picture& A, Picture& B, const int rects[36][4], const DialLayout& dl, const Window& tw) {
  auto area = [&](Picture& p, int i) { return Area{p, rects[i][0], rects[i][1], rects[i][2], rects[i][3]}; };
  plate(area(A, 0), Plate::Time);
  plate(area(A, 1), Plate::Laps);
  plate(area(A, 2), Plate::Position);
  dial(area(A, 3), dl);
  for (int k = 0; k < 9; ++k) gearFrame(area(B, 4 + k), k);
  hub(area(A, 26));
  turboGauge(area(A, 27), tw);
  turboLamp(area(A, 28), false);
  turboLamp(area(A, 29), true);
}

void drawSigns(Picture& p, int cell) {
  for (int k = 0; k < 16; ++k) roadSign(Area{p, (k % 4) * cell, (k / 4) * cell, cell, cell}, k);
}

const int kSmall[36][4] = {
    {0, 0, 55, 8},     {0, 8, 42, 8},     {0, 16, 23, 8},    {0, 24, 41, 33},   {0, 57, 13, 22},  {13, 57, 13, 22},
    {26, 57, 13, 22},  {39, 57, 13, 22},  {52, 57, 13, 22},  {65, 57, 13, 22},  {78, 57, 13, 22}, {91, 57, 13, 22},
    {104, 57, 13, 22}, {0, 75, 24, 22},   {54, 0, 16, 16},   {70, 0, 16, 16},   {86, 0, 16, 16},  {102, 0, 16, 16},
    {118, 0, 16, 16},  {54, 16, 16, 16},  {70, 16, 16, 16},  {86, 16, 16, 16},  {54, 32, 16, 16}, {70, 32, 16, 16},
    {86, 32, 16, 16},  {102, 32, 16, 16}, {0, 79, 8, 8},     {21, 89, 10, 29},  {21, 79, 10, 10}, {31, 79, 10, 10},
    {21, 89, 10, 29},  {0, 87, 7, 9},     {0, 0, 1, 1},      {123, 139, 104, 33}, {0, 0, 14, 14}, {127, 0, 20, 18}};
const int kNormal[36][4] = {
    {0, 0, 83, 12},     {0, 12, 70, 12},    {0, 24, 27, 12},    {0, 36, 78, 64},    {0, 100, 22, 39},
    {22, 100, 22, 39},  {44, 100, 22, 39},  {66, 100, 22, 39},  {88, 100, 22, 39},  {110, 100, 22, 39},
    {132, 100, 22, 39}, {154, 100, 22, 39}, {176, 100, 22, 39}, {0, 139, 46, 44},   {83, 0, 32, 32},
    {115, 0, 32, 32},   {147, 0, 32, 32},   {179, 0, 32, 32},   {211, 0, 32, 32},   {104, 32, 32, 32},
    {136, 32, 32, 32},  {168, 32, 32, 32},  {104, 64, 32, 32},  {136, 64, 32, 32},  {168, 64, 32, 32},
    {200, 64, 32, 32},  {109, 139, 14, 14}, {46, 159, 21, 58},  {46, 139, 21, 20},  {88, 139, 21, 20},
    {0, 139, 9, 100},   {9, 139, 12, 17},   {9, 207, 10, 19},   {123, 139, 104, 33}, {0, 0, 28, 28},
    {127, 0, 20, 18}};
const int kHigh[36][4] = {
    {0, 0, 161, 24},    {0, 24, 129, 24},   {0, 48, 64, 24},    {0, 72, 157, 130},  {0, 56, 45, 76},
    {45, 56, 45, 76},   {90, 56, 45, 76},   {135, 56, 45, 76},  {180, 56, 45, 76},  {0, 132, 45, 76},
    {45, 132, 45, 76},  {90, 132, 45, 76},  {135, 132, 45, 76}, {0, 139, 46, 44},   {83, 0, 32, 32},
    {115, 0, 32, 32},   {147, 0, 32, 32},   {179, 0, 32, 32},   {211, 0, 32, 32},   {104, 32, 32, 32},
    {136, 32, 32, 32},  {168, 32, 32, 32},  {104, 64, 32, 32},  {136, 64, 32, 32},  {168, 64, 32, 32},
    {200, 64, 32, 32},  {0, 202, 29, 29},   {161, 88, 45, 111}, {161, 0, 45, 44},   {161, 44, 45, 44},
    {0, 139, 9, 100},   {9, 139, 12, 17},   {9, 207, 10, 19},   {123, 139, 104, 33}, {0, 0, 56, 56},
    {83, 0, 44, 38}};

bool put(const std::string& root, const char* name, const Picture& p) {
  if (datakit::writeFile(mkdata::hostPath(root, name), datakit::writePic(p))) return true;
  std::fprintf(stderr, "hud: cannot write %s\n", name);
  return false;
}

bool generateHud(const std::string& root) {
  // The HUD's layout rows by size (offsets from the viewport's x1, y1): dial, needle pivot and tip,
  // speed text; turbo gauge, bar left, base and right, and the charge's divisor.
  const DialLayout dials[3] = {dialLayout(-41, -32, -24, -16, 12, -18, -11), dialLayout(-88, -69, -56, -37, 26, -44, -29),
                               dialLayout(-176, -138, -110, -72, 52, -88, -56)};
  const Window turbo[3] = {turboWindow(-12, -70, -10, -44, -6, 4.2), turboWindow(-23, -130, -19, -79, -7, 2.1),
                           turboWindow(-46, -260, -38, -156, -10, 1.0)};
  Picture small(123, 118, 0), normal(227, 271, 0), high1(256, 231, 0), high2(256, 300, 0);
  drawSize(small, small, kSmall, dials[0], turbo[0]);
  drawSize(normal, normal, kNormal, dials[1], turbo[1]);
  drawSize(high1, high2, kHigh, dials[2], turbo[2]);
  // What every size takes from the normal picture: the start lights, explosions, markers, the
  // short ruler and the pennant (after the gauge, whose edge is its pole); the long ruler is in
  // the high picture B.
  for (int k = 0; k < 4; ++k) startLights(Area{normal, 123, 139 + 33 * k, 104, 33}, k);
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 5; ++j) explosion(Area{normal, 83 + 24 * j, 23 * r, 24, 23}, 5 * r + j);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 4; ++j) carMarker(Area{normal, 9 + 12 * r, 139 + 17 * j, 12, 17}, 4 * r + j);
  ruler(Area{normal, 0, 139, 7, 120});
  pennant(Area{normal, 33, 207, 17, 12});
  ruler(Area{high2, 225, 0, 7, 300});
  Picture signsSmall(56, 56, 0), signsNormal(112, 112, 0), signsHigh(256, 224, 0);
  drawSigns(signsSmall, 14);
  drawSigns(signsNormal, 28);
  drawSigns(signsHigh, 56);
  return put(root, "s_pangfx.pic", small) && put(root, "n_pangfx.pic", normal) && put(root, "h_pan1.pic", high1) &&
         put(root, "h_pan2.pic", high2) && put(root, "s_signs.pic", signsSmall) &&
         put(root, "n_signs.pic", signsNormal) && put(root, "h_signs.pic", signsHigh) &&
         put(root, "pokal.pic", mkdata::trophyPicture());
}

// ---- Results and championship pictures ----
struct Metal {
  uint8_t dark, mid, face, light, shine;
};
const Metal kGoldMetal{kYellowDark, kYellowMid, kYellow, kGold, kCream};
const Metal kSilverMetal{grey(90), grey(140), grey(190), grey(225), kWhite};
const Metal kBronzeMetal{kRust, kFlame, kOrange, kAmber, kGold};
const Metal& metal(int place) { return place == 0 ? kGoldMetal : place == 1 ? kSilverMetal : kBronzeMetal; }

void placeBanner(Area a, int place) {
  const Metal& m = metal(place);
  const double cx = a.w / 2.0, cy = 52, R = 30;
  // The ribbon: two striped bands from the top down behind the medal.
  const std::vector<Pt> left{{24, 0}, {38, 34}}, right{{65, 0}, {51, 34}};
  a.paint([&](double u, double v) -> int {
    const double d = std::hypot(u - cx, v - cy);
    if (d <= R) {
      if (d > R - 3) return (u + v < cx + cy) ? m.light : m.dark;
      if (d > R - 5) return m.mid;
      if (std::fabs(d - (R - 9)) < 0.9 && (int(std::atan2(v - cy, u - cx) * 12 / kPi + 24) % 2)) return m.light;
      const double shine = ((cx - u) + (cy - v)) / (2 * R);
      return shine > 0.3 ? m.light : m.face;
    }
    for (const auto* band : {&left, &right}) {
      const double t = lineDist(u, v, *band);
      if (t <= 7) return t > 5.5 ? kInk : (std::fabs(t) < 2 ? kWhite : (band == &left ? kRed : kBlue));
    }
    return 0;
  });
  text(a, std::string(1, char('1' + place)), cx, cy, 4, kWhite, kInk);
}

void rankPlaque(Area a, int rank) {
  const bool podium = rank < 3;
  const Metal& m = metal(rank);
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, a.w, a.h, 5)) return 0;
    if (!inRounded(u, v, 1, 1, a.w - 1, a.h - 1, 4)) return kInk;
    if (!podium) return v < a.h / 2.0 ? kBlue : kBlueMid;
    return v < a.h / 3.0 ? m.light : m.face;
  });
  text(a, std::string(1, char('1' + rank)), a.w / 2.0, a.h / 2.0, 2, podium ? kInk : kWhite, podium ? m.dark : kBlueDark);
}

void retryToken(Area a) {
  const double cx = 13.5, cy = 12.5, r = 12;
  // A circular arrow: the restart.
  std::vector<Pt> arc;
  for (int i = 0; i <= 16; ++i) {
    const double t = (60 + 250 * i / 16.0) * kPi / 180;
    arc.push_back(Pt{cx + 6 * std::cos(t), cy - 6 * std::sin(t)});
  }
  a.paint([&](double u, double v) -> int {
    const double d = std::hypot(u - cx, v - cy);
    if (d > r) return 0;
    if (d > r - 1.5) return kInk;
    if (lineDist(u, v, arc) <= 1.4 || inArrowHead(u, v, arc, 6, 4)) return kWhite;
    return d < r * 0.6 ? kBlue : kBlueMid;
  });
}

void failureBanner(Area a) {
  const double W = a.w, H = a.h;
  a.paint([&](double u, double v) -> int {
    if (!inRounded(u, v, 0, 0, W, H, 6)) return 0;
    if (!inRounded(u, v, 2, 2, W - 2, H - 2, 4)) return kInk;
    if (u < 24 || u > W - 24) return ((int(u + v) / 6) % 2) ? kInk : kYellow;  // hazard stripes
    const double cx = W / 2, cy = H / 2, s = 15;
    if (segDist(u, v, Pt{cx - s, cy - s}, Pt{cx + s, cy + s}) <= 4 || segDist(u, v, Pt{cx - s, cy + s}, Pt{cx + s, cy - s}) <= 4)
      return kWhite;
    return v < H / 2 ? kRed : kRedMid;
  });
}

// A cup: a round bowl with handles and engraved rings (one per cup of the row), a stem with a
// knob, and a stepped foot.
void trophy(Area a, int place, int rings) {
  const Metal& m = metal(place);
  const double w = a.w, h = a.h, cx = w / 2;
  const double y0 = h * 0.04, yb = h * 0.5, rx = w * 0.34;
  auto shade = [&](double f) {  // 0 left .. 1 right across the part
    return f < 0.12 ? m.mid : f < 0.3 ? m.light : f < 0.4 ? m.shine : f < 0.78 ? m.face : m.dark;
  };
  a.paint([&](double u, double v) -> int {
    const double dx = u - cx;
    // The bowl, its lip and its rings.
    if (v >= y0 && v <= yb) {
      const double t = (v - y0) / (yb - y0), half = rx * std::sqrt(std::max(0.0, 1 - t * t));
      if (std::fabs(dx) <= half) {
        for (int r = 0; r < rings; ++r)
          if (std::fabs(v - (y0 + h * 0.08 + r * h * 0.045)) < 0.7) return m.shine;
        return shade((dx + half) / (2 * half));
      }
    }
    if (v >= y0 - 2 && v < y0 && std::fabs(dx) <= rx + 1.5) return m.light;
    // Handles: half rings beside the bowl.
    for (int side = -1; side <= 1; side += 2) {
      const double hx = cx + side * (rx - 1), hy = y0 + h * 0.16;
      const double e = std::hypot((u - hx) / (w * 0.13), (v - hy) / (h * 0.12));
      if (side * (u - hx) > 0 && std::fabs(e - 1) * w * 0.13 < 1.6) return side < 0 ? m.mid : m.dark;
    }
    // Stem with a knob, then the foot and the plinth.
    if (v > yb && v <= h * 0.72) {
      const double half = std::fabs(v - h * 0.6) < h * 0.025 ? w * 0.1 : w * 0.05;
      if (std::fabs(dx) <= half) return shade((dx + half) / (2 * half));
    }
    if (v > h * 0.72 && v <= h * 0.8) {
      const double half = w * (0.08 + 0.22 * (v - h * 0.72) / (h * 0.08));
      if (std::fabs(dx) <= half) return shade((dx + half) / (2 * half));
    }
    if (v > h * 0.8 && v < h - 0.5 && std::fabs(dx) <= w * 0.34) {
      if (std::fabs(dx) <= w * 0.2 && v > h * 0.85 && v < h * 0.95) return m.light;  // the plate
      return std::fabs(dx) > w * 0.3 ? m.dark : m.mid;
    }
    return 0;
  });
}

}  // namespace

namespace mkdata {

void drawSystemRaceParts(Picture& sys) {
  for (int k = 0; k < 6; ++k) rankPlaque(Area{sys, 227, 80 + 24 * k, 29, 24}, k);
  retryToken(Area{sys, 204, 0, 28, 25});
  failureBanner(Area{sys, 0, 190, 153, 50});
}

Picture placeBannerPicture() {
  Picture p(242, 172, 0);
  const int at[3][2] = {{153, 0}, {0, 88}, {89, 88}};
  for (int k = 0; k < 3; ++k) placeBanner(Area{p, at[k][0], at[k][1], 89, 84}, k);
  return p;
}

Picture trophyPicture() {
  // Four rows (one per cup), three trophies a row; each row's cups carry one more ring.
  Picture p(207, 426, 0);
  const int rowY[4] = {0, 103, 197, 333}, rowH[4] = {103, 94, 136, 93}, cellW[4] = {61, 61, 69, 61};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < 3; ++k) trophy(Area{p, cellW[row] * k, rowY[row], cellW[row], rowH[row]}, k, row + 1);
  return p;
}

}  // namespace mkdata

// After the placeholder race tree (45), which writes blank panel pictures under the same names.
QX_MKDATA_GENERATOR("hud", 46, generateHud);
