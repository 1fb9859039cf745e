// The walk: the section walk the race loader runs over a placement and mesh image, and the
// generator's last stage, which describes the sections it built and checks that walk against them.
#include <algorithm>
#include <cmath>

#include "datakit/track_stages.h"

namespace datakit {
namespace {

// Rebuilds the order of road sections from raw placement and mesh bytes, then holds the
// generator's own section list against it. walkSections measures a centre for the road placements
// and hops from one to the nearest fitting kind, so the order comes from geometry and not from
// file order. describeSections copies the generator's records into the model. checkWalk needs the
// PLC and MSH images already written, refuses on the first difference, and stores the walked order
// once everything agrees.
uint32_t rd32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

}  // namespace

// A failure comes back as a non-empty error beside whatever was walked so far, so test error
// before using markers or alternatives. The two lists grow together, one entry per section.
WalkResult walkSections(const std::vector<uint8_t>& plc, const std::vector<uint8_t>& msh) {
  WalkResult r;
  if (plc.size() < 4) return r.error = "placement file too short", r;
  uint32_t count = rd32(plc, 0);
  // The exact size match keeps the 20-byte record reads below in bounds.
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
    // Kinds 8 and 50 get a centre but are not counted, so they don't lengthen the walk.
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
        // The remainder keeps the sign of a negative code, so -14 gives -4 and needs its own list.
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
  // Equal distances go to the lower placement index; -1 means no unvisited candidate is left.
  auto nearest = [&](int a, std::initializer_list<int> kinds) {
    int best = -1;
    double bestD = 99999999.0;
    for (uint32_t b = 0; b < count; ++b) {
      if (int(b) == a || visited[b]) continue;
      if (std::find(kinds.begin(), kinds.end(), pl[b].kind) == kinds.end()) continue;
      // Height counts double, so a piece 300 ahead beats one 200 straight above, which measures
      // 400.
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
  // On a plain lap with 100 counted placements this makes 97 rounds; with the start and the final
  // piece that is 99 sections.
  for (int k = 0; k < markers - 3;) {
    int next = nearest(cur, {2, 3, 7, 9});
    if (next < 0) return r.error = "the walk finds no next piece after section " + std::to_string(r.markers.size()), r;
    visited[cur] = 1;
    r.markers.push_back(cur);
    r.alternatives.push_back(-1);
    // Both branches start from the fork piece. The first adds rows marked -2, and the second then
    // fills those rows without adding any. The join stays unvisited so that both can find it.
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
        // With the fork in row 10 and three first-branch pieces in rows 11 to 13, a fourth
        // second-branch piece would land in row 14 and fail. Row 10 receives the fork itself.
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
    // The partner is taken at once, by kind, so the next search starts from the far half of the
    // pair.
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

namespace trackgen {

void describeSections(const TrackPlan& plan, const PieceLayout& layout, const CrossSections& cs,
                      const SectionMarks& marks, const TrackLevel& level, TrackModel& model) {
  for (int s = 0; s < layout.sections; ++s) {
    int p = level.sectionMarker[size_t(s)];
    const CrossSection& c = cs.main[size_t(layout.sectionPiece[size_t(s)])];
    model.sections.push_back({p, level.sectionAlt[size_t(s)], c.x, c.z, c.h, roadCode(plan, s), marks.slope[size_t(s)],
                              marks.sign[size_t(s)], marks.group[size_t(s)]});
  }
  // Routes and vertices share the placement index. Mesh y points down, so it is negated to give a
  // height.
  for (size_t p = 0; p < level.routes.size(); ++p) {
    const RouteRecord& r = level.routes[p];
    if (!r.used) continue;
    const auto& v = level.verts[p];
    const auto& a = v[size_t(r.p1)];
    const auto& b = v[size_t(r.p2)];
    model.gates.push_back({int(p), double(a[0]), double(a[2]), double(-a[1]), double(b[0]), double(b[2]), double(-b[1]),
                           r.lane});
  }
}

void checkWalk(const TrackPlan& plan, const TrackLevel& level, TrackModel& model,
               const std::map<std::string, std::vector<uint8_t>>& files) {
  const int S = plan.sections;
  WalkResult walk = walkSections(files.at("PLC"), files.at("MSH"));
  if (!walk.error.empty()) refuse(plan, "walk", walk.error);
  // This must come before the loop, which indexes the walk's lists up to S.
  if (int(walk.markers.size()) != S)
    refuse(plan, "walk", std::to_string(walk.markers.size()) + " sections instead of " + std::to_string(S));
  for (int s = 0; s < S; ++s) {
    if (walk.markers[size_t(s)] != level.sectionMarker[size_t(s)])
      refuse(plan, "section " + std::to_string(s), "the walk reaches another piece here");
    int want = level.sectionAlt[size_t(s)];
    int got = walk.alternatives[size_t(s)];
    // Both -1 and -2 count as no second branch.
    if (want >= 0 ? got != want : got >= 0)
      refuse(plan, "section " + std::to_string(s), "the second branch stands beside another section");
  }
  model.walkOrder = walk.markers;
}

}  // namespace trackgen
}  // namespace datakit
