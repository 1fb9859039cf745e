#include "tools/mkdata/menu_flight.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "datakit/noise.h"
#include "datakit/palette.h"
#include "datakit/pfm.h"
#include "datakit/tex.h"
#include "engine/core/maths.h"

namespace mkdata {
namespace {

// Page and cell plan of the menu texture file (cells are 64 x 64, 16 to a page).
constexpr int kGrassPage = 0, kForestPage = 1, kRockPage = 2, kRoadPage = 3, kWaterPage = 5, kPinePage = 6,
              kCliffPage = 7, kSnowPage = 8;
// Keyed cells the player blends as chroma-keyed: art with colour-0 gaps.
bool keyedCell(int page, int cell) {
  static const int keyed[][2] = {{1, 8},  {1, 12}, {1, 13}, {1, 15}, {2, 1},   {5, 11}, {5, 15},
                                 {6, 3},  {6, 4},  {6, 5},  {6, 8},  {6, 9},   {10, 4}, {12, 15},
                                 {13, 3}, {13, 4}, {13, 8}, {13, 9}, {13, 15}, {14, 10}};
  for (const auto& k : keyed)
    if (k[0] == page && k[1] == cell) return true;
  return false;
}

struct Rgb3 {
  double r, g, b;
};
Rgb3 mix(Rgb3 a, Rgb3 b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A tree (or reed, or bird) shape in a 64 x 64 cell: 1 inside, 0 a gap.
bool keyedShape(int page, int cell, int x, int y, const datakit::NoisePainter& n) {
  if (page == kRockPage) {  // a bird, wings spread
    double dx = std::abs(x - 32) / 28.0, dy = (y - 32) / 28.0;
    return dx < 1 && std::abs(dy - 0.35 * dx + 0.1 * dx * dx * 4) < 0.08 + 0.1 * (1 - dx);
  }
  if (page == kWaterPage) return (x % 9 < 2) && y > 10 + (n.smooth(x, 0, 8) >> 4);  // reeds
  // Conifers: a trunk and a cone with a ragged edge.
  if (y > 56) return std::abs(x - 32) < 3;
  double half = (y - 2) * 0.45 * (0.8 + 0.004 * ((cell * 37) % 50));
  double rag = (n.smooth(x, y, 4) - 128) / 40.0;
  return y > 2 && std::abs(x - 32) < half + rag;
}

Rgb3 pageColour(int page, int cell, int x, int y, int n) {
  double t = n / 255.0;
  switch (page) {
    case kGrassPage: return mix({40, 90, 30}, {110, 160, 60}, t * (0.7 + 0.02 * cell));
    case kForestPage: return mix({25, 55, 25}, {70, 110, 45}, t);
    case kRockPage: return mix({80, 78, 75}, {160, 155, 145}, t);
    case kRoadPage: {
      Rgb3 c = mix({55, 55, 60}, {95, 95, 100}, t);
      if (cell < 8 && std::abs(x - 32) < 2 && (y / 8) % 2 == 0) return {230, 230, 220};
      if (x < 3 || x > 60) return {200, 200, 190};
      return c;
    }
    case 4: return mix({90, 140, 210}, {190, 215, 240}, y / 63.0);
    case kWaterPage:
      if (cell >= 5 && cell <= 8) return ((x / 8 + y / 8) % 2) ? Rgb3{255, 0, 255} : Rgb3{0, 0, 0};
      if (cell == 1) {  // falling water: pale streaks down the cell, five across (it tiles)
        const double streak = 0.5 + 0.5 * std::sin(2 * kPi * 5 * x / 64.0 + n / 30.0);
        return mix({60, 120, 185}, {225, 240, 250}, streak * streak);
      }
      return mix({20, 60, 120}, {70, 130, 190}, t);
    case kPinePage: return mix({20, 50, 30}, {50, 100, 50}, t);
    case kCliffPage: return mix({70, 65, 60}, {130, 120, 110}, t * (y % 16 < 2 ? 0.5 : 1.0));
    case kSnowPage: return mix({200, 205, 215}, {250, 250, 255}, t);
    default: return mix({100 + page * 5.0, 90, 70}, {170, 150 + page * 3.0, 120}, t);
  }
}

Rgb3 keyedColour(int page, int x, int y, int n) {
  double t = n / 255.0;
  if (page == kRockPage) return mix({30, 30, 35}, {70, 70, 75}, t);
  if (page == kWaterPage) return mix({60, 90, 40}, {120, 140, 70}, t);
  if (y > 56) return {90, 60, 35};
  return mix({15, 50, 20}, {60, 120, 50}, t * (1.0 - x / 128.0));
}

// ---------------------------------------------------------------- the 3D scene
struct V3 {
  double x, y, z;  // y up
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

constexpr double kHalf = 2100.0;  // the bowl's size: its height grows with (r / kHalf)^2
constexpr double kWater = kMenuLakeLevel;
constexpr double kRoadRadius = kMenuRoadRadius;

double smoothstep(double a, double b, double x) {
  double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
// The angle from b to a, in -pi .. pi.
double angleBetween(double a, double b) { return std::remainder(a - b, 2 * kPi); }

// ---------------------------------------------------------------- the valley
// One mesh of rings round the lake, kColumns vertices each. Lake, shore, road, river and cliff are
// rows and columns of it, so that water and road lie on the ground and every piece shares its
// edges with its neighbours.
constexpr int kColumns = 72;
constexpr int kRiverColumn = 25;  // the river's middle column; its banks are the two beside it
constexpr double kRiverAngle = 2 * kPi * kRiverColumn / kColumns;
constexpr double kSpring = 2160.0;  // where the river rises
constexpr double kFallFoot = 1500.0, kFallTop = 1560.0;  // the cliff it falls over
constexpr double kFallHeight = 300.0;  // the plateau above it stands that much higher
constexpr double kCliffReach = 0.35;  // radians either side of the river where the cliff stands

// Rings: a radius, or a distance beyond the shore.
struct Ring {
  double radius;
  bool fromShore;
};
constexpr Ring kRings[] = {{0, false},    {300, false},  {0, true},     {40, true},    {110, true},   {920, false},
                           {1010, false}, {kRoadRadius - kMenuRoadHalfWidth, false},
                           {kRoadRadius + kMenuRoadHalfWidth, false},   {1290, false}, {1390, false},
                           {kFallFoot, false},           {kFallTop, false},            {1660, false},
                           {1780, false}, {1900, false}, {2030, false}, {kSpring, false},
                           {2300, false}, {2450, false}};
constexpr int kRingCount = int(sizeof kRings / sizeof kRings[0]);
constexpr int ringAt(double radius) {
  int i = 0;
  while (i < kRingCount && (kRings[i].fromShore || kRings[i].radius != radius)) ++i;
  return i;
}
constexpr int kShoreRing = 2, kRoadRow = ringAt(kRoadRadius - kMenuRoadHalfWidth), kFallRow = ringAt(kFallFoot);
static_assert(kRings[kShoreRing].fromShore && kRings[kShoreRing].radius == 0 && kRoadRow < kFallRow &&
              kFallRow + 1 < kRingCount && kRings[kFallRow + 1].radius == kFallTop);

// The lake's edge wanders in and out round the valley.
double shoreRadius(double angle) { return 620 + 45 * std::sin(3 * angle + 1) + 25 * std::sin(5 * angle + 2); }

// The river winds a little about its column (less toward its mouth, where the columns beside it
// come closest) and narrows toward its spring.
double riverMiddle(double r) { return kRiverAngle + 0.025 * smoothstep(700, 1000, r) * std::sin(r / 140); }
double riverHalfWidth(double r) {
  const double at[][2] = {{0, 55},        {700, 55},  {kRoadRadius, 45}, {kFallFoot, 36},
                          {kFallTop, 26}, {2030, 14}, {kSpring, 0}};
  for (size_t k = 1; k < sizeof at / sizeof at[0]; ++k)
    if (r <= at[k][0]) return at[k - 1][1] + (at[k][1] - at[k - 1][1]) * (r - at[k - 1][0]) / (at[k][0] - at[k - 1][0]);
  return 0;
}

double bowl(double r) { return 1100.0 * (r / kHalf) * (r / kHalf) - 60.0; }

// The land's height at (x, z): a bowl with rolling noise, calm by the shore and the river, the
// cliff across the river's course with a plateau above it, the road's ring levelled, and never
// below the shore's bank.
double groundHeight(double x, double z, const datakit::NoisePainter& n) {
  const double r = std::sqrt(x * x + z * z), angle = std::atan2(z, x), shore = shoreRadius(angle);
  if (r <= shore) return kWater;
  double calm = smoothstep(shore, shore + 250, r);
  const double bank = riverHalfWidth(r);
  calm *= smoothstep(bank, bank + 100, std::abs(angleBetween(angle, riverMiddle(r))) * r);
  double h = bowl(r) + (n.smooth(int(x / 20 + 4000), int(z / 20 + 4000), 16) - 128) * 0.9 * calm;
  const double across = std::abs(angleBetween(angle, kRiverAngle));
  if (across < kCliffReach) {
    const double w = std::cos(kPi / 2 * across / kCliffReach);
    // The plateau fades into the rim beyond the spring, so that the river falls all the way down.
    h += kFallHeight * w * w * smoothstep(kFallFoot, kFallTop, r) * (1 - smoothstep(2250, 2600, r));
  }
  const double d = std::abs(r - kRoadRadius);
  if (d < 220) {
    const double road = bowl(kRoadRadius) + 30;
    const double t = std::clamp((220 - d) / 120.0, 0.0, 1.0);
    h = h + (road - h) * t;
  }
  return std::max(h, kWater + 8 + 0.4 * (r - shore));
}

// Vertex (ring i, column j). The river's three columns leave their places to follow it.
V3 groundVertex(int i, int j, const datakit::NoisePainter& n) {
  j = ((j % kColumns) + kColumns) % kColumns;
  const Ring& ring = kRings[i];
  double angle = 2 * kPi * j / kColumns;
  double r = ring.fromShore ? shoreRadius(angle) + ring.radius : ring.radius;
  if (r == 0) return {0, kWater, 0};
  if (i >= kShoreRing && std::abs(j - kRiverColumn) <= 1 && r <= kSpring) {
    angle = riverMiddle(r) + (j - kRiverColumn) * riverHalfWidth(r) / r;
    if (ring.fromShore) r = shoreRadius(angle) + ring.radius;
  }
  const double x = r * std::cos(angle), z = r * std::sin(angle);
  return {x, i <= kShoreRing ? kWater : groundHeight(x, z, n), z};
}

struct GroundTri {
  V3 p[3];
  MenuSurface surface;
  datakit::PfmTriangleDef def;
  int sheet;  // the fall's additive cell drawn over it, or -1
  bool param;  // opcode 18
  double area;  // of its quad, for the trees
};

// Texels of a quad's corners (ring i, column j), (i, j + 1), (i + 1, j), (i + 1, j + 1).
struct QuadTexels {
  int page;
  double s[4], t[4];
};

// The ground, two triangles a quad: (i, j) (i, j+1) (i+1, j) and (i, j+1) (i+1, j+1) (i+1, j),
// both facing up.
std::vector<GroundTri> buildGround(const datakit::NoisePainter& n) {
  std::vector<std::vector<V3>> v(kRingCount);
  for (int i = 0; i < kRingCount; ++i)
    for (int j = 0; j <= kColumns; ++j) v[size_t(i)].push_back(groundVertex(i, j, n));
  std::vector<GroundTri> out;
  for (int i = 0; i + 1 < kRingCount; ++i)
    for (int j = 0; j < kColumns; ++j) {
      const V3 q[4] = {v[size_t(i)][size_t(j)], v[size_t(i)][size_t(j + 1)], v[size_t(i + 1)][size_t(j)],
                       v[size_t(i + 1)][size_t(j + 1)]};
      const bool river = i >= kShoreRing && (j == kRiverColumn - 1 || j == kRiverColumn) && kRings[i].radius < kSpring;
      MenuSurface surface = MenuSurface::kLand;
      if (i == kRoadRow) surface = MenuSurface::kRoad;
      else if (i < kShoreRing || river) surface = i == kFallRow ? MenuSurface::kFall : MenuSurface::kWater;
      // A whole cell a quad, s along the ring and t outward, so that the seamless cells join up;
      // the road's cell turns the other way (its markings run along t), half a cell a piece.
      QuadTexels tx{kGrassPage, {1, 62, 1, 62}, {1, 1, 62, 62}};
      int sheet = -1;
      const double h = (q[0].y + q[1].y + q[2].y + q[3].y) / 4;
      const double rise = std::max({q[0].y, q[1].y, q[2].y, q[3].y}) - std::min({q[0].y, q[1].y, q[2].y, q[3].y});
      const double run = std::hypot(q[2].x - q[0].x, q[2].z - q[0].z);
      const bool cliff =
          i == kFallRow && std::abs(angleBetween(2 * kPi * (j + 0.5) / kColumns, kRiverAngle)) < kCliffReach;
      int cell = (i * 7 + j * 3) % 16;
      switch (surface) {
        case MenuSurface::kRoad: {
          const double t0 = j % 2 ? 31.5 : 1, t1 = j % 2 ? 62 : 31.5;
          tx = {kRoadPage, {1, 1, 62, 62}, {t0, t1, t0, t1}};
          cell = 0;
          break;
        }
        case MenuSurface::kWater:
        case MenuSurface::kFall:
          tx.page = kWaterPage, cell = surface == MenuSurface::kFall ? 1 : 0;
          if (river) {  // across the river s runs bank to bank over its two columns
            const double s0 = j == kRiverColumn ? 31.5 : 1, s1 = j == kRiverColumn ? 62 : 31.5;
            tx.s[0] = tx.s[2] = s0, tx.s[1] = tx.s[3] = s1;
          }
          if (surface == MenuSurface::kFall) sheet = 6;  // the pale one of the level's four
          break;
        case MenuSurface::kLand:
          if (cliff && rise > 1.5 * run) tx.page = kCliffPage, cell = j % 16;
          else if (h > 1050) tx.page = kSnowPage, cell = (i + j) % 16;
          else if (h > 780)
            tx.page = (i + j) % 3 ? kRockPage : kCliffPage, cell = tx.page == kRockPage ? 2 + (i % 8) : j % 16;
          else if (h > 420) tx.page = kForestPage, cell = (i * 5 + j) % 8;
          break;
      }
      const double cx = (cell % 4) * 64, cy = (cell / 4) * 64;
      auto def = [&](int a, int b, int c) {
        auto st = [&](int k, double base, const double* w) { return uint16_t(std::lround((base + w[k]) * 256)); };
        return datakit::PfmTriangleDef{st(a, cx, tx.s), st(a, cy, tx.t), st(b, cx, tx.s), st(b, cy, tx.t),
                                       st(c, cx, tx.s), st(c, cy, tx.t), uint32_t(tx.page)};
      };
      const V3 across = q[1] - q[0], outward = q[2] - q[0];
      const double area = std::sqrt(dot(cross(across, outward), cross(across, outward)));
      const bool param = tx.page == kRockPage;
      // The centre's row and the river's spring, where columns meet, have triangles of no area.
      auto same = [](V3 a, V3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
      if (!same(q[0], q[1])) out.push_back({{q[0], q[1], q[2]}, surface, def(0, 1, 2), sheet, param, area});
      if (!same(q[2], q[3])) out.push_back({{q[1], q[3], q[2]}, surface, def(1, 3, 2), sheet, false, area});
    }
  return out;
}

struct Tri {
  V3 p[3];
  int def;      // triangle definition index
  bool param;   // opcode 18
};
struct FlatTri {
  V3 p[3];
  uint8_t colour;
  bool translucent;  // opcode 19
};
struct Sprite {
  V3 at;
  double radius;  // world half size
  int def;
};
struct Line {
  V3 a, b;
  uint8_t colour;
};

struct Definitions {
  std::vector<datakit::PfmTriangleDef> tris;
  std::map<std::tuple<int, int, int, int>, int> index;  // page, cell, half, flip
  std::map<std::tuple<uint32_t, int, int, int, int, int, int>, int> byTexels;
  std::vector<datakit::PfmSpriteDef> sprites;

  // Half 0: corners (0,0) (1,0) (0,1) of the cell; half 1: (1,0) (1,1) (0,1).
  int cellTri(int page, int cell, int half, int flip = 0) {
    auto key = std::make_tuple(page, cell, half, flip);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    int cx = (cell % 4) * 64, cy = (cell / 4) * 64;
    auto u = [&](int k) { return uint16_t((cx + (k ? 62 : 1)) * 256); };
    auto v = [&](int k) { return uint16_t((cy + (k ? 62 : 1)) * 256); };
    datakit::PfmTriangleDef d;
    if (half == 0) d = {u(0), v(0), u(1), v(0), u(0), v(1), uint32_t(page)};
    else d = {u(1), v(0), u(1), v(1), u(0), v(1), uint32_t(page)};
    if (flip) {
      std::swap(d.s1, d.s2);
      std::swap(d.t1, d.t2);
    }
    tris.push_back(d);
    return index[key] = int(tris.size() - 1);
  }
  int texels(const datakit::PfmTriangleDef& d) {
    auto key = std::make_tuple(d.page, d.s0, d.t0, d.s1, d.t1, d.s2, d.t2);
    auto it = byTexels.find(key);
    if (it != byTexels.end()) return it->second;
    tris.push_back(d);
    return byTexels[key] = int(tris.size() - 1);
  }
};

struct World {
  std::vector<Tri> tris;         // static textured
  std::vector<FlatTri> flats;    // static flat
  std::vector<Line> lines;
  std::vector<V3> trees;         // billboard feet
  std::vector<FlatTri> cabinFaces;
  std::vector<V3> lamps;
  V3 chimney{};  // the top of the cabin's chimney, where the smoke leaves
};

// Camera of frame f: a circle round the lake, looking ahead and a little in and down.
struct Camera {
  V3 eye, right, up, forward;
};
Camera cameraAt(int frame) {
  double a = 2 * kPi * frame / kMenuFlightPeriod;
  double radius = 1350.0 + 100.0 * std::sin(2 * a);
  V3 eye{radius * std::cos(a), 900.0 + 60.0 * std::sin(3 * a), radius * std::sin(a)};
  double look = a + kPi / 2 + 0.45;
  V3 forward{std::cos(look), -0.42, std::sin(look)};
  forward = forward * (1.0 / std::sqrt(dot(forward, forward)));
  V3 right = cross(forward, V3{0, 1, 0});
  right = right * (1.0 / std::sqrt(dot(right, right)));
  V3 up = cross(right, forward);
  return {eye, right, up, forward};
}

constexpr double kFocal = 420.0;
constexpr double kNear = 30.0;

struct Projected {
  double x, y, depth;
  bool ok;
};
Projected project(const Camera& c, V3 p) {
  V3 d = p - c.eye;
  double z = dot(d, c.forward);
  if (z < kNear) return {0, 0, z, false};
  double x = 320 + kFocal * dot(d, c.right) / z;
  double y = 200 - kFocal * dot(d, c.up) / z;
  bool ok = std::abs(x) < 3900 && std::abs(y) < 3900;
  return {x, y, z, ok};
}

bool offScreen(const Projected* p, int n) {
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (int i = 0; i < n; ++i) x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x), y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
  // The picture's pixels span 0..640 x 0..400: a triangle beginning inside the last column or row
  // still covers pixel centres there.
  return x1 < 0 || x0 > 640 || y1 < 0 || y0 > 400;
}

// The cabin across the lake: log walls under a gabled roof, a stone chimney at one end. Flat
// triangles, each face turned to look away from the cabin's middle.
const V3 kCabinAt{std::cos(5.0) * 1500, 0, std::sin(5.0) * 1500};
void addCabin(World& w, datakit::NearestColour& nearest, const datakit::NoisePainter& n) {
  const double yaw = 5.0 + kPi / 2;  // the ridge runs round the valley
  const V3 u{std::cos(yaw), 0, std::sin(yaw)}, v{-std::sin(yaw), 0, std::cos(yaw)}, up{0, 1, 0};
  const double hx = 55, hz = 38, wall = 50, rise = 38, eave = 8;
  double floor = 1e9;
  for (double a : {-hx, hx})
    for (double b : {-hz, hz}) {
      const V3 p = kCabinAt + u * a + v * b;
      floor = std::min(floor, groundHeight(p.x, p.z, n));
    }
  const V3 base{kCabinAt.x, floor - 6, kCabinAt.z};
  const V3 middle = base + up * (wall * 0.5);
  auto at = [&](double a, double b, double h) { return base + u * a + v * b + up * h; };
  auto face = [&](std::vector<V3> corners, uint8_t colour, V3 inside) {
    V3 c{0, 0, 0};
    for (const V3& p : corners) c = c + p * (1.0 / double(corners.size()));
    if (dot(cross(corners[1] - corners[0], corners[2] - corners[0]), c - inside) < 0)
      std::reverse(corners.begin(), corners.end());
    for (size_t k = 1; k + 1 < corners.size(); ++k)
      w.cabinFaces.push_back({{corners[0], corners[k], corners[k + 1]}, colour, false});
  };
  const uint8_t logs = nearest(122, 84, 50), logsShade = nearest(92, 62, 38), roof = nearest(70, 52, 44),
                roofShade = nearest(52, 40, 36), stone = nearest(118, 112, 106), stoneShade = nearest(88, 84, 80);
  face({at(-hx, -hz, 0), at(hx, -hz, 0), at(hx, -hz, wall), at(-hx, -hz, wall)}, logs, middle);
  face({at(-hx, hz, 0), at(hx, hz, 0), at(hx, hz, wall), at(-hx, hz, wall)}, logsShade, middle);
  for (double a : {-hx, hx})
    face({at(a, -hz, 0), at(a, hz, 0), at(a, hz, wall), at(a, 0, wall + rise), at(a, -hz, wall)},
         a < 0 ? logsShade : logs, middle);
  const V3 ridgeMiddle = at(0, 0, wall);
  for (double b : {-1.0, 1.0})
    face({at(-hx - eave, b * (hz + eave), wall - eave * rise / hz),
          at(hx + eave, b * (hz + eave), wall - eave * rise / hz), at(hx + eave, 0, wall + rise),
          at(-hx - eave, 0, wall + rise)},
         b < 0 ? roof : roofShade, ridgeMiddle);
  // The chimney rises through the roof near one gable.
  const double cx = hx - 16, half = 8, top = wall + rise + 26;
  const V3 chimneyMiddle = at(cx, 0, top - 10);
  face({at(cx - half, -half, top), at(cx + half, -half, top), at(cx + half, half, top), at(cx - half, half, top)},
       stone, chimneyMiddle);
  for (int side = 0; side < 4; ++side) {
    const double s[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    const double* a = s[side];
    const double* b = s[(side + 1) % 4];
    face({at(cx + a[0], a[1], wall + 12), at(cx + b[0], b[1], wall + 12), at(cx + b[0], b[1], top),
          at(cx + a[0], a[1], top)},
         side % 2 ? stone : stoneShade, chimneyMiddle);
  }
  w.chimney = at(cx, 0, top);
}

World buildWorld(Definitions& defs, datakit::NearestColour& nearest) {
  World w;
  datakit::NoisePainter n(777);
  const std::vector<GroundTri> ground = buildGround(n);
  for (const GroundTri& g : ground) {
    w.tris.push_back({{g.p[0], g.p[1], g.p[2]}, defs.texels(g.def), g.param});
    if (g.sheet >= 0) {
      // The fall's cells are drawn additively, each over the solid water triangle just before it.
      datakit::PfmTriangleDef d = g.def;
      const int dx = (g.sheet % 4) * 64 * 256, dy = (g.sheet / 4) * 64 * 256;
      d.s0 = uint16_t(d.s0 + dx), d.s1 = uint16_t(d.s1 + dx), d.s2 = uint16_t(d.s2 + dx);
      d.t0 = uint16_t(d.t0 + dy), d.t1 = uint16_t(d.t1 + dy), d.t2 = uint16_t(d.t2 + dy);
      w.tris.push_back({{g.p[0], g.p[1], g.p[2]}, defs.texels(d), false});
    }
  }
  // Trees on the forest and the grass, as many as the quads' sizes call for, none on the road's
  // verges or by the river.
  {
    datakit::NoisePainter scatter(778);
    int k = 0;
    for (const GroundTri& g : ground) {
      const int index = k++;
      if (g.surface != MenuSurface::kLand || (g.def.page != kForestPage && g.def.page != kGrassPage)) continue;
      const V3 c = (g.p[0] + g.p[1] + g.p[2]) * (1.0 / 3);
      const double r = std::sqrt(c.x * c.x + c.z * c.z);
      if (std::abs(r - kRoadRadius) < kMenuRoadHalfWidth + 90) continue;
      if (std::abs(angleBetween(std::atan2(c.z, c.x), riverMiddle(r))) * r < riverHalfWidth(r) + 70) continue;
      if (std::hypot(c.x - kCabinAt.x, c.z - kCabinAt.z) < 150) continue;  // the cabin's clearing
      const double share = g.area / (2 * 140.0 * 140.0);  // a triangle's share of the old grid's quads
      const int limit = g.def.page == kForestPage ? 150 : 40;
      if (scatter.lattice(index, 17) < limit * share) w.trees.push_back(c);
    }
  }
  // Foam where the fall meets the river: translucent flat triangles lying on the water across its
  // width, in colour 62, which the board draws in the palette plan's fixed white.
  for (int k = 0; k < 3; ++k) {
    const double r = kFallFoot - 6 - 16 * k, a = riverMiddle(r), half = (riverHalfWidth(r) - 4 - 6 * k) / r;
    auto at = [&](double angle, double rr) {
      const double x = std::cos(angle) * rr, z = std::sin(angle) * rr;
      return V3{x, groundHeight(x, z, n) + 3, z};
    };
    const V3 left = at(a - half, r), right = at(a + half, r), near = at(a, r - 10), far = at(a, r + 6);
    w.flats.push_back({{left, right, far}, 62, true});
    w.flats.push_back({{left, near, right}, 62, true});
  }
  // Far mountains: flat triangles in a ring beyond the terrain.
  for (int k = 0; k < 24; ++k) {
    double a0 = 2 * kPi * k / 24, a1 = 2 * kPi * (k + 1) / 24, am = (a0 + a1) / 2;
    double far = 5200, peak = 1500 + 500 * std::sin(k * 2.7);
    V3 p0{std::cos(a0) * far, 700, std::sin(a0) * far}, p1{std::cos(a1) * far, 700, std::sin(a1) * far};
    V3 top{std::cos(am) * far, peak, std::sin(am) * far};
    uint8_t c = nearest(90 + (k % 3) * 12, 100 + (k % 3) * 10, 130 + (k % 2) * 15);
    w.flats.push_back({{p0, top, p1}, c, false});
    w.flats.push_back({{p0, p1, top}, c, false});
  }
  // Lamps on posts along the road's outer verge, and a cabin with a chimney across the lake.
  const uint8_t post = nearest(55, 55, 60);
  for (int k = 0; k < 16; ++k) {
    double a = 2 * kPi * (k + 0.5) / 16, r = kRoadRadius + kMenuRoadHalfWidth + 30;
    const double x = std::cos(a) * r, z = std::sin(a) * r, foot = groundHeight(x, z, n);
    w.lamps.push_back({x, foot + 90, z});
    w.lines.push_back({{x, foot, z}, {x, foot + 84, z}, post});
  }
  // The bridge's rails where the road crosses the river, along both edges, and their end posts.
  const uint8_t rail = nearest(175, 175, 170);
  for (double r : {kRoadRadius - kMenuRoadHalfWidth + 3, kRoadRadius + kMenuRoadHalfWidth - 3}) {
    const double a = riverMiddle(r), half = (riverHalfWidth(r) + 20) / r;
    auto at = [&](double angle, double up) {
      const double x = std::cos(angle) * r, z = std::sin(angle) * r;
      return V3{x, groundHeight(x, z, n) + up, z};
    };
    for (int k = 0; k < 4; ++k) {  // a polyline that keeps to the road's curve
      const double a0 = a - half + 2 * half * k / 4, a1 = a - half + 2 * half * (k + 1) / 4;
      w.lines.push_back({at(a0, 12), at(a1, 12), rail});
    }
    w.lines.push_back({at(a - half, 0), at(a - half, 12), rail});
    w.lines.push_back({at(a + half, 0), at(a + half, 12), rail});
  }
  addCabin(w, nearest, n);
  return w;
}

// One frame's drawing, collected then sorted far to near.
struct Item {
  double depth;
  int kind;  // 0 textured, 1 flat, 2 sprite, 3 line
  int a, b, c;  // vertex indices of the frame
  int def;
  uint8_t colour;
  uint16_t scale;
  bool flag;
};

}  // namespace

std::vector<MenuSpriteKind> menuSpriteKinds() {
  auto cell = [](int page, int s0, int t0, int size, int half) {
    return datakit::PfmSpriteDef{int16_t(half),           int16_t(half),           uint16_t(s0),  uint16_t(t0),
                                 uint16_t(s0 + size - 1), uint16_t(t0 + size - 1), uint16_t(page)};
  };
  // Smoke: one cell of SMOKE darkens the picture under it by the texel's grey (its second copy,
  // 26), and the same cell lightens it three times by a quarter of that grey (25): together the
  // picture moves toward a light grey as far as the texel's grey, all through the puff. A darker
  // puff lightens once, and EXSMOKE's black smoke (28) darkens it a little more.
  const datakit::PfmSpriteDef darken = cell(26, 64, 64, 64, 24), lighten = cell(25, 64, 64, 64, 24);
  using R = MenuSpriteRole;
  return {
      // LIGHT's smallest glow (a white core, a warm rim) round BOOM's first frame, a brighter core.
      {R::kLamp, {cell(24, 0, 0, 64, 24), cell(27, 0, 0, 64, 24)}},
      {R::kSmoke, {darken, lighten, lighten, lighten}},
      {R::kDarkSmoke, {darken, cell(28, 64, 192, 64, 24), lighten}},
      {R::kTreeShadow, {cell(26, 0, 64, 64, 24)}},  // a SMOKE cell darkening
      {R::kSparkle, {cell(23, 0, 0, 42, 16)}},  // DIVSPR's smallest grey spark
      {R::kBird, {cell(kRockPage, 64, 0, 64, 16)}},  // a keyed cell, half translucent
  };
}

std::vector<MenuGroundTriangle> menuValleyGround() {
  std::vector<MenuGroundTriangle> out;
  for (const GroundTri& g : buildGround(datakit::NoisePainter(777))) {
    MenuGroundTriangle t{};
    for (int k = 0; k < 3; ++k) t.p[size_t(k)] = {g.p[k].x, g.p[k].y, g.p[k].z};
    t.surface = g.surface;
    t.texels = g.def;
    out.push_back(t);
  }
  return out;
}

std::vector<uint8_t> menuTexturePages(const datakit::Palette& palette) {
  datakit::NearestColour nearest(palette);
  datakit::NoisePainter n(4711);
  std::vector<std::vector<uint8_t>> pages;
  for (int page = 0; page < 16; ++page)
    pages.push_back(datakit::texPage([&](int x, int y) -> uint8_t {
      int cell = (y / 64) * 4 + x / 64, cx = x % 64, cy = y % 64;
      int noise = n.fractal(x + page * 256, y, 16);
      if (keyedCell(page, cell)) {
        if (!keyedShape(page, cell, cx, cy, n)) return 0;
        Rgb3 c = keyedColour(page, cx, cy, noise);
        return nearest(int(c.r), int(c.g), int(c.b));
      }
      Rgb3 c = pageColour(page, cell, cx, cy, noise);
      if (page == kWaterPage && cell >= 5 && cell <= 8 && c.r == 0) return 1;
      return nearest(int(c.r), int(c.g), int(c.b));
    }));
  return datakit::texFile(pages);
}

namespace {

// The sprite kinds' definitions, back to back, and where each kind's first layer is.
struct SpriteTable {
  std::vector<MenuSpriteKind> kinds;
  std::vector<datakit::PfmSpriteDef> defs;
  std::map<MenuSpriteRole, std::pair<int, const MenuSpriteKind*>> kindOf;  // first definition, kind
};
void fillSpriteTable(SpriteTable& t) {
  t.kinds = menuSpriteKinds();
  for (const MenuSpriteKind& k : t.kinds) {
    t.kindOf[k.role] = {int(t.defs.size()), &k};
    t.defs.insert(t.defs.end(), k.layers.begin(), k.layers.end());
  }
}

// The billboards' triangle definitions: keyed trees and a car-page hoarding.
struct Billboards {
  int tree[8][2];
  int hoarding[2], hoardingBack[2];
};
Billboards billboardDefinitions(Definitions& defs) {
  const int treeCells[][2] = {{kForestPage, 8}, {kForestPage, 12}, {kForestPage, 13}, {kForestPage, 15},
                              {kPinePage, 3},   {kPinePage, 4},    {kPinePage, 5},    {kPinePage, 8}};
  Billboards b{};
  for (int k = 0; k < 8; ++k)
    for (int h = 0; h < 2; ++h) b.tree[k][h] = defs.cellTri(treeCells[k][0], treeCells[k][1], h, 1);
  b.hoarding[0] = defs.cellTri(16, 0, 0, 1), b.hoarding[1] = defs.cellTri(16, 0, 1, 1);
  b.hoardingBack[0] = defs.cellTri(22, 3, 0), b.hoardingBack[1] = defs.cellTri(22, 3, 1);
  return b;
}

// One frame's vertices and drawing, seen from its camera.
struct FrameBuilder {
  const Camera cam;
  const SpriteTable& sprites;
  std::vector<datakit::PfmVertex> verts;
  std::vector<Item> items;
  // Vertices are shared between the triangles of a frame by their world position.
  std::map<std::tuple<long, long, long>, int> shared;

  int addVertex(const Projected& p) {
    verts.push_back({int16_t(std::lround(p.x * 8)), int16_t(std::lround(p.y * 8))});
    return int(verts.size() - 1);
  }
  int vertexOf(V3 p, Projected pr) {
    auto key = std::make_tuple(std::lround(p.x * 4), std::lround(p.y * 4), std::lround(p.z * 4));
    auto it = shared.find(key);
    if (it != shared.end()) return it->second;
    return shared[key] = addVertex(pr);
  }
  void triangle(const V3 (&p)[3], int kind, int def, uint8_t colour, bool flag, double bias) {
    V3 normal = cross(p[1] - p[0], p[2] - p[0]);
    if (dot(normal, cam.eye - p[0]) <= 0) return;  // back face
    Projected pr[3] = {project(cam, p[0]), project(cam, p[1]), project(cam, p[2])};
    for (const auto& q : pr)
      if (!q.ok) return;
    if (offScreen(pr, 3)) return;
    double depth = std::max({pr[0].depth, pr[1].depth, pr[2].depth}) + bias;
    const int a = vertexOf(p[0], pr[0]), b = vertexOf(p[1], pr[1]), c = vertexOf(p[2], pr[2]);
    items.push_back({depth, kind, a, b, c, def, colour, 0, flag});
  }
  // A sprite of a kind, radius: the world half size of its first layer; every layer at one
  // scale, so that a layer's own half size sets its size beside the others.
  void sprite(V3 at, double radius, MenuSpriteRole role, double bias) {
    Projected p = project(cam, at);
    if (!p.ok) return;
    const auto [first, kind] = sprites.kindOf.at(role);
    const double defHalf = kind->layers[0].halfWidth;
    double widest = 0;
    for (const datakit::PfmSpriteDef& d : kind->layers) widest = std::max(widest, double(d.halfWidth));
    const double half = kFocal * radius / p.depth, outer = half * widest / defHalf;
    if (half < 0.75 || outer > 300) return;
    Projected box[2] = {{p.x - outer, p.y - outer, 0, true}, {p.x + outer, p.y + outer, 0, true}};
    if (offScreen(box, 2)) return;
    double scale = std::clamp(256.0 * half / defHalf, 1.0, 65535.0);
    const int v = addVertex(p);
    // One depth for all the layers: the stable sort keeps them together and in order.
    for (size_t l = 0; l < kind->layers.size(); ++l)
      items.push_back({p.depth + bias, 2, v, 0, 0, first + int(l), 0, uint16_t(scale), false});
  }
  // A line with both ends on the screen.
  void line(const Line& l) {
    Projected a = project(cam, l.a), b = project(cam, l.b);
    if (!a.ok || !b.ok) return;
    auto inside = [](const Projected& p) { return p.x >= 0 && p.x <= 639 && p.y >= 0 && p.y <= 399; };
    if (!inside(a) || !inside(b)) return;
    const int va = addVertex(a), vb = addVertex(b);
    items.push_back({std::max(a.depth, b.depth) - 15, 3, va, vb, 0, 0, l.colour, 0, false});
  }
};

// Sky: flat bands behind everything.
void drawSky(FrameBuilder& b, const uint8_t (&sky)[3]) {
  for (int band = 0; band < 3; ++band) {
    double y0 = band * 70.0 - 40, y1 = y0 + 90;
    int p = b.addVertex({-40, y0, 0, true}), q = b.addVertex({680, y0, 0, true}),
        r = b.addVertex({-40, y1, 0, true}), s = b.addVertex({680, y1, 0, true});
    b.items.push_back({1e9 - band, 1, p, q, r, 0, sky[band], 0, false});
    b.items.push_back({1e9 - band, 1, q, s, r, 0, sky[band], 0, false});
  }
}

// The ground, the flat pieces and the cabin.
void drawScenery(FrameBuilder& b, const World& world) {
  for (const Tri& t : world.tris) b.triangle(t.p, 0, t.def, 0, t.param, 0);
  for (const FlatTri& t : world.flats) b.triangle(t.p, 1, 0, t.colour, t.translucent, t.translucent ? -20 : 0);
  for (const FlatTri& t : world.cabinFaces) b.triangle(t.p, 1, 0, t.colour, false, -10);
}

// Trees face the camera; each has a shadow at its foot.
void drawTrees(FrameBuilder& b, const World& world, const Billboards& boards) {
  for (size_t k = 0; k < world.trees.size(); ++k) {
    V3 foot = world.trees[k];
    double size = 70 + (k * 37) % 50;
    V3 side = b.cam.right * (size * 0.6);
    V3 up{0, size * 1.6, 0};
    V3 p0 = foot - side + up, p1 = foot + side + up, p2 = foot - side, p3 = foot + side;
    int kind = int(k % 8);
    V3 q0[3] = {p0, p2, p1};
    V3 q1[3] = {p1, p2, p3};
    b.triangle(q0, 0, boards.tree[kind][0], 0, false, -10);
    b.triangle(q1, 0, boards.tree[kind][1], 0, false, -10);
    b.sprite(foot + V3{0, 4, 0}, size * 0.5, MenuSpriteRole::kTreeShadow, -5);
  }
}

// A hoarding by the road, from the car pages, on both faces.
void drawHoarding(FrameBuilder& b, const Billboards& boards) {
  double a = 0.9;
  V3 base{std::cos(a) * (kRoadRadius - 140), 0, std::sin(a) * (kRoadRadius - 140)};
  datakit::NoisePainter n(777);
  base.y = groundHeight(base.x, base.z, n) + 40;
  V3 along{-std::sin(a) * 120, 0, std::cos(a) * 120}, up{0, 120, 0};
  V3 p0 = base - along + up, p1 = base + along + up, p2 = base - along, p3 = base + along;
  V3 f0[3] = {p0, p2, p1}, f1[3] = {p1, p2, p3}, b0[3] = {p0, p1, p2}, b1[3] = {p1, p3, p2};
  b.triangle(f0, 0, boards.hoarding[0], 0, false, 0);
  b.triangle(f1, 0, boards.hoarding[1], 0, true, 0);
  b.triangle(b0, 0, boards.hoardingBack[0], 0, false, 0);
  b.triangle(b1, 0, boards.hoardingBack[1], 0, false, 0);
}

// The moving sprites at a phase of the loop: lamps, smoke, sparkles and birds.
void drawSprites(FrameBuilder& b, const World& world, double phase) {
  // Lamps: small warm lights on their posts, flickering a little.
  for (size_t k = 0; k < world.lamps.size(); ++k) {
    double glow = 0.85 + 0.15 * std::sin(2 * kPi * (phase * 8 + k * 0.37));
    b.sprite(world.lamps[k], 14 * glow, MenuSpriteRole::kLamp, -30);
  }
  // Chimney smoke rises, spreads and drifts with the wind; a darker puff now and then.
  for (int k = 0; k < 8; ++k) {
    double t = std::fmod(phase * 12 + k / 8.0, 1.0);
    V3 at = world.chimney + V3{40 * t * t, 8 + 220 * t, -30 * t * t};
    b.sprite(at, 14 + 46 * t, k == 0 ? MenuSpriteRole::kDarkSmoke : MenuSpriteRole::kSmoke, 0);
  }
  // Sparkles on the lake and birds circling.
  for (int k = 0; k < 10; ++k) {
    double a = 2 * kPi * (k / 10.0 + phase * 2), r = 120 + 45 * k;  // inside the shore
    double on = std::sin(2 * kPi * (phase * 17 + k * 0.3));
    if (on > 0.3) b.sprite({std::cos(a) * r, kWater + 5, std::sin(a) * r}, 25, MenuSpriteRole::kSparkle, -2);
  }
  for (int k = 0; k < 3; ++k) {
    double a = 2 * kPi * (phase * 3 + k / 3.0);
    b.sprite({std::cos(a) * 700, 900.0 + 40 * k, std::sin(a) * 700 + 200}, 30, MenuSpriteRole::kBird, 0);
  }
}

// The lamps' posts and the bridge's rails.
void drawLines(FrameBuilder& b, const World& world) {
  for (const Line& l : world.lines) b.line(l);
}

// The frame's drawing far to near, as the file's opcodes.
datakit::PfmFrame encodeFrame(std::vector<Item>& items, int f) {
  std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) { return x.depth > y.depth; });
  datakit::PfmFrame frame;
  const uint8_t ignored[7] = {0, 0, 0, 0, 0, 0, uint8_t(f)};
  frame.skipped(ignored);
  for (const Item& it : items) {
    switch (it.kind) {
      case 0:
        if (it.flag) frame.texturedWithParameter(int16_t(it.a), int16_t(it.b), int16_t(it.c), int16_t(it.def));
        else frame.textured(int16_t(it.a), int16_t(it.b), int16_t(it.c), int16_t(it.def));
        break;
      case 1:
        if (it.flag) frame.translucent(int16_t(it.a), int16_t(it.b), int16_t(it.c), it.colour, uint8_t(f & 1));
        else frame.flat(int16_t(it.a), int16_t(it.b), int16_t(it.c), it.colour);
        break;
      case 2: frame.sprite(int16_t(it.def), it.scale, it.scale, int16_t(it.a)); break;
      case 3: frame.line(int16_t(it.a), int16_t(it.b), it.colour); break;
    }
  }
  return frame;
}

// Two halves of the loop; each switching call shows first + count, the last wraps to frame 0.
std::vector<datakit::PsqEntry> flightPlayList() {
  int half = kMenuFlightPeriod / 2;
  return {{0, uint32_t(half), 0}, {uint32_t(half + 1), uint32_t(kMenuFlightPeriod - half - 1), 0}};
}

}  // namespace

MenuFlight buildMenuFlight(const datakit::Palette& palette) {
  datakit::NearestColour nearest(palette);
  Definitions defs;
  const World world = buildWorld(defs, nearest);
  const Billboards boards = billboardDefinitions(defs);
  SpriteTable sprites;
  fillSpriteTable(sprites);
  datakit::PfmFile file;
  file.triangles(defs.tris).sprites(sprites.defs);
  const uint8_t sky[3] = {nearest(100, 150, 215), nearest(140, 180, 230), nearest(180, 205, 240)};
  MenuFlight out;
  for (int f = 0; f < kMenuFlightFrames; ++f) {
    FrameBuilder b{cameraAt(f), sprites, {}, {}, {}};
    drawSky(b, sky);
    drawScenery(b, world);
    drawTrees(b, world, boards);
    drawHoarding(b, boards);
    drawSprites(b, world, double(f % kMenuFlightPeriod) / kMenuFlightPeriod);
    drawLines(b, world);
    const datakit::PfmFrame frame = encodeFrame(b.items, f);
    file.vertices(b.verts).frame(frame);
    out.largestFramePayload = std::max(out.largestFramePayload, frame.bytes().size());
  }
  out.file = file.bytes();
  out.frames = kMenuFlightFrames;
  out.playList = flightPlayList();
  return out;
}

}  // namespace mkdata
