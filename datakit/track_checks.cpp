// Checks: refusals of a loop no driver could take, of road the wall window cannot hold, and of
// visibility groups that would hide road in sight.
#include <algorithm>
#include <cmath>

#include "datakit/track_stages.h"

namespace datakit::trackgen {

void checkLoop(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
               const CrossSections& sections) {
  const int Q = layout.pieces;
  const double L = line.pieceLength;
  const std::vector<CrossSection>& cs = sections.main;
  const std::vector<int>& pieceSection = layout.pieceSection;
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
  auto orient = [](double ax, double az, double bx, double bz, double cx, double cz) {
    return (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
  };
  for (int i = 0; i < Q; ++i)
    for (int j = i + 2; j < Q; ++j) {
      if ((j + 1) % Q == i) continue;
      const CrossSection &a = cs[size_t(i)], &b = cs[size_t((i + 1) % Q)], &c = cs[size_t(j)], &d = cs[size_t((j + 1) % Q)];
      double o1 = orient(a.x, a.z, b.x, b.z, c.x, c.z), o2 = orient(a.x, a.z, b.x, b.z, d.x, d.z);
      double o3 = orient(c.x, c.z, d.x, d.z, a.x, a.z), o4 = orient(c.x, c.z, d.x, d.z, b.x, b.z);
      if ((o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0)) {
        const std::string place = "section " + std::to_string(std::max(0, pieceSection[size_t(i)]));
        if (!sections.overpass[size_t(i)] && !sections.overpass[size_t(j)])
          refuse(plan, place, "the centre line crosses itself without a bridge");
        const double dh = std::abs((a.h + b.h) / 2 - (c.h + d.h) / 2);
        if (dh < plan.window + 100)
          refuse(plan, place, "an overpass " + std::to_string(int(dh)) + " above the road it crosses (at least " +
                                  std::to_string(plan.window + 100) + ")");
      }
    }
}

namespace {

// Height window: road within 600 of road stays inside the wall window less 25.
void checkWallWindow(const TrackPlan& plan, const PieceLayout& layout, const TrackLevel& level) {
  struct RoadPt {
    double x, z, h;
    int piece;
  };
  std::vector<RoadPt> pts;
  for (int p = 0; p < level.roadPieces; ++p)
    for (const PieceTri& t : level.tris[size_t(p)])
      if (t.code < 40)
        for (const P3& w : t.w) pts.push_back({w.x, w.z, w.h, p});
  std::sort(pts.begin(), pts.end(), [](const RoadPt& a, const RoadPt& b) { return a.x < b.x; });
  for (size_t i = 0; i < pts.size(); ++i)
    for (size_t j = i + 1; j < pts.size() && pts[j].x - pts[i].x <= 600; ++j) {
      if (std::abs(pts[j].z - pts[i].z) > 600) continue;
      double dh = std::abs(pts[j].h - pts[i].h);
      if (dh > plan.window - 25 && dh < plan.window + 100) {
        int s = -1;
        for (int k = 0; k < layout.sections; ++k)
          if (level.sectionMarker[size_t(k)] == pts[i].piece) s = k;
        refuse(plan, "section " + std::to_string(std::max(s, 0)),
               "road heights within 600 differ by " + std::to_string(int(dh)) + ", outside the wall window");
      }
    }
}

// Visibility groups: on a group's road only group 0 and that group are drawn, so the stretches
// are long, parted by at least 1000 of group-0 road, and no other group's road lies within the
// 900 the picture reaches from any of their road.
void checkVisibilityGroups(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
                           const TrackLevel& level) {
  const int S = layout.sections;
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
  const int gap = int(std::ceil(1000 / line.pieceLength));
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
    if (level.sectionMarker[size_t(k)] < 0) continue;
    for (const PieceTri& t : level.tris[size_t(level.sectionMarker[size_t(k)])])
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

}  // namespace

void checkRoadPieces(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
                     const TrackLevel& level) {
  checkWallWindow(plan, layout, level);
  checkVisibilityGroups(plan, layout, line, level);
}

}  // namespace datakit::trackgen
