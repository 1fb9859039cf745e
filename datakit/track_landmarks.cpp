// Landmarks: the description's buildings, towers, tanks, waterfalls and lakes beside the road,
// and trains on closed paths beside it, placed where a fixed camera sees them when asked.
#include <algorithm>
#include <cmath>

#include "datakit/maths.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {
namespace {

// Distance from a point to the nearest centre line, main road or branch.
double roadDistance(const CrossSections& cs, double x, double z) {
  double best = 1e300;
  auto stretch = [&](const CrossSection& a, const CrossSection& b) {
    const P3 p = at(a, 0, 0), q = at(b, 0, 0);
    const double ex = q.x - p.x, ez = q.z - p.z, e2 = ex * ex + ez * ez;
    const double f = e2 > 0 ? std::clamp(((x - p.x) * ex + (z - p.z) * ez) / e2, 0.0, 1.0) : 0;
    best = std::min(best, std::hypot(p.x + f * ex - x, p.z + f * ez - z));
  };
  const int Q = int(cs.main.size());
  for (int i = 0; i < Q; ++i) stretch(cs.main[size_t(i)], cs.main[size_t((i + 1) % Q)]);
  for (const Branch& br : cs.branches)
    for (size_t j = 0; j + 1 < br.cs.size(); ++j) stretch(br.cs[j], br.cs[j + 1]);
  return best;
}

// The ground beside a main piece, `across` from its centre line, on the bands its mesh has.
P3 groundAcross(const TrackPlan& plan, const CrossSection& c, int side, double across) {
  const Side sd = sideOf(plan, c, side);
  const P3 o = at(c, 0, 0);
  for (const std::vector<P3>* band : {&sd.kerb, &sd.vergeIn, &sd.vergeOut, &sd.hill}) {
    const P3 &a = band->front(), &b = band->back();
    const double u0 = std::hypot(a.x - o.x, a.z - o.z), u1 = std::hypot(b.x - o.x, b.z - o.z);
    if (across > u1 || u1 <= u0) continue;
    const double f = std::clamp((across - u0) / (u1 - u0), 0.0, 1.0);
    return P3{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f};
  }
  return at(c, side == 0 ? across : -across, riseAt(plan, across));
}

// A train: a box on a closed path out beside the road over twelve pieces (or `along`) and back
// a little further out, one keyframe per tick at a steady pace, each facing its way.
void placeTrain(SceneryContext& x, const LandmarkPlan& lm, int piece, int side, double u, P3 base,
                const std::string& place) {
  const int Q = x.layout.pieces;
  const double hw = x.plan.width / 2.0;
  MshMesh m;
  addBox(m, 0, 0, 160, 60, 0, -180, kCellWood, kCellRoof);
  addBox(m, -120, 0, 40, 40, -180, -260, kCellConcreteWall, kCellConcreteWall);
  // A path placed for a camera runs on the ground's own bands.
  auto ground = [&](int k, double across) {
    return lm.offset > 0 ? groundAcross(x.plan, x.cs.main[size_t((piece + k) % Q)], side, across)
                         : groundBeside(x, (piece + k) % Q, side, across);
  };
  if (lm.offset > 0) base = ground(0, u);
  int idx = addObject(x, m, lm.kind, base);
  ScenePath path;
  std::vector<std::pair<double, double>> mp;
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
    double deg = std::atan2(nx.z - q.z, nx.x - q.x) * 180 / kPi;
    if (deg < 0) deg += 360;
    const int32_t heading = int32_t(std::lround(deg * 10)) % 3600;
    // The train turns at the loop's ends: its whole length keeps off road and kerb.
    if (roadDistance(x.cs, q.x, q.z) < hw + kKerb + 160) refuse(x.plan, place, "the train's path runs over road");
    path.keys.push_back({int32_t(std::lround(q.x)) + kWorldHalf, int32_t(std::lround(q.h)),
                         int32_t(std::lround(q.z)) + kWorldHalf, 0, heading, 0});
    mp.push_back({q.x, q.z});
  }
  // keyframe 0 is the object's own world position
  const Placement& p = x.level.placements[size_t(idx)];
  path.keys[0].x = p.x + kWorldHalf;
  path.keys[0].y = p.y;
  path.keys[0].z = p.z + kWorldHalf;
  x.level.paths[size_t(idx)] = path;
  x.model.paths.push_back(mp);
}

