#include "datakit/track.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "datakit/bytes.h"
#include "datakit/col.h"
#include "datakit/msh.h"
#include "datakit/noise.h"
#include "datakit/pic.h"
#include "datakit/pos.h"
#include "datakit/srf.h"
#include "datakit/tex.h"
#include "datakit/tfx.h"

namespace datakit {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 6.2831853071796;
constexpr int kKerb = 120;          // kerb band width
constexpr int kVergeReach = 2500;   // skirt reach where no other stretch is nearer
constexpr int kHillReach = 4200;    // hills beyond the skirt
constexpr int kBarrierHeight = 140;
constexpr double kPieceTarget = 300;  // piece length the loop is scaled to
constexpr int kWorldHalf = 25600;

// Cells of the track's texture plan (cell = page x 16 + row x 4 + column).
enum Cell {
  kCellAsphalt = 0, kCellConcrete = 1, kCellCobbles = 2, kCellGravel = 3,
  kCellWet = 4, kCellKerb = 5, kCellVerge = 6, kCellHill = 7,
  kCellStart = 8, kCellGrid = 9, kCellBarrier = 10, kCellWater0 = 11,
  kCellTree = 12, kCellPalm = 13, kCellRock = 14, kCellDirt = 15,
  kCellWall = 16, kCellWindows = 17, kCellRoof = 18, kCellSeats = 19,
  kCellSignL = 20, kCellSignR = 21, kCellBanner = 22, kCellWood = 23,
  kCellWater1 = 24, kCellLava = 27, kCellSnow = 28, kCellSand = 29, kCellConcreteWall = 30, kCellRail = 31,
  kCellGlow = 232, kCellFence = 236, kCellKeyedObject = 249,
};

struct Vec {
  double x, z;
};

std::string where(const TrackPlan& s, const std::string& place) { return s.name + ": " + place; }
[[noreturn]] void refuse(const TrackPlan& s, const std::string& place, const std::string& why) {
  throw TrackRefused(where(s, place) + ": " + why);
}

// ---------------------------------------------------------------- centre line
struct LinePoint {
  double x, z, h, s;  // position, height, arc length
};

// A closed Catmull-Rom spline through the control points, sampled densely.
std::vector<LinePoint> sampleLoop(const std::vector<ControlPoint>& cp, int perSegment) {
  std::vector<LinePoint> out;
  size_t n = cp.size();
  for (size_t i = 0; i < n; ++i) {
    const ControlPoint &p0 = cp[(i + n - 1) % n], &p1 = cp[i], &p2 = cp[(i + 1) % n], &p3 = cp[(i + 2) % n];
    for (int k = 0; k < perSegment; ++k) {
      double t = double(k) / perSegment, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.z, p1.z, p2.z, p3.z), cr(p0.h, p1.h, p2.h, p3.h), 0});
    }
  }
  double s = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i) s += std::hypot(out[i].x - out[i - 1].x, out[i].z - out[i - 1].z);
    out[i].s = s;
  }
  return out;
}

// Where a TV camera's view axis meets the height h, in track coordinates.
constexpr double kWorldOffset = 25600;
void tvTarget(const TvCameraPlan& c, double h, double* x, double* z) {
  const double d = (c.y - h) / std::tan(std::max(c.pitch, 0.05));
  *x = c.x - kWorldOffset + d * std::sin(c.heading);
  *z = c.z - kWorldOffset + d * std::cos(c.heading);
}

void arcLengths(std::vector<LinePoint>& l) {
  double s = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i) s += std::hypot(l[i].x - l[i - 1].x, l[i].z - l[i - 1].z);
    l[i].s = s;
  }
}

// Turns and moves the centre line so that it runs near the points the TV cameras look at, then
// bends it onto them with smooth bumps (the radius and crossing checks still judge the result).
void fitToTvCameras(const TrackPlan& plan, std::vector<LinePoint>& line) {
  const size_t K = plan.tvCameras.size();
  if (K == 0 || line.size() < 16) return;
  // A coarse copy for the search.
  std::vector<LinePoint> coarse;
  for (size_t i = 0; i < line.size(); i += 16) coarse.push_back(line[i]);
  struct Fit {
    double cost = 1e300, angle = 0, tx = 0, tz = 0;
  } best;
  for (int deg = 0; deg < 360; deg += 2) {
    const double a = deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    double tx = 0, tz = 0, cost = 0;
    for (int it = 0; it < 8; ++it) {
      double mx = 0, mz = 0;
      cost = 0;
      for (const TvCameraPlan& c : plan.tvCameras) {
        double bestD = 1e300, qx = 0, qz = 0, qh = 0;
        double gx, gz;
        tvTarget(c, 0, &gx, &gz);
        for (const LinePoint& p : coarse) {
          const double x = ca * p.x - sa * p.z + tx, z = sa * p.x + ca * p.z + tz;
          const double d = (x - gx) * (x - gx) + (z - gz) * (z - gz);
          if (d < bestD) bestD = d, qx = x, qz = z, qh = p.h;
        }
        tvTarget(c, qh, &gx, &gz);
        mx += gx - qx;
        mz += gz - qz;
        cost += (gx - qx) * (gx - qx) + (gz - qz) * (gz - qz);
      }
      tx += mx / double(K);
      tz += mz / double(K);
    }
    if (cost < best.cost) best = {cost, a, tx, tz};
  }
  const double ca = std::cos(best.angle), sa = std::sin(best.angle);
  for (LinePoint& p : line) {
    const double x = ca * p.x - sa * p.z + best.tx, z = sa * p.x + ca * p.z + best.tz;
    p.x = x;
    p.z = z;
  }
  // Bumps: each pulls the nearest stretch onto its camera's point, fading out along the road.
  for (int round = 0; round < 3; ++round) {
    arcLengths(line);
    const double total = line.back().s;
    for (const TvCameraPlan& c : plan.tvCameras) {
      size_t near = 0;
      double bestD = 1e300, gx = 0, gz = 0;
      tvTarget(c, 0, &gx, &gz);
      for (size_t i = 0; i < line.size(); ++i) {
        const double d = std::hypot(line[i].x - gx, line[i].z - gz);
        if (d < bestD) bestD = d, near = i;
      }
      tvTarget(c, line[near].h, &gx, &gz);
      const double rx = gx - line[near].x, rz = gz - line[near].z;
      const double W = std::max(2500.0, 5 * std::hypot(rx, rz));
      for (LinePoint& p : line) {
        double u = std::abs(p.s - line[near].s);
        u = std::min(u, total - u);
        if (u >= W) continue;
        const double w = std::pow(std::cos(kPi / 2 * u / W), 2);
        p.x += rx * w;
        p.z += rz * w;
      }
    }
  }
  arcLengths(line);
}

double loopLength(const std::vector<LinePoint>& l) {
  return l.back().s + std::hypot(l.front().x - l.back().x, l.front().z - l.back().z);
}

LinePoint pointAt(const std::vector<LinePoint>& l, double total, double s) {
  s = std::fmod(s, total);
  if (s < 0) s += total;
  size_t lo = 0, hi = l.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (l[mid].s <= s) lo = mid;
    else hi = mid;
  }
  const LinePoint& a = l[lo];
  const LinePoint& b = l[(lo + 1) % l.size()];
  double segEnd = lo + 1 < l.size() ? b.s : total;
  double f = segEnd > a.s ? (s - a.s) / (segEnd - a.s) : 0;
  return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f, s};
}

// ---------------------------------------------------------------- cross-sections
struct CrossSection {
  double x, z, h;    // centre of the main road
  double tx, tz;     // unit direction of travel
  double lx, lz;     // unit left normal (the side a decreasing heading turns to)
  double off = 0;    // lateral offset of this stretch from the main centre line (branches)
  double ext[2] = {kVergeReach, kVergeReach};  // reach on the left (0) and the right (1)
  double hill[2] = {0, 0};                      // hill reach beyond the skirt (0 none)
  bool bridge = false;  // no skirt (a deck over water)
};

struct P3 {
  double x, z, h;
};

P3 at(const CrossSection& c, double u, double dh) {
  double U = c.off + u;
  return {c.x + U * c.lx, c.z + U * c.lz, c.h + dh};
}

// ---------------------------------------------------------------- piece meshes
struct PieceBuilder {
  MshMesh mesh;
  std::map<std::tuple<int32_t, int32_t, int32_t>, uint32_t> index;
  int32_t px = 0, pz = 0;
  struct Tri {
    uint32_t v[3];
    int code;
    bool inGrid;
    P3 w[3];
  };
  std::vector<Tri> tris;
  std::vector<std::array<int32_t, 3>> verts;  // world integer x, y(down), z

  uint32_t vertex(const P3& p) {
    int32_t x = int32_t(std::lround(p.x)), y = int32_t(std::lround(-p.h)), z = int32_t(std::lround(p.z));
    auto key = std::make_tuple(x, y, z);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    uint32_t v = mesh.vertex(x - px, y, z - pz);
    verts.push_back({x, y, z});
    index.emplace(key, v);
    return v;
  }
};

// Texture position (24.8) of a point (fs, ft in 0..1) inside a cell.
int32_t texS(int cell, double f) { return int32_t(((cell % 4) * 64 + std::clamp(f, 0.0, 1.0) * 63.0) * 256); }
int32_t texT(int cell, double f) { return int32_t((((cell % 16) / 4) * 64 + std::clamp(f, 0.0, 1.0) * 63.0) * 256); }

struct TriOut {
  P3 p[3];
  double s[3], t[3];
};

// Triangles between a near and a far polyline (left to right), advancing whichever is behind.
std::vector<TriOut> zipper(const std::vector<P3>& a, const std::vector<double>& fa, const std::vector<P3>& b,
                           const std::vector<double>& fb) {
  std::vector<TriOut> out;
  size_t i = 0, j = 0;
  while (i + 1 < a.size() || j + 1 < b.size()) {
    bool advanceNear = j + 1 >= b.size() || (i + 1 < a.size() && fa[i + 1] <= fb[j + 1]);
    if (advanceNear) {
      out.push_back({{a[i], a[i + 1], b[j]}, {fa[i], fa[i + 1], fb[j]}, {0, 0, 1}});
      ++i;
    } else {
      out.push_back({{a[i], b[j + 1], b[j]}, {fa[i], fb[j + 1], fb[j]}, {0, 1, 1}});
      ++j;
    }
  }
  return out;
}

double area2(const P3& a, const P3& b, const P3& c) {
  return (b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x);
}

// ---------------------------------------------------------------- the walk (as the loader runs it)
uint32_t rd32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

}  // namespace

