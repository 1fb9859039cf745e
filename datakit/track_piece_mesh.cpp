// Piece meshes: one road piece between two cross-sections, as bands of triangles (road, kerb,
// verge, hill) with rails, barriers and curtains, its route gate and its placement.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "datakit/track_stages.h"

namespace datakit::trackgen {
namespace {

// Shares vertices that round to the same whole units, so that neighbouring bands meet exactly.
struct PieceBuilder {
  MshMesh mesh;
  std::map<std::tuple<int32_t, int32_t, int32_t>, uint32_t> index;
  int32_t px = 0, pz = 0;
  std::vector<PieceTri> tris;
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

// Parameter across a band by lateral order (0..1 on each side).
std::vector<double> params(const std::vector<P3>& v) {
  std::vector<double> f(v.size());
  double len = 0;
  for (size_t i = 1; i < v.size(); ++i) len += std::hypot(v[i].x - v[i - 1].x, v[i].z - v[i - 1].z);
  double acc = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) acc += std::hypot(v[i].x - v[i - 1].x, v[i].z - v[i - 1].z);
    f[i] = len > 0 ? acc / len : double(i) / std::max<size_t>(1, v.size() - 1);
  }
  return f;
}

// A band of ground between a near and a far polyline.
void band(PieceBuilder& pb, const std::vector<P3>& a, const std::vector<P3>& b, int cell, int bandCode, bool inGrid) {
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
}

int roadCell(const TrackPlan& plan, int code, int section) {
  if (section == 0) return int(kCellStart);
  if (section >= plan.sections - 3 && section <= plan.sections - 1) return int(kCellGrid);
  switch (code % 10) {
    case 2: return int(kCellConcrete);
    case 3: return int(kCellCobbles);
    case 4: return int(kCellGravel);
    case 6: return int(kCellWet);
    default: return int(kCellAsphalt);
  }
}

// Rails: two pairs of strips standing 8 proud of the road along each lane, in the grid with
// the road's code (the race keeps the cars' ground height over them).
void rails(PieceBuilder& pb, const TrackPlan& plan, const PieceGeom& g, int code) {
  auto across = [](const std::vector<P3>& e, double f, double up) {
    const P3 &a = e[0], &b = e[2];
    return P3{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f + up};
  };
  const double W = plan.width;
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

// A vertical quad q0 q1 q2 q3 facing both ways, kept out of the ground grid; st holds the
// texture positions (s, t in 0..1) of the four triangles' corners.
void wall(PieceBuilder& pb, const P3 (&q)[4], int cell, int code, const double (&st)[4][6]) {
  uint32_t v[4];
  for (int k = 0; k < 4; ++k) v[k] = pb.vertex(q[k]);
  const int page = cell / 16;
  const int corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
  for (int t = 0; t < 4; ++t) {
    const uint32_t a = v[corners[t][0]], b = v[corners[t][1]], d = v[corners[t][2]];
    if (a == b || b == d || a == d) continue;
    const double* c = st[t];
    pb.mesh.coded(17, code, a, b, d, texS(cell, c[0]), texT(cell, c[1]), texS(cell, c[2]), texT(cell, c[3]),
                  texS(cell, c[4]), texT(cell, c[5]), page);
    pb.tris.push_back({{a, b, d}, code, false, {q[0], q[1], q[2]}});
  }
}

}  // namespace

double riseAt(const TrackPlan& plan, double u) {
  const double hw = plan.width / 2.0;
  double f = std::clamp((u - (hw + kKerb + 500)) / 2000.0, 0.0, 1.0);
  return plan.hill * 0.5 * f * f * (3 - 2 * f);
}

Side sideOf(const TrackPlan& plan, const CrossSection& c, int side) {
  const double hw = plan.width / 2.0;
  double sg = side == 0 ? 1 : -1;
  double ext = std::max(hw, c.ext[side]);
  double kerbOut = hw + std::min<double>(kKerb, std::max(0.0, ext - hw));
  double barrierU = std::min(kerbOut + 350, ext - 60);
  bool barrier = !c.bridge && barrierU > kerbOut + 150;
  if (!barrier) barrierU = kerbOut;
  if (c.bridge) ext = kerbOut;
  Side s;
  s.kerb = {at(c, sg * hw, 0), at(c, sg * kerbOut, 0)};
  s.vergeIn = {at(c, sg * kerbOut, 0), at(c, sg * barrierU, riseAt(plan, barrierU))};
  s.vergeOut = {at(c, sg * barrierU, riseAt(plan, barrierU)), at(c, sg * ext, riseAt(plan, ext))};
  double hillU = c.hill[side] > 0 && !c.bridge ? c.hill[side] : ext;
  s.hill = {at(c, sg * ext, riseAt(plan, ext)), at(c, sg * hillU, riseAt(plan, ext) + (hillU - ext) * 0.9)};
  s.outer = c.bridge ? 0 : hillU;
  s.barrier = barrier;
  s.barrierBase = at(c, sg * barrierU, riseAt(plan, barrierU));
  s.barrierTop = at(c, sg * barrierU, riseAt(plan, barrierU) + (barrier ? kBarrierHeight : 0));
  return s;
}

PieceGeom pieceBetween(const TrackPlan& plan, const CrossSection& n, const CrossSection& f) {
  const double hw = plan.width / 2.0;
  auto roadLine = [&](const CrossSection& c) {
    return std::vector<P3>{at(c, hw, 0), at(c, 0, 0), at(c, -hw, 0)};  // left (p1) to right (p2)
  };
  PieceGeom g;
  g.nearRoad = g.ownNear = roadLine(n);
  g.farRoad = g.ownFar = roadLine(f);
  g.nearL = sideOf(plan, n, 0);
  g.nearR = sideOf(plan, n, 1);
  g.farL = sideOf(plan, f, 0);
  g.farR = sideOf(plan, f, 1);
  return g;
}

int emitPiece(const TrackPlan& plan, const PieceGeom& g, const PieceOrder& order, double curtainFoot,
              TrackLevel& level) {
  const double hw = plan.width / 2.0;
  PieceBuilder pb;
  // Placement at the middle of the road surface, y 0 (heights live in the vertices).
  double mx = 0, mz = 0;
  for (const P3& p : g.nearRoad) mx += p.x, mz += p.z;
  for (const P3& p : g.farRoad) mx += p.x, mz += p.z;
  mx /= double(g.nearRoad.size() + g.farRoad.size());
  mz /= double(g.nearRoad.size() + g.farRoad.size());
  pb.px = int32_t(std::lround(mx));
  pb.pz = int32_t(std::lround(mz));
  band(pb, g.nearRoad, g.farRoad, roadCell(plan, order.code, order.section), order.code, true);
  bool railed = false;
  for (const SectionRange& r : plan.rails) railed = railed || (order.section >= r.from && order.section <= r.to);
  if (railed && g.ownNear.size() == 3 && g.ownFar.size() == 3) rails(pb, plan, g, order.code);
  const int vergeCell = plan.index == 4 ? kCellSnow : plan.index == 2 ? kCellSand : kCellVerge;
  // A lake beside this piece is the ground's own water: its stretch of the verge bands is cut out
  // and drawn with the water cell. (Water laid over the ground as an object of its own loses the
  // painter's sort against the large ground triangles under it, and against what stands nearer.)
  auto lakeSpan = [&](bool left, double* from, double* to) {
    for (const LandmarkPlan& lm : plan.landmarks)
      if (lm.shape == 5 && lm.along > 0 && lm.offset > 0 && (lm.side < 0) == left && order.section >= 0 &&
          order.kind < 50 && order.section >= lm.section - lm.along && order.section < lm.section + lm.along) {
        *from = lm.offset - lm.size;
        *to = lm.offset + lm.size;
        return true;
      }
    return false;
  };
  auto groundBand = [&](const std::vector<P3>& n, const std::vector<P3>& f, int cell, bool left) {
    double from = 0, to = 0;
    if (!lakeSpan(left, &from, &to)) {
      band(pb, n, f, cell, plan.verge, true);
      return;
    }
    // The band's two ends, split at the lake's distances from the centre line.
    auto cut = [&](const std::vector<P3>& e, const P3& o, double u) {
      const P3 &a = e.front(), &b = e.back();
      const double ua = std::hypot(a.x - o.x, a.z - o.z), ub = std::hypot(b.x - o.x, b.z - o.z);
      const double t = std::abs(ub - ua) < 1e-9 ? 0 : std::clamp((u - ua) / (ub - ua), 0.0, 1.0);
      return P3{a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, a.h + (b.h - a.h) * t};
    };
    const P3& cn = g.ownNear[1];
    const P3& cf = g.ownFar[1];
    // Inner to outer whichever way the polyline runs.
    const bool outward = std::hypot(n.back().x - cn.x, n.back().z - cn.z) >= std::hypot(n.front().x - cn.x, n.front().z - cn.z);
    const double u0 = outward ? from : to, u1 = outward ? to : from;
    const P3 n0 = cut(n, cn, u0), n1 = cut(n, cn, u1), f0 = cut(f, cf, u0), f1 = cut(f, cf, u1);
    band(pb, {n.front(), n0}, {f.front(), f0}, cell, plan.verge, true);
    band(pb, {n0, n1}, {f0, f1}, kCellWater0, plan.verge, true);
    band(pb, {n1, n.back()}, {f1, f.back()}, cell, plan.verge, true);
  };
  auto sideBands = [&](const Side& n, const Side& f, bool left) {
    auto rev = [&](std::vector<P3> v) {
      if (left) std::reverse(v.begin(), v.end());
      return v;
    };
    band(pb, rev(n.kerb), rev(f.kerb), kCellKerb, 90, true);
    groundBand(rev(n.vergeIn), rev(f.vergeIn), vergeCell, left);
    groundBand(rev(n.vergeOut), rev(f.vergeOut), vergeCell, left);
    band(pb, rev(n.hill), rev(f.hill), kCellHill, std::min(79, plan.verge + 1), true);
  };
  sideBands(g.nearL, g.farL, true);
  sideBands(g.nearR, g.farR, false);
  // Barriers: vertical quads facing both ways, kept out of the ground grid.
  auto barrier = [&](const Side& n, const Side& f) {
    if (!n.barrier && !f.barrier) return;
    const P3 q[4] = {n.barrierBase, f.barrierBase, f.barrierTop, n.barrierTop};
    wall(pb, q, kCellBarrier, 95, {{0, 1, 1, 1, 1, 0}, {0, 1, 1, 0, 0, 0}, {0, 1, 1, 0, 1, 1}, {0, 1, 0, 0, 1, 0}});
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
    wall(pb, q, kCellHill, std::min(79, plan.verge + 1),
         {{0, 0, 1, 0, 1, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 1, 1, 0}, {0, 0, 0, 1, 1, 1}});
  };
  curtain(g.nearL, g.farL);
  curtain(g.nearR, g.farR);
  int index = int(level.placements.size());
  Placement p;
  p.type = order.type;
  p.x = pb.px;
  p.y = 0;
  p.z = pb.pz;
  level.placements.push_back(p);
  level.kinds.push_back(order.kind);
  RouteRecord rr;
  if (order.kind < 50 && order.section >= 0) {
    rr.used = true;
    rr.code = int8_t(order.code);
    rr.p1 = int16_t(pb.vertex(g.farRoad[size_t(g.gateFrom)]));
    rr.p2 = int16_t(pb.vertex(g.gateTo < 0 ? g.farRoad.back() : g.farRoad[size_t(g.gateTo)]));
    rr.lane = uint8_t(order.lane);
  }
  level.routes.push_back(rr);
  level.meshes.push_back(pb.mesh);
  level.tris.push_back(pb.tris);
  level.verts.push_back(pb.verts);
  return index;
}

}  // namespace datakit::trackgen
