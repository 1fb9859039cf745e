// Sections: what each section's type word tells the race beside its kind: the slope code from
// the grade ahead, the sign before a feature, the visibility group.
#include <algorithm>
#include <cmath>

#include "datakit/maths.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {

int zoneSection(size_t zone, int sections) { return int(7 + (zone * 23) % size_t(sections - 10)); }

int roadCode(const TrackPlan& plan, int section) {
  int code = plan.surface;
  for (const SectionRange& r : plan.surfaces)
    if (section >= r.from && section <= r.to) code = r.value;
  return code;
}

SectionMarks markSections(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
                          const CrossSections& sections) {
  const int S = layout.sections;
  const double L = line.pieceLength;
  const std::vector<CrossSection>& cs = sections.main;
  SectionMarks out;
  std::vector<int>& slope = out.slope;
  std::vector<int>& sign = out.sign;
  slope.assign(size_t(S), 0);
  sign.assign(size_t(S), 0);
  out.group.assign(size_t(S), 0);
  auto pieceOf = [&](int s) { return layout.sectionPiece[size_t(((s % S) + S) % S)]; };
  auto hOf = [&](int s) { return cs[size_t(pieceOf(s))].h; };
  for (int s = 0; s < S; ++s) {
    double g = (hOf(s + 2) - hOf(s)) / (2 * L);
    double curv = hOf(s + 2) - 2 * hOf(s + 1) + hOf(s);
    if (curv > 25) slope[size_t(s)] = 10 + std::clamp(int(curv / 15), 1, 10);  // dip ahead: lower it
    else if (g > 0.012 || curv < -25) slope[size_t(s)] = std::clamp(int(std::max(g * 120, -curv / 15)), 1, 10);
  }
  auto headingOf = [&](int s) {
    const CrossSection& c = cs[size_t(pieceOf(s))];
    double h = -std::atan2(-c.tx, -c.tz);
    return h < 0 ? h + kTwoPi : h;
  };
  auto putSign = [&](int feature, int code) {
    for (int back = 3; back >= 2; --back) {
      int s = feature - back;
      if (s < 1 || s >= S) continue;
      if (sign[size_t(s)] == 0) {
        sign[size_t(s)] = code;
        return;
      }
    }
  };
  for (const ForkPlan& f : plan.forks) putSign(f.section, f.side < 0 ? 11 : 12);
  for (const SectionRange& j : plan.jumps) putSign(j.from - 3, 9);
  for (int b : plan.bridges) putSign(b, 13);
  for (const SectionRange& r : plan.surfaces)
    if (r.value % 10 == 4 || r.value % 10 == 3) putSign(r.from, 15);
  // Where a fork's branches meet again the road narrows to one.
  for (const ForkPlan& f : plan.forks) putSign(f.section + f.length, 14);
  // Zones (traps, geysers) are the hazards.
  for (size_t z = 0; z < plan.zones.size(); ++z) putSign(zoneSection(z, S), 10);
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
  // A group reaching past the lap is refused once the pieces stand (checkRoadPieces).
  for (const SectionRange& g : plan.groups)
    for (int s = std::max(g.from, 0); s <= std::min(g.to, S - 1); ++s) out.group[size_t(s)] = g.value;
  return out;
}

}  // namespace datakit::trackgen