WalkResult walkSections(const std::vector<uint8_t>& plc, const std::vector<uint8_t>& msh) {
  WalkResult r;
  if (plc.size() < 4) return r.error = "placement file too short", r;
  uint32_t count = rd32(plc, 0);
  if (count > 1500 || plc.size() != 4 + 20 * size_t(count)) return r.error = "placement file size", r;
  struct Pl {
    int kind;
    double x, y, z;
  };
  std::vector<Pl> pl(count);
  int markers = 0;
  for (uint32_t i = 0; i < count; ++i) {
    size_t o = 4 + 20 * size_t(i);
    uint32_t off = rd32(plc, o), type = rd32(plc, o + 4);
    int kind = int(type & 4095);
    int32_t px = int32_t(rd32(plc, o + 8)), py = int32_t(rd32(plc, o + 12)), pz = int32_t(rd32(plc, o + 16));
    pl[i] = {kind, double(px), double(py), double(pz)};
    if (kind > 50) continue;
    if (kind < 50 && kind != 8) ++markers;
    size_t mo = size_t(off) * 4;
    if (mo + 8 > msh.size()) return r.error = "mesh offset outside the mesh file", r;
    uint32_t nv = rd32(msh, mo), np = rd32(msh, mo + 4);
    size_t vo = mo + 8, po = vo + 12 * size_t(nv);
    if (po + 44 * size_t(np) > msh.size()) return r.error = "road mesh outside the mesh file", r;
    auto vert = [&](uint32_t k, int c) { return int32_t(rd32(msh, vo + 12 * size_t(k) + 4 * size_t(c))); };
    // Centre of the road surface (integer means of the moved vertices, as the loader takes them).
    for (int pass = 0; pass < 3; ++pass) {
      int64_t sx = 0, sy = 0, sz = 0, n = 0;
      for (uint32_t p = 0; p < np; ++p) {
        size_t q = po + 44 * size_t(p);
        int code = int16_t(rd32(msh, q) >> 16);
        bool take = pass == 0 ? (code < 40 && (code % 10 <= 4 || code % 10 == 6) && code >= 0)
                  : pass == 1 ? code < 40 : true;
        if (pass == 0 && code < 0) take = code % 10 == 0 || code % 10 == -1 || code % 10 == -2 ||
                                          code % 10 == -3 || code % 10 == -4 || code % 10 == -6;
        if (!take) continue;
        for (int k = 0; k < 3; ++k) {
          uint32_t v = rd32(msh, q + 4 + 4 * size_t(k));
          if (v >= nv) return r.error = "road vertex index out of range", r;
          sx += vert(v, 0) + px;
          sy += vert(v, 1) - py;
          sz += vert(v, 2) + pz;
          ++n;
        }
      }
      if (n) {
        pl[i].x = double(sx / n);
        pl[i].y = double(sy / n);
        pl[i].z = double(sz / n);
        break;
      }
    }
  }
  std::vector<char> visited(count, 0);
  auto heading = [&](int a, int b) {
    double h = -std::atan2(pl[a].x - pl[b].x, pl[a].z - pl[b].z);
    if (h < 0) h += kTwoPi;
    if (h >= kTwoPi) h -= kTwoPi;
    return h;
  };
  (void)heading;
  auto nearest = [&](int a, std::initializer_list<int> kinds) {
    int best = -1;
    double bestD = 99999999.0;
    for (uint32_t b = 0; b < count; ++b) {
      if (int(b) == a || visited[b]) continue;
      if (std::find(kinds.begin(), kinds.end(), pl[b].kind) == kinds.end()) continue;
      double dy = 2 * (pl[a].y - pl[b].y), dx = pl[a].x - pl[b].x, dz = pl[a].z - pl[b].z;
      double d = std::sqrt(dy * dy + dx * dx + dz * dz);
      if (d < bestD) bestD = d, best = int(b);
    }
    return best;
  };
  int S = -1, A = -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (S < 0 && pl[i].kind == 0) S = int(i);
    if (A < 0 && pl[i].kind == 1) A = int(i);
  }
  if (S < 0 || A < 0) return r.error = "no start line or no piece after it", r;
  visited[S] = 1;
  r.markers.push_back(S);
  r.alternatives.push_back(-1);
  int cur = A;
  for (int k = 0; k < markers - 3;) {
    int next = nearest(cur, {2, 3, 7, 9});
    if (next < 0) return r.error = "the walk finds no next piece after section " + std::to_string(r.markers.size()), r;
    visited[cur] = 1;
    r.markers.push_back(cur);
    r.alternatives.push_back(-1);
    if (pl[next].kind == 3) {
      size_t f = r.markers.size();
      int w = next;
      for (;;) {
        int m = nearest(w, {4, 6});
        if (m < 0) return r.error = "a first branch does not reach its join", r;
        visited[w] = 1;
        r.markers.push_back(w);
        r.alternatives.push_back(-2);
        if (pl[m].kind == 6) break;
        ++k;
        w = m;
      }
      w = next;
      size_t row = f;
      int join = -1;
      for (;;) {
        int m = nearest(w, {5, 6});
        if (m < 0) return r.error = "a second branch does not reach its join", r;
        visited[w] = 1;
        if (row >= r.alternatives.size()) return r.error = "a second branch is longer than the first", r;
        r.alternatives[row] = w;
        if (pl[m].kind == 6) {
          join = m;
          break;
        }
        ++k;
        ++row;
        w = m;
      }
      next = join;
    }
    if (pl[next].kind == 7) {
      int p = nearest(next, {7});
      if (p < 0) return r.error = "a paired piece has no partner", r;
      visited[next] = 1;
      r.markers.push_back(next);
      r.alternatives.push_back(-1);
      next = p;
    }
    cur = next;
    ++k;
  }
  visited[cur] = 1;
  r.markers.push_back(cur);
  r.alternatives.push_back(-1);
  return r;
}

namespace {

// ---------------------------------------------------------------- textures
struct ArtPlan {
  const TrackPlan& plan;
  Palette pal;
  NoisePainter noise;
  // Four seamless 64 x 64 noise tiles and four of texel grain, shared by the cells: painting
  // sixteen pages texel by texel from fresh noise would cost most of the generator's time.
  std::vector<int> smoothTiles[4], grainTiles[4];
  ArtPlan(const TrackPlan& s, const Palette& p) : plan(s), pal(p), noise(s.seed * 7919u + 13u) {
    for (int k = 0; k < 4; ++k) {
      smoothTiles[k].resize(4096);
      grainTiles[k].resize(4096);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          smoothTiles[k][size_t(y * 64 + x)] = noise.fractal(x + k * 64, y, 16);
          grainTiles[k][size_t(y * 64 + x)] = noise.lattice(x + k * 97, y + k * 31);
        }
    }
  }

  uint8_t ramp(int r, int level) const {  // level 0..255
    return rampIndex(r, level * (rampSteps(r) - 1) / 255);
  }
  // Art of one texel of a cell (x, y in 0..63).
  uint8_t texel(int cell, int x, int y) const {
    int n = smoothTiles[cell % 4][size_t(y * 64 + x)];
    int fine = grainTiles[(cell / 4 + cell / 16) % 4][size_t(y * 64 + x)];
    auto shade = [&](int r, int base, int var) { return ramp(r, std::clamp(base + (n - 128) * var / 128, 0, 255)); };
    switch (cell) {
      case kCellAsphalt: return shade(0, 110 + (fine & 15), 40);
      case kCellConcrete: return shade(0, 170 + (fine & 7), 25);
      case kCellCobbles: return ((x % 16 == 0) || (y % 16 == 0)) ? ramp(0, 50) : shade(0, 150, 50);
      case kCellGravel: return shade(2, 140 + (fine & 63) - 32, 40);
      case kCellWet: return (fine & 31) == 0 ? ramp(3, 150) : shade(0, 70 + (fine & 15), 45);
      case kCellKerb: return ((y / 16) % 2) ? uint8_t(16) : uint8_t(215);
      case kCellVerge: return shade(1, 140 + (fine & 31) - 16, 70);
      case kCellHill: return shade(2, 120, 90);
      case kCellStart: return (y >= 24 && y < 40) ? (((x / 8 + y / 8) % 2) ? uint8_t(16) : uint8_t(1)) : shade(0, 110, 40);
      case kCellGrid:
        return (y == 2 || y == 3 || ((x == 2 || x == 3 || x == 60 || x == 61) && y < 24)) ? uint8_t(16)
                                                                                          : shade(0, 110, 40);
      case kCellBarrier: return (((x + y) / 8) % 2) ? uint8_t(215) : uint8_t(251);
      case kCellTree: case kCellPalm: return treeTexel(cell, x, y, n);
      case kCellRock: return shade(2, 150, 110);
      case kCellDirt: return shade(2, 90, 60);
      case kCellWall: return shade(5, 150, 40);
      case kCellWindows: return ((x % 16) > 3 && (y % 16) > 4) ? ramp(6, 60 + (fine & 63)) : shade(5, 170, 30);
      case kCellRoof: return shade(7, 120 + ((y % 8) < 2 ? -60 : 0), 30);
      case kCellSeats: return (y % 8 < 4) ? ramp(7, 120 + (fine & 63)) : ramp(0, 60);
      case kCellSignL: case kCellSignR: return signTexel(cell == kCellSignL, x, y);
      case kCellBanner: return (y < 8 || y > 55) ? uint8_t(1) : (((x / 8 + y / 8) % 2) ? uint8_t(16) : uint8_t(1));
      case kCellWood: return shade(4, 110 + ((x % 11) == 0 ? -50 : 0), 35);
      case kCellLava: return ramp(7, std::clamp(n * 2 - 60, 0, 255));
      case kCellSnow: return ramp(6, 200 + (n - 128) / 8);
      case kCellSand: return shade(1, 200, 30);
      case kCellConcreteWall: return shade(0, 190, 20);
      case kCellRail: return (x % 16 < 3) ? ramp(0, 40) : shade(4, 90, 30);
      default: break;
    }
    if (isWater(cell)) {
      // Frames are one seamless tile drifting by a quarter of a cell each, so that a surface
      // laid over many pieces shows no seams and each step moves it on.
      const int frame = waterFrame(cell);
      auto tile = [&](int k, int dx, int dy) {
        return smoothTiles[k][size_t(((y + dy) & 63) * 64 + ((x + dx) & 63))];
      };
      const int w = tile(0, frame * 16, frame * 8);
      if (plan.lavaSurface) {
        // Dark crust broken by glowing veins where the two drifting fields cross their middles.
        const int v = std::min(std::abs(w - 128), std::abs(tile(1, 64 - frame * 8, frame * 16) - 128));
        const int glow = v < 5 ? 255 - v * 8 : v < 12 ? 200 - (v - 5) * 12 : 0;
        return ramp(7, std::max(glow, std::clamp(45 + (w - 128) / 3 + (fine & 15), 20, 90)));
      }
      return ramp(3, std::clamp(90 + (w - 128) + ((x + y + frame * 16) % 32 < 3 ? 80 : 0), 0, 255));
    }
    if (cell >= 232 && cell < 236) {  // additive glow: bright in the middle, 0 round it
      int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
      return d2 < 900 ? uint8_t(rampIndex(7, (rampSteps(7) - 1) * (900 - d2) / 900)) : uint8_t(0);
    }
    if (cell >= 236) return keyedTexel(cell, x, y, n);
    // Spare cells: the track's ground in varied ramps (never blank).
    return shade(cell % 8, 120, 60);
  }
  static bool isWater(int cell) { return cell == kCellWater0 || (cell >= kCellWater1 && cell < kCellWater1 + 3); }
  static int waterFrame(int cell) { return cell == kCellWater0 ? 0 : cell - kCellWater1 + 1; }
  uint8_t treeTexel(int cell, int x, int y, int n) const {
    if (cell == kCellTree) {  // a conifer or leafy tree on colour 0
      if (y > 52) return (x >= 29 && x <= 34) ? ramp(4, 80) : 0;
      if (plan.index == 1) {  // a cactus: a trunk and two arms
        bool trunk = std::abs(x - 32) <= 5 && y > 6;
        bool arms = (std::abs(x - 18) <= 4 && y > 16 && y < 36) || (std::abs(x - 46) <= 4 && y > 10 && y < 30) ||
                    (y >= 32 && y <= 36 && x >= 18 && x <= 32) || (y >= 26 && y <= 30 && x >= 32 && x <= 46);
        return trunk || arms ? uint8_t(x % 4 == 0 ? 26 : 27 + (n >> 7)) : 0;  // the shared greens
      }
      bool conifer = plan.index == 0 || plan.index == 4;
      int half = conifer ? (y * 28 / 52) : int(28 * std::sqrt(std::max(0.0, 1.0 - std::pow((y - 26) / 27.0, 2))));
      return std::abs(x - 32) <= half ? ramp(1, std::clamp(60 + (n - 128) + (x - 32) * 2, 10, 200)) : 0;
    }
    // a palm: trunk and fronds
    if (y > 16) return std::abs(x - 32 - (y - 16) / 8) <= 2 ? ramp(4, 120 + (y % 4) * 20) : 0;
    int dx = x - 32, dy = y - 12;
    bool frond = std::abs(dy + std::abs(dx) / 3) < 3 && std::abs(dx) < 30;
    return frond ? ramp(1, 90 + (n & 63)) : 0;
  }
  uint8_t signTexel(bool left, int x, int y) const {
    if (x < 3 || y < 3 || x > 60 || y > 60) return 16;
    int ax = left ? 63 - x : x;
    bool arrow = (std::abs(y - 32) < 6 && ax > 14 && ax < 40) || (ax >= 36 && std::abs(y - 32) < (52 - ax));
    return arrow ? uint8_t(16) : uint8_t(215);
  }
  uint8_t keyedTexel(int cell, int x, int y, int n) const {
    // Fences, foliage and lamp art keyed on colour 0.
    if (cell < 240) return ((x % 8) < 2 || (y % 8) < 2) ? ramp(0, 60 + cell % 4 * 30) : 0;
    int dx = x - 32, dy = y - 32;
    return (dx * dx + dy * dy < 28 * 28 && ((n + x) & 7) != 0) ? ramp(cell % 8, 80 + (n & 127)) : 0;
  }
  // "Missing" pattern: the .TFX replaces these tiles at load.
  static uint8_t missing(int x, int y) { return ((x / 8 + y / 8) % 2) ? uint8_t(215) : uint8_t(16); }
};

