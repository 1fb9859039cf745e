#include "tools/mkdata/menu_flight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include "datakit/noise.h"
#include "datakit/palette.h"
#include "datakit/pfm.h"
#include "datakit/tex.h"
#include "engine/core/maths.h"
#include "tools/mkdata/glyphs.h"

namespace mkdata {
namespace {

// Page and cell plan of the menu texture file (cells are 64 x 64, 16 to a page).
constexpr int kGrassPage = 0, kForestPage = 1, kRockPage = 2, kRoadPage = 3, kWaterPage = 5, kPinePage = 6,
              kCliffPage = 7, kSnowPage = 8, kSignPage = 9;
// The road's cell (with cell 4 below it one strip two cells long: the noise tiles every 64
// texels) and the bridge's deck; the fall's water in four phases of its flow, each a quarter
// cell further down.
constexpr int kRoadCell = 0, kDeckCell = 8;
constexpr int kFallCells[4] = {1, 2, 3, 4};
// The sign by the road: its face across cells 0 and 1 (128 x 64), its back boards in cell 2.
constexpr int kSignFaceCell = 0, kSignBackCell = 2;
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

// Falling water, phase 0..3 of its flow: three pale streaks of uneven widths down the cell (the
// fall is narrow on the screen: finer ones would alias into a lattice), each broken along its
// length at its own places, every phase the one before moved a quarter cell down (row 1 is the
// fall's foot, row 62 its lip); white foam at the foot and the smooth lip at the top stay where
// they are. The streaks tile across and down.
Rgb3 fallColour(int phase, int x, int y) {
  const double across = 2 * kPi * x / 64.0, along = 2 * kPi * ((y + 16 * phase) & 63) / 64.0;
  const double bent = 3 * across + 0.9 * std::sin(across);
  const double streak = 0.5 + 0.5 * std::sin(bent);
  const int which = int(std::floor(bent / (2 * kPi) + 10)) % 3;  // the streak x lies in
  const double broken = 0.5 + 0.5 * std::sin((1 + which % 2) * along + 2.1 * which + 0.5 * std::sin(2 * along));
  double white = std::clamp(0.25 + 0.75 * streak * (0.45 + 0.55 * broken), 0.0, 1.0);
  if (y < 7) white = std::max(0.3 + 0.7 * streak, 1.0 - y / 9.0);  // foam where it lands
  if (y > 58) white = 0.35 + 0.15 * streak;  // the smooth lip it pours over
  return mix({36, 76, 128}, {205, 220, 236}, white);
}

// Rock: beds a quarter cell deep that bend across it, each broken by a few slanting joints at
// its own places, the top of each bed catching the light and its foot in shade, lichen in
// patches. It tiles.
Rgb3 cliffColour(int cell, int x, int y, int n) {
  const double t = n / 255.0;
  const double bent = y + 2.5 * std::sin(2 * kPi * x / 32.0 + cell) + 1.5 * std::sin(2 * kPi * 3 * x / 64.0);
  const int bed = int(std::floor(bent / 16)), inBed = int(bent - 16 * bed);
  const int which = (bed % 4 + 4) % 4;
  Rgb3 c = mix({74, 70, 66}, {138, 130, 120}, t);
  const int slant = which % 3 - 1, joint = ((x + slant * inBed + which * 29 + cell * 11) % 64 + 64) % 64;
  if (joint % 27 == 0 && joint < 60) return mix(c, {36, 34, 32}, 0.55);
  if (inBed == 0) return mix(c, {40, 38, 36}, 0.5);
  if (inBed <= 2) c = mix(c, {186, 180, 168}, 0.3);
  else if (inBed >= 13) c = mix(c, {44, 42, 40}, 0.3);
  if (n > 170) c = mix(c, {96, 112, 62}, 0.4);
  return c;
}

// The sign's face, 128 x 64: SKIDORA in red on white over a chequered band, in a dark frame.
Rgb3 signFaceColour(int x, int y) {
  if (x < 3 || x > 124 || y < 3 || y > 60) return {58, 48, 40};
  static const char kWord[] = "SKIDORA";
  int width = -2;
  for (const char* c = kWord; *c; ++c) width += 2 * int(std::strlen(patternOf(*c)->rows[2])) + 2;
  int at = (128 - width) / 2;
  for (const char* c = kWord; *c; ++c) {
    const Pattern* p = patternOf(*c);
    const int w = int(std::strlen(p->rows[2]));
    const int col = (x - at) / 2, row = (y - 9) / 2 + 2;
    if (x >= at && col < w && y >= 9 && row <= 8 && p->rows[row][col] == '#') return {205, 28, 28};
    at += 2 * w + 2;
  }
  if (y >= 33 && y <= 35) return {205, 28, 28};
  if (y >= 40 && y <= 55) return ((x - 4) / 8 + (y - 40) / 8) % 2 ? Rgb3{22, 22, 24} : Rgb3{240, 240, 236};
  return {236, 234, 226};
}

// The sign's back: weathered boards on two battens.
Rgb3 signBackColour(int x, int y, int n) {
  Rgb3 c = mix({86, 74, 60}, {132, 118, 96}, n / 255.0);
  if (x % 8 == 0) c = mix(c, {40, 34, 28}, 0.6);
  if ((y >= 12 && y <= 17) || (y >= 46 && y <= 51)) c = mix(c, {60, 50, 40}, 0.5);
  return c;
}

Rgb3 pageColour(int page, int cell, int x, int y, int n) {
  double t = n / 255.0;
  switch (page) {
    case kGrassPage: return mix({40, 90, 30}, {110, 160, 60}, t * (0.7 + 0.02 * cell));
    case kForestPage: return mix({25, 55, 25}, {70, 110, 45}, t);
    case kRockPage: return mix({80, 78, 75}, {160, 155, 145}, t);
    case kRoadPage: {
      Rgb3 c = cell == kDeckCell ? mix({118, 116, 110}, {168, 165, 156}, t) : mix({55, 55, 60}, {95, 95, 100}, t);
      if (cell < 8 || cell == kDeckCell) {
        if (std::abs(x - 32) < 2 && (y / 8) % 2 == 0) return {230, 230, 220};
      }
      if (x < 3 || x > 60) return {200, 200, 190};
      if (cell == kDeckCell && y % 16 == 0) return {78, 76, 72};  // the joints between the deck's slabs
      return c;
    }
    case 4: return mix({90, 140, 210}, {190, 215, 240}, y / 63.0);
    case kWaterPage:
      if (cell >= 5 && cell <= 8) return ((x / 8 + y / 8) % 2) ? Rgb3{255, 0, 255} : Rgb3{0, 0, 0};
      if (cell >= kFallCells[0] && cell <= kFallCells[3]) return fallColour(cell - kFallCells[0], x, y);
      return mix({20, 60, 120}, {70, 130, 190}, t);
    case kPinePage: return mix({20, 50, 30}, {50, 100, 50}, t);
    case kCliffPage: return cliffColour(cell, x, y, n);
    case kSnowPage: return mix({200, 205, 215}, {250, 250, 255}, t);
    case kSignPage:
      if (cell == kSignFaceCell || cell == kSignFaceCell + 1) return signFaceColour((cell - kSignFaceCell) * 64 + x, y);
      if (cell == kSignBackCell) return signBackColour(x, y, n);
      [[fallthrough]];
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
std::array<std::array<double, 3>, 3> toPoints(const V3 (&p)[3]) {
  return {{{p[0].x, p[0].y, p[0].z}, {p[1].x, p[1].y, p[1].z}, {p[2].x, p[2].y, p[2].z}}};
}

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
          cell = kRoadCell;
          // The river's columns are narrower than the rest and the ones beside them wider: over
          // those four, two cells spread evenly by angle keep the markings' spacing. The two
          // over the water are the bridge's deck.
          if (j >= kRiverColumn - 2 && j <= kRiverColumn + 1) {
            const double first = 2 * kPi * (kRiverColumn - 2) / kColumns, span = 2 * kPi * 4 / kColumns;
            for (int k = 0; k < 4; ++k)
              tx.t[k] = 31.5 + 128 * (std::atan2(q[k].z, q[k].x) - first) / span - (j == kRiverColumn - 2 ? 0 : 64);
            if (j != kRiverColumn - 2 && j != kRiverColumn + 1) cell = kDeckCell;
          }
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
  int flow[4] = {-1, -1, -1, -1};  // the fall's: its definition in each phase of the water's flow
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
  std::vector<FlatTri> solids;  // the cabin's and the bridge's faces
  std::vector<MenuPiece> pieces;  // the sign's and the bridge's, for the checks
  struct {
    std::vector<Tri> board;  // both faces
    std::vector<FlatTri> posts;  // behind the board
    V3 centre, facing;  // the side with the picture faces `facing`
  } sign;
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

// A flat face as a fan of triangles, turned to look away from `inside`.
void addFace(std::vector<FlatTri>& out, std::vector<V3> corners, uint8_t colour, V3 inside) {
  V3 c{0, 0, 0};
  for (const V3& p : corners) c = c + p * (1.0 / double(corners.size()));
  if (dot(cross(corners[1] - corners[0], corners[2] - corners[0]), c - inside) < 0)
    std::reverse(corners.begin(), corners.end());
  for (size_t k = 1; k + 1 < corners.size(); ++k)
    out.push_back({{corners[0], corners[k], corners[k + 1]}, colour, false});
}

// A block standing on the four corners of its foot (in turn round it; their heights are not
// used) from `bottom` to `top`: its sides (those `sides` names, bit k the side from corner k to
// k + 1) in the two colours by turns, and its top when `topColour` is given.
void addBlock(std::vector<FlatTri>& out, const std::array<V3, 4>& foot, double bottom, double top, uint8_t light,
              uint8_t dark, int topColour, unsigned sides = 15) {
  auto at = [&](int k, double h) { return V3{foot[size_t(k % 4)].x, h, foot[size_t(k % 4)].z}; };
  const V3 middle =
      (at(0, bottom) + at(1, bottom) + at(2, bottom) + at(3, bottom)) * 0.25 + V3{0, (top - bottom) / 2, 0};
  if (topColour >= 0) addFace(out, {at(0, top), at(1, top), at(2, top), at(3, top)}, uint8_t(topColour), middle);
  for (int k = 0; k < 4; ++k)
    if (sides & (1u << k))
      addFace(out, {at(k, bottom), at(k + 1, bottom), at(k + 1, top), at(k, top)}, k % 2 ? dark : light, middle);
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
  auto face = [&](std::vector<V3> corners, uint8_t colour, V3 inside) { addFace(w.solids, corners, colour, inside); };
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

// The bridge where the road crosses the river: along each edge of the deck a stone parapet from
// bank to bank, a pier block higher than it at each end.
void addBridge(World& w, datakit::NearestColour& nearest, const datakit::NoisePainter& n) {
  const uint8_t top = nearest(184, 178, 168), light = nearest(146, 140, 132), dark = nearest(108, 104, 98);
  for (int edge = 0; edge < 2; ++edge) {
    const double r = edge ? kRoadRadius + kMenuRoadHalfWidth : kRoadRadius - kMenuRoadHalfWidth;
    const double r0 = edge ? r - 9 : r, r1 = edge ? r : r + 9;  // on the deck, at its edge
    const double a = riverMiddle(r), reach = (riverHalfWidth(r) + 24) / r, pier = 14 / r;
    auto corner = [&](double radius, double angle) {
      return V3{std::cos(angle) * radius, 0, std::sin(angle) * radius};
    };
    auto foot = [&](double a0, double a1, double grow) {
      return std::array<V3, 4>{corner(r0 - grow, a0), corner(r1 + grow, a0), corner(r1 + grow, a1),
                               corner(r0 - grow, a1)};
    };
    const V3 mid = corner(r, a);
    const double deck = groundHeight(mid.x, mid.z, n);
    MenuPiece piece{MenuPieceKind::kParapet, edge, {}, {}};
    const size_t first = w.solids.size();
    // The wall between the piers (its ends are inside them), then the piers.
    const std::array<V3, 4> wall = foot(a - reach + pier, a + reach - pier, 0);
    addBlock(w.solids, wall, deck, deck + 16, light, dark, top, 5);
    for (double end : {a - reach, a + reach - 2 * pier}) {
      const std::array<V3, 4> block = foot(end, end + 2 * pier, 2);
      addBlock(w.solids, block, deck, deck + 28, light, dark, top);
    }
    for (size_t k = first; k < w.solids.size(); ++k) piece.triangles.push_back(toPoints(w.solids[k].p));
    w.pieces.push_back(piece);
  }
}

// A sign by the road, facing it: a board on two posts, its picture toward the road and weathered
// boards behind, high enough over the ground under it that the posts show.
void addSign(World& w, Definitions& defs, datakit::NearestColour& nearest, const datakit::NoisePainter& n) {
  const double a = 0.9, radius = kRoadRadius - 140, half = 105, height = 100;
  const V3 out{std::cos(a), 0, std::sin(a)}, along{-std::sin(a), 0, std::cos(a)};
  const V3 centre = out * radius;
  double ground = -1e9;
  for (int k = 0; k <= 8; ++k) {
    const V3 p = centre + along * (half * (k - 4) / 4.0);
    ground = std::max(ground, groundHeight(p.x, p.z, n));
  }
  const double bottom = ground + 45, top = bottom + height;
  auto at = [&](double side, double h) { return V3{centre.x + along.x * side, h, centre.z + along.z * side}; };
  // Seen from the road the viewer's right is -along: the picture's left edge is at +along.
  const V3 tl = at(half, top), tr = at(-half, top), bl = at(half, bottom), br = at(-half, bottom);
  auto board = [&](const V3(&q)[4], V3 facing, int page, double s0, double s1, double t0, double t1, MenuPiece& piece) {
    // q: top left, top right, bottom left, bottom right as the side it shows is seen.
    const double s[4] = {s0, s1, s0, s1}, t[4] = {t0, t0, t1, t1};
    const int corners[2][3] = {{0, 2, 1}, {1, 2, 3}};
    for (const auto& c : corners) {
      int order[3] = {c[0], c[1], c[2]};
      if (dot(cross(q[order[1]] - q[order[0]], q[order[2]] - q[order[0]]), facing) < 0) std::swap(order[1], order[2]);
      auto st = [&](double v) { return uint16_t(std::lround(v * 256)); };
      const datakit::PfmTriangleDef d{st(s[order[0]]), st(t[order[0]]), st(s[order[1]]), st(t[order[1]]),
                                      st(s[order[2]]), st(t[order[2]]), uint32_t(page)};
      Tri tri{{q[order[0]], q[order[1]], q[order[2]]}, defs.texels(d), false};
      w.sign.board.push_back(tri);
      piece.triangles.push_back(toPoints(tri.p));
      piece.texels.push_back(d);
    }
  };
  MenuPiece face{MenuPieceKind::kSignBoard, 0, {}, {}};
  const double fx = (kSignFaceCell % 4) * 64, fy = (kSignFaceCell / 4) * 64;
  const double bx = (kSignBackCell % 4) * 64, by = (kSignBackCell / 4) * 64;
  board({tl, tr, bl, br}, out, kSignPage, fx + 1, fx + 126, fy + 1, fy + 62, face);
  board({tr, tl, br, bl}, out * -1, kSignPage, bx + 1, bx + 62, by + 1, by + 62, face);
  w.pieces.push_back(face);
  // The posts, behind the board, from under the ground to just below its top.
  const uint8_t light = nearest(92, 72, 52), dark = nearest(64, 50, 38);
  for (int k = 0; k < 2; ++k) {
    const V3 p = centre + along * (k ? -72.0 : 72.0) - out * 7;
    const std::array<V3, 4> foot{p + along * 5 + out * 5, p - along * 5 + out * 5, p - along * 5 - out * 5,
                                 p + along * 5 - out * 5};
    double low = 1e9;
    for (const V3& f : foot) low = std::min(low, groundHeight(f.x, f.z, n));
    MenuPiece post{MenuPieceKind::kSignPost, k, {}, {}};
    const size_t first = w.sign.posts.size();
    addBlock(w.sign.posts, foot, low - 8, top - 4, light, dark, -1);
    for (size_t j = first; j < w.sign.posts.size(); ++j) post.triangles.push_back(toPoints(w.sign.posts[j].p));
    w.pieces.push_back(post);
  }
  w.sign.centre = centre + V3{0, (bottom + top) / 2, 0};
  w.sign.facing = out;
}

World buildWorld(Definitions& defs, datakit::NearestColour& nearest) {
  World w;
  datakit::NoisePainter n(777);
  const std::vector<GroundTri> ground = buildGround(n);
  for (const GroundTri& g : ground) {
    w.tris.push_back({{g.p[0], g.p[1], g.p[2]}, defs.texels(g.def), g.param});
    if (g.surface == MenuSurface::kFall) {
      // The water's flow: the same corners on each phase's cell.
      for (int k = 0; k < 4; ++k) {
        datakit::PfmTriangleDef d = g.def;
        const int dx = (kFallCells[k] % 4 - kFallCells[0] % 4) * 64 * 256,
                  dy = (kFallCells[k] / 4 - kFallCells[0] / 4) * 64 * 256;
        d.s0 = uint16_t(d.s0 + dx), d.s1 = uint16_t(d.s1 + dx), d.s2 = uint16_t(d.s2 + dx);
        d.t0 = uint16_t(d.t0 + dy), d.t1 = uint16_t(d.t1 + dy), d.t2 = uint16_t(d.t2 + dy);
        w.tris.back().flow[k] = defs.texels(d);
      }
    }
    if (g.sheet >= 0) {
      // The fall's cells are drawn additively, each over the solid water triangle just before it:
      // the same corners moved from the fall's cell onto the sheet's.
      datakit::PfmTriangleDef d = g.def;
      const int from = kFallCells[0];
      const int dx = (g.sheet % 4 - from % 4) * 64 * 256, dy = (g.sheet / 4 - from / 4) * 64 * 256;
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
  // Lamps on posts along the road's outer verge, the bridge, the sign, and a cabin with a chimney
  // across the lake.
  const uint8_t post = nearest(55, 55, 60);
  for (int k = 0; k < 16; ++k) {
    double a = 2 * kPi * (k + 0.5) / 16, r = kRoadRadius + kMenuRoadHalfWidth + 30;
    const double x = std::cos(a) * r, z = std::sin(a) * r, foot = groundHeight(x, z, n);
    w.lamps.push_back({x, foot + 90, z});
    w.lines.push_back({{x, foot, z}, {x, foot + 84, z}, post});
  }
  addBridge(w, nearest, n);
  addSign(w, defs, nearest, n);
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

std::vector<MenuPiece> menuValleyPieces() {
  const datakit::Palette palette = datakit::demoPalette();
  datakit::NearestColour nearest(palette);
  Definitions defs;
  return buildWorld(defs, nearest).pieces;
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

// The billboards' triangle definitions: keyed trees.
struct Billboards {
  int tree[8][2];
};
Billboards billboardDefinitions(Definitions& defs) {
  const int treeCells[][2] = {{kForestPage, 8}, {kForestPage, 12}, {kForestPage, 13}, {kForestPage, 15},
                              {kPinePage, 3},   {kPinePage, 4},    {kPinePage, 5},    {kPinePage, 8}};
  Billboards b{};
  for (int k = 0; k < 8; ++k)
    for (int h = 0; h < 2; ++h) b.tree[k][h] = defs.cellTri(treeCells[k][0], treeCells[k][1], h, 1);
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
  // Drawn at the depth of its farthest corner and `bias`, or at `*fixed` when given.
  void triangle(const V3 (&p)[3], int kind, int def, uint8_t colour, bool flag, double bias,
                const double* fixed = nullptr) {
    V3 normal = cross(p[1] - p[0], p[2] - p[0]);
    if (dot(normal, cam.eye - p[0]) <= 0) return;  // back face
    Projected pr[3] = {project(cam, p[0]), project(cam, p[1]), project(cam, p[2])};
    for (const auto& q : pr)
      if (!q.ok) return;
    if (offScreen(pr, 3)) return;
    const double depth = fixed ? *fixed : std::max({pr[0].depth, pr[1].depth, pr[2].depth}) + bias;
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

// The ground with the fall in its phase of the flow, the flat pieces, the cabin and the bridge.
void drawScenery(FrameBuilder& b, const World& world, int flow) {
  for (const Tri& t : world.tris) b.triangle(t.p, 0, t.flow[0] >= 0 ? t.flow[flow] : t.def, 0, t.param, 0);
  for (const FlatTri& t : world.flats) b.triangle(t.p, 1, 0, t.colour, t.translucent, t.translucent ? -20 : 0);
  for (const FlatTri& t : world.solids) b.triangle(t.p, 1, 0, t.colour, false, -10);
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

// The sign: its board and its posts at the board's depth, the side toward the camera last.
void drawSign(FrameBuilder& b, const World& world) {
  const auto& sign = world.sign;
  double depth = -1e9;
  for (const Tri& t : sign.board)
    for (const V3& p : t.p) depth = std::max(depth, dot(p - b.cam.eye, b.cam.forward));
  auto board = [&] {
    for (const Tri& t : sign.board) b.triangle(t.p, 0, t.def, 0, false, 0, &depth);
  };
  auto posts = [&] {
    for (const FlatTri& t : sign.posts) b.triangle(t.p, 1, 0, t.colour, false, 0, &depth);
  };
  if (dot(b.cam.eye - sign.centre, sign.facing) > 0) posts(), board();
  else board(), posts();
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

// The lamps' posts.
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
    drawScenery(b, world, f % kMenuFlightPeriod % 4);
    drawTrees(b, world, boards);
    drawSign(b, world);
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
