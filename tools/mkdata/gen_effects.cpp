// The effect pages GENERAL\{LIGHT, SMOKE, BOOM, EXSMOKE, DIVSPR}.TFX: one 256 x 256 page each,
// every frame rectangle the handlers name holding art with colour 0 round it, in the shared
// palette indices (greys 1..15 and 40..63, warm ramp 32..39, white 16), so that every track's
// palette shows them alike.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "datakit/bytes.h"
#include "datakit/noise.h"
#include "datakit/tex.h"
#include "tools/mkdata/generators.h"

namespace {

// A soft blob of radius r round (cx, cy); 0 outside. level(t) maps 0 (rim) .. 1 (centre).
template <class Level>
uint8_t blob(int x, int y, double cx, double cy, double r, const datakit::NoisePainter& n, Level level) {
  double dx = x - cx, dy = y - cy;
  double d = std::sqrt(dx * dx + dy * dy);
  double wobble = (n.smooth(x, y, 8) - 128) / 128.0 * r * 0.18;
  if (d > r + wobble || r <= 0) return 0;
  double t = 1.0 - d / std::max(1.0, r + wobble);
  return level(std::clamp(t, 0.0, 1.0));
}

uint8_t grey(double t) { return uint8_t(40 + std::clamp(int(t * 23), 0, 23)); }
uint8_t warm(double t) { return uint8_t(32 + std::clamp(int(t * 6), 0, 5)); }

// 64 x 64 cells, one texel of colour 0 round each.
uint8_t cellArt(int x, int y, const datakit::NoisePainter& n, uint8_t (*art)(int cell, int cx, int cy, const datakit::NoisePainter&)) {
  int cx = x % 64, cy = y % 64;
  if (cx == 0 || cy == 0 || cx == 63 || cy == 63) return 0;
  return art((y / 64) * 4 + x / 64, cx, cy, n);
}

uint8_t lightArt(int cell, int x, int y, const datakit::NoisePainter& n) {
  // Cells 0..4 additive glows (lamps, sparks, flares), the rest sparkles and drops.
  double r = cell < 5 ? 22 + cell * 2 : 10 + (cell % 4) * 4;
  return blob(x, y, 32, 32, r, n, [&](double t) { return t > 0.6 ? uint8_t(16) : cell < 5 ? warm(t + 0.3) : grey(t + 0.4); });
}
uint8_t smokeArt(int cell, int x, int y, const datakit::NoisePainter& n) {
  double r = 12 + (cell % 8) * 2.5;
  return blob(x, y, 32, 32, r, n, [&](double t) { return grey(0.2 + 0.6 * t); });
}
uint8_t boomArt(int cell, int x, int y, const datakit::NoisePainter& n) {
  // 16 fireball frames: growing, then burning out to dark.
  double r = 8 + cell * 1.6;
  return blob(x, y, 32, 32, r, n, [&](double t) {
    double heat = t * (1.0 - cell / 20.0);
    return heat > 0.55 ? uint8_t(16) : heat > 0.2 ? warm(heat * 1.6) : grey(0.3 + heat);
  });
}
uint8_t exsmokeArt(int cell, int x, int y, const datakit::NoisePainter& n) {
  // Cells 0..6 flame, 7 a grey puff, 8..15 black smoke.
  double r = 10 + (cell % 8) * 2.5;
  return blob(x, y, 32, 32, r, n, [&](double t) {
    if (cell < 7) return t > 0.5 ? uint8_t(37) : warm(t + 0.2);
    if (cell == 7) return grey(0.5 + t * 0.3);
    return uint8_t(40 + int(t * 6));
  });
}

uint8_t divArt(int x, int y, const datakit::NoisePainter& n) {
  // 42-texel cells in rows 0 and 1 (debris, sparks, parts), the ninth frame and the single frame
  // below them, splash drops on the 64-texel grid from (65, 65).
  if (y < 84 && x < 168) {
    int cx = x % 42, cy = y % 42;
    if (cx == 0 || cy == 0 || cx == 41 || cy == 41) return 0;
    int cell = (y / 42) * 4 + x / 42;
    return blob(cx, cy, 21, 21, 9 + cell, n, [&](double t) { return cell % 2 ? warm(t + 0.2) : grey(0.3 + t * 0.6); });
  }
  if (x >= 33 && x <= 66 && y >= 84 && y <= 117)
    return blob(x, y, 49.5, 100.5, 15, n, [](double t) { return grey(0.4 + t * 0.5); });
  // The snow flake (0, 117)-(31, 148), which model 7's antenna tip shares: white with a grey rim.
  if (x <= 31 && y >= 117 && y < 148) {
    const double dx = x - 15.5, dy = y - 132.5, d = std::sqrt(dx * dx + dy * dy);
    const bool arm = std::fabs(dx) < 1.6 || std::fabs(dy) < 1.6 || std::fabs(std::fabs(dx) - std::fabs(dy)) < 1.6;
    if (d <= 5 || (arm && d <= 13)) return uint8_t(16);
    if (d <= 7 || (arm && d <= 14.5)) return uint8_t(60);
    return 0;
  }
  // The turbo flame (0, 148)-(33, 181), drawn half translucent: a yellow-white core in orange,
  // red at the rim.
  if (x <= 33 && y >= 148 && y <= 181)
    return blob(x, y, 16.5, 164.5, 15, n, [](double t) {
      return t > 0.7 ? uint8_t(39) : t > 0.5 ? uint8_t(37) : t > 0.3 ? uint8_t(36) : t > 0.15 ? uint8_t(35) : uint8_t(34);
    });
  if ((x >= 65 && y >= 65) || y >= 129) {
    int cx = x % 64, cy = y % 64;
    if (cx == 0 || cy == 0) return 0;
    return blob(cx, cy, 32, 36, 20 + (x / 64) * 2, n, [](double t) { return t > 0.7 ? uint8_t(16) : uint8_t(44 + int(t * 14)); });
  }
  return 0;
}

bool generateEffects(const std::string& root) {
  datakit::NoisePainter n(77, 0);
  struct Page {
    const char* name;
    uint8_t (*art)(int, int, int, const datakit::NoisePainter&);
  };
  const Page pages[] = {{"LIGHT", lightArt}, {"SMOKE", smokeArt}, {"BOOM", boomArt}, {"EXSMOKE", exsmokeArt}};
  for (const Page& p : pages) {
    auto page = datakit::texPage([&](int x, int y) { return cellArt(x, y, n, p.art); });
    if (!datakit::writeFile(mkdata::hostPath(root, std::string("GENERAL\\") + p.name + ".TFX"), page)) return false;
  }
  auto div = datakit::texPage([&](int x, int y) { return divArt(x, y, n); });
  return datakit::writeFile(mkdata::hostPath(root, "GENERAL\\DIVSPR.TFX"), div);
}

}  // namespace

QX_MKDATA_GENERATOR("effects", 56, generateEffects);