// ---------------------------------------------------------------- scenery meshes
struct SceneMesh {
  MshMesh mesh;
  std::vector<P3> tri;  // triangles for the map (local positions)
};

// A closed box of textured quads, walls outward, roof on top (y down in the mesh).
void addQuad(MshMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int cell, bool twoSided) {
  int page = cell / 16;
  int32_t s0 = texS(cell, 0), s1 = texS(cell, 1), t0 = texT(cell, 0), t1 = texT(cell, 1);
  m.textured(17, a, b, c, s0, t0, s1, t0, s1, t1, page);
  m.textured(17, a, c, d, s0, t0, s1, t1, s0, t1, page);
  if (twoSided) {
    m.textured(17, a, c, b, s0, t0, s1, t1, s1, t0, page);
    m.textured(17, a, d, c, s0, t0, s0, t1, s1, t1, page);
  }
}

void addBox(MshMesh& m, int32_t cx, int32_t cz, int32_t hx, int32_t hz, int32_t y0, int32_t y1, int wallCell,
            int roofCell) {
  // y0 ground (down-positive: larger is lower), y1 top
  uint32_t v[8];
  for (int i = 0; i < 8; ++i) {
    int32_t x = cx + ((i & 1) ? hx : -hx), z = cz + ((i & 2) ? hz : -hz), y = (i & 4) ? y1 : y0;
    v[i] = m.vertex(x, y, z);
  }
  // Roof and walls; every face is written both ways round so that no winding rule can hide it.
  addQuad(m, v[4], v[5], v[7], v[6], roofCell, true);
  addQuad(m, v[0], v[1], v[5], v[4], wallCell, true);
  addQuad(m, v[1], v[3], v[7], v[5], wallCell, true);
  addQuad(m, v[3], v[2], v[6], v[7], wallCell, true);
  addQuad(m, v[2], v[0], v[4], v[6], wallCell, true);
}

}  // namespace

