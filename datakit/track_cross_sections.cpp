// Cross sections: one across the road at the start of every main piece and beside it on a
// fork's second branch, with how far its skirt and hills reach on each side.
#include <algorithm>
#include <cmath>

#include "datakit/maths.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {

CrossSections placeCrossSections(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line) {
  const int S = layout.sections, Q = layout.pieces;
  const double L = line.pieceLength;
  CrossSections out;
  std::vector<CrossSection>& cs = out.main;
  cs.resize(size_t(Q));
  for (int i = 0; i < Q; ++i) {
    LinePoint p = pointAt(line, i * L);
    LinePoint a = pointAt(line, i * L - 5), b = pointAt(line, i * L + 5);
    double tx = b.x - a.x, tz = b.z - a.z, tl = std::hypot(tx, tz);
    CrossSection& c = cs[size_t(i)];
    c.x = p.x;
    c.z = p.z;
    c.h = p.h;
    c.tx = tx / tl;
    c.tz = tz / tl;
    c.lx = c.tz;
    c.lz = -c.tx;
  }
  // Landmark heights: a crest before each jump, a dip under it.
  for (const SectionRange& j : plan.jumps) {
    for (int s = j.from - 3; s <= j.to + 1; ++s) {
      if (s < 0 || s >= S) refuse(plan, "jump at " + std::to_string(j.from), "outside the lap");
      int i = layout.sectionPiece[size_t(s)];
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
      cs[size_t(layout.sectionPiece[size_t(s)])].h -= d.value * f;
    }
  for (int i = 0; i < Q; ++i) cs[size_t(i)].bridge = layout.pieceSection[size_t(i)] == -1;
  // A deck over another stretch: its sections and the edges either side carry kerbs only.
  out.overpass.assign(size_t(Q), 0);
  for (const SectionRange& o : plan.overpasses) {
    if (o.from < 1 || o.to < o.from || o.to >= S - 1)
      refuse(plan, "overpass at section " + std::to_string(o.from), "outside the lap");
    for (int s = o.from; s <= o.to; ++s) {
      const int i = layout.sectionPiece[size_t(s)];
      out.overpass[size_t(i)] = 1;
      cs[size_t(i)].bridge = cs[size_t(i + 1)].bridge = true;
    }
  }
  return out;
}

void addBranchesAndReach(const TrackPlan& plan, const PieceLayout& layout, CrossSections& out) {
  const int Q = layout.pieces;
  std::vector<CrossSection>& cs = out.main;
  std::vector<Branch>& branches = out.branches;
  const double W = plan.width, hw = W / 2;
  for (size_t k = 0; k < plan.forks.size(); ++k) {
    const ForkPlan& f = plan.forks[k];
    Branch b{int(k), layout.sectionPiece[size_t(f.section)], {}};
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
}

}  // namespace datakit::trackgen