// A lake strip on the road's curve over the ground's own bands beside each piece, a little
// above them, and short of the verge's reach (beyond it lies another stretch's ground). The verge
// bands draw the water themselves; the strip checks that it keeps off the road and inside the
// verge.
void lakeStrip(const SceneryContext& x, const LandmarkPlan& lm, int piece, int side, double u, P3 base,
               const std::string& place, MshMesh& m) {
  const int Q = x.layout.pieces;
  const double hw = x.plan.width / 2.0;
  constexpr int kAlong = 3, kAcross = 2;
  const int rows = 2 * lm.along * kAlong + 1;
  std::vector<uint32_t> grid;
  for (int r = 0; r < rows; ++r) {
    const int k = -lm.along + r / kAlong;
    const double f = double(r % kAlong) / kAlong;
    const CrossSection& c0 = x.cs.main[size_t((piece + k + Q) % Q)];
    const CrossSection& c1 = x.cs.main[size_t((piece + k + 1 + Q) % Q)];
    for (int j = 0; j <= kAcross; ++j) {
      const double across = u - lm.size + 2.0 * lm.size * j / kAcross;
      for (const CrossSection* ck : {&c0, &c1})
        if (across > ck->ext[side] - 50) refuse(x.plan, place, "the lake reaches past the verge");
      const P3 a = groundAcross(x.plan, c0, side, across), b = groundAcross(x.plan, c1, side, across);
      const P3 q{a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f};
      if (roadDistance(x.cs, q.x, q.z) < hw + kKerb) refuse(x.plan, place, "the lake covers road");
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
}

}  // namespace

void placeLandmarks(SceneryContext& x) {
  const TrackPlan& plan = x.plan;
  const double hw = plan.width / 2.0;
  for (const LandmarkPlan& lm : plan.landmarks) {
    if (lm.section < 0 || lm.section >= x.layout.sections)
      refuse(plan, "landmark at " + std::to_string(lm.section), "outside the lap");
    int piece = x.layout.sectionPiece[size_t(lm.section)];
    int side = lm.side < 0 ? 0 : 1;
    const CrossSection& c = x.cs.main[size_t(piece)];
    double u = std::min(c.ext[side] - lm.size - 50, hw + kKerb + 400 + lm.size);
    if (u < hw + kKerb + 100 + lm.size && lm.shape != 3) u = hw + kKerb + 100 + lm.size;
    if (lm.offset > 0) u = lm.offset;
    P3 base = groundBeside(x, piece, side, u);
    const std::string place = "landmark " + std::to_string(lm.kind) + " beside section " + std::to_string(lm.section);
    MshMesh m;
    switch (lm.shape) {
      case 1: addBox(m, 0, 0, lm.size / 3, lm.size / 3, 40, -lm.size * 4, kCellWindows, kCellRoof); break;
      case 2: addBox(m, 0, 0, lm.size, lm.size, 40, -lm.size, kCellConcreteWall, kCellRoof); break;
      case 3: placeTrain(x, lm, piece, side, u, base, place); continue;
      case 4: {  // waterfall: a water sheet
        uint32_t a = m.vertex(-lm.size, -lm.size * 3, 0), b = m.vertex(lm.size, -lm.size * 3, 0);
        uint32_t d = m.vertex(lm.size, 20, 0), e = m.vertex(-lm.size, 20, 0);
        addQuad(m, a, b, d, e, kCellWater0, true);
        break;
      }
      case 5: {  // lake: water (frame 0 of the animation) just above the ground
        if (lm.along > 0 && lm.offset > 0) {
          // The water is the ground's own (the pieces' verge bands, track_piece_mesh.cpp); the
          // strip here only checks where it lies, and the object keeps the landmark's place.
          MshMesh strip;
          lakeStrip(x, lm, piece, side, u, base, place, strip);
          break;
        }
        // flat, square on the world's axes
        uint32_t a = m.vertex(-lm.size, -5, -lm.size), b = m.vertex(lm.size, -5, -lm.size);
        uint32_t d = m.vertex(lm.size, -5, lm.size), e = m.vertex(-lm.size, -5, lm.size);
        addQuad(m, a, b, d, e, kCellWater0, true);
        for (int k = 0; k < 121; ++k) {
          const double px = base.x + lm.size * (k % 11 - 5) / 5.0, pz = base.z + lm.size * (k / 11 - 5) / 5.0;
          if (roadDistance(x.cs, px, pz) < hw + kKerb) refuse(plan, place, "the lake covers road");
        }
        break;
      }
      default: addBox(m, 0, 0, lm.size, lm.size * 2 / 3, 40, -lm.size, kCellWall, kCellRoof); break;
    }
    addObject(x, m, lm.kind, base);
  }
}

}  // namespace datakit::trackgen