// ---------------------------------------------------------------- the generator
TrackBuild buildTrack(const TrackPlan& plan) {
  TrackBuild out;
  // Stage times for the benchmark; they reach no file.
  auto mark = std::chrono::steady_clock::now();
  auto stage = [&](const char* name) {
    auto now = std::chrono::steady_clock::now();
    out.stageSeconds[name] += std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  TrackModel& model = out.model;
  if (plan.control.size() < 4) refuse(plan, "centre line", "fewer than four control points");
  if (plan.width < 320 || plan.width > 480) refuse(plan, "road", "width " + std::to_string(plan.width) + " outside 320..480");
  if (plan.verge < 40 || plan.verge > 79) refuse(plan, "verge", "skirt code outside 40..79");
  if (plan.sections < 10 || plan.sections > 700) refuse(plan, "sections", "count outside 10..700");
  const int F = int(plan.forks.size());
  // The walk spends one step less than the markers it takes at every walked fork, so a lap can
  // hold one walked fork; further forks get second branches of non-marker road (kind 50).
  int walkedForks = 0;
  for (const ForkPlan& f : plan.forks) walkedForks += f.walked ? 1 : 0;
  if (walkedForks > 1) refuse(plan, "forks", "more than one walked fork overruns the section walk");
  const int S = plan.sections;
  // Sections by main piece. Without a walked fork the walk takes one marker less than the list
  // holds, so one more piece closes the loop (reached by no step); with one, every piece is taken.
  std::set<int> bridgeAfter(plan.bridges.begin(), plan.bridges.end());
  std::vector<int> pieceSection;  // per main piece: section, or -1 for a kind-50 piece
  for (int s = 0; s < S; ++s) {
    pieceSection.push_back(s);
    if (bridgeAfter.count(s)) pieceSection.push_back(-1);
  }
  if (walkedForks == 0) pieceSection.push_back(-2);  // reached by no step of the walk
  const int Q = int(pieceSection.size());
  std::vector<int> sectionPiece(size_t(S), -1);
  for (int i = 0; i < Q; ++i)
    if (pieceSection[size_t(i)] >= 0) sectionPiece[size_t(pieceSection[size_t(i)])] = i;

  // Forks must leave room and not overlap.
  std::vector<int> forkAt(size_t(S), -1);
  for (int k = 0; k < F; ++k) {
    const ForkPlan& f = plan.forks[size_t(k)];
    std::string place = "fork at section " + std::to_string(f.section);
    if (f.length < 3) refuse(plan, place, "a branch of fewer than 3 sections");
    if (f.section < 2 || f.section + f.length >= S - 1) refuse(plan, place, "the branch runs past the lap");
    if (f.side != -1 && f.side != 1) refuse(plan, place, "side must be -1 or +1");
    for (int s = f.section - 1; s <= f.section + f.length + 1; ++s) {
      if (forkAt[size_t(s)] >= 0) refuse(plan, place, "overlaps another fork");
      if (bridgeAfter.count(s)) refuse(plan, place, "a bridge inside a fork");
    }
    for (int s = f.section; s <= f.section + f.length; ++s) forkAt[size_t(s)] = k;
  }

  // Centre line scaled to its pieces.
  std::vector<LinePoint> raw = sampleLoop(plan.control, 48);
  double rawLen = loopLength(raw);
  double scale = kPieceTarget * Q / rawLen;
  std::vector<ControlPoint> scaled = plan.control;
  for (auto& c : scaled) c.x *= scale, c.z *= scale;
  std::vector<LinePoint> line = sampleLoop(scaled, 64);
  fitToTvCameras(plan, line);
  double total = loopLength(line);
  double L = total / Q;
  model.length = total;
  if (L > 400) refuse(plan, "centre line", "pieces longer than 400");

  std::vector<CrossSection> cs(static_cast<size_t>(Q));
  for (int i = 0; i < Q; ++i) {
    LinePoint p = pointAt(line, total, i * L);
    LinePoint a = pointAt(line, total, i * L - 5), b = pointAt(line, total, i * L + 5);
    double tx = b.x - a.x, tz = b.z - a.z, tl = std::hypot(tx, tz);
    CrossSection& c = cs[size_t(i)];
    c.x = p.x;
    c.z = p.z;
    c.h = p.h;
    c.tx = tx / tl;
    c.tz = tz / tl;
    c.lx = c.tz;
    c.lz = -c.tx;
    // Snap to whole units so that shared vertices agree exactly.
  }
  // Landmark heights: a crest before each jump, a dip under it.
  for (const SectionRange& j : plan.jumps) {
    for (int s = j.from - 3; s <= j.to + 1; ++s) {
      if (s < 0 || s >= S) refuse(plan, "jump at " + std::to_string(j.from), "outside the lap");
      int i = sectionPiece[size_t(s)];
      static const double crest[4] = {40, 80, 100, 60};
      double add = s < j.from ? crest[s - j.from + 3] : s == j.from ? crest[3] : s <= j.to ? 20.0 : 0.0;
      cs[size_t(i)].h += add;
    }
  }
  // Dips (gullies): the road sinks by the range's value, eased in and out over three sections.
  for (const SectionRange& d : plan.dips)
    for (int s = d.from - 3; s <= d.to + 3; ++s) {
      if (s < 0 || s >= S) refuse(plan, "dip at " + std::to_string(d.from), "outside the lap");
      double f = s < d.from ? double(s - d.from + 4) / 4 : s > d.to ? double(d.to + 4 - s) / 4 : 1.0;
      cs[size_t(sectionPiece[size_t(s)])].h -= d.value * f;
    }
  for (int i = 0; i < Q; ++i) cs[size_t(i)].bridge = pieceSection[size_t(i)] == -1;
  // A deck over another stretch: its sections and the edges either side carry kerbs only.
  std::vector<char> overpass(size_t(Q), 0);
  for (const SectionRange& o : plan.overpasses) {
    if (o.from < 1 || o.to < o.from || o.to >= S - 1)
      refuse(plan, "overpass at section " + std::to_string(o.from), "outside the lap");
    for (int s = o.from; s <= o.to; ++s) {
      const int i = sectionPiece[size_t(s)];
      overpass[size_t(i)] = 1;
      cs[size_t(i)].bridge = cs[size_t(i + 1)].bridge = true;
    }
  }

  // Radius: the heading change over a piece must keep the radius at 300 or more.
  for (int i = 0; i < Q; ++i) {
    const CrossSection& a = cs[size_t(i)];
    const CrossSection& b = cs[size_t((i + 1) % Q)];
    double turn = std::acos(std::clamp(a.tx * b.tx + a.tz * b.tz, -1.0, 1.0));
    if (turn > 1e-9 && L / turn < 300) {
      int s = pieceSection[size_t(i)];
      refuse(plan, "section " + std::to_string(s < 0 ? i : s), "turns under radius 300 (" +
                                                                  std::to_string(int(L / turn)) + ")");
    }
    double rise = std::abs(b.h - a.h);
    if (rise > 0.22 * L) refuse(plan, "section " + std::to_string(std::max(0, pieceSection[size_t(i)])), "too steep");
  }
  // Self-crossing: no two pieces' centre segments may cross, unless one is an overpass standing
  // the wall window + 100 or more above the other.
  for (int i = 0; i < Q; ++i)
    for (int j = i + 2; j < Q; ++j) {
      if ((j + 1) % Q == i) continue;
      const CrossSection &a = cs[size_t(i)], &b = cs[size_t((i + 1) % Q)], &c = cs[size_t(j)], &d = cs[size_t((j + 1) % Q)];
      auto orient = [](double ax, double az, double bx, double bz, double cx, double cz) {
        return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
      };
      double o1 = orient(a.x, a.z, b.x, b.z, c.x, c.z), o2 = orient(a.x, a.z, b.x, b.z, d.x, d.z);
      double o3 = orient(c.x, c.z, d.x, d.z, a.x, a.z), o4 = orient(c.x, c.z, d.x, d.z, b.x, b.z);
      if ((o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0)) {
        const std::string place = "section " + std::to_string(std::max(0, pieceSection[size_t(i)]));
        if (!overpass[size_t(i)] && !overpass[size_t(j)]) refuse(plan, place, "the centre line crosses itself without a bridge");
        const double dh = std::abs((a.h + b.h) / 2 - (c.h + d.h) / 2);
        if (dh < plan.window + 100)
          refuse(plan, place, "an overpass " + std::to_string(int(dh)) + " above the road it crosses (at least " +
                                  std::to_string(plan.window + 100) + ")");
      }
    }

  // Each TV camera's view axis must meet the road: the point where it meets the road's height
  // lies on the road, near the centre line.
  for (size_t k = 0; k < plan.tvCameras.size(); ++k) {
    const TvCameraPlan& cam = plan.tvCameras[k];
    TrackModel::TvView view{0, 0, 0, 1e300, -1};
    double h = 0;
    for (int round = 0; round < 3; ++round) {
      double gx, gz;
      tvTarget(cam, h, &gx, &gz);
      view = {gx, gz, h, 1e300, -1};
      int nearest = 0;
      for (int i = 0; i < Q; ++i) {
        const CrossSection& a = cs[size_t(i)];
        const CrossSection& b = cs[size_t((i + 1) % Q)];
        const double ex = b.x - a.x, ez = b.z - a.z, e2 = ex * ex + ez * ez;
        const double f = e2 > 0 ? std::clamp(((gx - a.x) * ex + (gz - a.z) * ez) / e2, 0.0, 1.0) : 0;
        const double d = std::hypot(a.x + f * ex - gx, a.z + f * ez - gz);
        if (d < view.offCentre) {
          view.offCentre = d;
          nearest = i;
          h = a.h + f * (b.h - a.h);
        }
      }
      view.section = std::max(0, pieceSection[size_t(nearest)]);
    }
    if (view.offCentre > plan.width / 4.0)
      refuse(plan, "TV camera " + std::to_string(k), "looks " + std::to_string(int(view.offCentre)) +
                                                          " beside the road near section " + std::to_string(view.section));
    if (cam.y - view.h < 100)
      refuse(plan, "TV camera " + std::to_string(k), "stands less than 100 above the road it looks at");
    model.tvViews.push_back(view);
  }

  // Second branches: cross-sections beside the main ones, offset sideways.
  struct Branch {
    int fork;
    int firstPiece;                   // main piece index of the fork piece
    std::vector<CrossSection> cs;     // k = 0 .. length - 1 at main pieces firstPiece + 1 + k
  };
  std::vector<Branch> branches;
  const double W = plan.width, hw = W / 2;
  for (int k = 0; k < F; ++k) {
    const ForkPlan& f = plan.forks[size_t(k)];
    Branch b{k, sectionPiece[size_t(f.section)], {}};
    int n = f.length;  // cross-sections f+1 .. f+length
    for (int j = 0; j < n; ++j) {
      CrossSection c = cs[size_t(b.firstPiece + 1 + j)];
      double t = n > 1 ? double(j) / (n - 1) : 0;
      double gap = std::min(700.0, 140.0 * n);
      double off = W + gap * std::pow(std::sin(kPi * t), 2);
      c.off = (f.side < 0 ? 1 : -1) * off;
      b.cs.push_back(c);
    }
    branches.push_back(b);
  }

  // Skirt reach: to the medial line between stretches (own bends included), else 2500. A branch
  // runs on the main road's normals, so its own neighbours do not limit it: on its outer side it
  // reaches as far as the main road would there (less its offset), and the main road's last
  // cross-sections before the fork piece and first ones after the join do not see the branch.
  std::vector<std::pair<CrossSection*, int>> all;  // cross-section, branch (-1 main)
  for (auto& c : cs) all.push_back({&c, -1});
  for (size_t b = 0; b < branches.size(); ++b)
    for (auto& c : branches[b].cs) all.push_back({&c, int(b)});
  std::vector<int> mainIgnores(size_t(Q), -1);
  for (size_t b = 0; b < branches.size(); ++b) {
    const int first = branches[b].firstPiece, n = plan.forks[size_t(branches[b].fork)].length;
    for (int k = 0; k < 4; ++k) {
      mainIgnores[size_t((first - k + Q) % Q)] = int(b);
      mainIgnores[size_t((first + n + 1 + k) % Q)] = int(b);
    }
  }
  auto reachOf = [&](const CrossSection& c, int side, int ignore) {
    P3 cc = at(c, 0, 0);
    double nx = side == 0 ? c.lx : -c.lx, nz = side == 0 ? c.lz : -c.lz;
    double reach = 1e9;
    for (const auto& [o, ob] : all) {
      if (o == &c || (ignore >= 0 && ob == ignore)) continue;
      // A deck passing overhead leaves the ground below to this stretch.
      if (o->h - c.h >= plan.window + 100) continue;
      P3 q = at(*o, 0, 0);
      double dx = q.x - cc.x, dz = q.z - cc.z;
      double dot = nx * dx + nz * dz;
      if (dot <= 1e-6) continue;
      reach = std::min(reach, (dx * dx + dz * dz) / (2 * dot));
    }
    return reach;
  };
  std::vector<std::array<double, 2>> reaches(all.size());
  for (size_t k = 0; k < all.size(); ++k) {
    const auto& [c, b] = all[k];
    for (int side = 0; side < 2; ++side) {
      const int ignore = b >= 0 ? b : mainIgnores[size_t(c - cs.data())];
      double reach = reachOf(*c, side, ignore);
      if (b >= 0) {
        const CrossSection& m = cs[size_t(c - branches[size_t(b)].cs.data() + branches[size_t(b)].firstPiece + 1)];
        const bool outer = (c->off > 0) == (side == 0);
        if (outer) reach = std::min(reach, reachOf(m, side, b) - std::abs(c->off));
      }
      reaches[k][size_t(side)] = reach;
    }
  }
  for (size_t k = 0; k < all.size(); ++k)
    for (int side = 0; side < 2; ++side) {
      const double reach = reaches[k][size_t(side)];
      // Skirts pass the medial line a little, so that the two sides' chords between
      // cross-sections overlap instead of leaving slivers; never far enough to reach the other
      // stretch's kerb.
      const double over = std::clamp((reach - hw - kKerb - 100) / 2, -10.0, 150.0);
      all[k].first->ext[side] = std::min<double>(kVergeReach, reach + over);
      all[k].first->hill[side] = reach + over > kVergeReach + 20 ? std::min<double>(kHillReach, reach + 300) : 0;
    }

  // Between a branch and the main road the sampled medial line leaves a strip uncovered where
  // the branch bends away: there the branch keeps a kerb and the main road's skirt fills the rest.
  for (Branch& br : branches) {
    const ForkPlan& fs = plan.forks[size_t(br.fork)];
    int mainInner = fs.side < 0 ? 0 : 1, branchInner = 1 - mainInner;
    for (size_t j = 0; j < br.cs.size(); ++j) {
      CrossSection& bc = br.cs[j];
      CrossSection& mc = cs[size_t(br.firstPiece + 1 + int(j))];
      double between = std::abs(bc.off) - W;  // from road edge to road edge
      double kerb = std::min<double>(kKerb, std::max(0.0, between / 2));
      bc.ext[branchInner] = hw + kerb;
      bc.hill[branchInner] = 0;
      mc.ext[mainInner] = std::max(hw, std::abs(bc.off) - hw - kerb);
      mc.hill[mainInner] = 0;
    }
  }

  // ------------------------------------------------------------ road pieces
  double curtainFoot = 1e18;
  for (const CrossSection& c : cs) curtainFoot = std::min(curtainFoot, c.h - 100);
  Palette pal = planPalette(plan.colours);
  std::vector<Placement> placements;
  std::vector<MshMesh> meshes;
  std::vector<RouteRecord> routes;
  std::vector<std::vector<PieceBuilder::Tri>> pieceTris;
  std::vector<std::vector<std::array<int32_t, 3>>> pieceVerts;
  std::vector<int> placementKind;

  auto roadCode = [&](int section) {
    int code = plan.surface;
    for (const SectionRange& r : plan.surfaces)
      if (section >= r.from && section <= r.to) code = r.value;
    return code;
  };
  auto roadCell = [&](int code, int section) {
    if (section == 0) return int(kCellStart);
    if (section >= S - 3 && section <= S - 1) return int(kCellGrid);
    switch (code % 10) {
      case 2: return int(kCellConcrete);
      case 3: return int(kCellCobbles);
      case 4: return int(kCellGravel);
      case 6: return int(kCellWet);
      default: return int(kCellAsphalt);
    }
  };
  const int vergeCell = plan.index == 4 ? kCellSnow : plan.index == 2 ? kCellSand : kCellVerge;

  // Profile points of one side of a cross-section, from the road edge outward.
  struct Side {
    std::vector<P3> kerb, vergeIn, vergeOut, hill;
    P3 barrierBase, barrierTop;
    bool barrier;
    double outer = 0;  // lateral reach of the last band from the stretch's centre (0 on a deck)
  };
  auto riseAt = [&](double u) {
    double f = std::clamp((u - (hw + kKerb + 500)) / 2000.0, 0.0, 1.0);
    return plan.hill * 0.5 * f * f * (3 - 2 * f);
  };
  auto sideOf = [&](const CrossSection& c, int side) {
    double sg = side == 0 ? 1 : -1;
    double ext = std::max(hw, c.ext[side]);
    double kerbOut = hw + std::min<double>(kKerb, std::max(0.0, ext - hw));
    double barrierU = std::min(kerbOut + 350, ext - 60);
    bool barrier = !c.bridge && barrierU > kerbOut + 150;
    if (!barrier) barrierU = kerbOut;
    if (c.bridge) ext = kerbOut;
    Side s;
    s.kerb = {at(c, sg * hw, 0), at(c, sg * kerbOut, 0)};
    s.vergeIn = {at(c, sg * kerbOut, 0), at(c, sg * barrierU, riseAt(barrierU))};
    s.vergeOut = {at(c, sg * barrierU, riseAt(barrierU)), at(c, sg * ext, riseAt(ext))};
    double hillU = c.hill[side] > 0 && !c.bridge ? c.hill[side] : ext;
    s.hill = {at(c, sg * ext, riseAt(ext)), at(c, sg * hillU, riseAt(ext) + (hillU - ext) * 0.9)};
    s.outer = c.bridge ? 0 : hillU;
    s.barrier = barrier;
    s.barrierBase = at(c, sg * barrierU, riseAt(barrierU));
    s.barrierTop = at(c, sg * barrierU, riseAt(barrierU) + (barrier ? kBarrierHeight : 0));
    return s;
  };

  struct PieceGeom {
    std::vector<P3> nearRoad, farRoad;  // left to right
    Side nearL, nearR, farL, farR;
    // The route gate's ends among farRoad's points (-1: its last point).
    int gateFrom = 0, gateTo = -1;
    // The stretch's own road edges (left, centre, right), before a fork or join widens them.
    std::vector<P3> ownNear{}, ownFar{};
  };
  auto emitPiece = [&](const PieceGeom& g, int kind, int section, int code, uint32_t type, int lane,
                       bool grid) -> int {
    PieceBuilder pb;
    // Placement at the middle of the road surface, y 0 (heights live in the vertices).
    double mx = 0, mz = 0;
    for (const P3& p : g.nearRoad) mx += p.x, mz += p.z;
    for (const P3& p : g.farRoad) mx += p.x, mz += p.z;
    mx /= double(g.nearRoad.size() + g.farRoad.size());
    mz /= double(g.nearRoad.size() + g.farRoad.size());
    pb.px = int32_t(std::lround(mx));
    pb.pz = int32_t(std::lround(mz));
    auto band = [&](const std::vector<P3>& a, const std::vector<P3>& b, int cell, int bandCode, bool inGrid) {
      // Parameter across the band by lateral order (0..1 on each side).
      auto params = [](const std::vector<P3>& v) {
        std::vector<double> f(v.size());
        double len = 0;
        for (size_t i = 1; i < v.size(); ++i) len += std::hypot(v[i].x - v[i - 1].x, v[i].z - v[i - 1].z);
        double acc = 0;
        for (size_t i = 0; i < v.size(); ++i) {
          if (i) acc += std::hypot(v[i].x - v[i - 1].x, v[i].z - v[i - 1].z);
          f[i] = len > 0 ? acc / len : double(i) / std::max<size_t>(1, v.size() - 1);
        }
        return f;
      };
      for (const TriOut& t : zipper(a, params(a), b, params(b))) {
        if (std::abs(area2(t.p[0], t.p[1], t.p[2])) < 2.0) continue;
        uint32_t v[3];
        for (int k = 0; k < 3; ++k) v[k] = pb.vertex(t.p[k]);
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2]) continue;
        // Slivers (after rounding to whole units) cover no point the grid could find.
        {
          const auto &A = pb.verts[v[0]], &B = pb.verts[v[1]], &C = pb.verts[v[2]];
          int64_t a2 = int64_t(B[0] - A[0]) * (C[2] - A[2]) - int64_t(B[2] - A[2]) * (C[0] - A[0]);
          double longest = 0;
          for (int k = 0; k < 3; ++k) {
            const auto &P = pb.verts[v[k]], &R = pb.verts[v[(k + 1) % 3]];
            longest = std::max(longest, std::hypot(double(R[0] - P[0]), double(R[2] - P[2])));
          }
          if (std::llabs(a2) < 400 || double(std::llabs(a2)) / longest < 8) continue;  // under 4 units high
        }
        pb.tris.push_back({{v[0], v[1], v[2]}, bandCode, inGrid, {t.p[0], t.p[1], t.p[2]}});
        pb.mesh.coded(17, bandCode, v[0], v[1], v[2], texS(cell, t.s[0]), texT(cell, t.t[0]), texS(cell, t.s[1]),
                      texT(cell, t.t[1]), texS(cell, t.s[2]), texT(cell, t.t[2]), cell / 16);
      }
    };
    int rc = roadCell(code, section);
    band(g.nearRoad, g.farRoad, rc, code, true);
    // Rails: two pairs of strips standing 8 proud of the road along each lane, in the grid with
    // the road's code (the race keeps the cars' ground height over them).
    bool railed = false;
    for (const SectionRange& r : plan.rails) railed = railed || (section >= r.from && section <= r.to);
    if (railed && g.ownNear.size() == 3 && g.ownFar.size() == 3) {
      auto across = [](const std::vector<P3>& e, double f, double up) {
        const P3 &a = e[0], &b = e[2];
        return P3{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f + up};
      };
      for (double lane : {0.25, 0.75})
        for (double off : {-35.0, 35.0}) {
          const double f0 = lane + (off - 6) / W, f1 = lane + (off + 6) / W;
          const P3 q[4] = {across(g.ownNear, f0, 8), across(g.ownNear, f1, 8), across(g.ownFar, f1, 8),
                           across(g.ownFar, f0, 8)};
          uint32_t v[4];
          for (int k = 0; k < 4; ++k) v[k] = pb.vertex(q[k]);
          const int c = kCellRail;
          pb.tris.push_back({{v[0], v[1], v[3]}, code, true, {q[0], q[1], q[3]}});
          pb.mesh.coded(17, code, v[0], v[1], v[3], texS(c, 0), texT(c, 0), texS(c, 0.2), texT(c, 0), texS(c, 0),
                        texT(c, 1), c / 16);
          pb.tris.push_back({{v[1], v[2], v[3]}, code, true, {q[1], q[2], q[3]}});
          pb.mesh.coded(17, code, v[1], v[2], v[3], texS(c, 0.2), texT(c, 0), texS(c, 0.2), texT(c, 1), texS(c, 0),
                        texT(c, 1), c / 16);
        }
    }
    auto sideBands = [&](const Side& n, const Side& f, bool left) {
      auto rev = [&](std::vector<P3> v) {
        if (left) std::reverse(v.begin(), v.end());
        return v;
      };
      band(rev(n.kerb), rev(f.kerb), kCellKerb, 90, true);
      band(rev(n.vergeIn), rev(f.vergeIn), vergeCell, plan.verge, true);
      band(rev(n.vergeOut), rev(f.vergeOut), vergeCell, plan.verge, true);
      band(rev(n.hill), rev(f.hill), kCellHill, std::min(79, plan.verge + 1), true);
    };
    sideBands(g.nearL, g.farL, true);
    sideBands(g.nearR, g.farR, false);
    // Barriers: vertical quads facing both ways, kept out of the ground grid.
    auto barrier = [&](const Side& n, const Side& f) {
      if (!n.barrier && !f.barrier) return;
      P3 q[4] = {n.barrierBase, f.barrierBase, f.barrierTop, n.barrierTop};
      uint32_t v[4];
      for (int k = 0; k < 4; ++k) v[k] = pb.vertex(q[k]);
      int c = kCellBarrier;
      int page = c / 16;
      auto tri = [&](uint32_t a, uint32_t b, uint32_t d, double sa, double ta, double sb, double tb, double sd, double td) {
        if (a == b || b == d || a == d) return;
        pb.mesh.coded(17, 95, a, b, d, texS(c, sa), texT(c, ta), texS(c, sb), texT(c, tb), texS(c, sd), texT(c, td), page);
        pb.tris.push_back({{a, b, d}, 95, false, {q[0], q[1], q[2]}});
      };
      tri(v[0], v[1], v[2], 0, 1, 1, 1, 1, 0);
      tri(v[0], v[2], v[3], 0, 1, 1, 0, 0, 0);
      tri(v[0], v[2], v[1], 0, 1, 1, 0, 1, 1);
      tri(v[0], v[3], v[2], 0, 1, 0, 0, 1, 0);
    };
    barrier(g.nearL, g.farL);
    barrier(g.nearR, g.farR);
    // Curtains: where a skirt meets a neighbouring stretch's skirt at a different height, a view
    // across the step would look under the higher one; a ground wall hangs from each outer edge
    // down below the lowest road (out of the grid, seen from both sides).
    auto curtain = [&](const Side& n, const Side& f) {
      const P3 a = n.hill.back(), b = f.hill.back();
      if (std::hypot(a.x - b.x, a.z - b.z) < 4) return;
      // Not from a deck or a skirt close to the road: a wall there would stand in the picture of
      // the road itself.
      if (std::min(n.outer, f.outer) < hw + kKerb + 400) return;
      const P3 q[4] = {a, b, P3{b.x, b.z, curtainFoot}, P3{a.x, a.z, curtainFoot}};
      uint32_t v[4];
      for (int k = 0; k < 4; ++k) v[k] = pb.vertex(q[k]);
      const int c = kCellHill, page = c / 16, code = std::min(79, plan.verge + 1);
      auto tri = [&](uint32_t i, uint32_t j, uint32_t k, double si, double ti, double sj, double tj, double sk, double tk) {
        if (i == j || j == k || i == k) return;
        pb.mesh.coded(17, code, i, j, k, texS(c, si), texT(c, ti), texS(c, sj), texT(c, tj), texS(c, sk), texT(c, tk), page);
        pb.tris.push_back({{i, j, k}, code, false, {q[0], q[1], q[2]}});
      };
      tri(v[0], v[1], v[2], 0, 0, 1, 0, 1, 1);
      tri(v[0], v[2], v[3], 0, 0, 1, 1, 0, 1);
      tri(v[0], v[2], v[1], 0, 0, 1, 1, 1, 0);
      tri(v[0], v[3], v[2], 0, 0, 0, 1, 1, 1);
    };
    curtain(g.nearL, g.farL);
    curtain(g.nearR, g.farR);
    int index = int(placements.size());
    Placement p;
    p.type = type;
    p.x = pb.px;
    p.y = 0;
    p.z = pb.pz;
    placements.push_back(p);
    placementKind.push_back(kind);
    RouteRecord rr;
    if (kind < 50 && section >= 0) {
      rr.used = true;
      rr.code = int8_t(code);
      rr.p1 = int16_t(pb.vertex(g.farRoad[size_t(g.gateFrom)]));
      rr.p2 = int16_t(pb.vertex(g.gateTo < 0 ? g.farRoad.back() : g.farRoad[size_t(g.gateTo)]));
      rr.lane = uint8_t(lane);
    }
    routes.push_back(rr);
    meshes.push_back(pb.mesh);
    pieceTris.push_back(pb.tris);
    pieceVerts.push_back(pb.verts);
    (void)grid;
    return index;
  };

  auto roadLine = [&](const CrossSection& c) {
    return std::vector<P3>{at(c, hw, 0), at(c, 0, 0), at(c, -hw, 0)};  // left (p1) to right (p2)
  };

  // Per-section attributes: slope codes from the grade ahead, signs before features.
  std::vector<int> slope(size_t(S), 0), sign(size_t(S), 0), group(size_t(S), 0);
  auto hOf = [&](int s) { return cs[size_t(sectionPiece[size_t(((s % S) + S) % S)])].h; };
  for (int s = 0; s < S; ++s) {
    double g = (hOf(s + 2) - hOf(s)) / (2 * L);
    double curv = hOf(s + 2) - 2 * hOf(s + 1) + hOf(s);
    if (curv > 25) slope[size_t(s)] = 10 + std::clamp(int(curv / 15), 1, 10);  // dip ahead: lower it
    else if (g > 0.012 || curv < -25) slope[size_t(s)] = std::clamp(int(std::max(g * 120, -curv / 15)), 1, 10);
  }
  auto headingOf = [&](int s) {
    const CrossSection& c = cs[size_t(sectionPiece[size_t(((s % S) + S) % S)])];
    double h = -std::atan2(-c.tx, -c.tz);
    return h < 0 ? h + kTwoPi : h;
  };
  auto putSign = [&](int feature, int code) {
    for (int back = 3; back >= 2; --back) {
      int s = feature - back;
      if (s < 1 || s >= S) continue;
      if (sign[size_t(s)] == 0) {
        sign[size_t(s)] = code;
        return s;
      }
    }
    return -1;
  };
  for (const ForkPlan& f : plan.forks) putSign(f.section, f.side < 0 ? 11 : 12);
  for (const SectionRange& j : plan.jumps) putSign(j.from - 3, 9);
  for (int b : plan.bridges) putSign(b, 13);
  for (const SectionRange& r : plan.surfaces)
    if (r.value % 10 == 4 || r.value % 10 == 3) putSign(r.from, 15);
  // Where a fork's branches meet again the road narrows to one.
  for (const ForkPlan& f : plan.forks) putSign(f.section + f.length, 14);
  // Zones (traps, geysers) are the hazards.
  auto zoneSection = [&](size_t z) { return int(7 + (z * 23) % size_t(S - 10)); };
  for (size_t z = 0; z < plan.zones.size(); ++z) putSign(zoneSection(z), 10);
  // Bends: runs of sections turning at least 4 degrees each the same way, classed by their whole
  // turn and signed ahead of their first section; a bend the other way right after makes a chicane.
  auto turn = [&](int s) {
    double d = headingOf(s + 1) - headingOf(s);
    while (d > kPi) d -= kTwoPi;
    while (d < -kPi) d += kTwoPi;
    return d;
  };
  constexpr double kDeg = 180 / kPi, kMinStep = 4 / kDeg;
  struct Bend {
    int from, to, dir;
    double total;
  };
  std::vector<Bend> bends;
  for (int s = 4; s < S;) {
    const double d = turn(s);
    if (std::abs(d) < kMinStep) {
      ++s;
      continue;
    }
    const int dir = d < 0 ? -1 : 1;
    Bend b{s, s, dir, 0};
    while (b.to < S && std::abs(turn(b.to)) >= kMinStep && (turn(b.to) < 0 ? -1 : 1) == dir) b.total += std::abs(turn(b.to++));
    if (b.total * kDeg >= 25) bends.push_back(b);
    s = b.to;
  }
  for (size_t k = 0; k < bends.size(); ++k) {
    const Bend& b = bends[k];
    const double deg = b.total * kDeg;
    int base = deg >= 150 ? 5 : deg >= 75 ? 3 : 1;
    if (k + 1 < bends.size() && bends[k + 1].dir != b.dir && bends[k + 1].from - b.to <= 3 && deg < 150) base = 7;
    putSign(b.from, b.dir < 0 ? base : base + 1);
  }
  for (const SectionRange& g : plan.groups)
    for (int s = g.from; s <= g.to; ++s) group[size_t(s)] = g.value;

  // Main pieces.
  std::vector<int> sectionMarker(size_t(S), -1), sectionAlt(size_t(S), -1);
  for (int i = 0; i < Q; ++i) {
    int s = pieceSection[size_t(i)];
    const CrossSection& n = cs[size_t(i)];
    const CrossSection& f = cs[size_t((i + 1) % Q)];
    PieceGeom g{roadLine(n), roadLine(f), sideOf(n, 0), sideOf(n, 1), sideOf(f, 0), sideOf(f, 1)};
    g.ownNear = g.nearRoad;
    g.ownFar = g.farRoad;
    int kind = 2, lane = 0;
    if (s == 0) kind = 0;
    else if (s == 1) kind = 1;
    else if (s < 0) kind = s == -1 ? 50 : 2;
    int fk = s >= 0 ? forkAt[size_t(s)] : -1;
    if (fk >= 0) {
      const ForkPlan& fs = plan.forks[size_t(fk)];
      const Branch& br = branches[size_t(fk)];
      if (s == fs.section) {  // fork piece: its far edge holds both branches' first edges
        kind = fs.walked ? 3 : 2;
        const CrossSection& bc = br.cs[0];
        std::vector<P3> both = fs.side < 0 ? std::vector<P3>{at(bc, hw, 0), at(bc, 0, 0), at(f, hw, 0), at(f, 0, 0), at(f, -hw, 0)}
                                           : std::vector<P3>{at(f, hw, 0), at(f, 0, 0), at(f, -hw, 0), at(bc, 0, 0), at(bc, -hw, 0)};
        g.farRoad = both;
        if (fs.side < 0) g.farL = sideOf(bc, 0);
        else g.farR = sideOf(bc, 1);
        lane = fs.side < 0 ? 1 : 2;
        if (!fs.walked) {
          // No driver takes a branch without sections: the gate spans the half of the main road
          // away from the branch, so that the drivers' lines keep out of the branch's mouth and
          // clear of the gore's tip (with the gate's end on the tip a car hugging that side runs
          // into it, and one thrown into the branch finds its route beyond the gore's wall).
          lane = 0;
          g.gateFrom = fs.side < 0 ? 3 : 0;
          g.gateTo = fs.side < 0 ? 4 : 1;
        }
      } else if (s == fs.section + fs.length) {  // join: near edge holds both branches' last edges
        kind = fs.walked ? 6 : 2;
        const CrossSection& bc = br.cs.back();
        g.nearRoad = fs.side < 0 ? std::vector<P3>{at(bc, hw, 0), at(bc, 0, 0), at(n, hw, 0), at(n, 0, 0), at(n, -hw, 0)}
                                 : std::vector<P3>{at(n, hw, 0), at(n, 0, 0), at(n, -hw, 0), at(bc, 0, 0), at(bc, -hw, 0)};
        if (fs.side < 0) g.nearL = sideOf(bc, 0);
        else g.nearR = sideOf(bc, 1);
      } else {
        kind = fs.walked ? 4 : 2;
      }
    }
    int code = s >= 0 ? roadCode(s) : roadCode(std::max(0, pieceSection[size_t((i + Q - 1) % Q)]));
    int sec = std::max(s, 0);
    uint32_t type = plcType(uint32_t(kind), s >= 0 ? uint32_t(group[size_t(sec)]) : 0,
                            s >= 0 ? uint32_t(slope[size_t(sec)]) : 0, s >= 0 ? uint32_t(sign[size_t(sec)]) : 0);
    int idx = emitPiece(g, kind, s, code, type, lane, true);
    if (s >= 0) sectionMarker[size_t(s)] = idx;
  }
  // Second-branch pieces (kind 5), beside sections fork + 1 ...
  for (const Branch& br : branches) {
    const ForkPlan& fs = plan.forks[size_t(br.fork)];
    if (fs.walked) sectionAlt[size_t(fs.section)] = sectionMarker[size_t(fs.section)];
    for (size_t j = 0; j + 1 < br.cs.size(); ++j) {
      const CrossSection& n = br.cs[j];
      const CrossSection& f = br.cs[j + 1];
      PieceGeom g{roadLine(n), roadLine(f), sideOf(n, 0), sideOf(n, 1), sideOf(f, 0), sideOf(f, 1)};
      g.ownNear = g.nearRoad;
      g.ownFar = g.farRoad;
      int s = fs.section + 1 + int(j);
      int code = roadCode(s);
      int kind = fs.walked ? 5 : 50;
      int idx = emitPiece(g, kind, fs.walked ? s : -1, code, plcType(uint32_t(kind), 0, uint32_t(slope[size_t(s)]), 0), 0, true);
      if (fs.walked) sectionAlt[size_t(s)] = idx;
    }
  }
  const int roadPieces = int(placements.size());
  model.roadPieces = roadPieces;

  stage("meshes");
  // Height window: road within 600 of road stays inside the wall window less 25.
  {
    struct RoadPt {
      double x, z, h;
      int piece;
    };
    std::vector<RoadPt> pts;
    for (int p = 0; p < roadPieces; ++p)
      for (const auto& t : pieceTris[size_t(p)])
        if (t.code < 40)
          for (const P3& w : t.w) pts.push_back({w.x, w.z, w.h, p});
    std::sort(pts.begin(), pts.end(), [](const RoadPt& a, const RoadPt& b) { return a.x < b.x; });
    for (size_t i = 0; i < pts.size(); ++i)
      for (size_t j = i + 1; j < pts.size() && pts[j].x - pts[i].x <= 600; ++j) {
        if (std::abs(pts[j].z - pts[i].z) > 600) continue;
        double dh = std::abs(pts[j].h - pts[i].h);
        if (dh > plan.window - 25 && dh < plan.window + 100) {
          int s = -1;
          for (int k = 0; k < S; ++k)
            if (sectionMarker[size_t(k)] == pts[i].piece) s = k;
          refuse(plan, "section " + std::to_string(std::max(s, 0)),
                 "road heights within 600 differ by " + std::to_string(int(dh)) + ", outside the wall window");
        }
      }
  }

  // Visibility groups: on a group's road only group 0 and that group are drawn, so the stretches
  // are long, parted by at least 1000 of group-0 road, and no other group's road lies within the
  // 900 the picture reaches from any of their road.
  {
    std::vector<int> owner(size_t(S), 0);
    for (const SectionRange& g : plan.groups) {
      const std::string place = "visibility group at section " + std::to_string(g.from);
      if (g.value < 1 || g.value > 15) refuse(plan, place, "group outside 1..15");
      if (g.from < 0 || g.to >= S || g.to - g.from + 1 < 6) refuse(plan, place, "a stretch of fewer than 6 sections or past the lap");
      for (int k = g.from; k <= g.to; ++k) {
        if (owner[size_t(k)]) refuse(plan, place, "overlaps another group");
        owner[size_t(k)] = g.value;
      }
    }
    const int gap = int(std::ceil(1000 / L));
    for (int k = 0; k < S; ++k) {
      if (!owner[size_t(k)]) continue;
      for (int d = 1; d <= gap; ++d) {
        const int o = owner[size_t((k + d) % S)];
        if (o && o != owner[size_t(k)])
          refuse(plan, "section " + std::to_string(k), "visibility groups less than 1000 of road apart");
      }
    }
    struct GroupPt {
      double x, z;
      int section, group;
    };
    std::vector<GroupPt> pts;
    for (int k = 0; k < S; ++k) {
      if (sectionMarker[size_t(k)] < 0) continue;
      for (const auto& t : pieceTris[size_t(sectionMarker[size_t(k)])])
        for (const P3& w : t.w) pts.push_back({w.x, w.z, k, owner[size_t(k)]});
    }
    std::sort(pts.begin(), pts.end(), [](const GroupPt& a, const GroupPt& b) { return a.x < b.x; });
    for (size_t i = 0; i < pts.size(); ++i) {
      if (!pts[i].group) continue;
      for (size_t j = i + 1; j < pts.size() && pts[j].x - pts[i].x <= 900; ++j)
        if (pts[j].group && pts[j].group != pts[i].group && std::abs(pts[j].z - pts[i].z) <= 900)
          refuse(plan, "section " + std::to_string(pts[i].section),
                 "visibility group " + std::to_string(pts[i].group) + " within 900 of group " +
                     std::to_string(pts[j].group) + " at section " + std::to_string(pts[j].section));
    }
  }

  stage("checks");
  // ------------------------------------------------------------ scenery and track-side objects
  uint32_t rng = plan.seed * 2654435761u + 12345u;
  auto rnd = [&](int n) {
    rng = rng * 1103515245u + 12345u;
    return int((rng >> 16) % uint32_t(std::max(1, n)));
  };
  std::map<size_t, ScenePath> paths;
  auto addObject = [&](MshMesh m, int kind, P3 pos) {
    Placement p;
    p.type = plcType(uint32_t(kind));
    p.x = int32_t(std::lround(pos.x));
    p.y = int32_t(std::lround(pos.h));  // world y of a placed object: its vertices hang from it
    p.z = int32_t(std::lround(pos.z));
    placements.push_back(p);
    placementKind.push_back(kind);
    routes.push_back(RouteRecord{});
    meshes.push_back(std::move(m));
    pieceTris.push_back({});
    pieceVerts.push_back({});
    model.objects.push_back({int(placements.size() - 1), kind, pos.x, pos.z, pos.h});
    return int(placements.size() - 1);
  };
  auto groundBeside = [&](int piece, int side, double u) {
    const CrossSection& c = cs[size_t(piece)];
    double sg = side == 0 ? 1 : -1;
    return at(c, sg * u, riseAt(u));
  };
  // A floor under everything, out of the grid, so that every view ends on ground: large tiles
  // just below the lowest road, shown through the gaps between skirts. They take a kind under 100
  // (drawn at their own depth, not pulled nearer as scenery is, which would paint them over the
  // road) and skirt codes (never taken for road), and follow the road pieces in the file so that
  // the level's first pass keeps pool slot = placement.
  {
    double minX = 1e18, maxX = -1e18, minZ = 1e18, maxZ = -1e18, low = 1e18;
    for (const CrossSection& c : cs) {
      minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minZ = std::min(minZ, c.z), maxZ = std::max(maxZ, c.z);
      low = std::min(low, c.h);
    }
    const double margin = 4500, tile = 8192;
    double x0 = std::max(-kWorldHalf + 64.0, minX - margin), x1 = std::min(kWorldHalf - 64.0, maxX + margin);
    double z0 = std::max(-kWorldHalf + 64.0, minZ - margin), z1 = std::min(kWorldHalf - 64.0, maxZ + margin);
    for (double tz = z0; tz < z1; tz += tile)
      for (double tx = x0; tx < x1; tx += tile) {
        double ex = std::min(tile, x1 - tx), ez = std::min(tile, z1 - tz);
        MshMesh m;
        // Squares of 1024: the world pass drops triangles reaching behind the camera, so a floor
        // of a few huge triangles would vanish near the viewer.
        const int n = 8;
        std::vector<uint32_t> v;
        for (int j = 0; j <= n; ++j)
          for (int i = 0; i <= n; ++i)
            v.push_back(m.vertex(int32_t(-ex / 2 + ex * i / n), 0, int32_t(-ez / 2 + ez * j / n)));
        for (int j = 0; j < n; ++j)
          for (int i = 0; i < n; ++i) {
            uint32_t a = v[size_t(j * (n + 1) + i)], b = a + 1, d = a + uint32_t(n + 1), c2 = d + 1;
            const int c = kCellHill, code = std::min(79, plan.verge + 1);
            const int32_t s0 = texS(c, 0), s1 = texS(c, 1), t0 = texT(c, 0), t1 = texT(c, 1);
            m.coded(17, code, a, d, c2, s0, t0, s0, t1, s1, t1, c / 16);
            m.coded(17, code, a, c2, b, s0, t0, s1, t1, s1, t0, c / 16);
          }
        addObject(m, 60, P3{tx + ex / 2, tz + ez / 2, low - 1500});
      }
  }
  // Start gantry over the start line.
  {
    const CrossSection& c = cs[0];
    MshMesh m;
    int32_t H = 520, post = 24;
    for (int sd = -1; sd <= 1; sd += 2) {
      int32_t px = int32_t(sd * (hw + 60) * c.lx), pz = int32_t(sd * (hw + 60) * c.lz);
      addBox(m, px, pz, post, post, 0, -H, kCellConcreteWall, kCellConcreteWall);
    }
    uint32_t a = m.vertex(int32_t((hw + 60) * c.lx), -H, int32_t((hw + 60) * c.lz));
    uint32_t b = m.vertex(int32_t(-(hw + 60) * c.lx), -H, int32_t(-(hw + 60) * c.lz));
    uint32_t d = m.vertex(int32_t(-(hw + 60) * c.lx), -H + 110, int32_t(-(hw + 60) * c.lz));
    uint32_t e = m.vertex(int32_t((hw + 60) * c.lx), -H + 110, int32_t((hw + 60) * c.lz));
    addQuad(m, a, b, d, e, kCellBanner, true);
    addObject(m, 101, at(c, 0, 0));
  }
  // Clusters of trees (keyed sprites) and buildings along the verges.
  int treeCell = (plan.index == 2) ? kCellPalm : kCellTree;
  for (int s = 2; s < S - 1; s += std::max(1, plan.sceneryDensity)) {
    int piece = sectionPiece[size_t(s)];
    if (forkAt[size_t(s)] >= 0) continue;
    for (int side = 0; side < 2; ++side) {
      const CrossSection& c = cs[size_t(piece)];
      double ext = c.ext[side];
      if (ext < hw + kKerb + 700) continue;
      if (rnd(3) == 0) continue;
      Scenery what = plan.scenery.empty() ? Scenery::Trees : plan.scenery[size_t(rnd(int(plan.scenery.size())))];
      double u = hw + kKerb + 500 + rnd(int(std::max(1.0, ext - hw - kKerb - 700)));
      P3 base = groundBeside(piece, side, u);
      MshMesh m;
      if (what == Scenery::Buildings || what == Scenery::Stands) {
        int32_t hx = 120 + rnd(120), hz = 120 + rnd(120), hgt = 200 + rnd(500);
        if (what == Scenery::Stands) hgt = 260;
        addBox(m, 0, 0, hx, hz, 40, -hgt, what == Scenery::Stands ? kCellSeats : (rnd(2) ? kCellWindows : kCellWall),
               kCellRoof);
        addObject(m, what == Scenery::Stands ? 121 : 120, base);
      } else if (what == Scenery::Rocks) {
        addBox(m, 0, 0, 90 + rnd(90), 80 + rnd(80), 40, -(80 + rnd(160)), kCellRock, kCellRock);
        addObject(m, 122, base);
      } else if (what == Scenery::Lamps) {
        addBox(m, 0, 0, 10, 10, 0, -400, kCellConcreteWall, kCellConcreteWall);
        addObject(m, 123, base);
      } else {
        int n = 3 + rnd(4);
        for (int t = 0; t < n; ++t) {
          int32_t dx = rnd(400) - 200, dz = rnd(400) - 200, size = 150 + rnd(120);
          uint32_t v = m.vertex(dx, -size, dz);
          int cell = treeCell;
          // Sprite sizes are screen scale words: about 16 per world unit at the race's projection.
          m.sprite(7, v, (cell % 4) * 64 * 256, ((cell % 16) / 4) * 64 * 256, ((cell % 4) * 64 + 63) * 256,
                   (((cell % 16) / 4) * 64 + 63) * 256, 255, (size * 16) << 16, (size * 16) << 16);
        }
        addObject(m, 100, base);
      }
    }
  }
  // Distance from a point to the nearest centre line, main road or branch.
  auto roadDistance = [&](double x, double z) {
    double best = 1e300;
    auto stretch = [&](const CrossSection& a, const CrossSection& b) {
      const P3 p = at(a, 0, 0), q = at(b, 0, 0);
      const double ex = q.x - p.x, ez = q.z - p.z, e2 = ex * ex + ez * ez;
      const double f = e2 > 0 ? std::clamp(((x - p.x) * ex + (z - p.z) * ez) / e2, 0.0, 1.0) : 0;
      best = std::min(best, std::hypot(p.x + f * ex - x, p.z + f * ez - z));
    };
    for (int i = 0; i < Q; ++i) stretch(cs[size_t(i)], cs[size_t((i + 1) % Q)]);
    for (const Branch& br : branches)
      for (size_t j = 0; j + 1 < br.cs.size(); ++j) stretch(br.cs[j], br.cs[j + 1]);
    return best;
  };
  // The ground beside a main piece, `across` from its centre line, on the bands its mesh has.
  auto groundAcross = [&](const CrossSection& c, int side, double across) {
    const Side sd = sideOf(c, side);
    const P3 o = at(c, 0, 0);
    for (const std::vector<P3>* band : {&sd.kerb, &sd.vergeIn, &sd.vergeOut, &sd.hill}) {
      const P3 &a = band->front(), &b = band->back();
      const double u0 = std::hypot(a.x - o.x, a.z - o.z), u1 = std::hypot(b.x - o.x, b.z - o.z);
      if (across > u1 || u1 <= u0) continue;
      const double f = std::clamp((across - u0) / (u1 - u0), 0.0, 1.0);
      return P3{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f};
    }
    return at(c, side == 0 ? across : -across, riseAt(across));
  };
  // Landmarks.
  for (const LandmarkPlan& lm : plan.landmarks) {
    if (lm.section < 0 || lm.section >= S) refuse(plan, "landmark at " + std::to_string(lm.section), "outside the lap");
    int piece = sectionPiece[size_t(lm.section)];
    int side = lm.side < 0 ? 0 : 1;
    const CrossSection& c = cs[size_t(piece)];
    double u = std::min(c.ext[side] - lm.size - 50, hw + kKerb + 400 + lm.size);
    if (u < hw + kKerb + 100 + lm.size && lm.shape != 3) u = hw + kKerb + 100 + lm.size;
    if (lm.offset > 0) u = lm.offset;
    P3 base = groundBeside(piece, side, u);
    const std::string place = "landmark " + std::to_string(lm.kind) + " beside section " + std::to_string(lm.section);
    MshMesh m;
    switch (lm.shape) {
      case 1: addBox(m, 0, 0, lm.size / 3, lm.size / 3, 40, -lm.size * 4, kCellWindows, kCellRoof); break;
      case 2: addBox(m, 0, 0, lm.size, lm.size, 40, -lm.size, kCellConcreteWall, kCellRoof); break;
      case 3: {  // a train on a path beside the road
        addBox(m, 0, 0, 160, 60, 0, -180, kCellWood, kCellRoof);
        addBox(m, -120, 0, 40, 40, -180, -260, kCellConcreteWall, kCellConcreteWall);
        // A path placed for a camera runs on the ground's own bands.
        auto ground = [&](int k, double across) {
          return lm.offset > 0 ? groundAcross(cs[size_t((piece + k) % Q)], side, across)
                               : groundBeside((piece + k) % Q, side, across);
        };
        if (lm.offset > 0) base = ground(0, u);
        int idx = addObject(m, lm.kind, base);
        ScenePath path;
        std::vector<std::pair<double, double>> mp;
        // A closed loop: out beside the road over twelve pieces (or `along`), back a little
        // further out, one keyframe per tick at a steady pace, each facing its way.
        std::vector<P3> loop;
        const int reach = lm.along > 0 ? lm.along : 12;
        for (int k = 0; k <= reach; ++k) loop.push_back(ground(k, u));
        for (int k = reach; k >= 0; --k) loop.push_back(ground(k, u + 320));
        loop.front() = base;
        loop.push_back(base);
        constexpr double kPace = 9.0;  // units per tick
        std::vector<P3> pts;
        for (size_t k = 0; k + 1 < loop.size(); ++k) {
          const P3 a = loop[k], b = loop[k + 1];
          const double len = std::hypot(b.x - a.x, b.z - a.z);
          const int n = std::max(1, int(len / kPace));
          for (int i = 0; i < n; ++i) {
            const double t = double(i) / n;
            pts.push_back({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, a.h + (b.h - a.h) * t});
          }
        }
        for (size_t k = 0; k < pts.size(); ++k) {
          const P3 q = pts[k], nx = pts[(k + 1) % pts.size()];
          double deg = std::atan2(nx.z - q.z, nx.x - q.x) * 180 / 3.14159265358979323846;
          if (deg < 0) deg += 360;
          const int32_t heading = int32_t(std::lround(deg * 10)) % 3600;
          // The train turns at the loop's ends: its whole length keeps off road and kerb.
          if (roadDistance(q.x, q.z) < hw + kKerb + 160) refuse(plan, place, "the train's path runs over road");
          path.keys.push_back({int32_t(std::lround(q.x)) + kWorldHalf, int32_t(std::lround(q.h)),
                               int32_t(std::lround(q.z)) + kWorldHalf, 0, heading, 0});
          mp.push_back({q.x, q.z});
        }
        // keyframe 0 is the object's own world position
        path.keys[0].x = placements[size_t(idx)].x + kWorldHalf;
        path.keys[0].y = placements[size_t(idx)].y;
        path.keys[0].z = placements[size_t(idx)].z + kWorldHalf;
        paths[size_t(idx)] = path;
        model.paths.push_back(mp);
        continue;
      }
      case 4: {  // waterfall: a water sheet
        uint32_t a = m.vertex(-lm.size, -lm.size * 3, 0), b = m.vertex(lm.size, -lm.size * 3, 0);
        uint32_t d = m.vertex(lm.size, 20, 0), e = m.vertex(-lm.size, 20, 0);
        addQuad(m, a, b, d, e, kCellWater0, true);
        break;
      }
      case 5: {  // lake: water (frame 0 of the animation) just above the ground
        if (lm.along <= 0) {  // flat, square on the world's axes
          uint32_t a = m.vertex(-lm.size, -5, -lm.size), b = m.vertex(lm.size, -5, -lm.size);
          uint32_t d = m.vertex(lm.size, -5, lm.size), e = m.vertex(-lm.size, -5, lm.size);
          addQuad(m, a, b, d, e, kCellWater0, true);
          for (int k = 0; k < 121; ++k) {
            const double x = base.x + lm.size * (k % 11 - 5) / 5.0, z = base.z + lm.size * (k / 11 - 5) / 5.0;
            if (roadDistance(x, z) < hw + kKerb) refuse(plan, place, "the lake covers road");
          }
          break;
        }
        // A strip on the road's curve over the ground's own bands beside each piece, a little
        // above them, and short of the verge's reach (beyond it lies another stretch's ground).
        // Small triangles: each sorts by its own depth, so that it stays in front of the ground
        // triangles under it.
        constexpr int kAlong = 3, kAcross = 2;
        const int rows = 2 * lm.along * kAlong + 1;
        std::vector<uint32_t> grid;
        for (int r = 0; r < rows; ++r) {
          const int k = -lm.along + r / kAlong;
          const double f = double(r % kAlong) / kAlong;
          const CrossSection& c0 = cs[size_t((piece + k + Q) % Q)];
          const CrossSection& c1 = cs[size_t((piece + k + 1 + Q) % Q)];
          for (int j = 0; j <= kAcross; ++j) {
            const double across = u - lm.size + 2.0 * lm.size * j / kAcross;
            for (const CrossSection* ck : {&c0, &c1})
              if (across > ck->ext[side] - 50) refuse(plan, place, "the lake reaches past the verge");
            const P3 a = groundAcross(c0, side, across), b = groundAcross(c1, side, across);
            const P3 q{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f};
            if (roadDistance(q.x, q.z) < hw + kKerb) refuse(plan, place, "the lake covers road");
            grid.push_back(m.vertex(int32_t(std::lround(q.x - base.x)), int32_t(std::lround(base.h - q.h - 8)),
                                    int32_t(std::lround(q.z - base.z))));
          }
        }
        // One cell's texture over each piece (its art tiles seamlessly).
        const int cell = kCellWater0;
        for (int r = 0; r + 1 < rows; ++r)
          for (int j = 0; j < kAcross; ++j) {
            const uint32_t a = grid[size_t(r * (kAcross + 1) + j)], b = a + 1;
            const uint32_t e = grid[size_t((r + 1) * (kAcross + 1) + j)], d = e + 1;
            const double fs0 = double(j) / kAcross, fs1 = double(j + 1) / kAcross;
            const double ft0 = double(r % kAlong) / kAlong, ft1 = double(r % kAlong + 1) / kAlong;
            const int32_t s0 = texS(cell, fs0), s1 = texS(cell, fs1), t0 = texT(cell, ft0), t1 = texT(cell, ft1);
            m.textured(17, a, b, d, s0, t0, s1, t0, s1, t1, cell / 16);
            m.textured(17, a, d, e, s0, t0, s1, t1, s0, t1, cell / 16);
            m.textured(17, a, d, b, s0, t0, s1, t1, s1, t0, cell / 16);
            m.textured(17, a, e, d, s0, t0, s0, t1, s1, t1, cell / 16);
          }
        break;
      }
      default: addBox(m, 0, 0, lm.size, lm.size * 2 / 3, 40, -lm.size, kCellWall, kCellRoof); break;
    }
    addObject(m, lm.kind, base);
  }
  // Water under each bridge.
  for (int b : plan.bridges) {
    int piece = sectionPiece[size_t(b)] + 1;
    const CrossSection& c = cs[size_t(piece)];
    MshMesh m;
    int32_t a = int32_t(L * 0.9), w = int32_t(hw + 900);
    P3 o = at(c, 0, -260);
    uint32_t v0 = m.vertex(int32_t(-a * c.tx - w * c.lx), 0, int32_t(-a * c.tz - w * c.lz));
    uint32_t v1 = m.vertex(int32_t(a * c.tx - w * c.lx), 0, int32_t(a * c.tz - w * c.lz));
    uint32_t v2 = m.vertex(int32_t(a * c.tx + w * c.lx), 0, int32_t(a * c.tz + w * c.lz));
    uint32_t v3 = m.vertex(int32_t(-a * c.tx + w * c.lx), 0, int32_t(-a * c.tz + w * c.lz));
    addQuad(m, v0, v1, v2, v3, kCellWater0, true);
    addObject(m, 110, o);
  }
  // Obstacles at the road's outer edge in bends (150, 152, 153, 154 only).
  {
    static const int kinds[4] = {150, 152, 153, 154};
    int placed = 0;
    for (int s = 5; s < S - 2 && placed < plan.obstacles; s += 7) {
      if (forkAt[size_t(s)] >= 0 || sign[size_t(s - 2)] == 0 || sign[size_t(s - 2)] > 8) continue;
      bool leftTurn = sign[size_t(s - 2)] % 2 == 1;
      int side = leftTurn ? 1 : 0;  // the outer edge
      int piece = sectionPiece[size_t(s)];
      // On the outer third of the road, where the cars drive through the bend.
      P3 base = groundBeside(piece, side, hw / 3);
      MshMesh m;
      // Each track starts the kinds at its own place, so that tracks with few bends still share
      // every kind between them.
      int kind = kinds[(placed + plan.index) % 4];
      int sz = kind == 152 ? 40 : 25;
      addBox(m, 0, 0, sz, sz, 0, -sz * 2, kind == 153 ? kCellWood : kCellBarrier, kCellBarrier);
      addObject(m, kind, base);
      ++placed;
    }
  }
  // Zones: meshes within 190 of their origin, facing down (never drawn).
  auto zoneMesh = [&](int r) {
    MshMesh m;
    uint32_t a = m.vertex(-r, 10, -r), b = m.vertex(r, 10, -r), c = m.vertex(r, 10, r), d = m.vertex(-r, 10, r);
    // Counter-clockwise seen from above, so facing down: never drawn.
    m.coded(17, 0, a, b, c, 0, 0, 0, 0, 0, 0, 0);
    m.coded(17, 0, a, c, d, 0, 0, 0, 0, 0, 0, 0);
    return m;
  };
  for (size_t z = 0; z < plan.zones.size(); ++z) {
    int piece = sectionPiece[size_t(zoneSection(z))];
    int side = int(z % 2);
    P3 base = groundBeside(piece, side, hw + kKerb + 150);
    addObject(zoneMesh(plan.zones[z] == 300 ? 30 : 120), plan.zones[z], base);
  }
  // Emitters and ambient sources.
  for (size_t e = 0; e < plan.emitters.size(); ++e) {
    int s = int(11 + (e * 31) % size_t(S - 14));
    P3 base = groundBeside(sectionPiece[size_t(s)], int(e % 2), hw + kKerb + 260);
    MshMesh m;
    uint32_t v = m.vertex(0, -40, 0);
    m.point(v, 16);
    addObject(m, plan.emitters[e], base);
  }
  for (size_t a = 0; a < plan.ambient.size(); ++a) {
    int s = int(3 + (a * 37) % size_t(S - 6));
    P3 base = groundBeside(sectionPiece[size_t(s)], int((a + 1) % 2), hw + kKerb + 400);
    MshMesh m;
    uint32_t v = m.vertex(0, -10, 0);
    m.point(v, 1);
    addObject(m, 400 + plan.ambient[a], base);
  }
  // The animated-surface template: one degenerate triangle per frame (nothing to draw).
  {
    MshMesh m;
    uint32_t v = m.vertex(0, 0, 0);
    for (int k = 0; k < plan.animationFrames; ++k) {
      int cell = k == 0 ? kCellWater0 : kCellWater1 + k - 1;
      m.textured(17, v, v, v, texS(cell, 0.1), texT(cell, 0.1), texS(cell, 0.5), texT(cell, 0.1), texS(cell, 0.1),
                 texT(cell, 0.5), cell / 16);
    }
    addObject(m, 250, at(cs[0], 0, -2000));
  }
  model.placements = int(placements.size());
  int flares = 0;
  for (int k : placementKind)
    if (k == 354) ++flares;
  model.objectsLeft = 500 - model.placements - flares;
  if (model.objectsLeft < 0) refuse(plan, "placements", std::to_string(model.placements) + " exceed the budget of 500");

  // ------------------------------------------------------------ files
  std::vector<uint32_t> offsets;
  out.files["MSH"] = mshFile(meshes, &offsets);
  for (size_t i = 0; i < placements.size(); ++i) placements[i].meshOffset = offsets[i];
  out.files["PLC"] = plcFile(placements);
  out.files["TRI"] = triFile(routes);
  out.files["POS"] = posFile(placements.size(), paths);
  stage("meshes");
  // Ground grid: road, kerb and skirt triangles (barriers and scenery stay out of it).
  {
    std::vector<SrfTriangle> g;
    for (int p = 0; p < roadPieces; ++p) {
      const MshMesh& m = meshes[size_t(p)];
      uint32_t base = uint32_t(2 + 3 * m.vertexCount());
      const auto& tris = pieceTris[size_t(p)];
      const auto& verts = pieceVerts[size_t(p)];
      for (size_t t = 0; t < tris.size(); ++t) {
        const auto& tr = tris[t];
        TrackModel::GroundTri mg{};
        for (int k = 0; k < 3; ++k) {
          mg.x[k] = verts[tr.v[k]][0];
          mg.z[k] = verts[tr.v[k]][2];
          mg.h[k] = -verts[tr.v[k]][1];
        }
        mg.code = tr.code;
        mg.placement = p;
        mg.inGrid = tr.inGrid;
        model.ground.push_back(mg);
        if (!tr.inGrid) continue;
        SrfTriangle gt{};
        for (int k = 0; k < 3; ++k) {
          gt.x[k] = verts[tr.v[k]][0] + kWorldHalf;
          gt.z[k] = verts[tr.v[k]][2] + kWorldHalf;
        }
        gt.ownerSlot = uint32_t(p);  // road pieces come first: pool slot = placement index
        uint32_t word = base + 11 * uint32_t(t);
        if (word > 0xFFFF) refuse(plan, "placement " + std::to_string(p), "road mesh too large for the ground grid");
        gt.primitive = word;
        g.push_back(gt);
      }
    }
    // Obstacles bounce off the ground by its normal (V1 - V2) x (V3 - V2) with y negated: under
    // every obstacle that normal must point up.
    for (const TrackModel::Object& o : model.objects) {
      if (o.kind < 150 || o.kind >= 200) continue;
      for (const auto& t : model.ground) {
        if (!t.inGrid) continue;
        auto side = [&](int a, int b) {
          return (t.x[b] - t.x[a]) * (o.z - t.z[a]) - (t.z[b] - t.z[a]) * (o.x - t.x[a]);
        };
        const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
        if (!((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) continue;
        // Mesh vertices have y down; the cross product's y, negated, is the upward part.
        const double ax = t.x[0] - t.x[1], az = t.z[0] - t.z[1], bx = t.x[2] - t.x[1], bz = t.z[2] - t.z[1];
        const double up = -(az * bx - ax * bz);
        if (!(up > 0))
          refuse(plan, "obstacle " + std::to_string(o.placement), "the ground under it faces down");
      }
    }
    for (const SrfTriangle& t : g)
      for (int k = 0; k < 3; ++k)
        if (t.x[k] < 0 || t.z[k] < 0 || t.x[k] >= 2 * kWorldHalf || t.z[k] >= 2 * kWorldHalf)
          refuse(plan, "placement " + std::to_string(t.ownerSlot), "ground outside the 51200 x 51200 world");
    out.files["SRF"] = srfWrite(srfBuild(g, 100, 100, 512));
  }
  stage("grid");
  // Textures.
  ArtPlan art(plan, pal);
  std::set<int> patched(plan.tfxTiles.begin(), plan.tfxTiles.end());
  std::vector<std::vector<uint8_t>> pages;
  for (int pg = 0; pg < plan.texturePages; ++pg) {
    std::vector<uint8_t> page(TEX_PAGE_BYTES);
    for (int k = 0; k < 16; ++k) {
      int cell = pg * 16 + k;
      bool missing = patched.count(cell) != 0;
      int artCell = cell < 256 ? cell : cell % 32;
      if (!plan.keyedArt && cell >= 232 && cell < 256) artCell = cell % 232;
      size_t at = size_t((k / 4) * 64) * 256 + size_t((k % 4) * 64);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          uint8_t v = missing ? ArtPlan::missing(x, y) : art.texel(artCell, x, y);
          if (!plan.keyedArt && v == 0) v = 1;
          page[at + size_t(y) * 256 + size_t(x)] = v;
        }
    }
    pages.push_back(std::move(page));
  }
  out.files["TEX"] = texFile(pages);
  if (!plan.tfxTiles.empty()) {
    std::vector<Tile> tiles;
    for (int d : plan.tfxTiles) {
      Tile t(kTileBytes);
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) t[size_t(y) * 64 + size_t(x)] = art.texel(d, x, y);
      tiles.push_back(t);
    }
    out.files["TFX"] = tfxFile(tiles);
  }
  stage("textures");
  out.files["COL"] = writeCol(pal);
  out.files["SHD"] = planShadeTable(pal);
  out.files["TAB"] = planColourTable(pal);
  out.files["PAN"] = planPanTable(pal);

  stage("tables");
  // The loading picture: the track seen from above in its own palette, with a title band.
  {
    Picture pic(320, 200, rampIndex(6, rampSteps(6) / 3));
    double minX = 1e18, maxX = -1e18, minZ = 1e18, maxZ = -1e18, hMin = 1e18, hMax = -1e18;
    for (const auto& g : model.ground)
      for (int k = 0; k < 3; ++k) {
        minX = std::min(minX, g.x[k]), maxX = std::max(maxX, g.x[k]), minZ = std::min(minZ, g.z[k]);
        maxZ = std::max(maxZ, g.z[k]), hMin = std::min(hMin, g.h[k]), hMax = std::max(hMax, g.h[k]);
      }
    double span = std::max((maxX - minX) / 300.0, (maxZ - minZ) / 170.0);
    double cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
    std::vector<size_t> order(model.ground.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return (model.ground[a].code < 40 || model.ground[a].code == 90) < (model.ground[b].code < 40 || model.ground[b].code == 90);
    });
    for (size_t i : order) {
      const auto& g = model.ground[i];
      if (!g.inGrid) continue;
      double h = (g.h[0] + g.h[1] + g.h[2]) / 3, f = hMax > hMin ? (h - hMin) / (hMax - hMin) : 0.5;
      uint8_t colour = g.code == 90 ? uint8_t(215)
                       : g.code < 40 ? rampIndex(0, rampSteps(0) * 2 / 3)
                       : g.code == plan.verge ? rampIndex(1, int(2 + f * (rampSteps(1) - 3)))
                                              : rampIndex(2, int(2 + f * (rampSteps(2) - 3)));
      double px[3], py[3];
      for (int k = 0; k < 3; ++k) px[k] = 160 + (g.x[k] - cx) / span, py[k] = 112 - (g.z[k] - cz) / span;
      int x0 = std::max(0, int(std::min({px[0], px[1], px[2]}))), x1 = std::min(319, int(std::max({px[0], px[1], px[2]})) + 1);
      int y0 = std::max(24, int(std::min({py[0], py[1], py[2]}))), y1 = std::min(199, int(std::max({py[0], py[1], py[2]})) + 1);
      double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
      if (std::abs(area) < 1e-9) continue;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          double qx = x + 0.5, qy = y + 0.5;
          double a = ((px[1] - qx) * (py[2] - qy) - (py[1] - qy) * (px[2] - qx)) / area;
          double b = ((px[2] - qx) * (py[0] - qy) - (py[2] - qy) * (px[0] - qx)) / area;
          if (a >= -0.02 && b >= -0.02 && 1 - a - b >= -0.02) pic.at(x, y) = colour;
        }
    }
    pic.rect(0, 0, 320, 22, rampIndex(6, rampSteps(6) - 1));
    pic.rect(0, 22, 320, 2, 16);
    out.files["PIC"] = writePic(pic);
  }

  // ------------------------------------------------------------ the model and the walk check
  for (int s = 0; s < S; ++s) {
    int p = sectionMarker[size_t(s)];
    const CrossSection& c = cs[size_t(sectionPiece[size_t(s)])];
    model.sections.push_back({p, sectionAlt[size_t(s)], c.x, c.z, c.h, roadCode(s), slope[size_t(s)], sign[size_t(s)],
                              group[size_t(s)]});
  }
  for (size_t p = 0; p < routes.size(); ++p) {
    if (!routes[p].used) continue;
    const auto& v = pieceVerts[p];
    const auto& a = v[size_t(routes[p].p1)];
    const auto& b = v[size_t(routes[p].p2)];
    model.gates.push_back({int(p), double(a[0]), double(a[2]), double(-a[1]), double(b[0]), double(b[2]), double(-b[1]),
                           routes[p].lane});
  }
  stage("textures");
  WalkResult walk = walkSections(out.files["PLC"], out.files["MSH"]);
  if (!walk.error.empty()) refuse(plan, "walk", walk.error);
  if (int(walk.markers.size()) != S)
    refuse(plan, "walk", std::to_string(walk.markers.size()) + " sections instead of " + std::to_string(S));
  for (int s = 0; s < S; ++s) {
    if (walk.markers[size_t(s)] != sectionMarker[size_t(s)])
      refuse(plan, "section " + std::to_string(s), "the walk reaches another piece here");
    int want = sectionAlt[size_t(s)];
    int got = walk.alternatives[size_t(s)];
    if (want >= 0 ? got != want : got >= 0)
      refuse(plan, "section " + std::to_string(s), "the second branch stands beside another section");
  }
  model.walkOrder = walk.markers;
  stage("checks");
  return out;
}

}  // namespace datakit
